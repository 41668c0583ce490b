#include "archive/piece_reuse.h"

#include "archive/open_archive.h"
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

// Nothing longer can be what a build stored for a piece.
constexpr std::uint64_t kLongestStream = longest_stream(kPieceSize);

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
    std::size_t count = 0;       // slots in the table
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
// how long it is (below kLongestStream < 2^19) and whether it is raw.
std::uint64_t stored_key(std::uint64_t at, std::uint64_t length, bool raw) {
    return at << 20 | length << 1 | (raw ? 1u : 0u);
}

}  // namespace

void PieceReuse::index_archive(std::uint32_t number, const std::string& path, PieceCodec& codec,
                               Progress& progress) {
    Catalogue catalogue = open_archive(path);
    auto file = std::make_unique<InputFile>(path);
    const std::uint64_t file_size = file->size();
    std::vector<std::uint8_t> slots, stored, plain(kPieceSize);
    std::map<TableKey, TableWalk> tables;
    std::unordered_map<std::uint64_t, Expanded> expanded;
    // Slots are read this many at a time, from wherever a walk goes on: never the whole table
    // again for each record that shares it.
    constexpr std::size_t kSlotsPerRead = 512;

    for (const FileEntry& entry : catalogue.entries) {
        progress.checkpoint();
        const fs::VersionFormat* layout = fs::version_format(entry.version);
        if (!layout || !layout->pieces || entry.offset < 0 || entry.packed_size < static_cast<std::int32_t>(fs::kSlotSize))
            continue;
        const std::uint64_t base = static_cast<std::uint64_t>(entry.offset);
        const std::uint64_t packed = static_cast<std::uint64_t>(entry.packed_size);
        if (base + packed > file_size) continue;

        auto [at_table, fresh] = tables.try_emplace(TableKey{entry.offset, entry.packed_size, entry.version});
        TableWalk& walk = at_table->second;
        if (fresh) {
            std::uint8_t first[fs::kSlotSize];
            file->read_at(base, first, sizeof first);
            const std::int32_t table = fs::get_i32(first);
            if (table < static_cast<std::int32_t>(fs::kSlotSize) || static_cast<std::uint64_t>(table) > packed)
                walk.ended = true;
            else
                walk.count = static_cast<std::size_t>(table) / fs::kSlotSize;
        }
        if (walk.ended) continue;

        // Slot k sits at slots[(k - read_from) * kSlotSize] once read.
        std::size_t read_from = walk.next, read_to = walk.next;
        const std::uint64_t limit = entry_output_limit(entry.unpacked_size);
        for (std::size_t k = walk.next; k < walk.count; ++k) {
            if (k == read_to) {
                read_from = k;
                read_to = std::min(walk.count, k + kSlotsPerRead);
                slots.resize((read_to - read_from) * fs::kSlotSize);
                file->read_at(base + read_from * fs::kSlotSize, slots.data(), slots.size());
            }
            const fs::PieceSlot slot = fs::read_slot(*layout, slots.data() + (k - read_from) * fs::kSlotSize);
            if (slot.piece_offset < 0 || static_cast<std::uint64_t>(slot.piece_offset) > packed ||
                slot.stored_length < 0) {
                walk.ended = true;
                break;
            }
            const std::uint64_t at = static_cast<std::uint64_t>(slot.piece_offset);
            Location where{number, 0, base + at, slot.stored_length == 0};
            if (where.raw) {
                where.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(kPieceSize, packed - at));
            } else {
                const std::uint64_t length = static_cast<std::uint64_t>(slot.stored_length);
                if (length > packed - at || length > kLongestStream) {
                    walk.ended = true;  // the rest of this table is not to be trusted either
                    break;
                }
                where.length = static_cast<std::uint32_t>(length);
            }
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
                        piece.size = codec.decode(k, stored.data(), stored.size(), plain.data(), kPieceSize);
                    } catch (const DamagedPiece&) {
                        piece.refused = true;
                    }
                }
                if (!piece.refused) piece.hash = piece_hash(plain.data(), piece.size);
            }
            if (piece.refused) {
                walk.ended = true;
                break;
            }
            // Past this record's limit, but a later record of this table may allow more.
            if (piece.size > limit || walk.produced > limit - piece.size) break;
            walk.produced += piece.size;
            walk.next = k + 1;
            if (piece.size > 0) add(piece.hash, where);
        }
        if (walk.next == walk.count) walk.ended = true;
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
