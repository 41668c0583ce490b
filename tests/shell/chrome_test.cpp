// The window chrome: the picture button's states and the order "click first, then the hover
// picture", and dragging the frameless window by its title area.
#include "fixtures.h"

#include "shell/picture_button.h"

#include <QLabel>
#include <QMouseEvent>

using namespace shelltest;

namespace {

// The event carries a global position from mapToGlobal and is delivered synchronously; `button` is
// the button that changed and `held` the buttons down afterwards, so a release passes NoButton.
void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

class ChromeTest : public QObject {
    Q_OBJECT

private slots:
    // shownPicture is 0 for Pic, 1 for the hover picture and 2 for PicDown; the pixmaps are never
    // drawn, so only the state index is checked.
    void pictureButtonStates() {
        PictureButton b;
        QPixmap pic(18, 18), up(18, 18), down(18, 18);
        b.setPic(pic);
        b.setPicUp(up);
        b.setPicDown(down);
        QList<int> shownAtClick;
        // The slot records which picture is shown at the moment of the click, giving the order
        // checked below.
        QObject::connect(&b, &PictureButton::clicked, [&] { shownAtClick << b.shownPicture(); });

        QCOMPARE(b.shownPicture(), 0);
        b.pointerEntered();
        QCOMPARE(b.shownPicture(), 1);
        b.leftButtonDown();
        QCOMPARE(b.shownPicture(), 2);
        b.leftButtonUp(true);
        QCOMPARE(shownAtClick, QList<int>{2});  // the click runs before the hover picture returns
        QCOMPARE(b.shownPicture(), 1);

        // Pressed, dragged off and back on: PicDown again; released outside: no click, Pic.
        b.leftButtonDown();
        // Leaving while pressed shows Pic, yet the button remains pressed, so entering again
        // brings back PicDown.
        b.pointerLeft();
        QCOMPARE(b.shownPicture(), 0);
        b.pointerEntered();
        QCOMPARE(b.shownPicture(), 2);
        b.pointerLeft();
        b.leftButtonUp(false);
        QCOMPARE(shownAtClick.size(), 1);
        QCOMPARE(b.shownPicture(), 0);
        QVERIFY(!b.pressed());

        // With pictures unsupported the state stays at 0 through hover and press, while the click
        // signal still fires.
        b.setSupported(false);
        b.pointerEntered();
        b.leftButtonDown();
        QCOMPARE(b.shownPicture(), 0);
        b.leftButtonUp(true);
        QCOMPARE(shownAtClick.size(), 2);  // still a click, as a plain picture
    }

    // A press followed by a move to (40, 9) counts as leaving the button (picture 0); a release
    // there gives no click, while a press and release at (9, 9) give exactly one.
    void closeButtonEndsOnlyWhenReleasedOverIt() {
        Surroundings s;
        MainWindow form;
        auto* close = child<PictureButton>(form, "tl_zavriet");
        int clicks = 0;
        QObject::connect(close, &PictureButton::clicked, [&] { ++clicks; });
        mouse(close, QEvent::MouseButtonPress, {9, 9}, Qt::LeftButton, Qt::LeftButton);
        mouse(close, QEvent::MouseMove, {40, 9}, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(close->shownPicture(), 0);
        mouse(close, QEvent::MouseButtonRelease, {40, 9}, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(clicks, 0);
        mouse(close, QEvent::MouseButtonPress, {9, 9}, Qt::LeftButton, Qt::LeftButton);
        mouse(close, QEvent::MouseButtonRelease, {9, 9}, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(clicks, 1);
    }

    // A one-pixel move leaves the window in place, and a right-button drag never moves it.
    void draggingByTheTitleArea_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("button");
        QTest::addColumn<QPoint>("moveBy");
        QTest::addColumn<QPoint>("expectedShift");
        QTest::newRow("title label") << "txt_okno" << int(Qt::LeftButton) << QPoint(50, 30) << QPoint(50, 30);
        QTest::newRow("shadow label") << "txt_okno_tien" << int(Qt::LeftButton) << QPoint(-20, 40) << QPoint(-20, 40);
        QTest::newRow("title picture") << "menu_obr" << int(Qt::LeftButton) << QPoint(7, 90) << QPoint(7, 90);
        QTest::newRow("a click does not move") << "txt_okno" << int(Qt::LeftButton) << QPoint(1, 0) << QPoint(0, 0);
        QTest::newRow("right button does not drag") << "menu_obr" << int(Qt::RightButton) << QPoint(60, 60)
                                                    << QPoint(0, 0);
    }
    void draggingByTheTitleArea() {
        QFETCH(QString, control);
        QFETCH(int, button);
        QFETCH(QPoint, moveBy);
        QFETCH(QPoint, expectedShift);
        Surroundings s;
        MainWindow form;
        form.move(100, 100);
        QWidget* w = child<QWidget>(form, control.toLatin1().constData());
        const QPoint press(40, 6);
        // The global point is computed from the window and control positions, so the drag is
        // measured from the window's own coordinates.
        const QPoint pressGlobal = form.pos() + w->pos() + press;
        const auto b = Qt::MouseButton(button);
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(press), QPointF(pressGlobal), b, b, Qt::NoModifier);
        QApplication::sendEvent(w, &down);
        QMouseEvent move(QEvent::MouseMove, QPointF(press + moveBy), QPointF(pressGlobal + moveBy), Qt::NoButton, b,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(press + moveBy), QPointF(pressGlobal + moveBy), b,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
        // Events go straight to the control, and the window's shift must match expectedShift
        // exactly.
        QCOMPARE(form.pos(), QPoint(100, 100) + expectedShift);
    }
};

static Register<ChromeTest> registered;

#include "chrome_test.moc"
