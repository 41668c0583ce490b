#include "mount/archive_view.h"

#include "format/format.h"
#include "archive/open_archive.h"
#include "archive/piece_table.h"
#include "common/ascii_text.h"
#include "common/text_encoding.h"
#include "extract/extract_entry.h"
#include "extract/output_paths.h"
#include "pieces/xor_bytes.h"
#include "pieces/piece_codec.h"
#include "format/stream_shape.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

namespace dravik::mount {

namespace {

constexpr std::size_t kCachedPieces = 64;          // 1 MiB of plain pieces
constexpr std::size_t kReadWindow = 1 << 20;       // the length pass reads EntryData this much at a time

// Where one piece's bytes lie and what they become.
struct Piece {
    std::uint64_t stored_at = 0;    // in the archive file
    std::uint32_t stored = 0;       // bytes stored
    std::uint32_t plain = 0;        // bytes it expands to
    std::uint64_t plain_at = 0;     // its first byte's position in the file shown
    bool encoded = false;
};

// One piece table as the length pass found it. Records whose EntryData is the same (Offset,
// PackedSize and Version) share it, so what their records declare costs nothing: a table is
// walked once, however many records point at it.
struct Table {
    std::vector<Piece> pieces;  // in order of plain_at, empty pieces left out
    std::uint64_t total = 0;    // plain bytes of every piece walked
    // Why the walk stopped before the table's end: its next piece would have passed the largest
    // output limit among the table's records, or a slot or piece was bad (`damage`: the reason).
    bool past_limit = false;
    std::string damage;
};

constexpr std::size_t kNoTable = static_cast<std::size_t>(-1);

// How one entry is read: straight (Version 1, or empty) or piece by piece through its table.
struct Layout {
    std::uint64_t size = 0;
    std::uint64_t data_at = 0;      // Version 1: the EntryData in the archive
    std::size_t table = kNoTable;   // pieces entries: index into the view's tables
    std::uint8_t xor_value = 0;
    std::string damage;             // why reading it fails; empty when it does not
};

using TableKey = std::tuple<std::int32_t, std::int32_t, int>;  // Offset, PackedSize, Version

// Reads the EntryData of one entry in large windows: the length pass touches every stored
// byte once and in order.
class DataWindow {
public:
    DataWindow(const InputFile& file, std::uint64_t at, std::uint64_t size) : file_(file), at_(at), size_(size) {}

