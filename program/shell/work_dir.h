// The work folder of the desktop program: $TMPDIR (or /tmp) + "/$FS$TMP$/". The piece codec of
// extraction and building keeps its fixed-name scratch files there.
#pragma once

#include <QString>

namespace dravik::ui {

// The folder for the current environment, ending in '/'. An unset or empty TMPDIR means /tmp.
QString work_dir_for_environment();

// Creates `folder` with its missing parents; a failure is not reported (the operations that
// write there meet it later).
void make_work_dir(const QString& folder);

// Deletes every plain file directly inside `folder` (hidden and read-only ones too; a
// symbolic link is removed, never followed). Failures are ignored and the walk goes on;
// sub-folders and `folder` itself stay.
void clear_work_dir(const QString& folder);

}  // namespace dravik::ui
