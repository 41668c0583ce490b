// The disk space that extracting everything needs, as the summary shows it.
#pragma once

#include <cstdint>
#include <string>

namespace dravik {

// T bytes as text, by this table (div truncates; numbers in decimal without grouping):
//   T <= 1023                  T " B"                   (a negative T is shown the same way)
//   1024 .. 1048575            (T div 1024 + 1) " kB"   always rounded up: 1024 -> "2 kB"
//   1048576 .. 1073741824      (T div 1048576) " MB"    rounded down: 1 GiB -> "1024 MB"
//   above 1073741824           "> " (T div 1073741824) " GB"
std::string needed_space_text(std::int64_t bytes);

}  // namespace dravik
