// Every call finds what it names in the tree (tree_state.h) and passes it to the part that
// answers: the changes of names, or the file's bytes (file_content.h).
#include "mount/mount_tree.h"

#include "common/error.h"
#include "common/file_io.h"
#include "format/name_rule.h"
#include "mount/tree_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>  // RENAME_NOREPLACE
#include <set>

namespace dravik::mount {
namespace {

// The time a utimens call asks for: null times mean now; UTIME_OMIT leaves it (false).
bool asked_time(const struct timespec times[2], struct timespec& t) {
    // Only times[1], the modification time, is used; times[0] is never read. A null array means
    // now, taken from change_time().
    t = times ? times[1] : change_time();
    // UTIME_OMIT leaves the time as it is: the caller then answers 0 without looking up the file
    // or taking the lock of names.
    if (t.tv_nsec == UTIME_OMIT) return false;
    // UTIME_NOW is turned into the same current time a null array gives.
    if (t.tv_nsec == UTIME_NOW) t = change_time();
    return true;
}

}  // namespace

MountTree::MountTree(const BaseSource& base, const std::string& staging_folder, bool read_only,
                     const FileIdentity& archive)
    : state_(std::make_unique<State>(base, staging_folder, read_only, archive)) {
    State& s = *state_;
    // The base tree is built before the manifest is applied, so the resume below can map listed
    // archive files through base_by_id.
    s.build_base();
    // Read before the data folder is made; no value means there is no manifest and the tree shows
    // the base unchanged.
    const std::optional<std::string> listed = s.manifest.read();
    if (!read_only) {
        std::string failed;
        // Only a writable tree makes the data folder (mode 0700, with its parents); `failed`
        // receives the path that could not be made, and the error names it.
        if (int err = make_folder_path(s.data_folder, 0700, &failed))
            throw_errno(ErrorKind::CannotCreateFolder, failed, "cannot create the staging folder", err);
    }
    if (listed) {
        // The last argument is false for a read-only tree, so resuming it changes nothing in the
        // staging folder.
        s.manifest.resume(*listed, s.tree, s.store, s.base_by_id, !read_only);
        s.resumed = true;
    }
    // Runs once the tree is final, base plus any resumed changes, so the totals cover both.
    s.count_all();
}

MountTree::~MountTree() = default;

bool MountTree::resumed() const { return state_->resumed; }
bool MountTree::read_only() const { return state_->read_only; }

bool MountTree::changed() const {
    State& s = *state_;
    // The walk holds the lock of names for the whole tree and takes each file's meta inside it, in
    // the order the content locks require.
    std::lock_guard lock(s.names);
    std::size_t files = 0;
    bool differs = false;
    std::set<std::string> folders;
    // Once one file differs, every later node returns at once; the walk itself still visits them.
    NameTree::walk(&s.tree.top(), [&](Node* n) {
        if (differs) return;
        if (n->folder) {
            // Folder paths are collected only when the budget keeps empty folders, since otherwise
            // folders never decide the answer.
            if (s.budget.keeps_empty_folders()) folders.insert(NameTree::path_of(n));
            return;
        }
        ++files;
        std::lock_guard meta(n->content->meta);
        auto base = s.base_files.find(NameTree::path_of(n));
        // A file differs when it is staged, when its path is not a base path, or when that path
        // maps to another archive file, e.g. a base file renamed onto another base file's path.
        if (n->content->state == ContentState::Staged || base == s.base_files.end() ||
            base->second != n->content->base_id)
            differs = true;
    });
    // Equal counts with every file matched by path and archive id means the same set of files:
    // with a base of 3 files, unlinking one and creating none gives 2 != 3, so changed.
    if (differs || files != s.base_files.size()) return true;
    // Chaser builds drop folders without files, so only Battle Isle's folders count.
    return s.budget.keeps_empty_folders() && folders != s.base_folders;
}

// ---- by path

int MountTree::getattr(const std::string& path, NodeInfo& info) const {
    State& s = *state_;
    // The lock of names is held across find and info_of, so the node cannot be unlinked or moved
    // between them.
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.tree.find(path, node)) return err;
    s.info_of(node, info);
    return 0;
}

