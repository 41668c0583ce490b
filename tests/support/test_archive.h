// A test-only writer of FS archives. It writes exactly what it is told, sound or not, so
// tests can make both ordinary archives and the odd layouts a reader must survive: data in
// any order, header fields and tables that lie, a foreign trailer, a truncated file.
//
// Defaults give a sound archive like the builder writes one: lead byte 0x00, EntryData back
// to back in record order, an empty file as a record only (Offset 1, sizes 0), VersionCode 3
// for Battle Isle and 2 for Chaser.
//
//   dravik::test::TestArchive a;
//   a.game = dravik::fs::Game::Chaser;
//   a.dirs = {"MAPS"};
//   a.entries.push_back(dravik::test::entry("A.DAT", dravik::test::bytes_of("hello")).in_dir(0).code(0));
//   a.write(tmp.file("a.fs"));
#pragma once

#include "format/format.h"
#include "ringpack.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace dravik::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// `n` bytes that the codec cannot shrink much (a fixed pseudo-random sequence per seed).
inline Bytes noise(std::size_t n, std::uint32_t seed = 1) {
    Bytes b(n);
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& v : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = static_cast<std::uint8_t>(x >> 11);
    }
    return b;
}

// `n` bytes that the codec shrinks well.
inline Bytes repetitive(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>("FS archive "[i % 11]);
    return b;
}

// How a piece is stored: encoded (an LZSS stream), raw (StoredLength 0), or by the Chaser
// builder's rule (encoded when shorter than the plain piece, or a 1-byte piece encoded in 2).
enum class PieceMode { Encoded, Raw, Smaller };

// The LZSS stream of `plain` (one piece).
inline Bytes lzss_encode(const Bytes& plain) {
    std::unique_ptr<rp_context, void (*)(rp_context*)> ctx(rp_context_new(), rp_context_free);
    if (!ctx) throw std::bad_alloc();
    Bytes out(rp_encode_bound(plain.size()));
    std::size_t n = 0;
    if (!rp_encode(ctx.get(), plain.data(), plain.size(), out.data(), out.size(), &n))
        throw std::runtime_error("rp_encode refused its input");
    out.resize(n);
    return out;
}

// The EntryData (piece table and pieces) of `plain` for VersionCode 2 (16-bit StoredLength)
// or 3 (32-bit StoredLength, plain bytes XORed with 212). Piece k is stored by
// `per_piece[k]` when given, otherwise by `mode`. An empty last piece is always raw.
inline Bytes make_piece_data(const Bytes& plain, std::int32_t version_code, PieceMode mode = PieceMode::Encoded,
                             const std::vector<PieceMode>& per_piece = {}) {
    const bool wide = version_code == fs::kVersionPiecesXor;
    Bytes work = plain;
    if (wide)
        for (auto& b : work) b ^= fs::kXorValue;
    const std::size_t n = static_cast<std::size_t>(fs::piece_count(work.size()));
    Bytes data(n * fs::kSlotSize, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t begin = k * fs::kPieceSize;
        const std::size_t end = std::min<std::size_t>(begin + fs::kPieceSize, work.size());
        Bytes piece(work.begin() + static_cast<std::ptrdiff_t>(begin), work.begin() + static_cast<std::ptrdiff_t>(end));
        PieceMode m = k < per_piece.size() ? per_piece[k] : mode;
        Bytes stored = piece;
        std::uint32_t stored_length = 0;
        if (!piece.empty() && m != PieceMode::Raw) {
            Bytes enc = lzss_encode(piece);
            bool take = m == PieceMode::Encoded || enc.size() < piece.size() ||
                        (piece.size() == 1 && enc.size() == 2);
            if (take) {
                stored = enc;
                stored_length = static_cast<std::uint32_t>(enc.size());
            }
        }
        fs::put_i32(&data[k * fs::kSlotSize], static_cast<std::int32_t>(data.size()));
        if (wide)
            fs::put_i32(&data[k * fs::kSlotSize + 4], static_cast<std::int32_t>(stored_length));
        else
            fs::put_u16(&data[k * fs::kSlotSize + 6], static_cast<std::uint16_t>(stored_length));
        data.insert(data.end(), stored.begin(), stored.end());
    }
    return data;
}

