/*
 * Stages a window's edits to one archive in a mount::StagedArchive, which is created only when
 * begin() is first called. The edit methods work on the staged MountTree through rooted paths and
 * return 0 or a negative errno. remove, makeFolders and add call themselves for nested entries,
 * and add and replace copy local files into tree handles through writeFrom. save writes back and
 * ends staging when it succeeds; saveAs and the leftover routines build through buildTreeInto, and
 * leftover inspects a staging folder found beside the archive. end releases the tree before the
 * lock, and setArchive calls it before switching to another archive.
 */
#include "shell/archive_editor.h"

#include "archive/archive_builder.h"
#include "archive/source_scan.h"
#include "common/descriptor_io.h"
#include "common/file_io.h"
#include "common/unique_fd.h"
#include "extract/output_paths.h"
#include "mount/staging_place.h"
#include "mount/tree_manifest.h"
#include "mount/tree_source.h"
#include "mount/view_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace dravik::ui {

using mount::MountTree;
using mount::NodeInfo;

namespace {

// The tree's paths are rooted, so "a/b" becomes "/a/b" and the top folder "" becomes "/".
std::string slashed(const std::string& path) { return "/" + path; }

// Errors are ignored, so a folder that is missing or only partly removed gives no report.
void removeQuietly(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

ArchiveEditor::~ArchiveEditor() { end(); }

// Lets go of the tree and the lock but keeps the folder on disk and stagingFolder_; the remembered
// refusal is forgotten, so a later begin() checks the archive again.
void ArchiveEditor::end() {
    staged_.reset();  // the tree before the lock that guards its folder
    lock_.reset();
    notEditable_.clear();
}

void ArchiveEditor::setArchive(const std::string& path) {
    end();
    archive_ = path;
    // Emptied so that discard() on the new archive cannot remove the previous archive's folder.
    stagingFolder_.clear();
}

// False before begin(), because nothing is staged.
bool ArchiveEditor::pending() const { return staged_ && staged_->tree().changed(); }

// The process id tells this window apart from other holders of the same lock.
std::string ArchiveEditor::holderLine() { return "Dravik window (pid " + std::to_string(::getpid()) + ")"; }

void ArchiveEditor::begin(Progress& progress) {
    // Already staging: a second call does nothing.
    if (staged_) return;
    if (!notEditable_.empty()) throw NotEditable(notEditable_);
    std::string failed;
    // The shared mounts folder is made first, owner-only (0700); `failed` receives the path that
    // could not be created.
    if (const int err = make_folder_path(mount::mounts_folder(), 0700, &failed))
        throw Error(ErrorKind::CannotCreateFolder, failed, std::strerror(err));
    const std::string folder = mount::staging_folder_of(archive_);
    // The lock stays a local until the staged archive exists, so lock_ is filled only after
    // staged_; a throw from open or from the reason check leaves both members empty.
    mount::StagingLock lock = mount::StagingLock::acquire(folder, holderLine());
    std::unique_ptr<mount::ArchiveView> view = mount::ArchiveView::open(archive_, progress);
    if (std::string reason = view->not_rebuildable_reason(); !reason.empty()) {
        // The reason is remembered so that later begin() calls refuse at once without reopening
        // the archive.
        notEditable_ = reason;
        throw NotEditable(reason);
    }
    staged_ = std::make_unique<mount::StagedArchive>(std::move(view), archive_, folder, false);
    lock_.emplace(std::move(lock));
    stagingFolder_ = folder;
}

// ---- edits

int ArchiveEditor::remove(const std::string& path) {
    // Deletes depth first: a file is unlinked, and a folder has each child removed before the
    // folder itself. The first failing step's errno is returned, so a folder with a child that
    // cannot be deleted keeps whatever children were not yet removed.
    NodeInfo info;
    MountTree& t = tree();
    if (const int rc = t.getattr(slashed(path), info); rc != 0) return rc;
    if (!info.folder) return t.unlink(slashed(path));
    std::vector<std::string> names;
    if (const int rc = t.readdir(slashed(path), names); rc != 0) return rc;
    for (const std::string& name : names)
        if (const int rc = remove(path + "/" + name); rc != 0) return rc;
    return t.rmdir(slashed(path));
}

int ArchiveEditor::makeFolders(const std::string& path) {
    // The empty path is the top, which ends the recursion.
    if (path.empty()) return 0;
    NodeInfo info;
    // An existing folder is accepted; an existing file on the way gives -ENOTDIR.
    if (tree().getattr(slashed(path), info) == 0) return info.folder ? 0 : -ENOTDIR;
    // Each missing ancestor is made before its child by recursion on parent_of, so the chain is
    // made from the top down.
    if (const int rc = makeFolders(parent_of(path)); rc != 0) return rc;
    return tree().mkdir(slashed(path));
}

int ArchiveEditor::rename(const std::string& from, const std::string& to) {
    // Renaming onto itself succeeds without touching the tree.
    if (from == to) return 0;
    if (const int rc = makeFolders(parent_of(to)); rc != 0) return rc;
    // Folders made for `to` stay in place if the rename is then refused; RENAME_NOREPLACE asks the
    // tree not to overwrite an existing `to`.
    return tree().rename(slashed(from), slashed(to), RENAME_NOREPLACE);
}

int ArchiveEditor::makeFolder(const std::string& path) {
    NodeInfo info;
    // Unlike makeFolders, any existing entry is refused with -EEXIST, whether it is a file or a
    // folder.
    if (tree().getattr(slashed(path), info) == 0) return -EEXIST;
    return makeFolders(path);
}

// Copies the local file into the open handle from its start; 0 or -errno.
int ArchiveEditor::writeFrom(const std::string& local, std::uint64_t handle) {
    const UniqueFd fd(::open(local.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return -errno;
    // Copies in chunks of 1 << 16 = 65536 bytes, and writes each chunk at the same offset it was
    // read from.
    std::vector<char> buffer(1 << 16);
    for (std::uint64_t offset = 0;;) {
        const Transfer got = read_fully_at(fd.get(), buffer.data(), buffer.size(), offset);
        if (got.error) return -got.error;
        // A read of zero bytes marks the end of the local file.
        if (got.done == 0) return 0;
        const int put = tree().write(handle, offset, buffer.data(), got.done);
        if (put < 0) return put;
        // A short write is reported as the tree running out of room.
        if (static_cast<std::size_t>(put) < got.done) return -ENOSPC;
        offset += got.done;
    }
}

int ArchiveEditor::replace(const std::string& path, const std::string& local) {
    // Checked before the tree's open, so an unreadable local file is refused before O_TRUNC
    // empties the archived file.
    if (::access(local.c_str(), R_OK) != 0) return -errno;
    std::uint64_t handle = 0;
    if (const int rc = tree().open(slashed(path), O_WRONLY | O_TRUNC, handle); rc != 0) return rc;
    const int rc = writeFrom(local, handle);
    // The handle is released whether or not the copy succeeded.
    tree().release(handle);
    return rc;
}

int ArchiveEditor::add(const std::string& given, const std::string& folder) {
    // One trailing slash is dropped, though not from "/" itself, so "pics/" and "pics" give the
    // same bare name.
    const std::string local = given.size() > 1 && given.back() == '/' ? given.substr(0, given.size() - 1) : given;
    struct stat st {};
    if (::stat(local.c_str(), &st) != 0) return -errno;
    const std::string path = join_path(folder, bare_name_of(local));
    if (S_ISDIR(st.st_mode)) {
        // The folder itself must be new: makeFolder gives -EEXIST when the name is already taken.
        if (const int rc = makeFolder(path); rc != 0) return rc;
        // Folders and plain files only, by name, so that what an add that stops part-way has
        // added does not depend on the order the file system lists them in.
        std::error_code error;
        std::vector<std::string> names;
        for (std::filesystem::directory_iterator item(local, error), end; !error && item != end; item.increment(error)) {
            // symlink_status does not follow links, so symbolic links and other kinds of entries
            // are skipped.
            const auto type = item->symlink_status(error).type();
            if (type == std::filesystem::file_type::directory || type == std::filesystem::file_type::regular)
                names.push_back(item->path().filename().string());
        }
        // A listing error is returned after the new folder has been made, and that folder stays.
        if (error) return -error.value();
        std::sort(names.begin(), names.end());
        for (const std::string& n : names)
            if (const int rc = add(join_path(local, n), path); rc != 0) return rc;
        return 0;
    }
    // Past this point only regular files go on; devices, sockets and similar entries give -EPERM.
    if (!S_ISREG(st.st_mode)) return -EPERM;
    if (::access(local.c_str(), R_OK) != 0) return -errno;
    // The target folder is made if it is missing; in a recursive add it already exists.
    if (const int rc = makeFolders(folder); rc != 0) return rc;
    std::uint64_t handle = 0;
    if (const int rc = tree().create(slashed(path), 0644, handle); rc != 0) return rc;
    const int rc = writeFrom(local, handle);
    tree().release(handle);
    // A partly copied file is unlinked, so a failed add leaves no new entry.
    if (rc != 0) tree().unlink(slashed(path));
    return rc;
}

// ---- the edited tree

mount::TreeListing ArchiveEditor::listing() const {
    // Reads staged_ without a check, so staging must have begun.
    return mount::list_tree(staged_->tree(), staged_->view(), staged_->game());
}

// Walks the tree with a stack from the top "", collecting every entry that getattr reports as a
// folder. Folders that cannot be listed are skipped, and the result is sorted rather than left in
// the stack's depth-first order.
std::vector<std::string> ArchiveEditor::folders() const {
    std::vector<std::string> out;
    // Empty before begin().
    if (!staged_) return out;
    std::vector<std::string> queue{""};
    while (!queue.empty()) {
        const std::string folder = queue.back();
        queue.pop_back();
        std::vector<std::string> names;
        if (staged_->tree().readdir(slashed(folder), names) != 0) continue;
        for (const std::string& name : names) {
            const std::string path = folder.empty() ? name : folder + "/" + name;
            NodeInfo info;
            if (staged_->tree().getattr(slashed(path), info) == 0 && info.folder) {
                out.push_back(path);
                queue.push_back(path);
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---- ending

mount::WriteBackResult ArchiveEditor::save(unsigned jobs, Progress& progress) {
    mount::WriteBackResult result = staged_->write_back(jobs, progress);
    if (result.outcome == mount::WriteBackResult::Outcome::Written ||
        result.outcome == mount::WriteBackResult::Outcome::Unchanged)
        end();
    return result;
}

// The tree is read in place, as the write-back reads it, and built as
// `dravik-cli build --reuse ARCHIVE` would build it made real: nothing is copied out.
void ArchiveEditor::buildTreeInto(const MountTree& tree, const std::string& target, unsigned jobs,
                                  Progress& progress) {
    const mount::TreeSource source(tree, archive_);
    BuildRequest request;
    request.source = &source;
    // Without staging, which is the leftover build, the game saved by saveLeftoverAs is used.
    request.game = staged_ ? staged_->game() : tree_game_;
    request.target = target;
    // Names the archive itself as the place its unchanged pieces can be taken from.
    request.reuse_from = {archive_};
    build_archive_in_memory(request, jobs, progress);
}

void ArchiveEditor::saveAs(const std::string& target, unsigned jobs, Progress& progress) {
    // Needs staging to have begun, because staged_ is read without a check.
    buildTreeInto(staged_->tree(), target, jobs, progress);
}

void ArchiveEditor::discard() {
    // The folder name is copied and the tree reset first, so the tree is gone before its folder is
    // removed; the lock is let go in end() only after the removal.
    const std::string folder = stagingFolder_;
    staged_.reset();
    // Empty when begin() has not succeeded for this archive, and then nothing is removed.
    if (!folder.empty()) removeQuietly(folder);
    end();
}

// ---- leftovers

ArchiveEditor::Leftover ArchiveEditor::leftover() const {
    std::string folder;
    try {
        folder = mount::staging_folder_of(archive_);
    } catch (const Error&) {
        // No staging folder can be named for this archive, so there is nothing to report.
        return Leftover::None;
    }
    struct stat st {};
    // A missing path, or a path that is not a folder, means there is no leftover.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Leftover::None;
    // Checked before inspecting, so a folder held by a live mount or by another window is not
    // judged or removed.
    if (mount::StagingLock::holder_of(folder)) return Leftover::HeldElsewhere;
    try {
        switch (mount::inspect_staging(folder, mount::identity_of(archive_))) {
            case mount::StagingState::Empty: return Leftover::None;
            case mount::StagingState::Resumable: return Leftover::Restorable;
            case mount::StagingState::AlreadyWritten: removeQuietly(folder); return Leftover::None;
            case mount::StagingState::OfAnotherArchive: return Leftover::ArchiveChanged;
        }
    } catch (const Error&) {
        // A folder that cannot be inspected is reported as ArchiveChanged, which offers the same
        // choice between building it and dropping it.
        return Leftover::ArchiveChanged;
    }
    // Reached only when the state is none of the listed cases.
    return Leftover::None;
}

void ArchiveEditor::saveLeftoverAs(const std::string& target, unsigned jobs, Progress& progress) {
    const std::string folder = mount::staging_folder_of(archive_);
    // Held in a local for the whole build and removal.
    mount::StagingLock lock = mount::StagingLock::acquire(folder, holderLine());
    const mount::Manifest manifest =
        mount::parse_manifest(read_whole_file(folder + "/manifest"), folder + "/manifest");
    std::unique_ptr<mount::ArchiveView> view = mount::ArchiveView::open(archive_, progress);
    const mount::ViewSource source(*view);
    // Read-only, over the list's own record of the archive: the files it kept are read from
    // the archive as it is now.
    const MountTree tree(source, folder, true, manifest.archive);
    // Kept in a member because buildTreeInto takes the game from staged_ only while staging, and
    // here nothing is staged.
    tree_game_ = view->catalogue().game;
    buildTreeInto(tree, target, jobs, progress);
    // Removed only after the build returns, so a build that throws leaves the folder for another
    // try.
    removeQuietly(folder);
}

void ArchiveEditor::discardLeftover() {
    const std::string folder = mount::staging_folder_of(archive_);
    // Taking the lock first means a folder in use elsewhere is not removed.
    mount::StagingLock lock = mount::StagingLock::acquire(folder, holderLine());
    removeQuietly(folder);
}

}  // namespace dravik::ui
