// The tree a MountTree shows, listed as a build of it would write the archive: which folders
// make the DirTable and in which order, which files become entries and in which order, and
// which of them differ from the archive the tree started from. A window that edits an archive
// shows this list, so that item i of its list is entry i of the archive a save would write.
//
// Order (archive/source_scan.h, archive/archive_builder.h): folders breadth first, each
// folder's listing sorted by the Windows-1250 bytes of the names upper-cased in ASCII (ties by
// the raw bytes); files folder by folder in that order, by name within one. Chaser drops
// folders without files. Files lying directly in the top folder, folders whose names begin
// with "." and a first-level folder X inside X are not listed (a build does not pack them).
//
// Threads: list_tree() takes one snapshot of the tree (MountTree::shown()), so it may run
// beside other readers but not beside a change.
#pragma once

#include "format/format.h"
#include "mount/archive_view.h"
#include "mount/mount_tree.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dravik::mount {

struct ListedFile {
    std::string path;          // UTF-8, '/'-joined, relative to the top ("MAPS/A.DAT")
    std::string archive_name;  // its entry name: folder line + "\" + bare name, Windows-1250
    std::uint32_t dir_index = 0;  // into TreeListing::dir_names
    std::uint64_t size = 0;
    // The catalogue entry whose bytes it holds unchanged, when it is one of the archive's own.
    std::optional<std::size_t> base_entry;
    // New, replaced, written to or moved since the archive was opened.
    bool changed = false;
};

struct TreeListing {
    std::vector<std::string> folders;    // UTF-8 relative paths, in DirTable order
    std::vector<std::string> dir_names;  // the same as archive bytes, '\' between components
    std::vector<ListedFile> files;       // in entry order
    std::size_t files_removed = 0;       // the archive's files the tree no longer holds
    std::size_t folders_changed = 0;     // folders made or removed
    // Every difference from the archive: changed or new files, removed files, folder changes.
    std::size_t changes() const;
};

// Lists `tree` as a build for `game` would write it, through what such a build reads
// (tree_source.h). `view` is the archive the tree started from: a file that holds one of its
// entries unchanged where it was is unchanged. A file whose archive copy is damaged is listed
// (a save refuses it). Throws Error as TreeSource does for a name an archive cannot hold (the
// tree refuses such names, so only a damaged list gives one).
TreeListing list_tree(const MountTree& tree, const ArchiveView& view, fs::Game game);

}  // namespace dravik::mount
