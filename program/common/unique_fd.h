// A file descriptor with one owner: it is closed when its owner goes, so no path out of a
// function (an early return, an exception) leaks it. One object is used by one thread at a
// time; the descriptor itself may be used by any number through get().
#pragma once

#include <unistd.h>

#include <utility>

namespace dravik {

class UniqueFd {
public:
    UniqueFd() = default;
    // Takes `fd` over (-1: owns nothing).
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    // The descriptor, still owned (-1 when there is none).
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up without closing it; the caller closes it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the descriptor held (a failure of close(2) is not reported: a caller that must
    // learn of it releases the descriptor and closes it itself) and takes `fd` instead.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0 && fd_ != fd) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace dravik
