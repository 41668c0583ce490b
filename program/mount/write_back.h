// Writing a mount's changes back into its archive: the shown tree is read in place
// (tree_source.h) and built exactly as `dravik-cli build --game GAME TREE ARCHIVE` builds a
// folder holding it over the archive. Nothing is copied into the staging folder: it needs room
// only for the changes already staged there (and a small commit record); the archive's folder
// needs room for the new archive beside the old one.
#pragma once

#include "common/progress.h"
#include "format/format.h"
#include "mount/file_identity.h"
#include "mount/mount_tree.h"

#include <string>

namespace dravik::mount {

// The outcome of writing a mount's changes back into its archive.
struct WriteBackResult {
    enum class Outcome { Unchanged, Written, ArchiveChanged, Failed } outcome = Outcome::Unchanged;
    std::string message;  // one English line naming the archive (and the staging folder unless Written/Unchanged)
};

// At unmount: when `tree` changed, checks that `archive` is still the file identified by
// `identity_before` (device, inode, size, modification time) and rebuilds the archive for
// `game` from the tree, unchanged files read from the archive through the tree's base a piece
// at a time, staged ones from their data files, exactly as `dravik-cli build --game GAME TREE
// ARCHIVE` does over the existing archive (unchanged pieces reused, the target replaced
// atomically). On success the staging folder is removed. On any failure the archive is
// untouched and the staging folder stays as it was, named in the message.
// Just before the new archive is renamed into place, the archive is checked once more (one
// changed while the build ran is not overwritten: ArchiveChanged), and the new archive's
// identity is recorded in the staging folder (record_commit), so that a crash between the
// rename and the folder's removal is recognised later (inspect_staging says AlreadyWritten).
// The build refuses a tree as it refuses a folder: a file whose archive copy extraction refuses
// (replace or delete it), no folder to pack, a name or a limit the archive cannot hold (Failed).
// When nothing changed (changed() is false) the archive is not even opened and the staging
// folder is removed. The tree must not be changed meanwhile (the mount has stopped taking
// calls), and its base must stay readable until this returns. `progress` sees the build's events; Cancelled from it leaves the archive and the
// staging folder as they were (outcome Failed). Nothing is thrown.
WriteBackResult write_back(const MountTree& tree, const std::string& archive, const FileIdentity& identity_before,
                           fs::Game game, const std::string& staging_folder, unsigned jobs,
                           Progress& progress = silent_progress());

}  // namespace dravik::mount
