/*
 * Takes the stat identity of a file and compares two of them: device, inode, size and nanosecond
 * modification time must all match, so a replaced or rewritten archive compares unequal.
 */
#include "mount/file_identity.h"

#include "common/error.h"

#include <cerrno>

namespace dravik::mount {

bool FileIdentity::operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
}

FileIdentity identity_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw_errno(ErrorKind::CannotOpen, path, "cannot examine", errno);
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.mtime = st.st_mtim;
    return id;
}

}  // namespace dravik::mount
