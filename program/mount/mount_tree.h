// The folder tree a mount shows, with the user's changes kept on disk: the write side of
// `dravik-cli mount`. It knows no FUSE; every operation answers as a file system call would
// (0 or a byte count on success, a negative errno on refusal), so the FUSE face only passes
// calls through.
//
// Base: the archive's own tree (folders and files with their sizes), read through a BaseSource.
// Changes are kept in a staging folder, never only in memory:
//  * `manifest` describes the whole tree as the mount shows it (each file either an unchanged
//    base file or a staged data file); it is replaced atomically (write, fsync, rename, fsync of
//    the folder) after every change of names, before the call that made it returns;
//  * `data/N` hold the contents of created or edited files. A base file is copied into one on
//    its first write or truncation (opening with O_TRUNC copies nothing). flush(), fsync() and
//    release() fsync the data file, so an edit is safe once close or fsync has returned.
// A MountTree made over a staging folder that holds a manifest resumes it (resumed() is true).
// The manifest records the archive it belongs to (device, inode, size, modification time); a
// staging folder of another archive, or of this one changed since, is refused, never applied.
//
// Nodes: every folder and file has a number (NodeId) that stays with it through renames and is
// never given to another node, the top folder being kTopNode. A file keeps its number and its
// contents after it was unlinked or renamed over, for as long as a handle is open on it or the
// kernel still knows the number (lookup() counts, forget() releases): reads, writes,
// truncation and getattr through the number or a handle go on working, as on a plain file
// system; the tree no longer shows it and nothing of it is written back. Calls are offered by
// path ("/A/B.dat", UTF-8) and by number (parent number and name), with the same answers.
//
// Refused when made, with the errno given, never dropped at write-back:
//  * a name component longer than 255 bytes (ENAMETOOLONG);
//  * a name that breaks the archive name rule (format/name_rule.h: a control byte, a
//    first-level folder named like a drive, no Windows-1250 form, a backslash) (EINVAL);
//  * a folder whose name begins with "." (EPERM); a file directly in the top folder (EPERM); a
//    first-level folder X inside a folder X (EPERM); symbolic links, hard links, pipes, devices,
//    sockets (EPERM);
//  * a file reaching 2 GiB (EFBIG); a tree whose archive would pass 2 GiB, or more folders than
//    the game's limit (ENOSPC), estimated conservatively from the plain sizes at the write or
//    mkdir that would cross it. Only a change that grows the estimate is refused, so a base
//    whose estimate is already past the limit still takes edits that do not grow it. Chaser
//    counts only folders holding files (its builds drop the others).
//  * a name equal, once ASCII case is folded, to another name in the same folder (EEXIST): the
//    archive would hold two entries that extraction and mounts show as one.
// Read-only trees answer EROFS to every change.
// An archive file that extraction refuses (BaseSource::File::refused) cannot be opened except
// with O_TRUNC for writing (EIO), nor read (EIO); it can be deleted, renamed and replaced.
// Writes follow POSIX on a full disk: a write that stored some of its bytes returns that short
// count, and the file holds exactly what the writer was told.
// Chaser builds drop folders without files; the tree still shows them while mounted.
//
// Threads: every public function may be called from several threads at once; changes of names
// are serialised inside, reads and writes of distinct open files run in parallel.
//
// The parts it wires together, each with its own contract: the names and numbers
// (name_tree.h), the archive budget (archive_budget.h), each file's bytes and their states
// (file_content.h), and the list in the staging folder (tree_manifest.h, staging_manifest.h).
// Writing the changes back is write_back.h's, reading the tree in place (tree_source.h).
#pragma once

#include "mount/base_source.h"
#include "mount/file_identity.h"
#include "mount/node_info.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace dravik::mount {

class MountTree {
public:
    // Opens (creating it when missing) or resumes `staging_folder` over `base`, the archive
    // identified by `archive` (identity_of at mount time). Throws Error naming the folder when it
    // cannot be made, its manifest cannot be read, or the manifest belongs to another archive
    // or another state of this one. A read-only tree creates nothing: without a manifest it
    // shows the base; with one it shows the staged tree, unchangeable.
    MountTree(const BaseSource& base, const std::string& staging_folder, bool read_only,
              const FileIdentity& archive);
    ~MountTree();

