#include "mount/mount_tree.h"

#include "format/name_rule.h"
#include "common/ascii_text.h"
#include "common/descriptor_io.h"
#include "common/durable_files.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/text_encoding.h"
#include "mount/staging_manifest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>  // RENAME_NOREPLACE, RENAME_EXCHANGE
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace dravik::mount {
namespace {

constexpr auto kArchiveLimit = static_cast<std::int64_t>(fs::kSizeLimit);
constexpr std::uint64_t kFileLimit = fs::kSizeLimit;
constexpr std::size_t kCopyChunk = 1 << 20;
// Lead byte, header and trailer of every archive.
constexpr std::int64_t kFixedOverhead = 1 + static_cast<std::int64_t>(fs::kHeaderSize + fs::kTrailerSize);

struct timespec now() {
    struct timespec t {};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// The name's length in archive bytes; names in the tree always have a Windows-1250 form.
std::size_t archive_bytes(const std::string& name) {
    auto converted = utf8_to_cp1250(name);
    return converted ? converted->size() : name.size();
}

std::int64_t entry_bound(const fs::GameFormat& format, std::uint64_t size) {
    return static_cast<std::int64_t>(fs::stored_size_bound(format, size));
}

// A file's contents: an unchanged archive file or a staged data file. Shared by its node and
// every handle open on it, so an unlinked or renamed file stays usable while open.
// Locks: `io` serialises the changes of this file's data (write, truncate, copy-up) and is
// taken before the tree's name lock; `meta` guards the fields below and is taken last, briefly.
struct Content {
    NodeId id = 0;  // the file's node number, kept when it is renamed or unlinked
    std::mutex io;
    std::mutex meta;
    bool staged = false;
    bool refused = false;  // an archive file that extraction refuses (never staged)
    std::uint64_t base_id = 0;
    std::uint64_t data_no = 0;
    std::uint64_t size = 0;
    std::uint64_t bounded = 0;  // the size counted in the archive estimate
    struct timespec mtime {};
    int fd = -1;                // the data file while handles are open (or during a change)
    int opens = 0;
    bool unlinked = false;      // no longer in the tree: nothing counted, data file already gone
};

struct Node {
    NodeId id = 0;
    bool folder = false;
    std::string name;
    std::size_t name_bytes = 0;  // in the archive
    Node* parent = nullptr;
    std::map<std::string, std::unique_ptr<Node>> children;
    std::size_t files = 0;  // files directly inside
    struct timespec mtime {};
    std::shared_ptr<Content> content;
};

struct Handle {
    std::shared_ptr<Content> content;
    int flags = 0;
};

// What a node number leads to. A node taken out of the tree keeps its entry while the kernel
// still knows its number: a file with its contents, a folder with its last time.
struct Known {
    Node* node = nullptr;  // null once out of the tree
    std::shared_ptr<Content> content;
    bool folder = false;
    struct timespec mtime {};  // a removed folder's
    std::uint64_t lookups = 0;
};

}  // namespace

struct MountTree::State {
    State(const BaseSource& b, std::string folder, bool ro, const FileIdentity& id)
        : base(b), staging(std::move(folder)), data_dir(staging + "/data"), read_only(ro), archive(id),
          format(fs::game_format(b.game())), base_mtime(b.mtime()) {}

    const BaseSource& base;
    const std::string staging;
    const std::string data_dir;
    const bool read_only;
    bool resumed = false;
    const FileIdentity archive;
    const fs::GameFormat& format;
    const struct timespec base_mtime;

    std::unordered_map<std::uint64_t, const BaseSource::File*> base_by_id;
    std::vector<BaseSource::File> base_list;
    std::set<std::string> base_folders;               // as the tree first showed them
    std::map<std::string, std::uint64_t> base_files;  // path -> id

    mutable std::mutex names;  // the tree's shape, the node numbers and the manifest
    Node root;
    std::unordered_map<NodeId, Known> known;
    NodeId next_id = kTopNode + 1;
    std::uint64_t kept_folders = 0;  // folders a build writes (under names)
    std::atomic<std::uint64_t> next_data{0};
    std::atomic<std::int64_t> estimate{kFixedOverhead};

    mutable std::mutex handles_mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<Handle>> handles;
    std::uint64_t next_handle = 1;

    // ---- the tree

    int find(const std::string& path, Node*& out) const {
        Node* node = const_cast<Node*>(&root);
        for (const auto& part : components(path)) {
            if (!node->folder) return -ENOTDIR;
            auto it = node->children.find(part);
            if (it == node->children.end()) return -ENOENT;
            node = it->second.get();
        }
        out = node;
        return 0;
    }

    // The folder that would hold `path` and the last name; EINVAL for the top itself.
    int find_parent(const std::string& path, Node*& parent, std::string& name) const {
        auto parts = components(path);
        if (parts.empty()) return -EINVAL;
        name = parts.back();
        parts.pop_back();
        Node* node = const_cast<Node*>(&root);
        for (const auto& part : parts) {
            auto it = node->children.find(part);
            if (it == node->children.end()) return -ENOENT;
            node = it->second.get();
            if (!node->folder) return -ENOTDIR;
        }
        parent = node;
        return 0;
    }

    // The folder numbered `id`, still in the tree.
    int folder_of(NodeId id, Node*& out) const {
        auto it = known.find(id);
        if (it == known.end() || !it->second.node) return -ENOENT;
        if (!it->second.node->folder) return -ENOTDIR;
        out = it->second.node;
        return 0;
    }

    static Node* child(const Node* parent, const std::string& name) {
        auto it = parent->children.find(name);
        return it == parent->children.end() ? nullptr : it->second.get();
    }

    static std::string path_of(const Node* node) {
        std::string path;
        for (; node && node->parent; node = node->parent) path = path.empty() ? node->name : node->name + "/" + path;
        return path;
    }

    static std::int64_t dir_line_bytes(const Node* folder) {
        std::int64_t bytes = 0;
        for (; folder && folder->parent; folder = folder->parent)
            bytes += static_cast<std::int64_t>(folder->name_bytes) + (folder->parent->parent ? 1 : 0);
        return bytes + 1;  // its DirTable line with the terminator
    }

    std::int64_t file_cost(std::size_t name_bytes) const {
        return static_cast<std::int64_t>(name_bytes) + 1 + format.record_length;
    }

    bool kept(const Node* folder, std::size_t files) const {
        return folder->parent && (format.keeps_empty_folders || files > 0);
    }

    // Adds `delta` to the estimate unless it grows past the archive's limit.
    bool grow(std::int64_t delta) {
        if (delta <= 0) {
            estimate.fetch_add(delta);
            return true;
        }
        std::int64_t current = estimate.load();
        do {
            if (current + delta > kArchiveLimit) return false;
        } while (!estimate.compare_exchange_weak(current, current + delta));
        return true;
    }

    // Whether a change of `delta` kept folders is allowed.
    bool folders_allow(std::int64_t delta) const {
        return delta <= 0 || kept_folders + static_cast<std::uint64_t>(delta) <= format.folder_limit;
    }

    // 0, or why `name` may not be given to a node (a folder when `folder`) inside `parent`.
    // `moving` is the node being renamed (null for a new one).
    int check_name(const Node* parent, const std::string& name, bool folder, const Node* moving) const {
        switch (disk_component_fault(name, parent == &root)) {
            case NameFault::None: break;
            case NameFault::TooLong: return -ENAMETOOLONG;
            default: return -EINVAL;
        }
        if (folder) {
            if (name[0] == '.') return -EPERM;
            if (parent->parent == &root && parent->name == name) return -EPERM;  // X inside first-level X
            if (parent == &root && moving) {
                auto inner = moving->children.find(name);
                if (inner != moving->children.end() && inner->second->folder) return -EPERM;
            }
        } else if (parent == &root) {
            return -EPERM;  // builds pack no file of the top folder
        }
        const std::string key = ascii_upper(name);
        for (const auto& [child_name, child] : parent->children)
            if (child.get() != moving && child_name != name && ascii_upper(child_name) == key) return -EEXIST;
        return 0;
    }

    Node* attach(Node* parent, std::unique_ptr<Node> node) {
        node->parent = parent;
        Node* raw = node.get();
        parent->children[node->name] = std::move(node);
        return raw;
    }

    std::unique_ptr<Node> detach(Node* node) {
        auto it = node->parent->children.find(node->name);
        std::unique_ptr<Node> owned = std::move(it->second);
        node->parent->children.erase(it);
        return owned;
    }

    // A fresh node, known by its number from now on.
    std::unique_ptr<Node> new_node(bool folder, const std::string& name, struct timespec mtime,
                                   std::shared_ptr<Content> content = nullptr) {
        auto node = std::make_unique<Node>();
        node->id = next_id++;
        node->folder = folder;
        node->name = name;
        node->name_bytes = archive_bytes(name);
        node->mtime = mtime;
        node->content = std::move(content);
        if (node->content) node->content->id = node->id;
        Known& k = known[node->id];
        k.node = node.get();
        k.content = node->content;
        k.folder = folder;
        return node;
    }

    // A node and everything below it left the tree for good: numbers the kernel no longer
    // knows are dropped; the others keep what their number leads to.
    void retire(Node* node) {
        auto it = known.find(node->id);
        if (it != known.end()) {
            it->second.node = nullptr;
            it->second.mtime = node->mtime;
            if (it->second.lookups == 0) known.erase(it);
        }
        for (auto& [name, c] : node->children) retire(c.get());
    }

    Node* add_folder(Node* parent, const std::string& name, struct timespec mtime) {
        if (Node* existing = child(parent, name); existing && existing->folder) return existing;
        return attach(parent, new_node(true, name, mtime));
    }

    Node* folder_path(const std::vector<std::string>& parts, std::size_t count, struct timespec mtime) {
        Node* node = &root;
        for (std::size_t i = 0; i < count; ++i) node = add_folder(node, parts[i], mtime);
        return node;
    }

    Node* add_file(Node* parent, const std::string& name, std::shared_ptr<Content> content, struct timespec mtime) {
        auto old = parent->children.find(name);
        if (old != parent->children.end() && !old->second->folder) --parent->files;
        ++parent->files;
        return attach(parent, new_node(false, name, mtime, std::move(content)));
    }

    std::string data_path(std::uint64_t number) const { return data_dir + "/" + std::to_string(number); }

    // A new empty data file, its name made durable; the descriptor or -errno.
    int new_data_file(std::uint64_t number) const {
        int fd = ::open(data_path(number).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return -errno;
        if (int err = sync_folder(data_dir)) {
            ::close(fd);
            ::unlink(data_path(number).c_str());
            return -err;
        }
        return fd;
    }

    // ---- the base, a resumed manifest, and the counts

    void build_base() {
        root.folder = true;
        root.id = kTopNode;
        root.mtime = base_mtime;
        known[kTopNode] = Known{&root, nullptr, true, {}, 0};
        for (const auto& folder : base.folders()) {
            auto parts = components(folder);
            folder_path(parts, parts.size(), base_mtime);
        }
        base_list = base.files();
        for (const auto& f : base_list) {
            auto parts = components(f.path);
            if (parts.empty()) continue;
            Node* parent = folder_path(parts, parts.size() - 1, base_mtime);
            if (Node* existing = child(parent, parts.back()); existing && existing->folder) continue;
            add_file(parent, parts.back(), base_content(f, base_mtime), base_mtime);
            base_by_id[f.id] = &f;
        }
        walk(&root, [&](Node* n) {
            if (n->folder) {
                if (n->parent) base_folders.insert(path_of(n));
            } else {
                base_files[path_of(n)] = n->content->base_id;
            }
        });
    }

    static std::shared_ptr<Content> base_content(const BaseSource::File& f, struct timespec mtime) {
        auto content = std::make_shared<Content>();
        content->base_id = f.id;
        content->size = content->bounded = f.size;
        content->refused = f.refused;
        content->mtime = mtime;
        return content;
    }

    template <typename F>
    static void walk(Node* folder, const F& visit) {
        for (auto& [name, child] : folder->children) {
            visit(child.get());
            if (child->folder) walk(child.get(), visit);
        }
    }

    void clear_tree() {
        for (auto& [name, c] : root.children) retire(c.get());
        root.children.clear();
        root.files = 0;
    }

    void resume(const Manifest& m, const std::string& manifest_path) {
        if (!(m.archive == archive))
            throw Error(ErrorKind::Other, staging,
                        "the staged changes here belong to another archive, or to this one before it was changed; "
                        "they are left as they are and not applied");
        auto damaged = [&](const std::string& what) { return Error(ErrorKind::CannotRead, manifest_path, what); };
        clear_tree();
        std::uint64_t next = m.next_data;
        std::unordered_set<std::uint64_t> numbers;
        for (const auto& line : m.lines) {
            auto parts = components(line.path);
            if (parts.empty()) throw damaged("an empty path in the staged changes' list");
            for (const auto& p : parts)
                if (p == "." || p == "..") throw damaged("a path with . or .. in the staged changes' list");
            Node* parent = &root;
            for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
                Node* next_folder = child(parent, parts[i]);
                if (!next_folder || !next_folder->folder) throw damaged(line.path + ": listed before its folder");
                parent = next_folder;
            }
            if (parent->children.count(parts.back())) throw damaged(line.path + ": listed twice");
            if (line.kind == ManifestLine::Kind::Folder) {
                add_folder(parent, parts.back(), line.mtime);
                continue;
            }
            std::shared_ptr<Content> content;
            if (line.kind == ManifestLine::Kind::BaseFile) {
                auto file = base_by_id.find(line.number);
                if (file == base_by_id.end()) throw damaged(line.path + ": names a file the archive does not hold");
                content = base_content(*file->second, line.mtime);
            } else {
                struct stat st {};
                if (::stat(data_path(line.number).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                    throw Error(ErrorKind::CannotOpen, data_path(line.number),
                                "the staged contents of " + line.path + " are missing");
                if (!numbers.insert(line.number).second) throw damaged(line.path + ": shares its data file");
                content = std::make_shared<Content>();
                content->staged = true;
                content->data_no = line.number;
                content->size = content->bounded = static_cast<std::uint64_t>(st.st_size);
                content->mtime = st.st_mtim;
                next = std::max(next, line.number + 1);
            }
            add_file(parent, parts.back(), std::move(content), line.mtime);
        }
        next_data = next;
        if (read_only) return;
        // Data files that no line names were left by a crash between making one and listing it,
        // or belong to files deleted since.
        if (DIR* dir = ::opendir(data_dir.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                std::string name = e->d_name;
                if (name == "." || name == "..") continue;
                std::uint64_t number = 0;
                bool numeric = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
                if (numeric) number = std::stoull(name);
                if (!numeric || !numbers.count(number)) ::unlink((data_dir + "/" + name).c_str());
                else next_data = std::max(next_data.load(), number + 1);
            }
            ::closedir(dir);
        }
    }

    void count_all() {
        std::int64_t total = kFixedOverhead;
        kept_folders = 0;
        walk(&root, [&](Node* n) {
            if (n->folder) {
                total += dir_line_bytes(n);
                if (kept(n, n->files)) ++kept_folders;
            } else {
                total += file_cost(n->name_bytes) + entry_bound(format, n->content->bounded);
            }
        });
        estimate = total;
    }

    // ---- the manifest

    void add_lines(Node* folder, Manifest& m) const {
        for (auto& [name, child] : folder->children) {
            ManifestLine line;
            line.path = path_of(child.get());
            if (child->folder) {
                line.kind = ManifestLine::Kind::Folder;
                line.mtime = child->mtime;
                m.lines.push_back(line);
                add_lines(child.get(), m);
                continue;
            }
            Content& c = *child->content;
            std::lock_guard meta(c.meta);
            if (c.staged) {
                line.kind = ManifestLine::Kind::StagedFile;
                line.number = c.data_no;
            } else {
                line.kind = ManifestLine::Kind::BaseFile;
                line.number = c.base_id;
                line.mtime = c.mtime;
            }
            m.lines.push_back(line);
        }
    }

    // Writes the manifest of the tree as it is now; 0 or -errno. Under `names`.
    int save() const {
        Manifest m;
        m.archive = archive;
        m.next_data = next_data.load();
        add_lines(const_cast<Node*>(&root), m);
        return -replace_file_durably(staging + "/manifest", manifest_text(m));
    }

    // ---- contents

    // Turns an archive file into a staged data file holding its first `keep` bytes, and lists
    // it in the manifest. Under c.io, which the caller holds.
    int copy_up(Content& c, std::uint64_t keep) {
        std::uint64_t base_id, size;
        {
            std::lock_guard meta(c.meta);
            if (c.staged) return 0;
            base_id = c.base_id;
            size = c.size;
        }
        const std::uint64_t number = next_data.fetch_add(1);
        int fd = new_data_file(number);
        if (fd < 0) return fd;
        auto fail = [&](int err) {
            ::close(fd);
            ::unlink(data_path(number).c_str());
            return err;
        };
        const std::uint64_t copy = std::min(keep, size);
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(copy, kCopyChunk)));
        std::uint64_t done = 0;
        while (done < copy) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), copy - done));
            std::size_t got = 0;
            try {
                got = base.read(base_id, done, chunk.data(), n);
            } catch (const std::exception&) {
                return fail(-EIO);
            }
            if (got == 0) break;
            const Transfer t = write_fully_at(fd, chunk.data(), got, done);
            if (t.done != got) return fail(-t.error);
            done += got;
        }
        if (::fsync(fd) != 0) return fail(-errno);
        std::lock_guard lock(names);
        bool unlinked;
        {
            std::lock_guard meta(c.meta);
            c.staged = true;
            c.data_no = number;
            c.size = done;
            c.fd = fd;
            c.mtime = now();
            unlinked = c.unlinked;
        }
        if (unlinked) {
            ::unlink(data_path(number).c_str());
            return 0;
        }
        if (int err = save()) {
            std::lock_guard meta(c.meta);
            c.staged = false;
            c.size = size;
            c.fd = -1;
            return fail(err);
        }
        return 0;
    }

    // Sets the size counted for `c` to `size` (its bound in the estimate); false when that would
    // pass the archive's limit. Under c.meta.
    bool account(Content& c, std::uint64_t size) {
        if (c.unlinked) return true;
        if (!grow(entry_bound(format, size) - entry_bound(format, c.bounded))) return false;
        c.bounded = size;
        return true;
    }

    // Closes the data file's descriptor once nothing uses it. Under c.meta.
    static void close_if_unused(Content& c) {
        if (c.opens == 0 && c.fd >= 0) {
            ::close(c.fd);
            c.fd = -1;
        }
    }

    // Opens the data file of a staged content if it is not open. Under c.meta.
    int ensure_fd(Content& c) const {
        if (!c.staged || c.fd >= 0) return 0;
        c.fd = ::open(data_path(c.data_no).c_str(), O_RDWR | O_CLOEXEC);
        return c.fd < 0 ? -errno : 0;
    }

    int truncate_content(Content& c, std::uint64_t size) {
        if (read_only) return -EROFS;
        if (size > kFileLimit) return -EFBIG;
        std::lock_guard io(c.io);
        bool staged;
        {
            std::lock_guard meta(c.meta);
            staged = c.staged;
            // A refused file is staged even so: emptying it is how it gets mended.
            if (!staged && c.size == size && !c.refused) return 0;
        }
        if (!staged)
            if (int err = copy_up(c, size)) return err;
        std::lock_guard meta(c.meta);
        if (int err = ensure_fd(c)) return err;
        int result = 0;
        if (!account(c, std::max(size, c.size))) {
            result = -ENOSPC;
        } else if (::ftruncate(c.fd, static_cast<off_t>(size)) != 0) {
            result = -errno;
        } else {
            c.size = size;
            c.mtime = now();
        }
        account(c, c.size);
        close_if_unused(c);
        return result;
    }

    int open_content(std::shared_ptr<Content> content, int flags, std::uint64_t& handle) {
        const bool writing = (flags & O_ACCMODE) != O_RDONLY;
        if (writing && read_only) return -EROFS;
        const bool replacing = writing && (flags & O_TRUNC);
        {
            std::lock_guard meta(content->meta);
            // Its bytes cannot be read; only replacing it whole needs none of them.
            if (content->refused && !content->staged && !replacing) return -EIO;
            if (int err = ensure_fd(*content)) return err;
            ++content->opens;
        }
        if (replacing) {
            if (int err = truncate_content(*content, 0)) {
                std::lock_guard meta(content->meta);
                --content->opens;
                close_if_unused(*content);
                return err;
            }
        }
        handle = add_handle(std::move(content), flags);
        return 0;
    }

    static void info_of(const Content& c, NodeInfo& info) {
        info.folder = false;
        info.id = c.id;
        info.linked = !c.unlinked;
        info.size = c.size;
        info.mtime = c.mtime;
    }

    void info_of(const Node* node, NodeInfo& info) const {
        info.id = node->id;
        info.folder = node->folder;
        info.linked = true;
        info.size = 0;
        info.mtime = node->mtime;
        if (node->content) {
            std::lock_guard meta(node->content->meta);
            info_of(*node->content, info);
        }
    }

    // Sets the modification time of a file's contents; a listed archive file keeps it in the
    // manifest. Under names when `linked`.
    int set_file_time(Content& c, struct timespec t, bool linked) {
        std::unique_lock meta(c.meta);
        if (c.staged) {
            if (!c.unlinked) {
                struct timespec both[2] = {{0, UTIME_OMIT}, t};
                if (::utimensat(AT_FDCWD, data_path(c.data_no).c_str(), both, 0) != 0) return -errno;
            }
            c.mtime = t;
            return 0;
        }
        const struct timespec old = c.mtime;
        c.mtime = t;
        meta.unlock();
        if (!linked || c.unlinked) return 0;
        if (int err = save()) {
            meta.lock();
            c.mtime = old;
            return err;
        }
        return 0;
    }

    int set_folder_time(Node* node, struct timespec t) {
        const struct timespec old = node->mtime;
        node->mtime = t;
        if (int err = save()) {
            node->mtime = old;
            return err;
        }
        return 0;
    }

    std::shared_ptr<Handle> handle(std::uint64_t h) const {
        std::lock_guard lock(handles_mutex);
        auto it = handles.find(h);
        return it == handles.end() ? nullptr : it->second;
    }

    std::uint64_t add_handle(std::shared_ptr<Content> content, int flags) {
        auto h = std::make_shared<Handle>();
        h->content = std::move(content);
        h->flags = flags;
        std::lock_guard lock(handles_mutex);
        std::uint64_t number = next_handle++;
        handles[number] = std::move(h);
        return number;
    }

    // Takes a file out of the counts once it left the tree; removes its data file. Under names.
    void forget_file(Node* parent, Node* file) {
        --parent->files;
        if (!format.keeps_empty_folders && parent->files == 0 && parent->parent) --kept_folders;
        std::int64_t released = file_cost(file->name_bytes);
        Content& c = *file->content;
        {
            std::lock_guard meta(c.meta);
            released += entry_bound(format, c.bounded);
            c.unlinked = true;
            if (c.staged) ::unlink(data_path(c.data_no).c_str());
        }
        estimate.fetch_sub(released);
        retire(file);
    }

    // ---- changes of names, on a folder and a name in it; all under names

    int create_in(Node* parent, const std::string& name, Node*& made, std::uint64_t& handle) {
        if (int err = check_name(parent, name, false, nullptr)) return err;
        if (parent->children.count(name)) return -EEXIST;
        const bool new_kept = !format.keeps_empty_folders && parent->files == 0;
        if (!folders_allow(new_kept ? 1 : 0)) return -ENOSPC;
        const std::int64_t cost = file_cost(archive_bytes(name));
        if (!grow(cost)) return -ENOSPC;

        const std::uint64_t number = next_data.fetch_add(1);
        int fd = new_data_file(number);
        if (fd < 0) {
            grow(-cost);
            return fd;
        }
        auto content = std::make_shared<Content>();
        content->staged = true;
        content->data_no = number;
        content->mtime = now();
        content->fd = fd;
        content->opens = 1;
        Node* node = add_file(parent, name, content, content->mtime);
        if (int err = save()) {
            --parent->files;
            retire(node);
            detach(node);
            ::close(fd);
            ::unlink(data_path(number).c_str());
            grow(-cost);
            return err;
        }
        if (new_kept) ++kept_folders;
        parent->mtime = content->mtime;
        made = node;
        handle = add_handle(std::move(content), O_RDWR);
        return 0;
    }

    int mkdir_in(Node* parent, const std::string& name, Node*& made) {
        if (parent->children.count(name)) return -EEXIST;
        if (int err = check_name(parent, name, true, nullptr)) return err;
        const bool counted = format.keeps_empty_folders;
        if (!folders_allow(counted ? 1 : 0)) return -ENOSPC;
        Node* node = add_folder(parent, name, now());
        const std::int64_t cost = dir_line_bytes(node);
        if (!grow(cost)) {
            retire(node);
            detach(node);
            return -ENOSPC;
        }
        if (int err = save()) {
            retire(node);
            detach(node);
            grow(-cost);
            return err;
        }
        if (counted) ++kept_folders;
        parent->mtime = node->mtime;
        made = node;
        return 0;
    }

    int rmdir_in(Node* parent, const std::string& name) {
        Node* node = child(parent, name);
        if (!node) return -ENOENT;
        if (!node->folder) return -ENOTDIR;
        if (!node->children.empty()) return -ENOTEMPTY;
        const std::int64_t cost = dir_line_bytes(node);
        auto owned = detach(node);
        if (int err = save()) {
            attach(parent, std::move(owned));
            return err;
        }
        if (format.keeps_empty_folders) --kept_folders;
        grow(-cost);
        retire(node);
        parent->mtime = now();
        return 0;
    }

    int unlink_in(Node* parent, const std::string& name) {
        Node* node = child(parent, name);
        if (!node) return -ENOENT;
        if (node->folder) return -EISDIR;
        auto owned = detach(node);
        if (int err = save()) {
            attach(parent, std::move(owned));
            return err;
        }
        forget_file(parent, owned.get());
        parent->mtime = now();
        return 0;
    }

    int rename_in(Node* from_parent, const std::string& from_name, Node* parent, const std::string& name,
                  unsigned flags) {
        if (flags & ~static_cast<unsigned>(RENAME_NOREPLACE)) return -EINVAL;
        Node* node = child(from_parent, from_name);
        if (!node) return -ENOENT;
        for (Node* up = parent; up; up = up->parent)
            if (up == node) return -EINVAL;  // a folder into itself
        Node* target = child(parent, name);
        if (target == node) return 0;
        if (target && (flags & RENAME_NOREPLACE)) return -EEXIST;
        if (int err = check_name(parent, name, node->folder, node)) return err;
        if (target) {
            if (node->folder && !target->folder) return -ENOTDIR;
            if (!node->folder && target->folder) return -EISDIR;
            if (target->folder && !target->children.empty()) return -ENOTEMPTY;
        }

        // What the move does to the counts: the tables' bytes and the folders a build writes.
        Node* old_parent = node->parent;
        const std::size_t new_bytes = archive_bytes(name);
        std::int64_t delta = 0;
        std::int64_t kept_delta = 0;
        std::int64_t subtree_folders = 0;
        if (node->folder) {
            subtree_folders = 1;
            walk(node, [&](Node* n) { subtree_folders += n->folder ? 1 : 0; });
            const std::int64_t old_line = dir_line_bytes(node);
            // The parent's line with a separator instead of its terminator, the new name, a terminator.
            const std::int64_t new_line =
                (parent->parent ? dir_line_bytes(parent) : 0) + static_cast<std::int64_t>(new_bytes) + 1;
            delta += (new_line - old_line) * subtree_folders;
            if (target) {
                delta -= dir_line_bytes(target);
                if (format.keeps_empty_folders) kept_delta -= 1;
            }
        } else {
            delta += static_cast<std::int64_t>(new_bytes) - static_cast<std::int64_t>(node->name_bytes);
            if (!format.keeps_empty_folders && old_parent != parent) {
                if (old_parent->files == 1) kept_delta -= 1;
                if (parent->files == 0) kept_delta += 1;
            }
        }
        if (!folders_allow(kept_delta)) return -ENOSPC;
        if (!grow(delta)) return -ENOSPC;

        const std::string old_name = node->name;
        const std::size_t old_bytes = node->name_bytes;
        std::unique_ptr<Node> replaced = target ? detach(target) : nullptr;
        auto owned = detach(node);
        if (!node->folder) --old_parent->files;
        owned->name = name;
        owned->name_bytes = new_bytes;
        attach(parent, std::move(owned));
        if (!node->folder) ++parent->files;
        if (int err = save()) {
            owned = detach(node);
            if (!node->folder) --parent->files;
            owned->name = old_name;
            owned->name_bytes = old_bytes;
            attach(old_parent, std::move(owned));
            if (!node->folder) ++old_parent->files;
            if (replaced) attach(parent, std::move(replaced));
            grow(-delta);
            return err;
        }
        kept_folders = static_cast<std::uint64_t>(static_cast<std::int64_t>(kept_folders) + kept_delta);
        // The replaced file was still counted in `parent`, beside the one that took its place.
        if (replaced) {
            if (replaced->folder)
                retire(replaced.get());
            else
                forget_file(parent, replaced.get());
        }
        const struct timespec t = now();
        old_parent->mtime = t;
        parent->mtime = t;
        return 0;
    }
};

