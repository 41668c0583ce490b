// The manifest of a mount's staging folder: the whole tree as the mount shows it, so that a
// mount which died can be resumed exactly. One line per folder or file, parents before
// children; a file is either an unchanged file of the archive (by its id) or a staged data
// file (by its number; its size and time are those of the data file itself, so writes never
// touch the manifest).
//
// Text, one record a line:
//   dravik-staging 1
//   archive DEVICE INODE SIZE MTIME_SEC MTIME_NSEC
//   next NUMBER                       (the first data file number not handed out yet)
//   d SEC NSEC PATH                   (a folder and its time)
//   b ID SEC NSEC PATH                (an archive file and the time shown for it)
//   s NUMBER PATH                     (a staged file: data/NUMBER)
// PATH is UTF-8 relative to the top, '/'-joined, with '%', control bytes, space and 0x7F
// written as %XX, so any name survives one line.
#pragma once

#include "mount/file_identity.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace dravik::mount {

struct ManifestLine {
    enum class Kind { Folder, BaseFile, StagedFile } kind = Kind::Folder;
    std::string path;
    std::uint64_t number = 0;  // the archive file's id, or the data file's number
    struct timespec mtime {};  // folders and archive files
};

struct Manifest {
    FileIdentity archive;
    std::uint64_t next_data = 0;
    std::vector<ManifestLine> lines;
};

std::string manifest_text(const Manifest& manifest);

// Reads the text written by manifest_text. Throws Error naming `path` for anything else
// (a manifest cut short or damaged is never half applied).
Manifest parse_manifest(const std::string& text, const std::string& path);

// ---- the commit record: the step between replacing the archive and removing the folder

// Records durably in `staging_folder` that a write-back is about to put the file `next` in
// place of the archive. Written before the rename, so that a process killed after the rename
// (before it removed the folder) leaves proof that its work is done. Throws Error naming the
// folder when the record cannot be written (the write-back then replaces nothing).
void record_commit(const std::string& staging_folder, const FileIdentity& next);

// What a staging folder found beside an archive holds, judged by the archive as it is now.
enum class StagingState {
    Empty,             // no staged changes (no folder, or no manifest in it)
    Resumable,         // changes for the archive as it is: resume them
    AlreadyWritten,    // the archive is the one its write-back committed: the folder is done
    OfAnotherArchive,  // changes for another archive, or for this one before it was changed
};

// Reads the manifest's archive line and the commit record of `staging_folder` and compares
// them with `current` (identity_of the archive now). Throws Error naming the manifest when it
// is damaged.
StagingState inspect_staging(const std::string& staging_folder, const FileIdentity& current);

}  // namespace dravik::mount