    const std::uint8_t* view(std::uint64_t pos, std::size_t n) {
        if (pos < window_at_ || pos + n > window_at_ + window_.size()) {
            std::size_t fill = static_cast<std::size_t>(std::min<std::uint64_t>(kReadWindow, size_ - pos));
            fill = std::max(fill, n);
            window_.resize(fill);
            file_.read_at(at_ + pos, window_.data(), fill);
            window_at_ = pos;
        }
        return window_.data() + (pos - window_at_);
    }

private:
    const InputFile& file_;
    std::uint64_t at_, size_;
    std::vector<std::uint8_t> window_;
    std::uint64_t window_at_ = 0;
};

// What each stored stream expands to, by where it lies and its length (a position below 2^32,
// a length below 2^16): a stream that many slots name is counted once.
using CountedStreams = std::unordered_map<std::uint64_t, std::optional<std::size_t>>;

// Walks the piece table of `entry` with the slot checks of extraction (archive/piece_table.h)
// and counts what every piece expands to, until the table ends, a slot or piece is bad, or the
// next piece would pass `reach` (the largest output limit of the records sharing the table).
Table walk_table(const InputFile& file, const EntryLayout& entry, std::uint64_t reach, CountedStreams& counted) {
    Table table;
    struct PastReach {};
    DataWindow data(file, entry.offset, entry.packed);
    try {
        walk_piece_table(
            entry, [&](std::uint64_t pos, void* buffer, std::size_t n) { std::memcpy(buffer, data.view(pos, n), n); },
            [&](const TablePiece& table_piece) {
                Piece piece;
                piece.encoded = table_piece.encoded;
                piece.stored = static_cast<std::uint32_t>(table_piece.length);
                piece.stored_at = entry.offset + table_piece.pos;
                if (piece.encoded) {
                    auto [at, fresh] = counted.try_emplace(piece.stored_at << 16 | piece.stored);
                    if (fresh) at->second = stream_plain_length(data.view(table_piece.pos, piece.stored), piece.stored, kPieceSize);
                    if (!at->second)
                        throw DamagedPiece("piece " + std::to_string(table_piece.index) + " expands to more than " +
                                           std::to_string(kPieceSize) + " bytes");
                    piece.plain = static_cast<std::uint32_t>(*at->second);
                } else {
                    piece.plain = piece.stored;
                }
                if (piece.plain > reach - table.total) throw PastReach{};
                piece.plain_at = table.total;
                table.total += piece.plain;
                if (piece.plain > 0) table.pieces.push_back(piece);
            });
    } catch (const PastReach&) {
        table.past_limit = true;
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        table.damage = e.what();
    }
    return table;
}

// The bytes of `table` that `entry` may read: every piece up to the one that would take it past
// its own output limit, which makes it damaged exactly as a walk of its own would have found it.
void cut(const Table& table, const std::string& archive, const FileEntry& entry, std::uint64_t limit, Layout& layout) {
    auto past = std::partition_point(table.pieces.begin(), table.pieces.end(),
                                     [&](const Piece& p) { return p.plain_at + p.plain <= limit; });
    layout.size = past == table.pieces.end() ? table.total : past->plain_at;
    std::string reason;
    if (past != table.pieces.end() || table.past_limit)
        reason = "it would read more than " + std::to_string(limit) + " bytes, the most that its declared size of " +
                 std::to_string(entry.unpacked_size) + " bytes allows";
    else
        reason = table.damage;
    if (!reason.empty()) layout.damage = archive + ": entry " + cp1250_to_utf8(entry.name) + ": " + reason;
}

// Everything about `entry` that its record alone decides. Returns the entry's layout for an
// entry read through a piece table; `layout` then still needs its table (cut()).
std::optional<EntryLayout> place(const InputFile& file, const Catalogue& catalogue, const FileEntry& entry,
                                 Layout& layout) {
    EntryLayout where;
    try {
        where = check_entry_bounds(catalogue.path, file.size(), entry);
    } catch (const ArchiveError& e) {
        layout.damage = e.what();
        return std::nullopt;
    }
    if (where.empty()) return std::nullopt;  // an empty file owns no bytes
    layout.xor_value = where.format->xor_value;
    if (where.format->pieces) return where;
    layout.data_at = where.offset;
    layout.size = where.packed;
    return std::nullopt;
}

// Each reading thread keeps one codec: making a context per read would cost more than the read.
MemoryPieceCodec& thread_codec() {
    thread_local MemoryPieceCodec codec;
    return codec;
}

std::string first_component(const std::string& path) { return path.substr(0, path.find('/')); }

}  // namespace

struct ArchiveView::State {
    Catalogue catalogue;
    std::unique_ptr<InputFile> file;
    FileIdentity identity;
    std::vector<std::string> folders;
    std::vector<ViewFile> files;
    std::vector<std::string> hidden;
    std::vector<Layout> layouts;  // per catalogue entry
    std::vector<Table> tables;    // shared by the layouts that name them
    std::string not_rebuildable;

    // The decoded-piece cache, shared by the records of a table: most recently used at the front.
    using Key = std::pair<std::size_t, std::size_t>;  // table, piece
    using Plain = std::shared_ptr<const std::vector<std::uint8_t>>;
    mutable std::mutex cache_mutex;
    mutable std::list<std::pair<Key, Plain>> lru;
    mutable std::map<Key, std::list<std::pair<Key, Plain>>::iterator> cached;

    // Piece `index` of `entry`, plain and XORed, into `into` (room for the piece's plain size).
    void expand(std::size_t entry, std::size_t index, std::uint8_t* into) const;
    // The piece from the cache, or nullptr.
    Plain cached_piece(std::size_t entry, std::size_t index) const;
    // The piece from the cache, expanded and cached when it is not there.
    Plain piece(std::size_t entry, std::size_t index) const;
    void build_tree();
};

ArchiveView::ArchiveView() : state_(std::make_unique<State>()) {}
ArchiveView::~ArchiveView() = default;

std::unique_ptr<ArchiveView> ArchiveView::open(const std::string& archive_path, Progress& progress) {
    std::unique_ptr<ArchiveView> view(new ArchiveView());
    State& s = *view->state_;
    s.file = std::make_unique<InputFile>(archive_path);
    s.identity = identity_of(archive_path);
    s.catalogue = open_archive(archive_path, progress);
    // The file read from now on must be the one just checked.
    if (!(identity_of(archive_path) == s.identity) || s.identity.size != s.file->size() ||
        s.catalogue.file_size != s.file->size())
        throw Error(ErrorKind::CannotRead, archive_path, "the archive changed while it was being opened");

    // First what each record decides alone, and which records share a table: a table is walked
    // as far as the largest limit among its records allows, and each record cuts it to its own.
    const auto& entries = s.catalogue.entries;
    s.layouts.resize(entries.size());
    std::map<TableKey, std::size_t> table_of_key;
    std::vector<std::uint64_t> reach;
    std::vector<EntryLayout> placed(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const FileEntry& e = entries[i];
        const std::optional<EntryLayout> in_pieces = place(*s.file, s.catalogue, e, s.layouts[i]);
        if (!in_pieces) continue;
        placed[i] = *in_pieces;
        auto [at, fresh] = table_of_key.try_emplace(TableKey{e.offset, e.packed_size, e.version}, reach.size());
        if (fresh) reach.push_back(0);
        reach[at->second] = std::max(reach[at->second], placed[i].output_limit);
        s.layouts[i].table = at->second;
    }
    s.tables.resize(reach.size());
    std::vector<bool> walked(reach.size(), false);
    CountedStreams counted;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Layout& layout = s.layouts[i];
        if (layout.table != kNoTable) {
            if (!walked[layout.table]) {
                s.tables[layout.table] = walk_table(*s.file, placed[i], reach[layout.table], counted);
                walked[layout.table] = true;
            }
            cut(s.tables[layout.table], s.catalogue.path, entries[i], placed[i].output_limit, layout);
        }
        progress.gauge(Gauge::Overall, i + 1, entries.size());
        progress.checkpoint();
    }
    s.build_tree();
    return view;
}

