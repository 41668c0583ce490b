// A scratch folder for one fuzz target (under $TMPDIR, /dev/shm preferred for speed), made
// once per process and removed at exit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace dravik::fuzz {

// Owns one directory made by mkdtemp and deletes it, with everything inside, when destroyed, so a
// Scratch must outlive every path taken from path(), slash() or file().
class Scratch {
public:
    explicit Scratch(const std::string& tag) {
        const char* base = std::getenv("TMPDIR");
        // A set, non-empty TMPDIR wins even over /dev/shm; /dev/shm is chosen only when access
        // reports it writable, otherwise /tmp.
        std::string root = base && *base ? base : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        std::string pattern = root + "/dravik-fuzz-" + tag + "-XXXXXX";
        // mkdtemp rewrites the six trailing X's in place, so it needs a writable, NUL-terminated
        // copy of the pattern.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) std::abort();
        path_ = buf.data();
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string slash() const { return path_ + "/"; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Creates or truncates the file with owner-only mode 0600; a failed open or write aborts the
    // process.
    static void write(const std::string& path, const void* data, std::size_t size) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) std::abort();
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            // write may take fewer bytes than asked, so the loop advances by what was written
            // until size reaches zero.
            ssize_t n = ::write(fd, p, size);
            if (n <= 0) std::abort();
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

private:
    std::string path_;
};

}  // namespace dravik::fuzz
