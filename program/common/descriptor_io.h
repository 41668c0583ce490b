// Reads and writes on a raw descriptor, for the places that need the system's answer rather
// than an Error: the mount answers a write with the count stored and an errno, as write(2)
// does. A call interrupted by a signal (EINTR) is made again here and nowhere else.
//
// Each function may run on several threads at once, on one descriptor or on several; the
// positional ones do not move the descriptor's offset.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace dravik {

// Calls `call` (a system call returning -1 with errno set on failure) again for as long as it
// fails with EINTR, and returns its last answer, errno as that call left it.
template <typename Call>
auto retry_interrupted(Call call) {
    for (;;) {
        auto result = call();
        if (!(result == -1 && errno == EINTR)) return result;
    }
}

// How much of a transfer was done, and the errno that stopped it short (0: all of it, or for
// a read, the end of the file was reached).
struct Transfer {
    std::size_t done = 0;
    int error = 0;
};

// Writes `n` bytes at `offset`. A write that stores nothing is a full disk: the kernel would
// say ENOSPC only on the next call, so error is ENOSPC then.
Transfer write_fully_at(int fd, const void* data, std::size_t n, std::uint64_t offset);
// The same at the descriptor's offset, which moves past what was written.
Transfer write_fully(int fd, const void* data, std::size_t n);

// Reads up to `n` bytes at `offset`, fewer only at the end of the file or on an error.
Transfer read_fully_at(int fd, void* buffer, std::size_t n, std::uint64_t offset);

}  // namespace dravik