int MountTree::readdir(const std::string& path, std::vector<std::string>& names) const {
    State& s = *state_;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.tree.find(path, node)) return err;
    if (!node->folder) return -ENOTDIR;
    names.clear();
    // Only names are copied, under the lock, so a concurrent change of names is seen either wholly
    // or not at all.
    for (const auto& [name, child] : node->children) names.push_back(name);
    return 0;
}

int MountTree::open(const std::string& path, int flags, std::uint64_t& handle) {
    State& s = *state_;
    std::shared_ptr<FileContent> content;
    NodeId id = 0;
    // file_at hands back a shared reference to the content, so it stays alive even if the file is
    // unlinked before the open is counted.
    if (int err = s.file_at(path, content, id)) return err;
    return s.open_content(std::move(content), id, flags, handle);
}

int MountTree::create(const std::string& path, mode_t /*mode*/, std::uint64_t& handle) {
    State& s = *state_;
    // The read-only check comes before the lock, so a refusal never waits on other changes of
    // names.
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    std::string name;
    if (int err = s.tree.find_parent(path, parent, name)) return err;
    Node* made = nullptr;
    // The path form returns no attributes and counts no lookup, so `made` is not used after
    // create_in.
    return s.create_in(parent, name, made, handle);
}

int MountTree::truncate(const std::string& path, std::uint64_t size) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::shared_ptr<FileContent> content;
    NodeId id = 0;
    // No lock of names is taken here; the store serialises truncation on the content's own io
    // lock.
    if (int err = s.file_at(path, content, id)) return err;
    return s.store.truncate(*content, size);
}

int MountTree::mkdir(const std::string& path) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    std::string name;
    if (int err = s.tree.find_parent(path, parent, name)) return err;
    Node* made = nullptr;
    return s.mkdir_in(parent, name, made);
}

int MountTree::rmdir(const std::string& path) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.tree.find(path, node)) return err;
    // Only the top folder has no parent, and it cannot be removed (EBUSY).
    if (!node->parent) return -EBUSY;
    return s.rmdir_in(node->parent, node->name);
}

int MountTree::unlink(const std::string& path) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.tree.find(path, node)) return err;
    // "/" finds the top folder, which has no parent, so unlinking it answers EBUSY.
    if (!node->parent) return -EBUSY;
    return s.unlink_in(node->parent, node->name);
}

int MountTree::rename(const std::string& from, const std::string& to, unsigned flags) {
    State& s = *state_;
    // Any flag bit other than RENAME_NOREPLACE, such as RENAME_EXCHANGE, is refused with EINVAL
    // before the read-only check.
    if (flags & ~static_cast<unsigned>(RENAME_NOREPLACE)) return -EINVAL;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.tree.find(from, node)) return err;
    if (!node->parent) return -EBUSY;
    Node* parent = nullptr;
    std::string name;
    if (int err = s.tree.find_parent(to, parent, name)) return err;
    // Source and target folder are found under one hold of the lock, so neither can move between
    // the two lookups.
    return s.rename_in(node->parent, node->name, parent, name, flags);
}

int MountTree::utimens(const std::string& path, const struct timespec times[2]) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    struct timespec t {};
    // An omitted time answers 0 before any lookup, so even a missing path succeeds.
    if (!asked_time(times, t)) return 0;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.tree.find(path, node)) return err;
    // A file found by path is in the tree, so `listed` is true and the list is rewritten with the
    // new time under the lock already held.
    return node->folder ? s.set_folder_time(node, t) : s.store.set_time(*node->content, t, true);
}

int MountTree::refuse_special(const std::string& /*path*/) const { return state_->read_only ? -EROFS : -EPERM; }

// ---- by number

int MountTree::lookup(NodeId parent_id, const std::string& name, NodeInfo& info) {
    State& s = *state_;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    if (int err = s.tree.folder_of(parent_id, parent)) return err;
    Node* node = NameTree::child(parent, name);
    // A name that is not found answers ENAMETOOLONG when it exceeds kLongestNameComponent, else
    // ENOENT.
    if (!node) return name.size() > kLongestNameComponent ? -ENAMETOOLONG : -ENOENT;
    s.info_of(node, info);
    // Counted only on success, so each lookup the kernel receives can be matched by a later
    // forget().
    s.tree.count_lookup(node->id);
    return 0;
}