// ---------------------------------------------------------------------------------------------

MountTree::MountTree(const BaseSource& base, const std::string& staging_folder, bool read_only,
                     const FileIdentity& archive)
    : state_(std::make_unique<State>(base, staging_folder, read_only, archive)) {
    State& s = *state_;
    s.build_base();
    const std::string manifest_path = s.staging + "/manifest";
    const std::optional<std::string> text = read_whole_file_if_there(manifest_path);
    if (!read_only) {
        std::string failed;
        if (int err = make_folder_path(s.data_dir, 0700, &failed))
            throw_errno(ErrorKind::CannotCreateFolder, failed, "cannot create the staging folder", err);
    }
    if (text) {
        s.resume(parse_manifest(*text, manifest_path), manifest_path);
        s.resumed = true;
    }
    s.count_all();
}

MountTree::~MountTree() {
    for (auto& [number, h] : state_->handles) {
        std::lock_guard meta(h->content->meta);
        h->content->opens = 0;
        State::close_if_unused(*h->content);
    }
}

bool MountTree::resumed() const { return state_->resumed; }
bool MountTree::read_only() const { return state_->read_only; }

bool MountTree::changed() const {
    State& s = *state_;
    std::lock_guard lock(s.names);
    std::size_t files = 0;
    bool differs = false;
    std::set<std::string> folders;
    State::walk(&s.root, [&](Node* n) {
        if (differs) return;
        if (n->folder) {
            if (s.format.keeps_empty_folders) folders.insert(State::path_of(n));
            return;
        }
        ++files;
        std::lock_guard meta(n->content->meta);
        auto base = s.base_files.find(State::path_of(n));
        if (n->content->staged || base == s.base_files.end() || base->second != n->content->base_id) differs = true;
    });
    if (differs || files != s.base_files.size()) return true;
    // Chaser builds drop folders without files, so only Battle Isle's folders count.
    return s.format.keeps_empty_folders && folders != s.base_folders;
}

