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
//    the archive name rule (archive/name_rule.h: no Windows-1250 form, a backslash, a control
//    character, a first-level folder named like a drive) is refused with an Error of kind
//    NameNotStorable naming it: an archive is never written with a name that it cannot hold
//    or that its extraction would refuse.
//  * A directory that cannot be listed yields nothing.
#pragma once

#include "common/progress.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dravik {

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
};

// Collects the directories below `folder` by the rules above. Reports the phase ListingFolders,
// then ListingFolder with the bare name of each directory found, and rest() at the end; a
// checkpoint after every directory entry (Cancelled when the face asks to stop). Throws Error when `folder` is not a listable directory or a
// directory name cannot be written in an archive. Each directory is listed once.
std::vector<SourceDir> scan_source_folder(const std::string& folder, Progress& progress = silent_progress());

// The files of one collected directory, sorted as above. An empty result means the directory
// holds no file (the GUI then shows one empty line). Throws Error naming the file when a name
// cannot be written in an archive.
std::vector<SourceFile> list_source_files(const std::string& folder, const SourceDir& dir);

}  // namespace dravik
