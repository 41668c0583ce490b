// A small tmpfs on a fresh folder, for what file modes cannot show to a test that runs as
// root: a full disk, or a read-only one. Unmounted when the object goes away; why() says why
// there is none (no privilege to mount, say), and the test then skips.
#pragma once

#include "temp_dir.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace dravik::test {

class TmpfsFolder {
public:
    enum class Mode { Writable, ReadOnly };

    // `size` as tmpfs takes it ("1m", "256k").
    explicit TmpfsFolder(const std::string& size = "1m", Mode mode = Mode::Writable) {
        const std::string options = "size=" + size;
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        if (mode == Mode::ReadOnly &&
            ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            why_ = std::string("cannot remount a tmpfs read-only: ") + std::strerror(errno);
    }
    ~TmpfsFolder() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    TmpfsFolder(const TmpfsFolder&) = delete;
    TmpfsFolder& operator=(const TmpfsFolder&) = delete;

    const std::string& why() const { return why_; }
    // Remounts it read-only, once what it should hold is written; false when that fails.
    bool make_read_only() const {
        return mounted_ && ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    const std::string& path() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Writes a filler file until the file system is full; returns the bytes it took.
    std::uint64_t fill(const std::string& name = "filler") const {
        const int fd = ::open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return 0;
        std::vector<char> block(4096, 'f');
        std::uint64_t total = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n <= 0) break;
            total += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
        return total;
    }

private:
    TempDir dir_;  // outlives the mount on it
    bool mounted_ = false;
    std::string why_;
};

}  // namespace dravik::test
