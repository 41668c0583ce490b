// The folder tree that a build packs: which directories are collected, in which order, and
// which files of each directory are packed.
//
// Rules (the same for the GUI and the CLI, so both build the same archive from one tree):
//  * The chosen folder itself is not collected, so files lying directly in it are not packed.
//  * A directory counts when it is a real directory (not a symbolic link) whose name does
//    not begin with "."; nothing below a directory that does not count is reached.
//  * A first-level directory X holding a directory named exactly X: the inner one (and its
//    subtree) is not collected. X holding x is collected as X\x.
//  * Directories are collected breadth first: all first-level ones, then the second level
//    grouped by parent in the order of their parents, and so on.
//  * Every listing is sorted by the archive bytes of the names upper-cased in ASCII, ties by
//    the raw bytes, so a build does not depend on the order the file system lists in.
//  * Every regular file counts, hidden ones included; symbolic links, devices and pipes don't.
//  * Names are converted from UTF-8 to Windows-1250 archive bytes. A counted name that breaks
//    the archive name rule (format/name_rule.h: no Windows-1250 form, a backslash, a control
//    character, a first-level folder named like a drive) is refused with an Error of kind
//    NameNotStorable naming it: an archive is never written with a name that it cannot hold
//    or that its extraction would refuse.
//  * A directory that cannot be listed yields nothing.
//
// What the rules leave out can be tallied (ScanSkips), so that a face can tell the user. The
// scan and the file listing split the tree between them, so that a build that runs both counts
// every entry once: the scan counts what lies directly in the chosen folder and, below it, the
// entries that are or lead to folders; list_source_files counts the other entries of one folder.
// What lies below a folder that is left out is neither reached nor counted.
#pragma once

#include "common/progress.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dravik {

// Why an entry of the tree is not in the archive.
enum class SkipKind : std::uint8_t {
    TopLevelFile,    // a regular file lying directly in the chosen folder (scan)
    DotFolder,       // a real directory whose name begins with "." (scan)
    SymbolicLink,    // a symbolic link: in the chosen folder any (scan); below it one that
                     // leads to a directory (scan), or any other, dangling ones included (files)
    NotRegularFile,  // a device, pipe or socket (in the chosen folder: scan; below it: files)
    NamesakeFolder,  // the directory X inside a first-level directory X (scan)
    Unlistable,      // a collected directory that cannot be opened: what it holds (scan only;
                     // list_source_files meets the same failure and leaves the count to the scan)
    Unexamined,      // an entry whose type cannot be read, e.g. in a folder that may be read but
                     // not searched (d_type directory or unknown, or in the chosen folder: scan;
                     // else: files). An entry that vanished in between is not counted.
    OwnTarget,       // the build's own target or a temporary of it (archive_builder.h)
    EmptyFolder,     // a directory without files that a Chaser build drops (archive_builder.h)
};
inline constexpr std::size_t kSkipKindCount = 9;

// How many entries were left out, per kind, and the first of each kind met. Entries are met in
// the order of the listing: directories in list order, the entries of one directory sorted by
// their names on disk (ASCII letters upper-cased, as listing_order_less). Paths are on disk:
// the chosen folder as given, joined by '/' with the path below it.
struct ScanSkips {
    struct Tally {
        std::uint64_t count = 0;
        std::string first;  // empty while count is 0
    };
    std::array<Tally, kSkipKindCount> tally{};

    // Counts one entry of `kind`; `path` becomes the kind's first when it has none yet.
    void add(SkipKind kind, const std::string& path);
    // Adds `other`'s counts; a kind's first stays this tally's when it has one.
    void add(const ScanSkips& other);
    const Tally& operator[](SkipKind kind) const { return tally[static_cast<std::size_t>(kind)]; }
    // Nothing was left out.
    bool empty() const;
};

// One collected directory: a line of the directory list.
struct SourceDir {
    std::string name;       // relative path in archive bytes, components joined by '\'
    std::string disk_path;  // the same path on disk, relative to the chosen folder, '/'-joined
};

// One file of a collected directory.
struct SourceFile {
    std::string name;       // bare name in archive bytes
    std::string disk_name;  // bare name on disk (UTF-8)
    std::uint64_t size = 0;  // length when listed
    dev_t device = 0;        // identity on disk, to recognise the build's own target
    ino_t inode = 0;
    std::uint64_t key = 0;   // what a source that is not a folder knows the file by (build_source.h)
};

// Collects the directories below `folder` by the rules above. Reports the phase ListingFolders,
// then ListingFolder with the bare name of each directory found, and idle() at the end; a
// checkpoint after every directory entry (Cancelled when the face asks to stop). Throws Error
// when `folder` is not a listable directory or a directory name cannot be written in an
// archive. Each directory is listed once. `skips`, when given, is added to with the scan's
// share of what was left out (see SkipKind); the directories found are the same either way.
std::vector<SourceDir> scan_source_folder(const std::string& folder, Progress& progress = silent_progress(),
                                          ScanSkips* skips = nullptr);

// The files of one collected directory, sorted as above. An empty result means the directory
// holds no file (the GUI then shows one empty line). Throws Error naming the file when a name
// cannot be written in an archive. `skips`, when given, is added to with the file listing's
// share of what was left out (see SkipKind); the files are the same either way.
std::vector<SourceFile> list_source_files(const std::string& folder, const SourceDir& dir,
                                          ScanSkips* skips = nullptr);

// ---- the same rules over a tree that is not on disk (a mount's tree, build_source.h)

// The bare names (UTF-8) of the folders directly in one folder of such a tree, given its path
// below the top ('/'-joined, "" for the top itself).
using FolderNames = std::function<std::vector<std::string>(const std::string& path)>;

// The lines that scan_source_folder would collect from a folder holding exactly the folders
// that `folders_in` names: the same lines, order, names and refusals (a folder beginning with
// "." and what lies below it left out, the namesake rule, the duplicate rule, a name that
// breaks the name rule refused with an Error naming it below `folder`). `folder` only begins
// the paths that messages name; nothing on disk is read. Reports as scan_source_folder does.
std::vector<SourceDir> scan_folder_names(const std::string& folder, const FolderNames& folders_in,
                                         Progress& progress = silent_progress());

// The files of one such line as list_source_files would give them: `files` with their
// disk_name (UTF-8) set, each given its archive name and sorted; a name that breaks the name
// rule is refused as list_source_files refuses it. Sizes, identities and keys are kept as given.
std::vector<SourceFile> name_source_files(const std::string& folder, const SourceDir& dir, std::vector<SourceFile> files);

}  // namespace dravik