// ---- by path

int MountTree::getattr(const std::string& path, NodeInfo& info) const {
    State& s = *state_;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.find(path, node)) return err;
    s.info_of(node, info);
    return 0;
}

int MountTree::readdir(const std::string& path, std::vector<std::string>& names) const {
    State& s = *state_;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.find(path, node)) return err;
    if (!node->folder) return -ENOTDIR;
    names.clear();
    for (const auto& [name, child] : node->children) names.push_back(name);
    return 0;
}

int MountTree::open(const std::string& path, int flags, std::uint64_t& handle) {
    State& s = *state_;
    std::shared_ptr<Content> content;
    {
        std::lock_guard lock(s.names);
        Node* node = nullptr;
        if (int err = s.find(path, node)) return err;
        if (node->folder) return -EISDIR;
        content = node->content;
    }
    return s.open_content(std::move(content), flags, handle);
}

int MountTree::create(const std::string& path, mode_t /*mode*/, std::uint64_t& handle) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    std::string name;
    if (int err = s.find_parent(path, parent, name)) return err;
    Node* made = nullptr;
    return s.create_in(parent, name, made, handle);
}

int MountTree::truncate(const std::string& path, std::uint64_t size) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::shared_ptr<Content> content;
    {
        std::lock_guard lock(s.names);
        Node* node = nullptr;
        if (int err = s.find(path, node)) return err;
        if (node->folder) return -EISDIR;
        content = node->content;
    }
    return s.truncate_content(*content, size);
}

