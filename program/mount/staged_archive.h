// An archive opened for staging changes: its view (archive_view.h), the view as the base of a
// tree (view_source.h), and the tree over its staging folder (mount_tree.h), made once in that
// order and torn down in the reverse, with what the write-back needs to know of the archive.
// A mount serves one; a window that edits an archive holds one. Owning the staging folder is
// the caller's business (staging_lock.h).
//
// Threads: tree() takes calls as MountTree says (from many threads at once); write_back() runs
// once the tree no longer takes calls that change it.
#pragma once

#include "common/progress.h"
#include "format/format.h"
#include "mount/archive_view.h"
#include "mount/file_identity.h"
#include "mount/mount_tree.h"
#include "mount/view_source.h"
#include "mount/write_back.h"

#include <memory>
#include <string>

namespace dravik::mount {

class StagedArchive {
public:
    // The tree over `staging_folder` for the archive `view` opened at `archive` (the path the
    // write-back replaces). Throws as MountTree's constructor does.
    StagedArchive(std::unique_ptr<ArchiveView> view, std::string archive, std::string staging_folder,
                  bool read_only);
    StagedArchive(const StagedArchive&) = delete;
    StagedArchive& operator=(const StagedArchive&) = delete;

    const std::string& archive() const { return archive_; }
    const std::string& staging_folder() const { return staging_folder_; }
    const ArchiveView& view() const { return *view_; }
    MountTree& tree() { return tree_; }
    const MountTree& tree() const { return tree_; }
    // The archive as the view opened it, which the write-back checks it still is.
    FileIdentity identity() const { return view_->identity(); }
    fs::Game game() const { return view_->catalogue().game; }

    // Writes the tree back into the archive (write_back.h) on up to `jobs` threads. The tree
    // must no longer be changing.
    WriteBackResult write_back(unsigned jobs, Progress& progress = silent_progress()) const;

private:
    const std::unique_ptr<ArchiveView> view_;
    const std::string archive_;
    const std::string staging_folder_;
    const ViewSource source_;
    MountTree tree_;
};

}  // namespace dravik::mount
