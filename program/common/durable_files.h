// Small files that must be whole after a crash, and the flush of a folder that makes a name
// last. The mount's staged-changes list and commit record and the CLI's mount records are
// written this way.
#pragma once

#include <string>

namespace dravik {

// Replaces the file at `path` with `text` so that after a crash either the old or the new file
// is there, never a mix: a temporary beside it (".NAME.new") is written and flushed, renamed
// over it, and the folder flushed. Returns 0, or the errno of the step that failed; a failure
// before the rename leaves the old file as it was and removes the temporary. A file that is
// there keeps its permissions (a new one is made 0600), and when `path` is a symbolic link the
// file it names is replaced, not the link. Two calls for the same path must not run at once
// (they share the temporary).
int replace_file_durably(const std::string& path, const std::string& text);

// replace_file_durably, throwing Error (CannotWrite) "PATH: cannot write: REASON" on failure.
void write_file_durably(const std::string& path, const std::string& text);

// Flushes the folder at `path` to disk, so that names made or removed in it last. Returns 0 or
// the errno of opening or flushing it.
int sync_folder(const std::string& path);

}  // namespace dravik