int MountTree::mkdir(const std::string& path) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    std::string name;
    if (int err = s.find_parent(path, parent, name)) return err;
    Node* made = nullptr;
    return s.mkdir_in(parent, name, made);
}

int MountTree::rmdir(const std::string& path) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.find(path, node)) return err;
    if (!node->parent) return -EBUSY;
    return s.rmdir_in(node->parent, node->name);
}

int MountTree::unlink(const std::string& path) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.find(path, node)) return err;
    if (!node->parent) return -EBUSY;
    return s.unlink_in(node->parent, node->name);
}

int MountTree::rename(const std::string& from, const std::string& to, unsigned flags) {
    State& s = *state_;
    if (flags & ~static_cast<unsigned>(RENAME_NOREPLACE)) return -EINVAL;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.find(from, node)) return err;
    if (!node->parent) return -EBUSY;
    Node* parent = nullptr;
    std::string name;
    if (int err = s.find_parent(to, parent, name)) return err;
    return s.rename_in(node->parent, node->name, parent, name, flags);
}

int MountTree::utimens(const std::string& path, const struct timespec times[2]) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    struct timespec t = times ? times[1] : now();
    if (t.tv_nsec == UTIME_OMIT) return 0;
    if (t.tv_nsec == UTIME_NOW) t = now();
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.find(path, node)) return err;
    return node->folder ? s.set_folder_time(node, t) : s.set_file_time(*node->content, t, true);
}

