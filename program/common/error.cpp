#include "common/error.h"

#include <cstring>

namespace dravik {

void throw_errno(const std::string& path, const std::string& what, int err) {
    std::string msg = path + ": " + what;
    if (err != 0) msg += ": " + std::string(std::strerror(err));
    throw Error(msg);
}

}  // namespace dravik
