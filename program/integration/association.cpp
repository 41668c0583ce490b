#include "integration/association.h"

#include "common/error.h"
#include "integration/xdg_association.h"
#include "shell/TForm1.h"
#include "shell/dialogs.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>

namespace dravik::integration {

QImage associationIcon() {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        const QImage image = icon.pixmap(48, 48).toImage();
        if (!image.isNull()) return image;
    }
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(92, 160, 84));
    painter.setPen(QPen(QColor(34, 84, 38), 2));
    painter.drawRoundedRect(QRectF(3, 3, 42, 42), 9, 9);
    QFont font;
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(250, 250, 235));
    painter.drawText(QRect(3, 3, 42, 42), Qt::AlignCenter, QStringLiteral("D"));
    painter.end();
    return image;
}

void asociaciaExecute(TForm1& main, const QString& programPath) {
    using ui::BoxButtons;
    using ui::BoxIcon;
    if (ui::dialogs().messageBox(&main, main.tr_tag("Dialog_Associate"), main.tr_tag("Dialog_AssociateQ"),
                                 BoxIcon::Question, BoxButtons::YesNo) != ui::BoxAnswer::Yes)
        return;

    const QString program = programPath.isEmpty() ? QApplication::applicationFilePath() : programPath;
    const XdgPlaces places = XdgPlaces::fromEnvironment();
    try {
        const QImage icon = associationIcon();
        for (const FileTypeGroup& group : fileTypeGroups()) writeFileTypeGroup(group, program, icon, places);
        refreshDesktopCaches(places);
    } catch (const Error& error) {
        ui::dialogs().messageBox(&main, QStringLiteral("Error"), QString::fromStdString(error.what()), BoxIcon::Error,
                                 BoxButtons::Ok);
        return;
    }
    const QString title = main.windowTitle().isEmpty() ? QStringLiteral("Dravik") : main.windowTitle();
    ui::dialogs().messageBox(&main, title, main.tr_tag("Dialog_AllDone"), BoxIcon::None, BoxButtons::Ok);
}

}  // namespace dravik::integration
