// The checks an extraction makes before it writes anything, shared by the extraction of an
// archive and of an edited tree, so both refuse with the same kinds and words.
#pragma once

#include "extract/extract_commands.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

// Refuses (DirectoryNotFound, naming `given`) when `root` is not a folder.
void check_output_folder(const std::string& root, const std::string& given);

// Refuses (NotEnoughSpace, naming `given`) `total` bytes with `free` available; a negative
// `free` (unknown) refuses any.
void check_space(const std::string& given, std::int64_t total, std::int64_t free);

// When some of `targets` exist as files and the face declines to replace them
// (settings.confirm_replace), refuses with ReplaceDeclined naming the output folder. Asks
// nothing when no face asks or nothing would be replaced.
void confirm_replacing(const ExtractSettings& settings, const std::vector<std::string>& targets);

}  // namespace dravik
