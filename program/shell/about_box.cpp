/*
 * Builds and runs the shaped about box. The constructor paints the background once with
 * paintAboutPicture, places labels at their designed positions with addLabel, colours the mail and
 * site labels as links and filters their mouse events, then masks the window with
 * regionFromPicture. Each showing calls fitLabels, which fits translated labels inside the inner
 * frame. openAbout disables the main window and centres the box on a screen; the OK button,
 * Escape, Enter, Return and a system close all enable the main window again. paintEvent only draws
 * the stored picture.
 */
#include "shell/about_box.h"

#include "lang/translation_table.h"
#include "shell/about_picture.h"
#include "shell/about_shape.h"
#include "shell/cp1250_text.h"
#include "shell/dialogs.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace dravik::ui {

namespace {

// Caption of a Tlogoform control from builtin_caption, converted from cp1250.
QString builtin(std::string_view control) { return fromCp1250(std::string(builtin_caption("Tlogoform", control))); }

}  // namespace

AboutBox::AboutBox(QWidget& mainWindow)
    // Owned by the main window, so it stays above it; it has no title bar to find it by.
    : QWidget(&mainWindow, Qt::Dialog | Qt::FramelessWindowHint), main_(mainWindow) {
    setObjectName("logoform");
    setFixedSize(kAboutWidth, kAboutHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);  // the picture covers every visible pixel
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);

    background_ = paintAboutPicture();

    addLabel("Label1", builtin("Label1"), 16, 56, 13, false);
    addLabel("Label2", QStringLiteral("Chaser"), 24, 72, 13, true);
    addLabel("Label3", QStringLiteral("Battle Isle: The Andosia War"), 24, 88, 13, true);
    QLabel* warning = addLabel("Label4", builtin("Label4"), 17, 109, 13, false);
    // Label4 is not fitted by fitLabels; it wraps inside a fixed 305 x 33 box instead.
    warning->setFixedSize(305, 33);
    warning->setWordWrap(true);
    warning->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    addLabel("Label5", builtin("Label5"), 55, 149, 13, true);
    mailLink_ = addLabel("Label6", builtin("Label6"), 272, 64, 11, true);
    addLabel("Label7", QStringLiteral("ver 1.1"), 158, 50, 11, false);
    siteLink_ = addLabel("Label8", QString::fromLatin1(kMakerSite), 95, 5, 13, true);
    // 151 x 16 centred on the box; wider when this system's bold font needs more room, still
    // centred, so the address is never cut.
    const int addressWidth = std::max(151, siteLink_->sizeHint().width() + 4);
    // For example, a hint width of 171 gives addressWidth 175 and x = 95 + 75 - 87 = 83. At the
    // minimum of 151, x stays 95.
    siteLink_->setGeometry(95 + 151 / 2 - addressWidth / 2, 5, addressWidth, std::max(16, siteLink_->sizeHint().height()));
    siteLink_->setAlignment(Qt::AlignCenter);
    for (QLabel* link : {mailLink_, siteLink_}) {
        QPalette palette = link->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
        link->setPalette(palette);
        link->setCursor(Qt::PointingHandCursor);
        // The box watches both links; eventFilter turns a left-button release on either one into
        // its action.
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
    connect(ok, &QPushButton::clicked, this, &AboutBox::closeAbout);

    // The mask is set from the finished picture, so only the panel belongs to the window.
    setMask(regionFromPicture(background_));
}

// Stores the designed pixel size and x as properties so fitLabels can restore them on each
// showing. y is not stored because fitLabels never changes it.
QLabel* AboutBox::addLabel(const char* name, const QString& text, int x, int y, int pixelSize, bool bold) {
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

void AboutBox::fitLabels() {
    // Clear of the inner frame's line and its rounded corners.
    const QRect room = kAboutInnerFrame.adjusted(10, 0, -10, 0);
    // Only these three labels are fitted. Each name must match a label the constructor created,
    // because the result of findChild is used without a null check.
    for (const char* name : {"Label1", "Label5", "Label6"}) {
        auto* label = findChild<QLabel*>(QString::fromLatin1(name));
        // Each showing starts from the designed size: a shorter translation gets it back.
        QFont font = label->font();
        font.setPixelSize(label->property("designedPixelSize").toInt());
        label->setFont(font);
        label->move(label->property("designedX").toInt(), label->y());
        label->adjustSize();
        // Shrinks the font one pixel at a time, but never below 8 pixels. A label still too wide
        // at 8 is handled by the move below.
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

void AboutBox::showEvent(QShowEvent* event) {
    fitLabels();
    QWidget::showEvent(event);
}

void AboutBox::openAbout() {
    main_.setEnabled(false);
    setEnabled(true);  // disabling the owner disables its owned windows too
    // Uses the main window's screen, falling back to the primary screen. With neither available,
    // the box stays where it was.
    if (QScreen* screen = main_.screen() ? main_.screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // For example, a 1920-wide area at x 0 places the 340-wide box at (1920 - 340) / 2 = 790.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    show();
    raise();
    activateWindow();
    if (auto* ok = findChild<QWidget*>("SpeedButton1")) ok->setFocus(Qt::ActiveWindowFocusReason);
}

void AboutBox::closeAbout() {
    main_.setEnabled(true);
    hide();
}

void AboutBox::mailMaker() {
    dialogs().openUrl(QStringLiteral("mailto:") + QString::fromLatin1(kMakerMail));
}

void AboutBox::visitMakerSite() {
    dialogs().openUrl(QStringLiteral("http://") + QString::fromLatin1(kMakerSite));
}

bool AboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == mailLink_) {
            mailMaker();
            // Returning true consumes the release so the label does nothing more with it.
            return true;
        }
        if (watched == siteLink_) {
            visitMakerSite();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AboutBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // No background is erased first, because the picture at 0,0 covers the whole widget.
    painter.drawImage(0, 0, background_);
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Any other key goes to the base class.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        closeAbout();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AboutBox::closeEvent(QCloseEvent* event) {
    // A system close also enables the main window; otherwise the main window would stay disabled
    // behind a hidden box.
    main_.setEnabled(true);
    event->accept();  // hides the box; it lives until the program ends
}

}  // namespace dravik::ui
