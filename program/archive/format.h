// The FS container format shared by both games: constants, the per-file record and the
// little-endian field access used by the reader and the builder alike.
//
// Layout: 0x00 | EntryData... | header (6 x int32) | DirTable | NameTable | records | int32
// HeaderOffset. Battle Isle records are 20 bytes (int32 DirIndex and VersionCode), Chaser
// records 16 bytes (uint16 each). EntryData of VersionCode 2/3 starts with N 8-byte piece
// slots; pieces are 16384 plain bytes, stored raw (StoredLength 0) or as one LZSS stream.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace dravik::fs {

inline constexpr std::uint32_t kPieceSize = 16384;
inline constexpr std::uint8_t kXorValue = 212;
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kTrailerSize = 4;
inline constexpr std::size_t kSlotSize = 8;
inline constexpr std::int32_t kGameConstantBattleIsle = 4096;
inline constexpr std::int32_t kGameConstantChaser = 8192;

enum class Game { Unknown, BattleIsle, Chaser };

inline constexpr int record_length(Game g) { return g == Game::BattleIsle ? 20 : g == Game::Chaser ? 16 : 0; }

// VersionCode as stored in a record.
inline constexpr std::int32_t kVersionPlain = 0;      // EntryData is the file
inline constexpr std::int32_t kVersionPieces = 2;     // pieces, 16-bit StoredLength, no XOR
inline constexpr std::int32_t kVersionPiecesXor = 3;  // pieces, 32-bit StoredLength, XOR 212

// The Version shown to the user: code 0 is shown as 1, 2 and 3 as themselves.
inline constexpr int version_from_code(std::int32_t code) { return code == 0 ? 1 : code; }

// Number of pieces of a file of `size` bytes: a multiple of 16384 ends with an empty piece.
inline constexpr std::uint64_t piece_count(std::uint64_t size) { return size / kPieceSize + 1; }

// The most bytes that reading one entry may produce: twice what its record declares
// (UnpackedSize, a negative one counting as 0), and never less than two whole pieces. A sound
// entry stays far below it, and so does one whose size differs from UnpackedSize the way the
// size check and its JPG exception expect. Without it a piece table that names one stored piece
// in all of its slots, or many records sharing one EntryData, would let an archive of a few KB
// write until the disk is full, and the free-space check (over the declared sizes) would
// promise nothing. Every reader of entries obeys it: an entry that would produce more is
// damaged, and the reader stops before the byte that crosses the bound.
inline constexpr std::uint64_t entry_output_limit(std::int32_t unpacked_size) {
    const std::uint64_t declared = unpacked_size > 0 ? static_cast<std::uint64_t>(unpacked_size) : 0;
    return 2 * std::max<std::uint64_t>(declared, kPieceSize);
}

inline std::int32_t get_i32(const void* p) {
    std::uint8_t b[4];
    std::memcpy(b, p, 4);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                     (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}
inline std::uint16_t get_u16(const void* p) {
    std::uint8_t b[2];
    std::memcpy(b, p, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline void put_i32(void* p, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                         static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
    std::memcpy(p, b, 4);
}
inline void put_u16(void* p, std::uint16_t v) {
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    std::memcpy(p, b, 2);
}

}  // namespace dravik::fs
