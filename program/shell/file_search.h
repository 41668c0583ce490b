// The search of the file list. The rule itself (a substring of the name, only a..z folded to
// capitals, every other character exact) is the core's contains_ignoring_ascii_case, the same
// one `dravik-cli --match` uses; this file only carries the texts over to Windows-1250 for it.
#pragma once

#include <QString>
#include <QStringList>

namespace dravik::ui {

// `text` with a..z turned into A..Z and nothing else changed (for showing the search text).
QString ascii_upper(const QString& text);

// The first index i in [start, items.size()) whose item contains `needle` by the rule above.
// Items are entry names shown as Unicode, so each has its Windows-1250 form. An empty needle
// matches the first item scanned. -1 when none does, and when the needle holds a character
// that has no Windows-1250 byte (no name can hold it); a start past the end scans nothing (no
// wrap-around). A negative start counts as 0.
int find_item(const QStringList& items, const QString& needle, int start);

}  // namespace dravik::ui
