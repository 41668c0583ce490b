#include "integration/Tlogoform.h"

#include "integration/about_picture.h"
#include "integration/about_shape.h"
#include "lang/translation_table.h"
#include "shell/TForm1.h"
#include "shell/dialogs.h"
#include "shell/translate_ui.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

QString builtin(std::string_view control) {
    return dravik::ui::langTextToQString(std::string(dravik::builtin_caption("Tlogoform", control)));
}

}  // namespace

Tlogoform::Tlogoform(TForm1& main)
    // Owned by the main window, so it stays above it; it has no title bar to find it by.
    : QWidget(&main, Qt::Dialog | Qt::FramelessWindowHint), main_(main) {
    using namespace dravik::integration;
    setObjectName("logoform");
    setFixedSize(kAboutWidth, kAboutHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the picture covers every visible pixel
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);

    pozadie_ = paintAboutPicture();

    addLabel("Label1", builtin("Label1"), 16, 56, 13, false);
    addLabel("Label2", QStringLiteral("Chaser"), 24, 72, 13, true);
    addLabel("Label3", QStringLiteral("Battle Isle: The Andosia War"), 24, 88, 13, true);
    QLabel* warning = addLabel("Label4", builtin("Label4"), 17, 109, 13, false);
    warning->setFixedSize(305, 33);
    warning->setWordWrap(true);
    warning->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    addLabel("Label5", builtin("Label5"), 55, 149, 13, true);
    Label6 = addLabel("Label6", builtin("Label6"), 272, 64, 11, true);
    addLabel("Label7", QStringLiteral("ver 1.1"), 158, 50, 11, false);
    Label8 = addLabel("Label8", QString::fromLatin1(kMakerSite), 95, 5, 13, true);
    // 151 x 16 centred on the box; wider when this system's bold font needs more room, still
    // centred, so the address is never cut.
    const int addressWidth = std::max(151, Label8->sizeHint().width() + 4);
    Label8->setGeometry(95 + 151 / 2 - addressWidth / 2, 5, addressWidth, std::max(16, Label8->sizeHint().height()));
    Label8->setAlignment(Qt::AlignCenter);
    for (QLabel* link : {Label6, Label8}) {
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
        link->setPalette(palette);
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("SpeedButton1");
    ok->setGeometry(121, 175, 97, 22);
    ok->setFlat(true);
    QFont okFont = font;
    okFont.setPixelSize(13);
    okFont.setBold(true);
    ok->setFont(okFont);
    connect(ok, &QPushButton::clicked, this, &Tlogoform::SpeedButton1Click);

    setMask(regionFromPicture(pozadie_));
}

QLabel* Tlogoform::addLabel(const char* name, const QString& text, int x, int y, int pixelSize, bool bold) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setProperty("designedPixelSize", pixelSize);
    label->setProperty("designedX", x);
    label->move(x, y);
    label->adjustSize();
    return label;
}

void Tlogoform::fitLabels() {
    // Clear of the inner frame's line and its rounded corners.
    const QRect room = dravik::integration::kAboutInnerFrame.adjusted(10, 0, -10, 0);
    for (const char* name : {"Label1", "Label5", "Label6"}) {
        auto* label = findChild<QLabel*>(QString::fromLatin1(name));
        // Each showing starts from the designed size: a shorter translation gets it back.
        QFont font = label->font();
        font.setPixelSize(label->property("designedPixelSize").toInt());
        label->setFont(font);
        label->move(label->property("designedX").toInt(), label->y());
        label->adjustSize();
        while (label->width() > room.width() && font.pixelSize() > 8) {
            font.setPixelSize(font.pixelSize() - 1);
            label->setFont(font);
            label->adjustSize();
        }
        // Too long for its designed place: moved left, and the reminder, which stands about in
        // the middle, centred in the frame, clear of both corners.
        const int overflow = label->geometry().right() - room.right();
        if (overflow > 0) {
            const int x = label == findChild<QLabel*>(QStringLiteral("Label5")) ? room.center().x() - label->width() / 2
                                                                               : label->x() - overflow;
            label->move(std::max(room.left(), x), label->y());
        }
    }
}

void Tlogoform::showEvent(QShowEvent* event) {
    fitLabels();
    QWidget::showEvent(event);
}

void Tlogoform::openAbout() {
    main_.setEnabled(false);
    setEnabled(true);  // disabling the owner disables its owned windows too
    if (QScreen* screen = main_.screen() ? main_.screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
    raise();
    activateWindow();
}

void Tlogoform::SpeedButton1Click() {
    main_.setEnabled(true);
    hide();
}

void Tlogoform::Label6Click() {
    dravik::ui::dialogs().openUrl(QStringLiteral("mailto:") + QString::fromLatin1(dravik::integration::kMakerMail));
}

void Tlogoform::Label8Click() {
    dravik::ui::dialogs().openUrl(QStringLiteral("http://") + QString::fromLatin1(dravik::integration::kMakerSite));
}

bool Tlogoform::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Label6) {
            Label6Click();
            return true;
        }
        if (watched == Label8) {
            Label8Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Tlogoform::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, pozadie_);
}

void Tlogoform::closeEvent(QCloseEvent* event) {
    main_.setEnabled(true);
    event->accept();  // hides the box; it lives until the program ends
}
