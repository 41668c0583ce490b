#include "common/program_folder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik {

std::string program_folder() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string exe(buf, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    if (slash == std::string::npos) return "./";
    return exe.substr(0, slash + 1);
}

namespace {

void make_path(const std::string& dir) {
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') ::mkdir(dir.substr(0, pos).c_str(), 0700);
    }
}

}  // namespace

std::string writable_program_folder() {
    std::string here = program_folder();
    if (::access(here.c_str(), W_OK) == 0) return here;
    std::string state;
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') {
        state = x;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        state = std::string(home) + "/.local/state";
    } else {
        return here;
    }
    std::string dir = state + "/dravik/";
    make_path(dir);
    return dir;
}

}  // namespace dravik
