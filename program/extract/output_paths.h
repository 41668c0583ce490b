// Archive names (Windows-1250 bytes, '\' between components) as paths below an output folder.
//
// A name that breaks the archive name rule (format/name_rule.h: an empty, "." or ".."
// component, a '/' or a control byte, a drive as the first component) is refused with an
// Error of kind UnsafeName. Every other name stays below the output folder. On disk each
// component is converted to UTF-8.
#pragma once

#include "common/file_io.h"

#include <string>

namespace dravik {

// The relative UTF-8 path ('/' between components) of an archive name. `archive` names the
// archive in the refusal message.
std::string output_relative_path(const std::string& archive, const std::string& archive_name);

// The folder part of a relative path ("" for a bare name).
std::string parent_of(const std::string& relative);

// The output folder as given by the user, with or without trailing '/', without them
// ("/" stays "/").
std::string output_root(const std::string& folder);

// `root` + "/" + `relative`.
std::string join_below(const std::string& root, const std::string& relative);

// Creates the folders of `relative` below the open `root`, one component at a time, each
// made and opened from the one before. An existing symbolic link on the way is refused
// (Error naming its full path), never followed, so no write below it can land outside `root`.
void make_folders_below(const OutputFolder& root, const std::string& relative);

}  // namespace dravik