    bool resumed() const;
    bool read_only() const;
    // Anything differs from the base (a resumed tree whose changes cancel out counts as changed
    // only if the shown tree differs).
    bool changed() const;

    // ---- by path: "/" for the top, "/A/B.dat" below it (UTF-8)

    int getattr(const std::string& path, NodeInfo& info) const;
    // The names in a folder (without "." and ".."), sorted by their bytes.
    int readdir(const std::string& path, std::vector<std::string>& names) const;
    // Open files are handles; `flags` as open(2) (O_ACCMODE, O_TRUNC, O_APPEND). A folder
    // answers EISDIR.
    int open(const std::string& path, int flags, std::uint64_t& handle);
    // Makes a new empty file and opens it for reading and writing; EEXIST when the name is taken.
    // `mode` is not kept: every file belongs to the mounting user.
    int create(const std::string& path, mode_t mode, std::uint64_t& handle);
    int truncate(const std::string& path, std::uint64_t size);
    int mkdir(const std::string& path);
    int rmdir(const std::string& path);
    int unlink(const std::string& path);
    // flags: 0, RENAME_NOREPLACE (EEXIST when `to` exists); RENAME_EXCHANGE answers EINVAL.
    int rename(const std::string& from, const std::string& to, unsigned flags);
    int utimens(const std::string& path, const struct timespec times[2]);
    // The answer to symlink, link and mknod at `path`: EROFS when read-only, else EPERM (an
    // archive holds regular files only).
    int refuse_special(const std::string& path) const;

    // ---- by number: a folder's number and a name inside it (no '/')

    // Finds `name` in the folder `parent` and counts one lookup of the node found.
    int lookup(NodeId parent, const std::string& name, NodeInfo& info);
    // The kernel forgot `lookups` of its lookups of `node`; a node no longer in the tree is
    // dropped once none are left and no handle is open on it.
    void forget(NodeId node, std::uint64_t lookups);
    int getattr(NodeId node, NodeInfo& info) const;
    // What a folder holds (without "." and ".."), sorted by name bytes.
    int readdir(NodeId folder, std::vector<DirEntry>& entries) const;
    int open(NodeId node, int flags, std::uint64_t& handle);
    // As create() by path; counts one lookup of the new file.
    int create(NodeId parent, const std::string& name, mode_t mode, NodeInfo& info, std::uint64_t& handle);
    int truncate(NodeId node, std::uint64_t size);
    // Counts one lookup of the new folder.
    int mkdir(NodeId parent, const std::string& name, NodeInfo& info);
    int rmdir(NodeId parent, const std::string& name);
    int unlink(NodeId parent, const std::string& name);
    int rename(NodeId parent, const std::string& name, NodeId new_parent, const std::string& new_name,
               unsigned flags);
    int utimens(NodeId node, const struct timespec times[2]);
    int refuse_special(NodeId parent) const;

    // ---- by handle

    int read(std::uint64_t handle, std::uint64_t offset, void* buffer, std::size_t n);
    int write(std::uint64_t handle, std::uint64_t offset, const void* buffer, std::size_t n);
    int ftruncate(std::uint64_t handle, std::uint64_t size);
    int fgetattr(std::uint64_t handle, NodeInfo& info) const;
    int fsync(std::uint64_t handle);
    int flush(std::uint64_t handle);
    int release(std::uint64_t handle);

    // ---- the whole tree, for the write-back (tree_source.h)

    // One file as the tree shows it, and where its bytes are.
    struct ShownFile {
        enum class In { Archive, Refused, Staged };
        std::string path;       // UTF-8, '/'-joined below the top
        In in = In::Archive;
        std::uint64_t base_id = 0;  // Archive, Refused: the archive file, read through base()
        std::string data_file;      // Staged: the data file that holds its bytes
        std::uint64_t size = 0;
    };
    struct Shown {
        std::vector<std::string> folders;  // '/'-joined below the top, parents before children
        std::vector<ShownFile> files;
    };
    // Every folder and file the tree shows now; copies nothing. A Staged file's data file holds
    // its bytes for as long as the tree does not change (a write-back runs once it no longer
    // takes changes).
    Shown shown() const;
    // The archive the tree started from.
    const BaseSource& base() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace dravik::mount
