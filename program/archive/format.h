// The FS container format shared by both games: constants, the two tables of what differs
// (per game, per Version), and paired reading and writing of records and piece slots, used by
// the reader, the builder and ExtractEntry alike.
//
// Layout: 0x00 | EntryData... | header (6 x int32) | DirTable | NameTable | records | int32
// HeaderOffset. Battle Isle records are 20 bytes (int32 DirIndex and VersionCode), Chaser
// records 16 bytes (uint16 each). EntryData of VersionCode 2/3 starts with N 8-byte piece
// slots; pieces are 16384 plain bytes, stored raw (StoredLength 0) or as one LZSS stream.
#pragma once

#include "pieces/piece_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace dravik::fs {

inline constexpr std::uint32_t kPieceSize = dravik::kPieceSize;
inline constexpr std::uint8_t kXorValue = 212;
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kTrailerSize = 4;
inline constexpr std::size_t kSlotSize = 8;
inline constexpr std::int32_t kGameConstantBattleIsle = 4096;
inline constexpr std::int32_t kGameConstantChaser = 8192;

enum class Game { Unknown, BattleIsle, Chaser };

// VersionCode as stored in a record.
inline constexpr std::int32_t kVersionPlain = 0;      // EntryData is the file
inline constexpr std::int32_t kVersionPieces = 2;     // pieces, 16-bit StoredLength, no XOR
inline constexpr std::int32_t kVersionPiecesXor = 3;  // pieces, 32-bit StoredLength, XOR 212

// The Version shown to the user: code 0 is shown as 1, 2 and 3 as themselves.
inline constexpr int version_from_code(std::int32_t code) { return code == 0 ? 1 : code; }

// What differs between the two games' archives. The reader, the builder and the tests take
// every game-specific choice from here.
struct GameFormat {
    Game game;
    const char* name;                  // for messages: "Battle Isle", "Chaser"
    int record_length;                 // bytes per record
    int dir_index_width;               // bytes of DirIndex and of VersionCode in a record (4 or 2)
    std::int32_t game_constant;        // the header's GameConstant as a build writes it
    std::int32_t accepted_codes[3];    // the VersionCodes a reader accepts (-1: none)
    std::int32_t written_code;         // the VersionCode of every non-empty file a build writes
    bool xor_written;                  // a build XORs every piece with kXorValue before encoding
    bool encode_always;                // a build stores every piece encoded, even when longer
    bool keeps_empty_folders;          // a build keeps folders without files in the DirTable
    std::uint64_t folder_limit;        // the most folders a build may write

    bool accepts(std::int64_t code) const {
        for (std::int32_t c : accepted_codes)
            if (c >= 0 && code == c) return true;
        return false;
    }
};

inline constexpr GameFormat kBattleIsleFormat{Game::BattleIsle, "Battle Isle", 20, 4, kGameConstantBattleIsle,
                                              {kVersionPlain, kVersionPieces, kVersionPiecesXor}, kVersionPiecesXor,
                                              true, true, true, 0x7FFFFFFF};
inline constexpr GameFormat kChaserFormat{Game::Chaser, "Chaser", 16, 2, kGameConstantChaser,
                                          {kVersionPlain, kVersionPieces, -1}, kVersionPieces,
                                          false, false, false, 65535};

// The format of `g`; Unknown gives Battle Isle's (a build for no game writes Battle Isle).
inline constexpr const GameFormat& game_format(Game g) { return g == Game::Chaser ? kChaserFormat : kBattleIsleFormat; }

// Record length of `g`; 0 for Unknown (an archive without files has no records).
inline constexpr int record_length(Game g) { return g == Game::Unknown ? 0 : game_format(g).record_length; }

// The game whose records are `length` bytes long; Unknown for any other length.
inline constexpr Game game_of_record_length(int length) {
    return length == kBattleIsleFormat.record_length ? Game::BattleIsle
           : length == kChaserFormat.record_length   ? Game::Chaser
                                                     : Game::Unknown;
}

