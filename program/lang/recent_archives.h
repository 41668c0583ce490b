// The archives opened last, kept in the settings store beside the language choice as the
// values "Recent1" (the newest) to "Recent8". A path is kept as the bytes the system names the
// file with; a path holding a line break cannot be kept in a store of lines and is never added.
//
// What may run at once: nothing; the window reads and writes the list on its own thread.
#pragma once

#include "lang/settings_store.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dravik {

inline constexpr std::size_t kRecentArchiveCount = 8;

// `list` with `path` put first: an earlier copy of it goes, and the list is cut to
// kRecentArchiveCount. An empty path, a relative one and one holding a line break ('\n' or '\r')
// leave the list unchanged.
std::vector<std::string> with_recent_archive(std::vector<std::string> list, const std::string& path);

// The list as stored (newest first), without the paths that name no regular file any more and
// without repeats; at most kRecentArchiveCount. A missing store reads as an empty list.
std::vector<std::string> read_recent_archives(const SettingsStore& store);

// Stores `list` (at most kRecentArchiveCount of it) in one replacement of the store, removing
// the slots it does not fill. A missing key is not created: nothing is written and false is
// returned; so is a store that refuses the write (the list is a convenience, never worth a
// box). True when written.
bool write_recent_archives(SettingsStore& store, const std::vector<std::string>& list);

}  // namespace dravik
