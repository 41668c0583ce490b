// The work folder of the desktop program: $TMPDIR (or /tmp) + "/$FS$TMP$/". It is made at
// start and emptied at start and at every exit. Extraction and building no longer keep work
// files there (they decode and encode in memory), but files left by earlier releases are still
// cleared.
#pragma once

#include <QString>

namespace dravik::ui {

// The folder for the current environment, ending in '/'. An unset or empty TMPDIR means /tmp.
QString work_dir_for_environment();

// Creates `folder` with its missing parents; a failure is not reported (the operations that
// write there meet it later).
void make_work_dir(const QString& folder);

// Deletes every plain file directly inside `folder` (hidden and read-only ones too; a symbolic
// link is removed, never followed). Failures are ignored; sub-folders and the folder stay, and a
// missing folder is left alone.
void clear_work_dir(const QString& folder);

}  // namespace dravik::ui
