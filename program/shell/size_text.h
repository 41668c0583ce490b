// Sizes as the file list shows them: readable units for the eye, the exact count for the tooltip.
#pragma once

#include <QString>

#include <cstdint>

namespace dravik::ui {

// "0 B", "999 B", "1.0 KiB", "12.3 MiB", "2.0 GiB": binary units, one decimal from KiB on. A
// negative size (a damaged record) is shown as its number of bytes.
QString readableSize(std::int64_t bytes);

// The exact size, as the details show it: the number followed by " b".
QString exactSize(std::int64_t bytes);

}  // namespace dravik::ui
