/*
 * Turns an errno into an Error: strerror's text is the reason and follows "PATH: WHAT" in the
 * message, unless err is 0.
 */
#include "common/error.h"

#include <cstring>

namespace dravik {

void throw_errno(ErrorKind kind, const std::string& path, const std::string& what, int err) {
    std::string msg = path + ": " + what;
    std::string reason = what;
    if (err != 0) {
        reason = std::strerror(err);
        msg += ": " + reason;
    }
    throw Error(kind, path, reason, msg);
}

}  // namespace dravik