void ArchiveView::State::build_tree() {
    std::set<std::string> folder_set;
    auto add_chain = [&](auto& self, const std::string& relative) -> void {
        if (relative.empty() || !folder_set.insert(relative).second) return;
        self(self, parent_of(relative));
        folders.push_back(relative);
    };
    std::vector<std::string> reasons;
    auto reason = [&](const std::string& r) {
        if (std::find(reasons.begin(), reasons.end(), r) == reasons.end()) reasons.push_back(r);
    };

    for (const std::string& dir : catalogue.dir_names) {
        try {
            add_chain(add_chain, output_relative_path(catalogue.path, dir));
        } catch (const Error&) {
            hidden.push_back(cp1250_to_utf8(dir));
        }
    }
    // Shown paths in catalogue order; a later entry of one path (ASCII case folded) replaces
    // the earlier one.
    std::map<std::string, std::size_t> by_path;
    std::vector<std::pair<std::string, std::size_t>> order;
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
        const FileEntry& e = catalogue.entries[i];
        std::string relative;
        try {
            relative = output_relative_path(catalogue.path, e.name);
        } catch (const Error&) {
            hidden.push_back(cp1250_to_utf8(e.name));
            continue;
        }
        add_chain(add_chain, parent_of(relative));
        auto [at, fresh] = by_path.emplace(ascii_upper(relative), i);
        if (!fresh) {
            reason("two entries are named " + relative);
            at->second = i;
        }
        order.emplace_back(relative, i);
    }
    for (const auto& [relative, i] : order) {
        if (by_path.at(ascii_upper(relative)) != i) continue;
        // Extraction cannot write a file where a folder of the same path is.
        if (folder_set.count(relative)) {
            hidden.push_back(cp1250_to_utf8(catalogue.entries[i].name));
            continue;
        }
        files.push_back({relative, i, layouts[i].size, !layouts[i].damage.empty()});
    }

    if (!hidden.empty()) reason("some names cannot be shown");
    for (const std::string& f : folders) {
        const std::size_t slash = f.find('/');
        if (slash != std::string::npos && f.substr(slash + 1) == first_component(f))
            reason("the folder " + f + " lies inside a first-level folder of its own name");
        const std::string last = f.substr(f.rfind('/') == std::string::npos ? 0 : f.rfind('/') + 1);
        if (!last.empty() && last[0] == '.') reason("the folder " + f + " begins with \".\"");
    }
    for (const ViewFile& f : files)
        if (f.path.find('/') == std::string::npos) reason("the file " + f.path + " lies outside every folder");
    if (catalogue.game == fs::Game::Unknown) reason("it holds no files, so it belongs to no game");

    for (std::size_t k = 0; k < reasons.size() && k < 3; ++k) not_rebuildable += (k ? "; " : "") + reasons[k];
    if (reasons.size() > 3) not_rebuildable += "; and more";
}

const Catalogue& ArchiveView::catalogue() const { return state_->catalogue; }
FileIdentity ArchiveView::identity() const { return state_->identity; }
const std::vector<std::string>& ArchiveView::folders() const { return state_->folders; }
const std::vector<ViewFile>& ArchiveView::files() const { return state_->files; }
const std::vector<std::string>& ArchiveView::hidden_names() const { return state_->hidden; }

