// A mount's tree and its staged-changes list in the staging folder (the text is
// staging_manifest.h's): the list written for the tree as it is after every change of names,
// and the tree rebuilt from the list when a mount starts again over the same folder.
//
// Threads: save() runs under the tree's lock of names; resume() runs before the tree takes any
// call. read() may run at any time.
#pragma once

#include "mount/base_source.h"
#include "mount/file_content.h"
#include "mount/file_identity.h"
#include "mount/name_tree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace dravik::mount {

// The archive's own files by their ids, as the BaseSource gave them.
using ArchiveFiles = std::unordered_map<std::uint64_t, const BaseSource::File*>;

class TreeManifest {
public:
    // The list of `staging_folder`, for the archive identified by `archive`.
    TreeManifest(std::string staging_folder, const FileIdentity& archive);

    const std::string& path() const { return path_; }

    // The list's text; nothing when the folder holds none. Throws Error naming the list when it
    // is there but cannot be read.
    std::optional<std::string> read() const;

    // Replaces the list with that of `tree` as it is now, durably (after a crash the old list
    // or the new one is there, whole); `next_number` is the first data file number not handed
    // out yet. 0 or -errno. The caller holds the tree's lock of names.
    int save(const NameTree& tree, std::uint64_t next_number) const;

    // Makes `tree` the one the list `text` describes: folders and files in place of what it
    // held, each file an archive file of `archive_files` (with the time listed for it) or a
    // staged data file of `store`; the store then numbers on after the listed data files (with
    // `tidy`, it also removes those the list does not name). Throws Error naming the staging
    // folder when the list belongs to another archive or another state of this one, naming
    // the list when it is damaged (nothing is applied then), and naming a data file it lists
    // that is missing.
    void resume(const std::string& text, NameTree& tree, ContentStore& store, const ArchiveFiles& archive_files,
                bool tidy) const;

private:
    const std::string staging_;
    const std::string path_;
    const FileIdentity archive_;
};

}  // namespace dravik::mount
