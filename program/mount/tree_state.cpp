/*
 * Holds a mount's live state: the table of open handles, the name tree built from the archive, and
 * the calls that change names. Each change of names first checks the archive budget, which covers
 * the table bytes and the counted folders. It then applies the change to the tree and calls
 * save(). When save fails, the tree and budget are put back as they were. Kept-folder counts,
 * retired nodes and folder times are updated only after a successful save. build_base and
 * count_all set up the tree and budget when a mount starts.
 */
#include "mount/tree_state.h"

#include "format/name_rule.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>  // RENAME_NOREPLACE

namespace dravik::mount {
namespace {

// A folder's line in the DirTable.
std::int64_t line_cost(const Node* folder) {
    // A folder's DirTable cost depends on its full archive path, so it changes whenever the folder
    // or any of its parents is renamed.
    return ArchiveBudget::folder_cost(NameTree::archive_path_bytes(folder));
}

}  // namespace

// A shared_ptr is returned so the handle stays alive for this caller even if take() removes it
// from the table meanwhile.
std::shared_ptr<Handle> Handles::get(std::uint64_t number) const {
    std::lock_guard lock(mutex_);
    auto it = open_.find(number);
    return it == open_.end() ? nullptr : it->second;
}

std::uint64_t Handles::add(std::shared_ptr<FileContent> content, NodeId id, int flags) {
    // The Handle is built before locking, so the lock is held only for numbering and insertion.
    auto h = std::make_shared<Handle>(Handle{std::move(content), id, flags});
    std::lock_guard lock(mutex_);
    // Each add takes the next number in turn; nothing here hands a number out twice.
    const std::uint64_t number = next_++;
    open_[number] = std::move(h);
    return number;
}

std::shared_ptr<Handle> Handles::take(std::uint64_t number) {
    std::lock_guard lock(mutex_);
    auto it = open_.find(number);
    if (it == open_.end()) return nullptr;
    // Moving the pointer out before erase gives the caller the table's reference; the handle lives
    // as long as the caller holds it.
    auto h = std::move(it->second);
    open_.erase(it);
    return h;
}

// ---- the start

void MountTree::State::build_base() {
    // Every node built from the archive takes the archive's own time.
    const struct timespec mtime = base.mtime();
    for (const auto& folder : base.folders()) {
        auto parts = path_components(folder);
        // Passing the full component count makes every level of the folder, so empty archive
        // folders appear too.
        tree.folder_path(parts, parts.size(), mtime);
    }
    base_list = base.files();
    for (const auto& f : base_list) {
        auto parts = path_components(f.path);
        // A file with an empty path has no name to place, so it is skipped.
        if (parts.empty()) continue;
        Node* parent = tree.folder_path(parts, parts.size() - 1, mtime);
        // A file whose name is already taken by a folder is dropped and left out of base_by_id.
        if (Node* existing = NameTree::child(parent, parts.back()); existing && existing->folder) continue;
        tree.add_file(parent, parts.back(), ContentStore::archive_file(f, mtime), mtime);
        // base_by_id points into base_list, so base_list must not be changed once this loop has
        // run.
        base_by_id[f.id] = &f;
    }
    // Records the starting folders (the top excluded) and each file's path with its base id.
    NameTree::walk(&tree.top(), [&](Node* n) {
        if (n->folder) {
            if (n->parent) base_folders.insert(NameTree::path_of(n));
        } else {
            base_files[NameTree::path_of(n)] = n->content->base_id;
        }
    });
}

void MountTree::State::count_all() {
    // The total starts from the fixed bytes, then adds each folder's line and each file's name
    // cost and entry bound; a folder counts as kept when the budget's rule on its file count says
    // so.
    std::int64_t total = ArchiveBudget::kFixedBytes;
    std::uint64_t kept = 0;
    NameTree::walk(&tree.top(), [&](Node* n) {
        if (n->folder) {
            total += line_cost(n);
            if (budget.kept(n->files)) ++kept;
        } else {
            total += budget.file_cost(n->name_bytes) + budget.entry_bound(n->content->bounded);
        }
    });
    budget.reset(total, kept);
}

// ---- answers and the calls on one file

void MountTree::State::info_of(const Node* node, NodeInfo& info) const {
    info.id = node->id;
    info.folder = node->folder;
    info.linked = true;
    info.size = 0;
    info.mtime = node->mtime;
    // A folder has no content and keeps size 0; a file's size and the rest come from the store.
    if (node->content) ContentStore::describe(*node->content, node->id, info);
}

int MountTree::State::open_content(std::shared_ptr<FileContent> content, NodeId id, int flags,
                                   std::uint64_t& handle) {
    // The store opens the content first, and a handle is numbered only if that succeeds, so a
    // failed open leaves nothing in the table.
    if (int err = store.open(*content, flags)) return err;
    handle = handles.add(std::move(content), id, flags);
    return 0;
}

int MountTree::State::file_of(NodeId id, std::shared_ptr<FileContent>& content) {
    std::lock_guard lock(names);
    Known* k = tree.known(id);
    if (!k) return -ENOENT;
    if (k->folder) return -EISDIR;
    content = k->content;
    return 0;
}

int MountTree::State::file_at(const std::string& path, std::shared_ptr<FileContent>& content, NodeId& id) {
    std::lock_guard lock(names);
    Node* node = nullptr;
    if (int err = tree.find(path, node)) return err;
    if (node->folder) return -EISDIR;
    content = node->content;
    id = node->id;
    return 0;
}

// ---- changes of names

int MountTree::State::set_folder_time(Node* node, struct timespec t) {
    const struct timespec old = node->mtime;
    node->mtime = t;
    // The time is set before save so that the list written holds it; on failure it is restored, so
    // memory matches the list on disk.
    if (int err = save()) {
        node->mtime = old;
        return err;
    }
    return 0;
}

void MountTree::State::forget_file(Node* parent, Node* file) {
    --parent->files;
    // Where empty folders are not kept, a folder losing its last file stops counting as kept; the
    // top folder is left out of this adjustment.
    if (!budget.keeps_empty_folders() && parent->files == 0 && parent->parent) budget.add_kept_folders(-1);
    // The amount released is the name's table cost plus whatever the store reports for the content
    // leaving the tree.
    const std::int64_t released = budget.file_cost(file->name_bytes) + store.leave_tree(*file->content);
    budget.grow(-released);
    tree.retire(file);
}

int MountTree::State::create_in(Node* parent, const std::string& name, Node*& made, std::uint64_t& handle) {
    if (int err = tree.check_name(parent, name, false, nullptr)) return err;
    if (parent->children.count(name)) return -EEXIST;
    // Where empty folders are not counted, a first file makes its folder count as kept, so one
    // more folder must fit.
    const bool new_kept = !budget.keeps_empty_folders() && parent->files == 0;
    if (!budget.folders_allow(new_kept ? 1 : 0)) return -ENOSPC;
    const std::int64_t cost = budget.file_cost(archive_name_bytes(name));
    if (!budget.grow(cost)) return -ENOSPC;

    std::shared_ptr<FileContent> content;
    if (int err = store.new_file(content)) {
        budget.grow(-cost);
        return err;
    }
    Node* node = tree.add_file(parent, name, content, content->mtime);
    // On save failure the steps are undone in reverse: the file count that add_file raised, the
    // node, the new data file, then the cost.
    if (int err = save()) {
        --parent->files;
        tree.retire(node);
        tree.detach(node);
        store.discard_new(*content);
        budget.grow(-cost);
        return err;
    }
    // The kept count and the parent's time change only once the list on disk holds the new file.
    if (new_kept) budget.add_kept_folders(1);
    parent->mtime = content->mtime;
    made = node;
    handle = handles.add(std::move(content), node->id, O_RDWR);
    return 0;
}

int MountTree::State::mkdir_in(Node* parent, const std::string& name, Node*& made) {
    if (parent->children.count(name)) return -EEXIST;
    if (int err = tree.check_name(parent, name, true, nullptr)) return err;
    const bool counted = budget.keeps_empty_folders();
    if (!budget.folders_allow(counted ? 1 : 0)) return -ENOSPC;
    // The node must exist before its line cost can be measured, because the cost comes from its
    // full archive path; it is removed again if the budget refuses.
    Node* node = tree.add_folder(parent, name, change_time());
    const std::int64_t cost = line_cost(node);
    if (!budget.grow(cost)) {
        tree.retire(node);
        tree.detach(node);
        return -ENOSPC;
    }
    if (int err = save()) {
        tree.retire(node);
        tree.detach(node);
        budget.grow(-cost);
        return err;
    }
    if (counted) budget.add_kept_folders(1);
    parent->mtime = node->mtime;
    made = node;
    return 0;
}

int MountTree::State::rmdir_in(Node* parent, const std::string& name) {
    Node* node = NameTree::child(parent, name);
    if (!node) return -ENOENT;
    if (!node->folder) return -ENOTDIR;
    if (!node->children.empty()) return -ENOTEMPTY;
    // The cost is measured while the folder is still attached, since its archive path runs through
    // its parents.
    const std::int64_t cost = line_cost(node);
    // The folder is detached, not retired, so a failed save can attach the same node again.
    auto owned = tree.detach(node);
    if (int err = save()) {
        tree.attach(parent, std::move(owned));
        return err;
    }
    // An empty folder holds a kept slot only where empty folders count; elsewhere it never held
    // one.
    if (budget.keeps_empty_folders()) budget.add_kept_folders(-1);
    budget.grow(-cost);
    tree.retire(node);
    parent->mtime = change_time();
    return 0;
}

int MountTree::State::unlink_in(Node* parent, const std::string& name) {
    Node* node = NameTree::child(parent, name);
    if (!node) return -ENOENT;
    if (node->folder) return -EISDIR;
    auto owned = tree.detach(node);
    if (int err = save()) {
        tree.attach(parent, std::move(owned));
        return err;
    }
    // The file count, kept folder and budget are released only after the save has succeeded.
    forget_file(parent, owned.get());
    parent->mtime = change_time();
    return 0;
}

int MountTree::State::rename_in(Node* from_parent, const std::string& from_name, Node* parent,
                                const std::string& name, unsigned flags) {
    // RENAME_NOREPLACE is the only flag accepted; any other bit gives EINVAL.
    if (flags & ~static_cast<unsigned>(RENAME_NOREPLACE)) return -EINVAL;
    Node* node = NameTree::child(from_parent, from_name);
    if (!node) return -ENOENT;
    // Walking up from the destination finds the moved node among its ancestors when a folder would
    // go inside itself.
    for (Node* up = parent; up; up = up->parent)
        if (up == node) return -EINVAL;  // a folder into itself
    Node* target = NameTree::child(parent, name);
    // A rename onto itself succeeds without saving anything.
    if (target == node) return 0;
    if (target && (flags & RENAME_NOREPLACE)) return -EEXIST;
    if (int err = tree.check_name(parent, name, node->folder, node)) return err;
    // The kind checks follow rename(2): a folder may replace only an empty folder, and a file only
    // a file.
    if (target) {
        if (node->folder && !target->folder) return -ENOTDIR;
        if (!node->folder && target->folder) return -EISDIR;
        if (target->folder && !target->children.empty()) return -ENOTEMPTY;
    }

    // What the move does to the counts: the tables' bytes and the folders a build writes.
    Node* old_parent = node->parent;
    const std::size_t new_bytes = archive_name_bytes(name);
    std::int64_t delta = 0;
    std::int64_t kept_delta = 0;
    if (node->folder) {
        std::int64_t subtree_folders = 1;
        NameTree::walk(node, [&](Node* n) { subtree_folders += n->folder ? 1 : 0; });
        // The new parent's path and a separator (none at the top), then the new name.
        const std::int64_t new_path =
            (parent->parent ? NameTree::archive_path_bytes(parent) + 1 : 0) + static_cast<std::int64_t>(new_bytes);
        // Every folder in the moved subtree changes its path length by the same amount, so one
        // line's difference is multiplied by their count. Example: moving a folder into MAPS under
        // the name OLD gives a new path of 4 + 1 + 3 = 8 bytes; moving it to the top under that
        // name gives 3.
        delta += (ArchiveBudget::folder_cost(new_path) - line_cost(node)) * subtree_folders;
        if (target) {
            delta -= line_cost(target);
            if (budget.keeps_empty_folders()) kept_delta -= 1;
        }
    } else {
        // A file's table cost changes only by the difference in its name's bytes.
        delta += static_cast<std::int64_t>(new_bytes) - static_cast<std::int64_t>(node->name_bytes);
        // Moving a folder's only file out empties that folder, and moving a file into an empty
        // folder fills it; both change the kept count where empty folders are dropped.
        if (!budget.keeps_empty_folders() && old_parent != parent) {
            if (old_parent->files == 1) kept_delta -= 1;
            if (parent->files == 0) kept_delta += 1;
        }
    }
    // Both limits are checked before anything changes, so a refusal leaves the tree and budget
    // untouched.
    if (!budget.folders_allow(kept_delta)) return -ENOSPC;
    if (!budget.grow(delta)) return -ENOSPC;

    const std::string old_name = node->name;
    const std::size_t old_bytes = node->name_bytes;
    // The target is detached first, so its name is free when the node is attached under it.
    std::unique_ptr<Node> replaced = target ? tree.detach(target) : nullptr;
    auto owned = tree.detach(node);
    if (!node->folder) --old_parent->files;
    owned->name = name;
    owned->name_bytes = new_bytes;
    tree.attach(parent, std::move(owned));
    if (!node->folder) ++parent->files;
    // On failure the move is undone in reverse order, with the replaced node attached last, after
    // the name it used is free again.
    if (int err = save()) {
        owned = tree.detach(node);
        if (!node->folder) --parent->files;
        owned->name = old_name;
        owned->name_bytes = old_bytes;
        tree.attach(old_parent, std::move(owned));
        if (!node->folder) ++old_parent->files;
        if (replaced) tree.attach(parent, std::move(replaced));
        budget.grow(-delta);
        return err;
    }
    // The kept count changes only after the list on disk reflects the move.
    budget.add_kept_folders(kept_delta);
    // The replaced file was still counted in `parent`, beside the one that took its place.
    if (replaced) {
        // A replaced folder is empty and its line is already counted in delta, so retiring it is
        // all that remains.
        if (replaced->folder)
            tree.retire(replaced.get());
        else
            forget_file(parent, replaced.get());
    }
    // Both parents take one shared time, so a move within a single folder sets it once.
    const struct timespec t = change_time();
    old_parent->mtime = t;
    parent->mtime = t;
    return 0;
}

}  // namespace dravik::mount
