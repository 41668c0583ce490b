// The shape of a window cut out of its picture.
#pragma once

#include <QImage>
#include <QRegion>

namespace dravik::ui {

// Every pixel of `picture` whose colour is not exactly red 255, green 0, blue 255, built row
// by row from the top: each row's runs of such pixels become one-pixel-high rectangles that
// are joined into the row's region, and each row's region is joined into the result.
// A null picture gives an empty region.
QRegion regionFromPicture(const QImage& picture);

}  // namespace dravik::ui
