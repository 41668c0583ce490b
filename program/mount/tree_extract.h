// Reading an edited tree (a MountTree) the way the window reads an archive: files written below
// a folder as Extract All and Extract Selected write entries, and one file's first bytes for a
// look at it. A window with unsaved edits extracts, previews and drags out through these, so
// what the user gets is what the list shows.
//
// Order and refusals follow extract/extract_commands.h: the output folder must exist
// (DirectoryNotFound), the bytes must fit the free space (NotEnoughSpace), files that would be
// replaced are confirmed (ReplaceDeclined); names need no check (the tree holds only names the
// archive rule allows). Then the folders are made (symbolic links on the way refused), and the
// files written in list order, each read through the tree. A failure stops the command with an
// Error naming the file; the file being written is removed, those before it stay; a stop
// request ends it with ExtractionStopped while files are written, plain Cancelled before.
// Progress: MakingFolders, then ExtractingAll or ExtractingSelected with item()/item_done() in
// bytes, finished() at the end, idle() after a failure or stop.
//
// Threads: runs on the calling thread; the tree may be read by others meanwhile but must not
// be changed.
#pragma once

#include "common/progress.h"
#include "extract/entry_bytes.h"
#include "extract/extract_commands.h"
#include "mount/mount_tree.h"
#include "mount/tree_listing.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dravik::mount {

// Writes the files of `listing` whose `checked` flag is set (all of them, and every folder of
// the listing, when `all` is true) below settings.output_folder. settings.jobs and
// settings.error_log_folder are not used: the tree's sizes are exact.
ExtractResult extract_tree(MountTree& tree, const TreeListing& listing, const std::vector<bool>& checked, bool all,
                           const ExtractSettings& settings, Progress& progress);

// The first min(size, cap) bytes of the file `path` (UTF-8 relative) of `tree`; `cut` when it
// holds more. Throws Error (CannotRead, naming the path) when the tree refuses to read it,
// Cancelled when asked to stop.
EntryBytes read_tree_bytes(MountTree& tree, const std::string& path, std::size_t cap, Progress& progress);

}  // namespace dravik::mount
