#include "shell/about_picture.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace dravik::ui {

QImage paintAboutPicture() {
    QImage picture(kAboutWidth, kAboutHeight, QImage::Format_RGB32);
    picture.fill(kTransparentColour);

    QPainter painter(&picture);
    // The panel's outline stays unsmoothed: a smoothed edge would mix magenta into the
    // border pixels and leave a pink fringe around the shaped window.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(0, 0, kAboutWidth, kAboutHeight), 26, 26);
    QLinearGradient green(0, 0, 0, kAboutHeight);
    green.setColorAt(0.0, QColor(176, 222, 150));
    green.setColorAt(0.55, QColor(122, 186, 104));
    green.setColorAt(1.0, QColor(74, 140, 70));
    painter.fillPath(panel, green);
    painter.setPen(QPen(QColor(34, 84, 38), 2));
    painter.drawPath(panel);

    // A lighter inner frame under the labels.
    painter.setPen(QPen(QColor(214, 240, 200), 1));
    painter.drawRoundedRect(QRectF(kAboutInnerFrame), 10, 10);

    // Sunken bar behind the OK button.
    const QRect bar(112, 170, 116, 32);
    painter.fillRect(bar, QColor(60, 120, 60));
    painter.setPen(QColor(30, 70, 32));
    painter.drawLine(bar.topLeft(), bar.topRight());
    painter.drawLine(bar.topLeft(), bar.bottomLeft());
    painter.setPen(QColor(196, 232, 180));
    painter.drawLine(bar.bottomLeft(), bar.bottomRight());
    painter.drawLine(bar.topRight(), bar.bottomRight());

    // The program's name and its maker, painted into the picture.
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont title;
    title.setPixelSize(26);
    title.setBold(true);
    title.setItalic(true);
    painter.setFont(title);
    painter.setPen(QColor(20, 60, 24, 120));
    painter.drawText(QRect(18, 24, 150, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Dravik"));
    painter.setPen(QColor(250, 250, 235));
    painter.drawText(QRect(16, 22, 150, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Dravik"));

    QFont maker;
    maker.setPixelSize(11);
    maker.setItalic(true);
    painter.setFont(maker);
    painter.setPen(QColor(24, 64, 28));
    painter.drawText(QRect(200, 30, 128, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("by Morlenta"));
    painter.end();
    return picture.convertToFormat(QImage::Format_RGB888);
}

}  // namespace dravik::ui