int MountTree::refuse_special(const std::string& /*path*/) const { return state_->read_only ? -EROFS : -EPERM; }

// ---- by number

int MountTree::lookup(NodeId parent_id, const std::string& name, NodeInfo& info) {
    State& s = *state_;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    if (int err = s.folder_of(parent_id, parent)) return err;
    Node* node = State::child(parent, name);
    if (!node) return name.size() > kLongestNameComponent ? -ENAMETOOLONG : -ENOENT;
    s.info_of(node, info);
    ++s.known[node->id].lookups;
    return 0;
}

void MountTree::forget(NodeId id, std::uint64_t lookups) {
    State& s = *state_;
    std::lock_guard lock(s.names);
    auto it = s.known.find(id);
    if (it == s.known.end() || id == kTopNode) return;
    Known& k = it->second;
    k.lookups -= std::min(k.lookups, lookups);
    if (k.lookups == 0 && !k.node) s.known.erase(it);
}

int MountTree::getattr(NodeId id, NodeInfo& info) const {
    State& s = *state_;
    std::shared_ptr<Content> content;
    {
        std::lock_guard lock(s.names);
        auto it = s.known.find(id);
        if (it == s.known.end()) return -ENOENT;
        const Known& k = it->second;
        if (k.node) {
            s.info_of(k.node, info);
            return 0;
        }
        if (k.folder) {
            info = NodeInfo{id, true, false, 0, k.mtime};
            return 0;
        }
        content = k.content;
    }
    std::lock_guard meta(content->meta);
    State::info_of(*content, info);
    return 0;
}

