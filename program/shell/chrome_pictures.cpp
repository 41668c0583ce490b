/*
 * Draws every picture of the window's chrome with QPainter onto new pixmaps, so nothing is loaded
 * from disk. Each function builds and returns its own pixmap or icon. They share only the three
 * palette colours and blank(), which gives a transparent canvas so that rounded corners and icon
 * edges let the background show through. The emblem is drawn once in a 32-unit space and scaled,
 * so emblem_icon() can ask for it at four sizes. No call depends on another having run first.
 */
#include "shell/chrome_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace dravik::ui {

namespace {

// Shared palette: kSky fills the middle of the title bar and tints the book's lines, kHighlight
// marks hovered buttons and the About disc, and kDeep outlines the buttons and inks idle glyphs
// and the emblem's letter.
const QColor kSky(166, 202, 240);
const QColor kHighlight(18, 167, 224);
const QColor kDeep(16, 72, 128);

// A new QPixmap has undefined contents, so it is filled with transparency before drawing;
// title_bar_picture does without this because its gradient covers every pixel.
QPixmap blank(int w, int h) {
    QPixmap p(w, h);
    p.fill(Qt::transparent);
    return p;
}

}  // namespace

QPixmap title_bar_picture() {
    // The size matches the 638 x 25 title bar; the gradient below runs from the top to the bottom
    // over all 25 rows.
    QPixmap p(638, 25);
    QPainter g(&p);
    QLinearGradient sky(0, 0, 0, 25);
    sky.setColorAt(0.0, QColor(214, 234, 252));
    sky.setColorAt(0.45, kSky);
    sky.setColorAt(1.0, QColor(96, 150, 210));
    g.fillRect(p.rect(), sky);
    // A faint band of waves gives the bar some texture without disturbing the title text.
    g.setRenderHint(QPainter::Antialiasing);
    // A white pen with alpha 60 makes the waves show only faintly over the gradient.
    g.setPen(QPen(QColor(255, 255, 255, 60), 1));
    // Two wavy lines, at y = 16 and y = 20. Each 16-pixel step adds two quadratic curves, one
    // rising 2 pixels to x + 8 and one falling back to x + 16. The last step starts at x = 624 and
    // ends at 640, just past the right edge, so the wave leaves no gap there.
    for (int row = 0; row < 2; ++row) {
        QPainterPath wave;
        int y = 16 + row * 4;
        wave.moveTo(0, y);
        for (int x = 0; x <= 638; x += 16) wave.quadTo(x + 4, y - 2, x + 8, y), wave.quadTo(x + 12, y + 2, x + 16, y);
        g.drawPath(wave);
    }
    // A darker line on the bottom row and a light line on the top row give the bar its edges; 637
    // is the last pixel column.
    g.setPen(QColor(70, 110, 160));
    g.drawLine(0, 24, 637, 24);
    g.setPen(QColor(240, 248, 255));
    g.drawLine(0, 0, 637, 0);
    return p;
}

QPixmap title_button_picture(TitleButton button, ButtonState state) {
    QPixmap p = blank(18, 18);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // A pressed button of either kind gets one colour. On hover, Close gets a colour of its own
    // and Minimize gets kHighlight. Normal uses a pale face.
    QColor face = state == ButtonState::Down ? QColor(70, 120, 180)
                  : state == ButtonState::Hover ? (button == TitleButton::Close ? QColor(232, 96, 80) : kHighlight)
                                                : QColor(200, 224, 248);
    QLinearGradient shade(0, 0, 0, 18);
    // When pressed, lighter(90) darkens the top a little and darker(130) deepens the bottom, so a
    // Down button looks sunk while the other states look raised.
    shade.setColorAt(0, face.lighter(state == ButtonState::Down ? 90 : 130));
    shade.setColorAt(1, face.darker(state == ButtonState::Down ? 130 : 110));
    g.setPen(QPen(kDeep, 1));
    g.setBrush(shade);
    // The half-pixel offset puts the 1-pixel outline on whole pixels inside the 18 x 18 canvas.
    g.drawRoundedRect(QRectF(0.5, 0.5, 17, 17), 3, 3);
    QColor ink = state == ButtonState::Normal ? kDeep : Qt::white;
    // A pressed button moves its glyph one pixel right and one pixel down.
    int shift = state == ButtonState::Down ? 1 : 0;
    g.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    // Close is drawn as an X from two diagonals; the other button, Minimize, is drawn as a bar
    // near the bottom.
    if (button == TitleButton::Close) {
        g.drawLine(QPointF(5.5 + shift, 5.5 + shift), QPointF(12.5 + shift, 12.5 + shift));
        g.drawLine(QPointF(12.5 + shift, 5.5 + shift), QPointF(5.5 + shift, 12.5 + shift));
    } else {
        g.drawLine(QPointF(5 + shift, 12.5 + shift), QPointF(13 + shift, 12.5 + shift));
    }
    return p;
}

