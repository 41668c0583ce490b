#include "mount/archive_view.h"

#include "archive/format.h"
#include "archive/open_archive.h"
#include "archive/piece_table.h"
#include "common/ascii_text.h"
#include "common/text_encoding.h"
#include "extract/extract_entry.h"
#include "extract/output_paths.h"
#include "pieces/file_routines.h"
#include "pieces/piece_codec.h"
#include "pieces/stream_length.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <set>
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

// How one entry is read: straight (Version 1, or empty) or piece by piece.
struct Layout {
    std::uint64_t size = 0;
    std::uint64_t data_at = 0;  // Version 1: the EntryData in the archive
    bool whole = true;
    std::uint8_t xor_value = 0;
    std::vector<Piece> pieces;  // in order of plain_at, empty pieces left out
    std::string damage;         // why reading it fails; empty when it does not
};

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

[[noreturn]] void damaged(const std::string& reason) { throw DamagedPiece(reason); }

// Walks the piece table of a pieces entry with the slot checks of extraction
// (archive/piece_table.h) and counts what every piece expands to. Throws DamagedPiece where
// extraction would refuse the entry; the pieces counted so far stay in `layout`.
void measure_pieces(const InputFile& file, const FileEntry& entry, Layout& layout) {
    const std::uint64_t packed = static_cast<std::uint64_t>(entry.packed_size);
    const std::uint64_t limit = entry_output_limit(entry.unpacked_size);
    DataWindow data(file, static_cast<std::uint64_t>(entry.offset), packed);
    walk_piece_table(
        entry, [&](std::uint64_t pos, void* buffer, std::size_t n) { std::memcpy(buffer, data.view(pos, n), n); },
        [&](const TablePiece& table_piece) {
            Piece piece;
            piece.encoded = table_piece.encoded;
            piece.stored = static_cast<std::uint32_t>(table_piece.length);
            if (piece.encoded) {
                const auto plain = stream_plain_length(data.view(table_piece.pos, piece.stored), piece.stored, kPieceSize);
                if (!plain)
                    damaged("piece " + std::to_string(table_piece.index) + " expands to more than " +
                            std::to_string(kPieceSize) + " bytes");
                piece.plain = static_cast<std::uint32_t>(*plain);
            } else {
                piece.plain = piece.stored;
            }
            if (piece.plain > limit - layout.size)
                damaged("it would read more than " + std::to_string(limit) +
                        " bytes, the most that its declared size of " + std::to_string(entry.unpacked_size) +
                        " bytes allows");
            piece.stored_at = static_cast<std::uint64_t>(entry.offset) + table_piece.pos;
            piece.plain_at = layout.size;
            layout.size += piece.plain;
            if (piece.plain > 0) layout.pieces.push_back(piece);
        });
}

Layout measure(const InputFile& file, const Catalogue& catalogue, const FileEntry& entry) {
    Layout layout;
    if (entry.packed_size == 0 && entry.unpacked_size == 0) return layout;  // an empty file owns no bytes
    try {
        check_entry_bounds(catalogue.path, file.size(), entry);
        const fs::VersionFormat& version = *fs::version_format(entry.version);
        layout.xor_value = version.xor_value;
        if (!version.pieces) {
            layout.data_at = static_cast<std::uint64_t>(entry.offset);
            layout.size = static_cast<std::uint64_t>(entry.packed_size);
            return layout;
        }
        layout.whole = false;
        measure_pieces(file, entry, layout);
    } catch (const ArchiveError& e) {
        layout.damage = e.what();
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        layout.damage = catalogue.path + ": entry " + cp1250_to_utf8(entry.name) + ": " + e.what();
    }
    return layout;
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
    std::string not_rebuildable;

    // The decoded-piece cache: most recently used at the front.
    using Key = std::pair<std::size_t, std::size_t>;  // entry, piece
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

    const auto& entries = s.catalogue.entries;
    s.layouts.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        s.layouts.push_back(measure(*s.file, s.catalogue, entries[i]));
        progress.meter(Gauge::Overall, i + 1, entries.size());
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
    const Piece& p = layout.pieces[index];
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
    const Key key{entry, index};
    std::lock_guard<std::mutex> lock(cache_mutex);
    auto at = cached.find(key);
    if (at == cached.end()) return nullptr;
    lru.splice(lru.begin(), lru, at->second);
    return at->second->second;
}

ArchiveView::State::Plain ArchiveView::State::piece(std::size_t entry, std::size_t index) const {
    if (Plain hit = cached_piece(entry, index)) return hit;
    // Expanded outside the lock, so reads of other pieces go on meanwhile.
    auto plain = std::make_shared<std::vector<std::uint8_t>>(layouts[entry].pieces[index].plain);
    expand(entry, index, plain->data());

    const Key key{entry, index};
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
    if (layout.whole) {
        s.file->read_at(layout.data_at + offset, out, n);
        if (layout.xor_value != 0) xor_bytes(out, n, layout.xor_value);
        return n;
    }
    // The first piece that holds `offset`, then on until the range is served.
    auto it = std::upper_bound(layout.pieces.begin(), layout.pieces.end(), offset,
                               [](std::uint64_t at, const Piece& p) { return at < p.plain_at; });
    std::size_t index = static_cast<std::size_t>(it - layout.pieces.begin()) - 1;
    std::size_t done = 0;
    while (done < n) {
        const Piece& p = layout.pieces[index];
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
