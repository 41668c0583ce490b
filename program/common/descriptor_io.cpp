#include "common/descriptor_io.h"

#include <unistd.h>

namespace dravik {
namespace {

// The one loop behind every transfer: `step` moves up to `left` bytes at `at` bytes into the
// transfer and answers as read(2) or write(2) does.
template <typename Step>
Transfer transfer(std::size_t n, int none_left, const Step& step) {
    Transfer t;
    while (t.done < n) {
        const ssize_t moved = retry_interrupted([&] { return step(t.done, n - t.done); });
        if (moved < 0) {
            t.error = errno;
            break;
        }
        if (moved == 0) {
            t.error = none_left;
            break;
        }
        t.done += static_cast<std::size_t>(moved);
    }
    return t;
}

}  // namespace

Transfer write_fully_at(int fd, const void* data, std::size_t n, std::uint64_t offset) {
    const auto* p = static_cast<const char*>(data);
    return transfer(n, ENOSPC, [&](std::size_t at, std::size_t left) {
        return ::pwrite(fd, p + at, left, static_cast<off_t>(offset + at));
    });
}

Transfer write_fully(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    return transfer(n, ENOSPC, [&](std::size_t at, std::size_t left) { return ::write(fd, p + at, left); });
}

Transfer read_fully_at(int fd, void* buffer, std::size_t n, std::uint64_t offset) {
    auto* p = static_cast<char*>(buffer);
    return transfer(n, 0, [&](std::size_t at, std::size_t left) {
        return ::pread(fd, p + at, left, static_cast<off_t>(offset + at));
    });
}

}  // namespace dravik