std::string ArchiveView::not_rebuildable_reason() const {
    return state_->not_rebuildable.empty() ? std::string()
                                           : state_->catalogue.path + " cannot be rebuilt as it is: " +
                                                 state_->not_rebuildable;
}

void ArchiveView::State::expand(std::size_t entry, std::size_t index, std::uint8_t* into) const {
    const Layout& layout = layouts[entry];
    const Piece& p = tables[layout.table].pieces[index];
    // One buffer per thread for the stored bytes: no allocation per read.
    thread_local std::vector<std::uint8_t> stored;
    if (!p.encoded) {
        file->read_at(p.stored_at, into, p.plain);
    } else {
        stored.resize(p.stored);
        file->read_at(p.stored_at, stored.data(), stored.size());
        std::size_t n = 0;
        try {
            // Room for exactly what the length pass counted: the codec never writes past it.
            n = thread_codec().decode(index, stored.data(), stored.size(), into, p.plain);
        } catch (const DamagedPiece&) {
            n = p.plain + 1;
        }
        // The archive changed under the view: the piece no longer is what was measured.
        if (n != p.plain)
            throw Error(ErrorKind::CannotRead, catalogue.path,
                        "entry " + cp1250_to_utf8(catalogue.entries[entry].name) + ": piece " + std::to_string(index) +
                            " no longer expands as it did when the archive was opened");
    }
    if (layout.xor_value != 0) xor_bytes(into, p.plain, layout.xor_value);
}

ArchiveView::State::Plain ArchiveView::State::cached_piece(std::size_t entry, std::size_t index) const {
    const Key key{layouts[entry].table, index};
    std::lock_guard<std::mutex> lock(cache_mutex);
    auto at = cached.find(key);
    if (at == cached.end()) return nullptr;
    lru.splice(lru.begin(), lru, at->second);
    return at->second->second;
}

ArchiveView::State::Plain ArchiveView::State::piece(std::size_t entry, std::size_t index) const {
    if (Plain hit = cached_piece(entry, index)) return hit;
    // Expanded outside the lock, so reads of other pieces go on meanwhile.
    const Key key{layouts[entry].table, index};
    auto plain = std::make_shared<std::vector<std::uint8_t>>(tables[key.first].pieces[index].plain);
    expand(entry, index, plain->data());

    std::lock_guard<std::mutex> lock(cache_mutex);
    auto at = cached.find(key);
    if (at != cached.end()) return at->second->second;  // another thread was quicker
    lru.emplace_front(key, plain);
    cached[key] = lru.begin();
    if (lru.size() > kCachedPieces) {
        cached.erase(lru.back().first);
        lru.pop_back();
    }
    return plain;
}

std::size_t ArchiveView::read(std::size_t entry, std::uint64_t offset, void* buffer, std::size_t n) const {
    const State& s = *state_;
    if (entry >= s.layouts.size()) throw Error("no entry " + std::to_string(entry) + " in " + s.catalogue.path);
    const Layout& layout = s.layouts[entry];
    if (!layout.damage.empty()) throw Error(ErrorKind::EntryDamaged, s.catalogue.path, layout.damage, layout.damage);
    if (offset >= layout.size || n == 0) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, layout.size - offset));
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (layout.table == kNoTable) {
        s.file->read_at(layout.data_at + offset, out, n);
        if (layout.xor_value != 0) xor_bytes(out, n, layout.xor_value);
        return n;
    }
    // The first piece that holds `offset`, then on until the range is served; the entry's size
    // keeps the range within the pieces it may read.
    const std::vector<Piece>& pieces = s.tables[layout.table].pieces;
    auto it = std::upper_bound(pieces.begin(), pieces.end(), offset,
                               [](std::uint64_t at, const Piece& p) { return at < p.plain_at; });
    std::size_t index = static_cast<std::size_t>(it - pieces.begin()) - 1;
    std::size_t done = 0;
    while (done < n) {
        const Piece& p = pieces[index];
        const std::uint64_t at = offset + done - p.plain_at;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(p.plain - at, n - done));
        // A piece the range covers whole goes straight into the caller's buffer (a sequential
        // reader never comes back for it); the cache keeps the pieces that ranges cut.
        State::Plain plain = s.cached_piece(entry, index);
        if (!plain && at == 0 && take == p.plain) {
            s.expand(entry, index, out + done);
        } else {
            if (!plain) plain = s.piece(entry, index);
            std::copy_n(plain->data() + at, take, out + done);
        }
        done += take;
        ++index;
    }
    return n;
}

}  // namespace dravik::mount
