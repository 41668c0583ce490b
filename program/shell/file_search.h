// The search of the file list: plain substring matching on the whole item text, folding only
// the ASCII letters a..z to capitals (every other character must match exactly).
#pragma once

#include <QString>
#include <QStringList>

namespace dravik::ui {

// `text` with a..z turned into A..Z and nothing else changed.
QString ascii_upper(const QString& text);

// The first index i in [start, items.size()) whose item, ASCII-upper-cased, contains `needle`
// (already upper-cased). An empty needle matches the first item scanned. -1 when none does;
// a start past the end scans nothing (no wrap-around). A negative start counts as 0.
int find_item(const QStringList& items, const QString& needle, int start);

}  // namespace dravik::ui
