/*
 * Formats a byte count in 1024-based units for the summary; kB always adds one, even to an exact
 * multiple.
 */
#include "archive/needed_space_text.h"

namespace dravik {

std::string needed_space_text(std::int64_t t) {
    constexpr std::int64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    if (t < kKiB) return std::to_string(t) + " B";
    if (t < kMiB) return std::to_string(t / kKiB + 1) + " kB";
    if (t <= kGiB) return std::to_string(t / kMiB) + " MB";
    return "> " + std::to_string(t / kGiB) + " GB";
}

}  // namespace dravik