// An EntryData whose piece table names one stored piece (16384 zero bytes, encoded) in all of
// its `count` slots, in the slot layout of `game`: a few KB that expand to count x 16384 bytes.
inline Bytes one_piece_in_every_slot(fs::Game game, std::size_t count) {
    const Bytes stream = lzss_encode(Bytes(fs::kPieceSize, 0));
    Bytes data(count * fs::kSlotSize, 0);
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t* at = &data[k * fs::kSlotSize];
        fs::put_i32(at, static_cast<std::int32_t>(data.size()));
        if (game == fs::Game::BattleIsle)
            fs::put_i32(at + 4, static_cast<std::int32_t>(stream.size()));
        else
            fs::put_u16(at + 6, static_cast<std::uint16_t>(stream.size()));
    }
    data.insert(data.end(), stream.begin(), stream.end());
    return data;
}

struct TestEntry {
    std::string name;                          // bare name, archive bytes (Windows-1250)
    std::int32_t dir = 0;                      // DirIndex as stored
    Bytes content;                             // the plain file
    std::optional<std::int32_t> version_code;  // default: 3 for Battle Isle, 2 for Chaser
    PieceMode pieces = PieceMode::Encoded;     // for VersionCode 2 and 3
    std::vector<PieceMode> piece_modes;        // per-piece override
    std::optional<Bytes> data;                 // EntryData as stored, instead of one made from content
    // Record fields as stored; by default where the data landed, its length, content.size().
    std::optional<std::int32_t> offset, packed_size, unpacked_size;

    // Chainable setters, so a case reads as one expression.
    TestEntry& in_dir(std::int32_t d) { dir = d; return *this; }
    TestEntry& code(std::int32_t c) { version_code = c; return *this; }
    TestEntry& mode(PieceMode m) { pieces = m; return *this; }
    TestEntry& stored(Bytes d) { data = std::move(d); return *this; }
    TestEntry& record(std::int32_t off, std::int32_t packed, std::int32_t unpacked) {
        offset = off;
        packed_size = packed;
        unpacked_size = unpacked;
        return *this;
    }
};

inline TestEntry entry(std::string name, Bytes content = {}, std::int32_t dir = 0) {
    TestEntry e;
    e.name = std::move(name);
    e.content = std::move(content);
    e.dir = dir;
    return e;
}

struct TestArchive {
    fs::Game game = fs::Game::BattleIsle;
    std::vector<std::string> dirs;
    std::vector<TestEntry> entries;

    std::uint8_t lead_byte = 0x00;
    // Order in which the EntryData lie in the data area (indices into entries); entries not
    // named get no data. Empty: record order.
    std::optional<std::vector<std::size_t>> data_order;
    // Header fields as stored; by default the true values.
    std::optional<std::int32_t> header_block_size, game_constant, dir_table_size, dir_count, name_table_size,
        file_count;
    // Tables as stored, instead of the names joined with 0x00 terminators.
    std::optional<Bytes> dir_table, name_table;
    Bytes after_records;            // extra bytes between the records and the trailer
    std::optional<Bytes> trailer;   // replaces the 4 trailer bytes (any length)
    std::optional<std::int32_t> header_offset;  // trailer value; default the true one
    std::optional<std::size_t> truncate_to;     // cut the finished file to this length

    struct Built {
        Bytes bytes;
        std::int32_t header_offset = 0;
        std::size_t records_offset = 0;
        std::vector<std::int32_t> offsets;  // Offset written for each entry
    };

    std::int32_t code_of(const TestEntry& e) const {
        if (e.version_code) return *e.version_code;
        return game == fs::Game::Chaser ? fs::kVersionPieces : fs::kVersionPiecesXor;
    }

    // The EntryData of `e`, or none for an empty file stored as a record only.
    std::optional<Bytes> entry_data(const TestEntry& e) const {
        if (e.data) return e.data;
        if (e.content.empty()) return std::nullopt;
        std::int32_t code = code_of(e);
        if (code == fs::kVersionPlain) return e.content;
        return make_piece_data(e.content, code, e.pieces, e.piece_modes);
    }

