/*
 * ascii_upper folds only characters below 0x80. find_item brings the needle and each item to
 * Windows-1250 and tests them with the core's substring rule.
 */
#include "shell/file_search.h"

#include "common/ascii_text.h"
#include "common/text_encoding.h"

namespace dravik::ui {

QString ascii_upper(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x80) c = QChar(dravik::ascii_upper(static_cast<char>(c.unicode())));
    return out;
}

int find_item(const QStringList& items, const QString& needle, int start) {
    const std::optional<std::string> wanted = utf8_to_cp1250(needle.toStdString());
    if (!wanted) return -1;
    for (int i = start < 0 ? 0 : start; i < items.size(); ++i) {
        // An item with no Windows-1250 form is skipped.
        const std::optional<std::string> name = utf8_to_cp1250(items[i].toStdString());
        if (name && contains_ignoring_ascii_case(*name, *wanted)) return i;
    }
    return -1;
}

}  // namespace dravik::ui
