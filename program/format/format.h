// The FS container format shared by both games: constants and limits, the two tables of what
// differs (per game, per Version), the rules a build follows for each piece, and paired reading
// and writing of records and piece slots, used by the reader, the builder, extraction and the
// mount alike. Each rule of the format is written here once.
//
// Layout: 0x00 | EntryData... | header (6 x int32) | DirTable | NameTable | records | int32
// HeaderOffset. Battle Isle records are 20 bytes (int32 DirIndex and VersionCode), Chaser
// records 16 bytes (uint16 each). EntryData of VersionCode 2/3 starts with N 8-byte piece
// slots; pieces are 16384 plain bytes, stored raw (StoredLength 0) or as one LZSS stream.
#pragma once

#include "format/stream_shape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace dravik {

// Plain bytes per piece: every piece of a file but its last holds exactly this many, and no
// stored piece may expand to more.
inline constexpr std::uint32_t kPieceSize = 16384;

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

}  // namespace dravik

namespace dravik::fs {

inline constexpr std::uint32_t kPieceSize = dravik::kPieceSize;

// The largest offset, size or count an archive can hold: they are signed 32-bit numbers. No
// archive, table or file may pass it (a file of 2 GiB or more cannot be packed).
inline constexpr std::uint64_t kSizeLimit = 0x7FFFFFFF;
inline constexpr std::uint8_t kXorValue = 212;
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kTrailerSize = 4;
inline constexpr std::size_t kSlotSize = 8;
// The largest StoredLength one slot may give (Chaser stores it in 16 bits, and no stream of a
// piece is longer).
inline constexpr std::int64_t kMaxStoredLength = 65535;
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
                                              true, true, true, kSizeLimit};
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

// Whether a build of `game` stores a piece of `plain_size` bytes whose encoding has
// `encoded_size` bytes encoded (otherwise raw, StoredLength 0): Battle Isle always; Chaser when
// that shrinks it, or turns 1 byte into 2.
inline constexpr bool store_encoded(Game game, std::size_t plain_size, std::size_t encoded_size) {
    if (game_format(game).encode_always) return true;
    return encoded_size < plain_size || (encoded_size == 2 && plain_size == 1);
}

// The most bytes a build of `format` may store for a file of `size` plain bytes: its piece
// table and every piece at its longest (Battle Isle stores every piece encoded, which may be
// longer than the piece; Chaser stores a piece encoded only when that is shorter, or 1 byte in
// 2). The mount estimates an archive from it before the build.
inline constexpr std::uint64_t stored_size_bound(const GameFormat& format, std::uint64_t size) {
    if (size == 0) return 0;
    std::uint64_t bytes = piece_count(size) * kSlotSize;
    if (format.encode_always) {
        const std::uint64_t full = size / kPieceSize, rest = size % kPieceSize;
        bytes += full * longest_stream(kPieceSize) + (rest ? longest_stream(static_cast<std::size_t>(rest)) : 0);
    } else {
        bytes += size + 1;
    }
    return bytes;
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
