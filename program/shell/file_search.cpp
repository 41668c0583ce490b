#include "shell/file_search.h"

namespace dravik::ui {

QString ascii_upper(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() >= 'a' && c.unicode() <= 'z') c = QChar(c.unicode() - ('a' - 'A'));
    }
    return out;
}

int find_item(const QStringList& items, const QString& needle, int start) {
    for (int i = start < 0 ? 0 : start; i < items.size(); ++i) {
        const QString& item = items[i];
        if (item.size() < needle.size()) continue;
        if (ascii_upper(item).contains(needle, Qt::CaseSensitive)) return i;
    }
    return -1;
}

}  // namespace dravik::ui
