// Which file a path names, to notice an archive being replaced or changed behind a mount.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <ctime>

namespace dravik::mount {

// The archive file as it was when the view opened it, to notice it being replaced or changed.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    struct timespec mtime {};
    bool operator==(const FileIdentity&) const;
};

// The identity of the file at `path` now; throws Error naming it when it cannot be examined.
FileIdentity identity_of(const std::string& path);

}  // namespace dravik::mount
