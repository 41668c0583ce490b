/*
 * Finds a command's key in the shortcut table and decides which places' keys can clash.
 */
#include "shell/shortcuts.h"

#include <QString>

namespace dravik::ui {

QKeySequence shortcutOf(std::string_view command) {
    // The first matching row wins; PortableText parses the key names the same way in any locale.
    for (const ShortcutRow& row : kShortcuts)
        if (row.command == command)
            return QKeySequence(QString::fromLatin1(row.keys.data(), static_cast<qsizetype>(row.keys.size())),
                                QKeySequence::PortableText);
    return {};
}

bool placesOverlap(KeyPlace a, KeyPlace b) {
    if (a == b) return true;
    // A preview is a window of its own, so its keys meet only other preview keys.
    if (a == KeyPlace::Preview || b == KeyPlace::Preview) return false;
    return a == KeyPlace::Window || b == KeyPlace::Window;
}

}  // namespace dravik::ui
