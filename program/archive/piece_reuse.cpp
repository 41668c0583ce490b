#include "archive/piece_reuse.h"

#include "archive/entry_layout.h"
#include "archive/open_archive.h"
#include "archive/piece_table.h"
#include "format/stream_shape.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <tuple>

namespace dravik {
namespace {

constexpr std::uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;

inline std::uint64_t rotl(std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

inline std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::uint64_t piece_hash(const std::uint8_t* bytes, std::size_t n) {
    // Two independent lanes keep the multiplies from waiting on each other; a hit is always
    // verified, so the hash only has to spread well, not resist an attacker.
    std::uint64_t a = kMul1 ^ n, b = kMul2 + n;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        std::uint64_t w1, w2;
        std::memcpy(&w1, bytes + i, 8);
        std::memcpy(&w2, bytes + i + 8, 8);
        a = rotl(a ^ (w1 * kMul2), 31) * kMul1;
        b = rotl(b ^ (w2 * kMul1), 29) * kMul2;
    }
    if (i < n) {
        // The length is in the seed, so zero padding cannot make two inputs alike.
        std::uint8_t last[16] = {};
        std::memcpy(last, bytes + i, n - i);
        std::uint64_t w1, w2;
        std::memcpy(&w1, last, 8);
        std::memcpy(&w2, last + 8, 8);
        a = rotl(a ^ (w1 * kMul2), 31) * kMul1;
        b = rotl(b ^ (w2 * kMul1), 29) * kMul2;
    }
    return mix(a ^ rotl(b, 17));
}

PieceReuse::PieceReuse(fs::Game game, const std::vector<ReuseSource>& sources, PieceCodec& codec,
                       Progress& progress)
    : game_(game) {
    for (const auto& source : sources) {
        if (!source.required && !is_regular_file(source.path)) continue;
        try {
            index_archive(static_cast<std::uint32_t>(archives_.size()), source.path, codec, progress);
        } catch (const Cancelled&) {
            throw;
        } catch (const Error&) {
            if (source.required) throw;
        }
    }
}

namespace {

// How far the walk of one piece table got. Records that share an EntryData share its table:
// the first walks it as far as its output limit allows, and a later one with a larger limit
// walks on from there instead of expanding the same slots again.
struct TableWalk {
    std::size_t next = 0;        // the first slot not indexed yet
    std::uint64_t produced = 0;  // plain bytes of the slots before it
    bool ended = false;          // the table ran out or a slot was bad: no record gets further
};

// What one stored piece expands to, kept so that however many slots name it, it is expanded
// once.
struct Expanded {
    std::uint64_t hash = 0;  // of its encoder input
    std::size_t size = 0;
    bool refused = false;    // it does not expand within a piece
};

// A piece table is walked the same way wherever its records lie: by its EntryData and layout.
using TableKey = std::tuple<std::int32_t, std::int32_t, int>;  // Offset, PackedSize, Version

// A stored piece, by where it lies in the file (below 2^32: Offset and PackedSize are int32),
// how long it is (a slot's StoredLength, below 2^16; a raw piece at most the piece size) and
// whether it is raw.
std::uint64_t stored_key(std::uint64_t at, std::uint64_t length, bool raw) {
    return at << 20 | length << 1 | (raw ? 1u : 0u);
}

}  // namespace

void PieceReuse::index_archive(std::uint32_t number, const std::string& path, PieceCodec& codec,
                               Progress& progress) {
    Catalogue catalogue = open_archive(path);
    auto file = std::make_unique<InputFile>(path);
    const std::uint64_t file_size = file->size();
    std::vector<std::uint8_t> stored, plain(kPieceSize);
    std::map<TableKey, TableWalk> tables;
    std::unordered_map<std::uint64_t, Expanded> expanded;
    // A record's limit is reached, but a later record of its table may allow more.
    struct PastLimit {};

    for (const FileEntry& entry : catalogue.entries) {
        progress.checkpoint();
        EntryLayout layout;
        try {
            layout = check_entry_bounds(path, file_size, entry);
        } catch (const ArchiveError&) {
            continue;  // its extraction refuses it: nothing of it is worth reusing
        }
        if (layout.empty() || !layout.format->pieces) continue;

        TableWalk& walk = tables[TableKey{entry.offset, entry.packed_size, entry.version}];
        if (walk.ended) continue;
        try {
            walk_piece_table(
                layout,
                [&](std::uint64_t pos, void* buffer, std::size_t n) { file->read_at(layout.offset + pos, buffer, n); },
                [&](const TablePiece& slot) {
                    const Location where{number, static_cast<std::uint32_t>(slot.length), layout.offset + slot.pos,
                                         !slot.encoded};
                    auto [at_piece, unseen] = expanded.try_emplace(stored_key(where.offset, where.length, where.raw));
                    Expanded& piece = at_piece->second;
                    if (unseen) {
                        if (where.raw) {
                            piece.size = where.length;
                            file->read_at(where.offset, plain.data(), piece.size);
                        } else {
                            stored.resize(where.length);
                            file->read_at(where.offset, stored.data(), stored.size());
                            try {
                                piece.size = codec.decode(slot.index, stored.data(), stored.size(), plain.data(), kPieceSize);
                            } catch (const DamagedPiece&) {
                                piece.refused = true;
                            }
                        }
                        if (!piece.refused) piece.hash = piece_hash(plain.data(), piece.size);
                    }
                    if (piece.refused) throw DamagedPiece("piece " + std::to_string(slot.index) + " does not expand");
                    if (piece.size > layout.output_limit || walk.produced > layout.output_limit - piece.size)
                        throw PastLimit{};
                    walk.produced += piece.size;
                    walk.next = slot.index + 1;
                    if (piece.size > 0) add(piece.hash, where);
                },
                walk.next);
            walk.ended = true;  // every slot was indexed
        } catch (const PastLimit&) {
        } catch (const DamagedPiece&) {
            walk.ended = true;  // the rest of this table is not to be trusted either
        }
    }
    archives_.push_back(std::move(file));
}

void PieceReuse::add(std::uint64_t hash, const Location& where) {
    // Battle Isle stores every piece encoded: a raw piece could never be taken.
    if (where.raw && game_ != fs::Game::Chaser) return;
    auto [it, inserted] = index_.try_emplace(hash, where);
    // A stream is worth more than a raw copy of the same input (the build may prefer it). Only
    // a raw location is ever replaced, and only by a stream, so adding a location a second time
    // changes nothing: records that share pieces need not remember which were added.
    if (!inserted && it->second.raw && !where.raw) it->second = where;
}

PieceReuse::Found PieceReuse::find(const std::uint8_t* input, std::size_t n, PieceCodec& codec,
                                   std::vector<std::uint8_t>& stored) const {
    if (n == 0 || n > kPieceSize) return Found::None;
    auto it = index_.find(piece_hash(input, n));
    if (it == index_.end()) return Found::None;
    const Location& where = it->second;
    if (where.raw ? where.length != n : !fs::store_encoded(game_, n, where.length)) return Found::None;
    if (!where.raw && where.length > longest_stream(n)) return Found::None;  // longer than any encoding
    try {
        stored.resize(where.length);
        archives_[where.archive]->read_at(where.offset, stored.data(), stored.size());
        if (where.raw) return std::memcmp(stored.data(), input, n) == 0 ? Found::Raw : Found::None;
        if (!stream_is_whole(stored.data(), stored.size())) return Found::None;
        std::vector<std::uint8_t> plain(n);
        const std::size_t size = codec.decode(0, stored.data(), stored.size(), plain.data(), n);
        return size == n && std::memcmp(plain.data(), input, n) == 0 ? Found::Stream : Found::None;
    } catch (const Error&) {
        return Found::None;  // expands too far, or the old file changed under us
    }
}

}  // namespace dravik
