/*
 * Formats byte counts in binary units or as an exact count.
 */
#include "shell/size_text.h"

namespace dravik::ui {

QString readableSize(std::int64_t bytes) {
    if (bytes < 1024) return QString::number(bytes) + " B";
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // Stops at TiB: 1536 gives 1.5 KiB, and anything past 1024 TiB stays in TiB.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + ' ' + units[unit];
}

QString exactSize(std::int64_t bytes) { return QString::number(bytes) + " b"; }

}  // namespace dravik::ui
