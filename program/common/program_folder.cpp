/*
 * Finds the executable's folder from the /proc/self/exe link and picks where the program writes:
 * that folder when it is writable and unmarked, else a dravik folder under the user's state home,
 * created on demand. A function-local static lets tests override the choice.
 */
#include "common/program_folder.h"

#include "common/file_io.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik {

std::string program_folder() {
    char buf[4096];
    // readlink does not end the text with a NUL, so only the n bytes it returns are used; n <= 0
    // means the link could not be read.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    if (slash == std::string::npos) return "./";
    return exe.substr(0, slash + 1);
}

namespace {

// Creates every missing folder of an absolute path. Failures are left for the first write
// into the folder to report, with the file's name.
void make_path(const std::string& dir) { make_folder_path(dir, 0700); }

bool absolute(const char* path) { return path && path[0] == '/'; }

std::string& writable_override() {
    static std::string folder;
    return folder;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string writable_folder_for(const std::string& program_dir) {
    // program_dir ends in '/', so the marker is looked for inside it; access checks with the real
    // user's rights.
    if (::access(program_dir.c_str(), W_OK) == 0 && !exists(program_dir + kInstalledMarkerFile))
        return program_dir;
    const std::string state = state_home();
    if (state.empty()) return program_dir;
    std::string dir = state + "/dravik/";
    make_path(dir);
    return dir;
}

std::string state_home() {
    std::string state;
    if (const char* x = std::getenv("XDG_STATE_HOME"); absolute(x))
        state = x;
    else if (const char* home = std::getenv("HOME"); absolute(home))
        state = std::string(home) + "/.local/state";
    while (state.size() > 1 && state.back() == '/') state.pop_back();
    return state;
}

std::string writable_program_folder() {
    if (!writable_override().empty()) return writable_override();
    return writable_folder_for(program_folder());
}

void set_writable_folder_override(const std::string& folder) { writable_override() = folder; }

}  // namespace dravik
