/*
 * Multiplies the statvfs blocks available to the caller by the fragment size; a failed query gives
 * -1.
 */
#include "common/free_space.h"

#include <sys/statvfs.h>

#include <limits>

namespace dravik {

std::int64_t available_space(const std::string& folder) {
    struct statvfs st{};
    if (::statvfs(folder.c_str(), &st) != 0) return -1;
    const auto max = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    unsigned long long blocks = st.f_bavail, size = st.f_frsize;
    // Checked before multiplying, so a product past the int64 range saturates instead of wrapping.
    if (size != 0 && blocks > max / size) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(blocks * size);
}

}  // namespace dravik
