// The file dialogs' filters as designed ("Text|*.a;*.b|..."), turned into Qt's form
// ("Text (*.a *.b)").
#pragma once

#include <QString>
#include <QStringList>

namespace dravik::ui {

// Each "description|patterns" pair becomes "description (patterns)" with ';' between the
// patterns replaced by blanks; a description that already ends in a parenthesised list has
// that list replaced. A trailing description without patterns is dropped.
QStringList qt_filters(const QString& designed);

inline constexpr const char* kOpenArchiveFilter =
    "All supported (*.fs,*.addon)|*.fs;*.addon|.fs Data files (*.fs)|*.fs|Battle Isle Addon Files (*.addon)|*.addon";
inline constexpr const char* kSaveArchiveFilter =
    "FileSystem Files (*.fs)|*.fs|Battle Isle Addon files (*.addon)|*.addon";

}  // namespace dravik::ui