QPixmap emblem_picture(int size) {
    QPixmap p = blank(size, size);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in a 32 x 32 space; scaling by size / 32 means that size 16, for
    // example, draws everything at half size.
    g.scale(size / 32.0, size / 32.0);
    // A wooden crate (the container) with the letter D on its face.
    QLinearGradient wood(0, 4, 0, 30);
    wood.setColorAt(0, QColor(236, 188, 110));
    wood.setColorAt(1, QColor(176, 116, 48));
    g.setPen(QPen(QColor(96, 56, 16), 1.5));
    g.setBrush(wood);
    g.drawRoundedRect(QRectF(3, 5, 26, 24), 3, 3);
    g.setPen(QPen(QColor(120, 72, 24), 1));
    // Two boards run across the crate, at y = 11 and y = 23.
    g.drawLine(QPointF(3, 11), QPointF(29, 11));
    g.drawLine(QPointF(3, 23), QPointF(29, 23));
    QFont f;
    // The families are tried in order, so the letter still shows in a fallback sans font when the
    // first family is missing.
    f.setFamilies({"DejaVu Sans", "Sans Serif"});
    f.setBold(true);
    f.setPixelSize(14);
    g.setFont(f);
    g.setPen(kDeep);
    g.drawText(QRectF(3, 9, 26, 16), Qt::AlignCenter, "D");
    return p;
}

QIcon emblem_icon() {
    QIcon icon;
    // One pixmap for each common icon size lets Qt pick a sharp picture instead of scaling a
    // single one.
    for (int s : {16, 32, 48, 64}) icon.addPixmap(emblem_picture(s));
    return icon;
}

QIcon menu_icon(MenuIcon which) {
    QPixmap p = blank(16, 16);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // Each case draws on the same transparent 16 x 16 canvas; a value outside the enum leaves the
    // canvas blank.
    switch (which) {
        case MenuIcon::Exit:  // an open door with an arrow leaving it
            g.setPen(QPen(QColor(96, 56, 16), 1));
            g.setBrush(QColor(200, 140, 70));
            g.drawRect(QRectF(2.5, 1.5, 7, 13));
            g.setPen(QPen(QColor(200, 40, 30), 2, Qt::SolidLine, Qt::RoundCap));
            g.drawLine(QPointF(7, 8), QPointF(14, 8));
            g.drawLine(QPointF(11, 5), QPointF(14, 8));
            g.drawLine(QPointF(11, 11), QPointF(14, 8));
            break;
        case MenuIcon::About:  // an "i" in a blue disc
            g.setPen(Qt::NoPen);
            g.setBrush(kHighlight);
            g.drawEllipse(QRectF(1, 1, 14, 14));
            g.setBrush(Qt::white);
            g.drawEllipse(QRectF(7, 3.5, 2.2, 2.2));
            g.drawRect(QRectF(7, 7, 2.2, 6));
            break;
        case MenuIcon::Manual:  // an open book
            g.setPen(QPen(kDeep, 1));
            g.setBrush(Qt::white);
            g.drawRect(QRectF(1.5, 3.5, 6, 10));
            g.drawRect(QRectF(8.5, 3.5, 6, 10));
            g.setPen(QPen(kSky.darker(140), 1));
            for (int y = 6; y <= 11; y += 2) {
                g.drawLine(3, y, 6, y);
                g.drawLine(10, y, 13, y);
            }
            break;
    }
    return QIcon(p);
}

}  // namespace dravik::ui