// How the EntryData of one Version (1, 2, 3, as FileEntry::version holds it) is laid out.
// Extraction goes by each entry's own Version: a Battle Isle archive may hold Chaser-layout
// entries (VersionCode 2).
struct VersionFormat {
    int version;
    bool pieces;             // false: the EntryData is the file itself
    bool wide_slots;         // StoredLength int32 at slot bytes 4..7; otherwise uint16 at 6..7 (4..5 unused)
    std::uint8_t xor_value;  // applied to every plain byte; 0 for none
};

inline constexpr VersionFormat kVersionFormats[] = {
    {1, false, false, 0},
    {2, true, false, 0},
    {3, true, true, kXorValue},
};

// The layout of `version`; nullptr for a Version no archive uses.
inline constexpr const VersionFormat* version_format(int version) {
    for (const VersionFormat& v : kVersionFormats)
        if (v.version == version) return &v;
    return nullptr;
}

// Number of pieces of a file of `size` bytes: a multiple of 16384 ends with an empty piece.
inline constexpr std::uint64_t piece_count(std::uint64_t size) { return size / kPieceSize + 1; }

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

// One record as stored: the three int32 fields and the two whose width is the game's.
struct Record {
    std::int32_t offset = 0;
    std::int32_t packed_size = 0;
    std::int32_t unpacked_size = 0;
    std::int64_t dir_index = 0;     // read as stored (int32 or uint16); written cut to the width
    std::int64_t version_code = 0;  // likewise
};

// Reads a record of `format` from `r` (format.record_length bytes).
inline Record read_record(const GameFormat& format, const std::uint8_t* r) {
    Record rec;
    rec.offset = get_i32(r);
    rec.packed_size = get_i32(r + 4);
    rec.unpacked_size = get_i32(r + 8);
    if (format.dir_index_width == 4) {
        rec.dir_index = get_i32(r + 12);
        rec.version_code = get_i32(r + 16);
    } else {
        rec.dir_index = get_u16(r + 12);
        rec.version_code = get_u16(r + 14);
    }
    return rec;
}

// Writes `rec` in `format` to `r` (format.record_length bytes).
inline void write_record(const GameFormat& format, const Record& rec, std::uint8_t* r) {
    put_i32(r, rec.offset);
    put_i32(r + 4, rec.packed_size);
    put_i32(r + 8, rec.unpacked_size);
    if (format.dir_index_width == 4) {
        put_i32(r + 12, static_cast<std::int32_t>(rec.dir_index));
        put_i32(r + 16, static_cast<std::int32_t>(rec.version_code));
    } else {
        put_u16(r + 12, static_cast<std::uint16_t>(rec.dir_index));
        put_u16(r + 14, static_cast<std::uint16_t>(rec.version_code));
    }
}

// One slot of a piece table: where the piece starts in the EntryData and its StoredLength
// (0: stored raw).
struct PieceSlot {
    std::int32_t piece_offset = 0;
    std::int64_t stored_length = 0;  // read as stored (int32 or uint16); written cut to the width
};

// Reads the slot at `s` (kSlotSize bytes) in the layout of `version` (a pieces Version).
inline PieceSlot read_slot(const VersionFormat& version, const std::uint8_t* s) {
    return {get_i32(s), version.wide_slots ? std::int64_t{get_i32(s + 4)} : std::int64_t{get_u16(s + 6)}};
}

// Writes `slot` to `s` (kSlotSize bytes) in the layout of `version`; narrow slots get zeros
// in their unused bytes.
inline void write_slot(const VersionFormat& version, const PieceSlot& slot, std::uint8_t* s) {
    put_i32(s, slot.piece_offset);
    if (version.wide_slots) {
        put_i32(s + 4, static_cast<std::int32_t>(slot.stored_length));
    } else {
        s[4] = 0;
        s[5] = 0;
        put_u16(s + 6, static_cast<std::uint16_t>(slot.stored_length));
    }
}

}  // namespace dravik::fs