int MountTree::readdir(NodeId id, std::vector<DirEntry>& entries) const {
    State& s = *state_;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.folder_of(id, node)) return err;
    entries.clear();
    for (const auto& [name, child] : node->children) entries.push_back({name, child->id, child->folder});
    return 0;
}

int MountTree::open(NodeId id, int flags, std::uint64_t& handle) {
    State& s = *state_;
    std::shared_ptr<Content> content;
    {
        std::lock_guard lock(s.names);
        auto it = s.known.find(id);
        if (it == s.known.end()) return -ENOENT;
        if (it->second.folder) return -EISDIR;
        content = it->second.content;
    }
    return s.open_content(std::move(content), flags, handle);
}

int MountTree::create(NodeId parent_id, const std::string& name, mode_t /*mode*/, NodeInfo& info,
                      std::uint64_t& handle) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    if (int err = s.folder_of(parent_id, parent)) return err;
    Node* made = nullptr;
    if (int err = s.create_in(parent, name, made, handle)) return err;
    s.info_of(made, info);
    ++s.known[made->id].lookups;
    return 0;
}

int MountTree::truncate(NodeId id, std::uint64_t size) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::shared_ptr<Content> content;
    {
        std::lock_guard lock(s.names);
        auto it = s.known.find(id);
        if (it == s.known.end()) return -ENOENT;
        if (it->second.folder) return -EISDIR;
        content = it->second.content;
    }
    return s.truncate_content(*content, size);
}

