// The two lists that the desktop program leaves in its writable folder after a successful
// opening, as the earlier Windows program wrote them: "fs_subor.s" (the bare names, removed
// once the list is written) and "fs_subor.sub" (six lines per file, kept). Nothing reads them back:
// the Catalogue is filled from the archive itself; these files exist for those who look at
// them after an opening.
#pragma once

#include "archive/catalogue.h"

#include <string>
#include <vector>

namespace dravik {

inline constexpr const char* kOpeningNamesFile = "fs_subor.s";
inline constexpr const char* kOpeningListFile = "fs_subor.sub";

// The bare names joined by CR LF, bytes unchanged, without a line end after the last one.
std::string opening_names_text(const std::vector<std::string>& bare_names);

// Appends the six CR LF-ended lines of one file to `out`: the bare name, Offset,
// PackedSize, UnpackedSize, DirIndex (decimal, '-' when negative) and the Version digit.
void append_opening_record(std::string& out, const std::string& bare_name, const FileEntry& entry);

// Writes `text` as `folder` + `name` (folder with or without a trailing '/'), replacing an
// existing file and never following a symbolic link there. Throws Error naming the file.
void write_opening_list_file(const std::string& folder, const std::string& name, const std::string& text);

// Leaves the lists of an opened `catalogue` in `folder`: writes "fs_subor.s", replaces
// "fs_subor.sub", then removes "fs_subor.s". Throws Error naming the file that could not be
// written; "fs_subor.s" is then removed too.
void write_opening_lists(const std::string& folder, const Catalogue& catalogue);


}  // namespace dravik
