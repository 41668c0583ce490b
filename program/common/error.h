// The one error type of the core. Its message is complete and meant for the user: it names
// the file concerned and the reason ("demo.fs: header lies beyond the end of the file").
#pragma once

#include <stdexcept>
#include <string>

namespace dravik {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by a long operation when its callback asked it to stop. Nothing is half-done
// from the user's point of view: whatever the operation promises on failure also holds here.
class Cancelled : public Error {
public:
    Cancelled() : Error("stopped by the user") {}
};

// "PATH: REASON" with REASON taken from errno.
[[noreturn]] void throw_errno(const std::string& path, const std::string& what, int err);

}  // namespace dravik
