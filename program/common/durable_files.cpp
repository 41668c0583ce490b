/*
 * Replaces a small file by writing a ".NAME.new" beside it, flushing it, renaming it over the path
 * and flushing the folder, so a crash leaves either the old text or the new. replace_file_durably
 * returns an errno instead of throwing, write_file_durably turns that errno into an Error, and
 * sync_folder is the last step of both.
 */
#include "common/durable_files.h"

#include "common/descriptor_io.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace dravik {

int replace_file_durably(const std::string& path_given, const std::string& text) {
    // A file that is there keeps its permissions, and a symbolic link keeps naming it: the file
    // it names is the one replaced.
    std::string path = path_given;
    mode_t mode = 0600;
    struct stat st {};
    // Only a path that is itself a link is resolved; if realpath fails, the link's own path is
    // used.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    // stat follows links, and a missing or non-regular file keeps the 0600 default.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    const std::string folder = folder_of(path);
    const std::string temp = join_path(folder, "." + bare_name_of(path) + ".new");
    int err = 0;
    {
        UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) return errno;
        if (::fchmod(fd.get(), mode) != 0) err = errno;  // the umask does not narrow it
        if (err == 0) err = write_fully(fd.get(), text.data(), text.size()).error;
        if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
        // close's error is kept only when no earlier step failed, so the errno returned is that of
        // the first step that failed.
        if (::close(fd.release()) != 0 && err == 0) err = errno;
    }
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        remove_file_quietly(temp);
        return err;
    }
    return sync_folder(folder);
}

void write_file_durably(const std::string& path, const std::string& text) {
    if (int err = replace_file_durably(path, text)) throw_errno(ErrorKind::CannotWrite, path, "cannot write", err);
}

int sync_folder(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

}  // namespace dravik