void MountTree::forget(NodeId id, std::uint64_t lookups) {
    State& s = *state_;
    std::lock_guard lock(s.names);
    // Held under the lock of names, so a forget cannot interleave with a lookup of the same
    // number.
    s.tree.forget(id, lookups);
}

int MountTree::getattr(NodeId id, NodeInfo& info) const {
    State& s = *state_;
    std::shared_ptr<FileContent> content;
    {
        std::lock_guard lock(s.names);
        // known() finds any number the tree still keeps, whether its node is in the tree or has
        // left it.
        const Known* k = s.tree.known(id);
        if (!k) return -ENOENT;
        if (k->node) {
            s.info_of(k->node, info);
            return 0;
        }
        // A folder out of the tree has no node; it is answered from its Known record alone.
        if (k->folder) {
            info = NodeInfo{id, true, false, 0, k->mtime};
            return 0;
        }
        // A file out of the tree: the shared reference lets describe run after the lock of names
        // is dropped, taking only the content's meta.
        content = k->content;
    }
    ContentStore::describe(*content, id, info);
    return 0;
}

int MountTree::readdir(NodeId id, std::vector<DirEntry>& entries) const {
    State& s = *state_;
    std::lock_guard lock(s.names);
    Node* node = nullptr;
    if (int err = s.tree.folder_of(id, node)) return err;
    entries.clear();
    // Each entry carries the child's number and whether it is a folder, so the caller needs no
    // lookup per name.
    for (const auto& [name, child] : node->children) entries.push_back({name, child->id, child->folder});
    return 0;
}

int MountTree::open(NodeId id, int flags, std::uint64_t& handle) {
    State& s = *state_;
    std::shared_ptr<FileContent> content;
    if (int err = s.file_of(id, content)) return err;
    // The handle keeps the content, its number and the flags, which read, write and fgetattr use
    // later.
    return s.open_content(std::move(content), id, flags, handle);
}

int MountTree::create(NodeId parent_id, const std::string& name, mode_t /*mode*/, NodeInfo& info,
                      std::uint64_t& handle) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    if (int err = s.tree.folder_of(parent_id, parent)) return err;
    Node* made = nullptr;
    if (int err = s.create_in(parent, name, made, handle)) return err;
    s.info_of(made, info);
    // Counted once, since the kernel now holds the new number from the returned attributes.
    s.tree.count_lookup(made->id);
    return 0;
}

int MountTree::truncate(NodeId id, std::uint64_t size) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::shared_ptr<FileContent> content;
    if (int err = s.file_of(id, content)) return err;
    return s.store.truncate(*content, size);
}

int MountTree::mkdir(NodeId parent_id, const std::string& name, NodeInfo& info) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    if (int err = s.tree.folder_of(parent_id, parent)) return err;
    Node* made = nullptr;
    if (int err = s.mkdir_in(parent, name, made)) return err;
    s.info_of(made, info);
    s.tree.count_lookup(made->id);
    return 0;
}

int MountTree::rmdir(NodeId parent_id, const std::string& name) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    if (int err = s.tree.folder_of(parent_id, parent)) return err;
    return s.rmdir_in(parent, name);
}

int MountTree::unlink(NodeId parent_id, const std::string& name) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    std::lock_guard lock(s.names);
    Node* parent = nullptr;
    if (int err = s.tree.folder_of(parent_id, parent)) return err;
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
    if (int err = s.tree.folder_of(parent_id, parent)) return err;
    // Both numbers must name known folders before rename_in resolves the names inside them.
    if (int err = s.tree.folder_of(new_parent_id, new_parent)) return err;
    return s.rename_in(parent, name, new_parent, new_name, flags);
}

int MountTree::utimens(NodeId id, const struct timespec times[2]) {
    State& s = *state_;
    if (s.read_only) return -EROFS;
    struct timespec t {};
    if (!asked_time(times, t)) return 0;
    std::lock_guard lock(s.names);
    Known* k = s.tree.known(id);
    if (!k) return -ENOENT;
    // A folder still in the tree goes through set_folder_time.
    if (k->node && k->node->folder) return s.set_folder_time(k->node, t);
    // A folder out of the tree only records the time in its Known entry; nothing is listed for it.
    if (k->folder) {
        k->mtime = t;
        return 0;
    }
    // `listed` is true only while the file has a node in the tree, so a file that left it never
    // rewrites the list.
    return s.store.set_time(*k->content, t, k->node != nullptr);
}

