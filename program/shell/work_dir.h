// The work folder of the desktop program: $TMPDIR (or /tmp) + "/$FS$TMP$/". Extraction and
// building keep their fixed-name work files there (pieces/work_folder.h).
#pragma once

#include <QString>

namespace dravik::ui {

// The folder for the current environment, ending in '/'. An unset or empty TMPDIR means /tmp.
QString work_dir_for_environment();

// Creates `folder` with its missing parents; a failure is not reported (the operations that
// write there meet it later).
void make_work_dir(const QString& folder);

// Deletes every plain file directly inside `folder`, as WorkFolder::clear does.
void clear_work_dir(const QString& folder);

}  // namespace dravik::ui
