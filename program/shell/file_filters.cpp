/*
 * Splits the designed text on '|' and takes the parts two at a time, so "All supported
 * (*.fs,*.addon)|*.fs;*.addon" becomes "All supported (*.fs *.addon)".
 */
#include "shell/file_filters.h"

namespace dravik::ui {

QStringList qt_filters(const QString& designed) {
    const QStringList parts = designed.split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        if (description.endsWith(')')) {
            qsizetype open = description.lastIndexOf('(');
            // The old list is cut from its last '(' onward, and only when the description ends in
            // ')'.
            if (open >= 0) description = description.left(open).trimmed();
        }
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << description + " (" + patterns.simplified() + ")";
    }
    return out;
}

}  // namespace dravik::ui
