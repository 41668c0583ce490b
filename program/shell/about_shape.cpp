/*
 * Builds a window region from a picture by scanning each row for runs of pixels that are not
 * exactly red 255, green 0, blue 255, and joining them as one-pixel-high rectangles.
 */
#include "shell/about_shape.h"

namespace dravik::ui {

QRegion regionFromPicture(const QImage& picture) {
    if (picture.isNull()) return {};
    // Read as 3-byte pixels so the test is on the exact stored colour.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QRegion window;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        QRegion row;
        int x = 0;
        while (x < rgb.width()) {
            auto transparent = [&](int px) {
                const uchar* p = line + 3 * px;
                return p[0] == 255 && p[1] == 0 && p[2] == 255;
            };
            if (transparent(x)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < rgb.width() && !transparent(x)) ++x;
            // A run starting at x 3 that stops when x reaches 7 becomes QRect(3, y, 4, 1).
            row += QRect(start, y, x - start, 1);
        }
        window += row;
    }
    return window;
}

}  // namespace dravik::ui