int MountTree::mkdir(NodeId parent_id, const std::string& name, NodeInfo& info) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    if (int err = s.folder_of(parent_id, parent)) return err;
    Node* made = nullptr;
    if (int err = s.mkdir_in(parent, name, made)) return err;
    s.info_of(made, info);
    ++s.known[made->id].lookups;
    return 0;
}

int MountTree::rmdir(NodeId parent_id, const std::string& name) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    if (int err = s.folder_of(parent_id, parent)) return err;
    return s.rmdir_in(parent, name);
}

int MountTree::unlink(NodeId parent_id, const std::string& name) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    if (int err = s.folder_of(parent_id, parent)) return err;
    return s.unlink_in(parent, name);
}

int MountTree::rename(NodeId parent_id, const std::string& name, NodeId new_parent_id, const std::string& new_name,
                      unsigned flags) {
    State& s = *state_;
    if (flags & ~static_cast<unsigned>(RENAME_NOREPLACE)) return -EINVAL;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    Node* new_parent = nullptr;
    if (int err = s.folder_of(parent_id, parent)) return err;
    if (int err = s.folder_of(new_parent_id, new_parent)) return err;
    return s.rename_in(parent, name, new_parent, new_name, flags);
}

int MountTree::utimens(NodeId id, const struct timespec times[2]) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    struct timespec t = times ? times[1] : now();
    if (t.tv_nsec == UTIME_OMIT) return 0;
    if (t.tv_nsec == UTIME_NOW) t = now();
    std::lock_guard lock(s.names);
    auto it = s.known.find(id);
    if (it == s.known.end()) return -ENOENT;
    Known& k = it->second;
    if (k.node && k.node->folder) return s.set_folder_time(k.node, t);
    if (k.folder) {
        k.mtime = t;
        return 0;
    }
    return s.set_file_time(*k.content, t, k.node != nullptr);
}

int MountTree::refuse_special(NodeId /*parent*/) const { return state_->read_only ? -EROFS : -EPERM; }

// ---- by handle

int MountTree::read(std::uint64_t handle, std::uint64_t offset, void* buffer, std::size_t n) {
    State& s = *state_;
    auto h = s.handle(handle);
    if (!h) return -EBADF;
    if ((h->flags & O_ACCMODE) == O_WRONLY) return -EBADF;
    Content& c = *h->content;
    bool staged;
    int fd;
    std::uint64_t id, size;
    {
        std::lock_guard meta(c.meta);
        staged = c.staged;
        if (!staged && c.refused) return -EIO;
        fd = c.fd;
        id = c.base_id;
        size = c.size;
    }
    if (offset >= size) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>({n, size - offset, static_cast<std::uint64_t>(INT_MAX)}));
    if (!staged) {
        try {
            return static_cast<int>(s.base.read(id, offset, buffer, n));
        } catch (const std::exception&) {
            return -EIO;
        }
    }
    const Transfer t = read_fully_at(fd, buffer, n, offset);
    if (t.error != 0) return -t.error;
    return static_cast<int>(t.done);
}

