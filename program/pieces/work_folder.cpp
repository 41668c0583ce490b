#include "pieces/work_folder.h"

#include "common/file_io.h"

#include <dirent.h>
#include <sys/stat.h>

namespace dravik {

WorkFolder::WorkFolder(std::string path) : path_(std::move(path)) {
    if (!path_.empty() && path_.back() != '/') path_ += '/';
}

void WorkFolder::clear() const noexcept {
    DIR* d = ::opendir(path_.empty() ? "." : path_.c_str());
    if (!d) return;  // a missing work folder is met, and reported, by the first work file
    while (dirent* e = ::readdir(d)) {
        std::string path = path_ + e->d_name;
        struct stat st{};
        // lstat: a symbolic link is removed as a link, never followed.
        if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) remove_file_quietly(path);
    }
    ::closedir(d);
}

}  // namespace dravik
