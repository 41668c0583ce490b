// The main window's controls sit at their designed places for the designed 638 x 532 window.
// A larger window moves and stretches them by one table of rules, each control by a share of
// the extra width and height: the title bar, menu bar, tabs and status bar take the full width;
// on the extraction tab the file list with its filter, search row and gauges takes two thirds
// of the extra width and all of the extra height, the left column (summary, output path,
// details, extract buttons) the other third, the details the extra height; the building tab
// gives half to each list. At the designed size every control is exactly where it was built.
#pragma once

#include <QSize>

class QWidget;

namespace dravik::ui {

// The size the window is designed for.
inline constexpr QSize kDesignedWindowSize{638, 532};

// Remembers the built geometry of every control the rules move; called once, after the
// window's controls are built and before any stretch.
void recordDesignedLayout(QWidget& window);

// Places the controls for a window of `size`. A window smaller than designed (only on a screen
// smaller than the design) takes the room back by the same shares.
void stretchLayout(QWidget& window, QSize size);

}  // namespace dravik::ui