int MountTree::write(std::uint64_t handle, std::uint64_t offset, const void* buffer, std::size_t n) {
    State& s = *state_;
    auto h = s.handle(handle);
    if (!h) return -EBADF;
    if ((h->flags & O_ACCMODE) == O_RDONLY) return s.read_only ? -EROFS : -EBADF;
    if (n > static_cast<std::size_t>(INT_MAX)) n = static_cast<std::size_t>(INT_MAX);
    Content& c = *h->content;
    std::lock_guard io(c.io);
    if (h->flags & O_APPEND) {
        std::lock_guard meta(c.meta);
        offset = c.size;
    }
    if (offset + n > kFileLimit) return -EFBIG;
    if (int err = s.copy_up(c, UINT64_MAX)) return err;
    int fd;
    {
        std::lock_guard meta(c.meta);
        if (int err = s.ensure_fd(c)) return err;
        if (!s.account(c, std::max(c.size, offset + n))) {
            s.account(c, c.size);
            return -ENOSPC;
        }
        fd = c.fd;
    }
    const Transfer t = write_fully_at(fd, buffer, n, offset);
    std::lock_guard meta(c.meta);
    if (t.done > 0) {
        c.size = std::max(c.size, offset + t.done);
        c.mtime = now();
    }
    s.account(c, c.size);
    // A write cut short by a full disk reports what it stored, as write(2) does; the caller
    // learns of the failure from its next write.
    if (t.done == 0 && t.error != 0) return -t.error;
    return static_cast<int>(t.done);
}

int MountTree::ftruncate(std::uint64_t handle, std::uint64_t size) {
    State& s = *state_;
    auto h = s.handle(handle);
    if (!h) return -EBADF;
    if ((h->flags & O_ACCMODE) == O_RDONLY) return s.read_only ? -EROFS : -EBADF;
    return s.truncate_content(*h->content, size);
}

int MountTree::fgetattr(std::uint64_t handle, NodeInfo& info) const {
    auto h = state_->handle(handle);
    if (!h) return -EBADF;
    std::lock_guard meta(h->content->meta);
    State::info_of(*h->content, info);
    return 0;
}

int MountTree::fsync(std::uint64_t handle) {
    auto h = state_->handle(handle);
    if (!h) return -EBADF;
    Content& c = *h->content;
    int fd;
    {
        std::lock_guard meta(c.meta);
        fd = c.staged ? c.fd : -1;
    }
    if (fd >= 0 && ::fsync(fd) != 0) return -errno;
    return 0;
}

int MountTree::flush(std::uint64_t handle) { return fsync(handle); }

int MountTree::release(std::uint64_t handle) {
    State& s = *state_;
    int result = fsync(handle);
    std::shared_ptr<Handle> h;
    {
        std::lock_guard lock(s.handles_mutex);
        auto it = s.handles.find(handle);
        if (it == s.handles.end()) return -EBADF;
        h = std::move(it->second);
        s.handles.erase(it);
    }
    // A writer of this file still inside its change keeps the descriptor until it is done.
    std::lock_guard io(h->content->io);
    std::lock_guard meta(h->content->meta);
    --h->content->opens;
    State::close_if_unused(*h->content);
    return result;
}

void MountTree::materialize(const std::string& folder) const {
    State& s = *state_;
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::shared_ptr<Content>>> files;
    {
        std::lock_guard lock(s.names);
        State::walk(&s.root, [&](Node* n) {
            if (n->folder)
                folders.push_back(State::path_of(n));
            else
                files.emplace_back(State::path_of(n), n->content);
        });
    }
    if (::mkdir(folder.c_str(), 0700) != 0) throw_errno(ErrorKind::CannotCreateFolder, folder, "cannot create", errno);
    for (const auto& f : folders) {
        const std::string path = folder + "/" + f;
        if (::mkdir(path.c_str(), 0700) != 0) throw_errno(ErrorKind::CannotCreateFolder, path, "cannot create", errno);
    }
    std::vector<std::uint8_t> chunk;
    for (const auto& [relative, content] : files) {
        const std::string path = folder + "/" + relative;
        bool staged, refused;
        std::uint64_t number, id, size;
        {
            std::lock_guard meta(content->meta);
            staged = content->staged;
            refused = content->refused;
            number = content->data_no;
            id = content->base_id;
            size = content->size;
        }
        if (staged) {
            const std::string data = s.data_path(number);
            if (::link(data.c_str(), path.c_str()) == 0) continue;
            const int err = errno;
            if (err != EXDEV && err != EPERM && err != EMLINK && err != ENOTSUP && err != EOPNOTSUPP)
                throw_errno(ErrorKind::CannotWrite, path, "cannot link the staged file", err);
            InputFile in(data);
            OutputFile out(path, OutputFile::Mode::CreateNew);
            chunk.resize(kCopyChunk);
            for (std::uint64_t pos = 0; pos < in.size();) {
                std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, in.size() - pos));
                in.read_at(pos, chunk.data(), n);
                out.write(chunk.data(), n);
                pos += n;
            }
            out.close();
            continue;
        }
        if (refused)
            throw Error(ErrorKind::EntryDamaged, relative,
                        "the archive's own copy of this file is damaged; delete it or replace it whole");
        OutputFile out(path, OutputFile::Mode::CreateNew);
        chunk.resize(kCopyChunk);
        for (std::uint64_t pos = 0; pos < size;) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, size - pos));
            std::size_t got = 0;
            try {
                got = s.base.read(id, pos, chunk.data(), n);
            } catch (const Error& e) {
                throw Error(ErrorKind::CannotRead, path, e.reason(), path + ": " + e.what());
            }
            if (got == 0) break;
            out.write(chunk.data(), got);
            pos += got;
        }
        out.close();
    }
}

}  // namespace dravik::mount
