// What a MountTree holds, and the changes of names, which touch every part of it: each checks
// the name (NameTree::check_name) and the budget (ArchiveBudget), changes the tree, writes the
// list (TreeManifest), and undoes all of that when the list cannot be written, so a refused
// change leaves the tree, the counts and the staging folder as they were.
//
// Threads: the changes of names and everything marked "under names" run with `names` held;
// the open files (Handles) have a lock of their own; each file's bytes are ContentStore's.
#pragma once

#include "mount/archive_budget.h"
#include "mount/base_source.h"
#include "mount/file_content.h"
#include "mount/file_identity.h"
#include "mount/mount_tree.h"
#include "mount/name_tree.h"
#include "mount/tree_manifest.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace dravik::mount {

struct Handle {
    std::shared_ptr<FileContent> content;
    NodeId id = 0;  // the file's number, which getattr through the handle gives
    int flags = 0;  // as open(2) was given them
};

// The open files, by handle number (never 0, never given twice). Thread-safe.
class Handles {
public:
    // Null when `number` is not open.
    std::shared_ptr<Handle> get(std::uint64_t number) const;
    std::uint64_t add(std::shared_ptr<FileContent> content, NodeId id, int flags);
    // Takes the handle out; null when it is not open.
    std::shared_ptr<Handle> take(std::uint64_t number);

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Handle>> open_;
    std::uint64_t next_ = 1;
};

struct MountTree::State {
    State(const BaseSource& b, const std::string& folder, bool ro, const FileIdentity& archive)
        : base(b), data_folder(folder + "/data"), read_only(ro),
          budget(fs::game_format(b.game())), tree(b.mtime()),
          store(b, data_folder, ro, budget, names, [this] { return save(); }), manifest(folder, archive) {}

    const BaseSource& base;
    const std::string data_folder;
    const bool read_only;
    bool resumed = false;

    // The archive's own tree, to tell whether the shown one differs.
    std::vector<BaseSource::File> base_list;
    ArchiveFiles base_by_id;
    std::set<std::string> base_folders;               // as the tree first showed them
    std::map<std::string, std::uint64_t> base_files;  // path -> id

    mutable std::mutex names;  // the tree's shape, the node numbers, the kept folders and the list
    ArchiveBudget budget;
    NameTree tree;
    ContentStore store;
    TreeManifest manifest;
    Handles handles;

    // Writes the list of the tree as it is now; 0 or -errno. Under names.
    int save() const { return manifest.save(tree, store.next_number()); }

    // ---- the start: the archive's tree, and the counts of whatever tree is shown

    void build_base();
    void count_all();

    // ---- answers and the calls on one file

    // What getattr gives for a node in the tree. Under names.
    void info_of(const Node* node, NodeInfo& info) const;
    // Opens the file numbered `id` and hands out a handle for it.
    int open_content(std::shared_ptr<FileContent> content, NodeId id, int flags, std::uint64_t& handle);
    // The file numbered `id` (still in the tree or not); -ENOENT, or -EISDIR for a folder.
    int file_of(NodeId id, std::shared_ptr<FileContent>& content);
    // The file at `path`; -ENOENT, -ENOTDIR, or -EISDIR for a folder.
    int file_at(const std::string& path, std::shared_ptr<FileContent>& content, NodeId& id);

    // ---- changes of names, on a folder and a name in it; all under names

    // A folder's time, which the list keeps.
    int set_folder_time(Node* node, struct timespec t);
    // Takes a file out of the counts once it left the tree; its data file goes.
    void forget_file(Node* parent, Node* file);
    // A new empty file, opened for reading and writing.
    int create_in(Node* parent, const std::string& name, Node*& made, std::uint64_t& handle);
    int mkdir_in(Node* parent, const std::string& name, Node*& made);
    int rmdir_in(Node* parent, const std::string& name);
    int unlink_in(Node* parent, const std::string& name);
    // As rename(2) with `flags` 0 or RENAME_NOREPLACE; a replaced file stays for its handles.
    int rename_in(Node* from_parent, const std::string& from_name, Node* parent, const std::string& name,
                  unsigned flags);
};

}  // namespace dravik::mount