    Built build() const {
        Built out;
        Bytes& f = out.bytes;
        f.push_back(lead_byte);
        std::vector<std::optional<Bytes>> datas;
        for (const auto& e : entries) datas.push_back(entry_data(e));
        std::vector<std::size_t> order;
        if (data_order) {
            order = *data_order;
        } else {
            order.resize(entries.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
        }
        out.offsets.assign(entries.size(), 1);
        std::vector<std::int32_t> packed(entries.size(), 0);
        for (std::size_t i : order) {
            if (!datas.at(i)) continue;
            out.offsets[i] = static_cast<std::int32_t>(f.size());
            packed[i] = static_cast<std::int32_t>(datas[i]->size());
            f.insert(f.end(), datas[i]->begin(), datas[i]->end());
        }
        out.header_offset = static_cast<std::int32_t>(f.size());

        Bytes dt, nt;
        if (dir_table) {
            dt = *dir_table;
        } else {
            for (const auto& d : dirs) {
                dt.insert(dt.end(), d.begin(), d.end());
                dt.push_back(0);
            }
        }
        if (name_table) {
            nt = *name_table;
        } else {
            for (const auto& e : entries) {
                nt.insert(nt.end(), e.name.begin(), e.name.end());
                nt.push_back(0);
            }
        }
        const int rl = fs::record_length(game);
        Bytes records(entries.size() * static_cast<std::size_t>(rl), 0);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            std::uint8_t* r = &records[i * static_cast<std::size_t>(rl)];
            fs::put_i32(r, e.offset.value_or(out.offsets[i]));
            fs::put_i32(r + 4, e.packed_size.value_or(packed[i]));
            fs::put_i32(r + 8, e.unpacked_size.value_or(static_cast<std::int32_t>(e.content.size())));
            if (rl == 20) {
                fs::put_i32(r + 12, e.dir);
                fs::put_i32(r + 16, code_of(e));
            } else {
                fs::put_u16(r + 12, static_cast<std::uint16_t>(e.dir));
                fs::put_u16(r + 14, static_cast<std::uint16_t>(code_of(e)));
            }
        }

        std::uint8_t h[fs::kHeaderSize];
        fs::put_i32(h, header_block_size.value_or(
                           static_cast<std::int32_t>(fs::kHeaderSize + dt.size() + nt.size() + records.size())));
        fs::put_i32(h + 4, game_constant.value_or(game == fs::Game::Chaser ? fs::kGameConstantChaser
                                                                            : fs::kGameConstantBattleIsle));
        fs::put_i32(h + 8, dir_table_size.value_or(static_cast<std::int32_t>(dt.size())));
        fs::put_i32(h + 12, dir_count.value_or(static_cast<std::int32_t>(dirs.size())));
        fs::put_i32(h + 16, name_table_size.value_or(static_cast<std::int32_t>(nt.size())));
        fs::put_i32(h + 20, file_count.value_or(static_cast<std::int32_t>(entries.size())));
        f.insert(f.end(), h, h + fs::kHeaderSize);
        f.insert(f.end(), dt.begin(), dt.end());
        f.insert(f.end(), nt.begin(), nt.end());
        out.records_offset = f.size();
        f.insert(f.end(), records.begin(), records.end());
        f.insert(f.end(), after_records.begin(), after_records.end());
        if (trailer) {
            f.insert(f.end(), trailer->begin(), trailer->end());
        } else {
            std::uint8_t t[4];
            fs::put_i32(t, header_offset.value_or(out.header_offset));
            f.insert(f.end(), t, t + 4);
        }
        if (truncate_to && *truncate_to < f.size()) f.resize(*truncate_to);
        return out;
    }

    Bytes bytes() const { return build().bytes; }

    // Writes the archive to `path` and returns `path`.
    std::string write(const std::string& path) const {
        Bytes b = bytes();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        if (!out.flush()) throw std::runtime_error("cannot write " + path);
        return path;
    }
};

}  // namespace dravik::test