int MountTree::refuse_special(NodeId /*parent*/) const { return state_->read_only ? -EROFS : -EPERM; }

// ---- by handle

int MountTree::read(std::uint64_t handle, std::uint64_t offset, void* buffer, std::size_t n) {
    auto h = state_->handles.get(handle);
    if (!h) return -EBADF;
    // A write-only handle cannot read; read-only and read-write handles can.
    if ((h->flags & O_ACCMODE) == O_WRONLY) return -EBADF;
    return state_->store.read(*h->content, offset, buffer, n);
}

int MountTree::write(std::uint64_t handle, std::uint64_t offset, const void* buffer, std::size_t n) {
    State& s = *state_;
    auto h = s.handles.get(handle);
    if (!h) return -EBADF;
    // A read-only handle answers EROFS on a read-only tree and EBADF otherwise.
    if ((h->flags & O_ACCMODE) == O_RDONLY) return s.read_only ? -EROFS : -EBADF;
    // Capped so the returned byte count fits in int: a 3 GiB request stores at most INT_MAX bytes
    // and returns a short count.
    if (n > static_cast<std::size_t>(INT_MAX)) n = static_cast<std::size_t>(INT_MAX);
    return s.store.write(*h->content, (h->flags & O_APPEND) != 0, offset, buffer, n);
}

int MountTree::ftruncate(std::uint64_t handle, std::uint64_t size) {
    State& s = *state_;
    auto h = s.handles.get(handle);
    if (!h) return -EBADF;
    if ((h->flags & O_ACCMODE) == O_RDONLY) return s.read_only ? -EROFS : -EBADF;
    return s.store.truncate(*h->content, size);
}

int MountTree::fgetattr(std::uint64_t handle, NodeInfo& info) const {
    auto h = state_->handles.get(handle);
    if (!h) return -EBADF;
    // No lock of names: the handle holds the content and its number, so this works after the file
    // left the tree.
    ContentStore::describe(*h->content, h->id, info);
    return 0;
}

int MountTree::fsync(std::uint64_t handle) {
    auto h = state_->handles.get(handle);
    if (!h) return -EBADF;
    return state_->store.sync(*h->content);
}

// flush syncs the data file too, so data written before close is on disk once close returns.
int MountTree::flush(std::uint64_t handle) { return fsync(handle); }

int MountTree::release(std::uint64_t handle) {
    State& s = *state_;
    // The sync result is kept and returned after the handle is taken, so a failed sync still
    // releases it; an unknown handle gives EBADF from both.
    const int result = fsync(handle);
    auto h = s.handles.take(handle);
    if (!h) return -EBADF;
    // Drops this open from the content's count; its descriptor closes once no other open uses it.
    s.store.close(*h->content);
    return result;
}

MountTree::Shown MountTree::shown() const {
    State& s = *state_;
    Shown out;
    std::lock_guard lock(s.names);
    NameTree::walk(&s.tree.top(), [&](Node* n) {
        if (n->folder) {
            out.folders.push_back(NameTree::path_of(n));
            return;
        }
        ShownFile f;
        f.path = NameTree::path_of(n);
        // Size and state are read together under meta, so a concurrent write or copy-up is seen
        // wholly before or after.
        std::lock_guard meta(n->content->meta);
        f.size = n->content->size;
        switch (n->content->state) {
            case ContentState::Staged:
                f.in = ShownFile::In::Staged;
                // Only the path of the data file is given; it is not opened here.
                f.data_file = s.store.data_path(n->content->data_no);
                break;
            case ContentState::Refused:
                f.in = ShownFile::In::Refused;
                f.base_id = n->content->base_id;
                break;
            default:  // in the tree, so never Gone
                f.in = ShownFile::In::Archive;
                f.base_id = n->content->base_id;
                break;
        }
        out.files.push_back(std::move(f));
    });
    return out;
}

// The reference lives as long as the State, which this tree owns.
const BaseSource& MountTree::base() const { return state_->base; }

}  // namespace dravik::mount
