// The space a command may fill below a folder.
#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// Bytes available to the calling user on the file system holding `folder` (statvfs:
// f_bavail * f_frsize, saturated at the largest int64); -1 when the query fails.
std::int64_t available_space(const std::string& folder);

}  // namespace dravik
