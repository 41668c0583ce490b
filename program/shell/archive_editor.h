// The edits a window makes to its open archive, staged until they are saved: the same staged
// tree, staging folder, lock and write-back as `dravik-cli mount` (mount/staged_archive.h), so
// each edit is refused exactly as the mount refuses it and what a save writes is what a build
// of the edited tree writes.
//
// Nothing touches the disk until the first edit: opening an archive to look at it leaves no
// staging folder and takes no lock. The first edit (begin()) takes the archive's staging lock
// (a mount or another window holding it refuses, naming itself), opens the archive for staging
// and refuses every edit when a build would not reproduce the archive (the mount's one-line
// reason). Edits answer as the mount's tree does: 0, or a negative errno (EEXIST a name taken
// once case is folded, EINVAL a name the archive cannot hold, EPERM a place it cannot hold it,
// ENAMETOOLONG, EFBIG, ENOSPC past 2 GiB or the folder limit, ENOENT, EROFS, EIO). A local file
// that cannot be read gives its own errno. A file added or replaced only part-way is taken out
// again, so a refused edit leaves the tree as it was (a replaced file keeps its old bytes only
// when the refusal comes before the first byte).
//
// Not a Qt class: the window's commands (edit_commands.h) ask the questions. One thread.
#pragma once

#include "common/progress.h"
#include "format/format.h"
#include "mount/staged_archive.h"
#include "mount/staging_lock.h"
#include "mount/staging_manifest.h"
#include "mount/tree_listing.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravik::ui {

class ArchiveEditor {
public:
    // The refusal of edits to an archive a build would not reproduce: the mount's reason.
    class NotEditable : public Error {
    public:
        explicit NotEditable(const std::string& reason) : Error(reason) {}
    };

    ArchiveEditor() = default;
    ~ArchiveEditor();
    ArchiveEditor(const ArchiveEditor&) = delete;
    ArchiveEditor& operator=(const ArchiveEditor&) = delete;

    // The archive the window now shows; whatever was staged for another one is let go as it is
    // (kept on disk, lock released). Touches nothing on disk.
    void setArchive(const std::string& path);
    const std::string& archive() const { return archive_; }

    // Edits are being staged (the first was made or restored).
    bool staging() const { return staged_ != nullptr; }
    // The staged tree differs from the archive: there is something to save.
    bool pending() const;

    // What the window says of itself as the holder of a lock.
    static std::string holderLine();

    // Starts staging when it has not yet (see above). Throws StagingLock::Held, NotEditable, or
    // Error (the archive or the state folder cannot be opened); Cancelled from `progress`.
    void begin(Progress& progress = silent_progress());

    // ---- the edits (paths are UTF-8, relative to the top, '/'-joined); begin() first

    int remove(const std::string& path);
    // Moves or renames; missing folders on the way to `to` are made.
    int rename(const std::string& from, const std::string& to);
    // The file's contents become those of the local file `local`.
    int replace(const std::string& path, const std::string& local);
    // The local file or folder (with everything in it) `local` becomes `folder`/its name.
    int add(const std::string& local, const std::string& folder);
    // A new empty folder, with the missing ones on the way.
    int makeFolder(const std::string& path);

    // ---- what the edited tree is

    mount::TreeListing listing() const;
    mount::MountTree& tree() { return staged_->tree(); }
    const mount::StagedArchive& staged() const { return *staged_; }
    std::vector<std::string> folders() const;  // every folder of the edited tree, UTF-8

    // ---- ending the staging

    // Writes the edits back into the archive (StagedArchive::write_back). Written or Unchanged
    // ends the staging; anything else keeps it.
    mount::WriteBackResult save(unsigned jobs, Progress& progress);
    // Builds the edited tree into `target` (another file; the archive stays as it was), pieces
    // taken from the archive where they fit. Throws as the builder does; the staging stays.
    void saveAs(const std::string& target, unsigned jobs, Progress& progress);
    // Drops the staged edits: the staging folder goes, the lock is let go.
    void discard();

    // ---- what an earlier run left

    enum class Leftover { None, Restorable, ArchiveChanged, HeldElsewhere };
    // What lies in the archive's staging folder, judged without touching it. A folder whose
    // write-back was already done is removed (nothing of it is left to save).
    Leftover leftover() const;
    // ArchiveChanged: builds what was staged into `target`, files of the archive read from it as
    // it is now, then drops the staging folder.
    void saveLeftoverAs(const std::string& target, unsigned jobs, Progress& progress);
    // ArchiveChanged (or any): drops the staging folder found beside the archive.
    void discardLeftover();

private:
    int writeFrom(const std::string& local, std::uint64_t handle);
    int makeFolders(const std::string& path);
    void buildTreeInto(const mount::MountTree& tree, const std::string& target, unsigned jobs, Progress& progress);
    void end();

    std::string archive_;
    std::string stagingFolder_;
    std::optional<mount::StagingLock> lock_;
    std::unique_ptr<mount::StagedArchive> staged_;
    std::string notEditable_;
    fs::Game tree_game_ = fs::Game::BattleIsle;  // of a leftover built without staging
};

}  // namespace dravik::ui
