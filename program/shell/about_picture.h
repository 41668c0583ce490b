// The about box's background: a 340 x 210 picture of a green panel with curved corners. The
// pixels outside the panel are pure magenta (255, 0, 255), the colour that marks what does
// not belong to the window; the panel's edge is drawn without smoothing, so no blended
// magenta-like pixel is left at the border.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace dravik::ui {

inline constexpr int kAboutWidth = 340;
inline constexpr int kAboutHeight = 210;
inline const QColor kTransparentColour{255, 0, 255};
// The lighter inner frame drawn under the labels; translated labels stay inside it.
inline constexpr QRect kAboutInnerFrame{6, 24, kAboutWidth - 12, 142};

// Drawn by code each time (no picture file to ship or lose). Format RGB888.
QImage paintAboutPicture();

}  // namespace dravik::ui
