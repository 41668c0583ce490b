// The about box: its shape cut out of the picture, its links, and handing the main window back.
#include "fixtures.h"
#include "test_registry.h"
#include "windows.h"

#include "shell/about_picture.h"
#include "shell/about_shape.h"
#include "lang/language_list.h"
#include "shell/translate_ui.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace dravik;
using namespace dravik::test;
using namespace dravik::ui;

// Each private slot is a test function; a slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class AboutTest : public QObject {
    Q_OBJECT
private slots:
    // Rows of a small picture ('m' magenta, 'n' nearly magenta, '.' anything else) and the
    // rectangles the shape must consist of.
    void shapeKeepsExactlyTheNonMagentaPixels_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QRegion>("shape");
        // Row 0 "m..m." keeps x=1..2 as one 2-wide rectangle and x=4 alone; row 1 has no magenta,
        // so its whole 5-pixel row stays.
        QTest::newRow("runs and gaps") << QStringList{"m..m.", "....."}
                                       << (QRegion(1, 0, 2, 1) + QRegion(4, 0, 1, 1) + QRegion(0, 1, 5, 1));
        QTest::newRow("all magenta") << QStringList{"mmm", "mmm"} << QRegion();
        // (254,0,255) is one step of red away from magenta, so only an exact (255,0,255) is cut
        // out and x=1 stays in the shape.
        QTest::newRow("nearly magenta stays") << QStringList{"mnm"} << QRegion(1, 0, 1, 1);
    }
    void shapeKeepsExactlyTheNonMagentaPixels() {
        QFETCH(QStringList, rows);
        QFETCH(QRegion, shape);
        // Width comes from the first row and height from the row count, so the rows must all be
        // the same length; RGB888 has no alpha, so only the colour decides.
        QImage picture(int(rows[0].size()), int(rows.size()), QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QChar c = rows[y][x];
                picture.setPixelColor(x, y, c == 'm' ? QColor(255, 0, 255) : c == 'n' ? QColor(254, 0, 255) : Qt::green);
            }
        QCOMPARE(regionFromPicture(picture), shape);
    }

    // The mask must equal the region computed from the painted picture; each corner pixel is
    // magenta and outside it, while the edge midpoints and (170,105) are inside.
    void boxLeavesItsFourCornersOut() {
        World world;
        Windows w;
        const QImage picture = paintAboutPicture();
        QCOMPARE(picture.size(), QSize(kAboutWidth, kAboutHeight));
        const QRegion mask = w.about->mask();
        QCOMPARE(mask, regionFromPicture(picture));
        // right and bottom are the last pixel indices, one less than the width and height.
        const int right = kAboutWidth - 1, bottom = kAboutHeight - 1;
        for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
            QVERIFY(!mask.contains(corner));
            QCOMPARE(picture.pixelColor(corner), QColor(255, 0, 255));
        }
        for (const QPoint inside : {QPoint(kAboutWidth / 2, 0), QPoint(0, kAboutHeight / 2), QPoint(170, 105),
                                    QPoint(kAboutWidth / 2, bottom)})
            QVERIFY(mask.contains(inside));
        // No magenta survives inside the shape, so no pink fringe shows.
        for (int y = 0; y < kAboutHeight; ++y)
            for (int x = 0; x < kAboutWidth; ++x)
                if (mask.contains(QPoint(x, y))) QVERIFY(picture.pixelColor(x, y) != QColor(255, 0, 255));
    }

    // The expected list pairs Label6 with the mailto link and Label8 with the web link, in the
    // order they are clicked.
    void linksGoToTheMaker() {
        World world;
        RecordingDialogs dialogs;
        Windows w;
        w.main.show();
        w.main.showAbout();
        for (const char* name : {"Label6", "Label8"}) {
            QLabel* link = w.about->findChild<QLabel*>(name);
            QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        }
        QCOMPARE(dialogs.opened,
                 (std::vector<QString>{"mailto:dravik@morlenta.example", "http://www.morlenta.example"}));
        // The label shows the address without its scheme.
        QCOMPARE(w.about->findChild<QLabel*>("Label8")->text(), QStringLiteral("www.morlenta.example"));
    }

    // The translated one-line labels of every shipped language stay clear of the inner frame.
    void translatedLabelsStayInsideTheFrame() {
        World world;
        RecordingDialogs dialogs;
        Windows w;
        w.main.show();
        // DRAVIK_BUILD_DIR is a string macro joined to "/langs/" by literal concatenation.
        const std::string shipped = DRAVIK_BUILD_DIR "/langs/";
        // The room is the inner frame narrowed by 10 pixels on each side and unchanged vertically.
        const QRect room = kAboutInnerFrame.adjusted(10, 0, -10, 0);
        for (const std::string& language : list_language_files(shipped)) {
            ui::ApplyLanguage(w.main, shipped + language);
            w.main.showAbout();
            for (const char* name : {"Label1", "Label5", "Label6"}) {
                QLabel* label = w.about->findChild<QLabel*>(name);
                // The text's own advance is used rather than the label's width, so a label wider
                // than its text does not fail; the rectangle starts at the label's top-left
                // corner.
                const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
                const QRect text(label->x(), label->y(), textWidth, label->height());
                QVERIFY2(room.contains(text), qPrintable(QString::fromStdString(language) + ' ' + name + ' ' +
                                                         label->text()));
            }
            // Closed each time so the next language's showAbout starts from a closed box.
            w.about->closeAbout();
        }
    }

    void okAndClosingHandTheMainWindowBack() {
        World world;
        Windows w;
        w.main.show();
        // OK, closing by the system (what Alt+F4 asks for), and the keys that close any box.
        for (int way = 0; way < 5; ++way) {
            w.main.showAbout();
            QVERIFY(w.about->isVisible());
            QVERIFY(!w.main.isEnabled());
            if (way == 0)
                w.about->findChild<QPushButton*>("SpeedButton1")->click();
            else if (way == 1)
                w.about->close();
            else
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(w.about.get()),
                                way == 2 ? Qt::Key_Escape : way == 3 ? Qt::Key_Return : Qt::Key_Enter);
            QVERIFY(w.main.isEnabled());
            QVERIFY(!w.about->isVisible());
        }
    }
};

// A static RegisterTest<AboutTest> object is constructed before main runs; the moc include below
// supplies the meta-object code that Q_OBJECT needs.
static RegisterTest<AboutTest> registerAboutTest;

#include "about_test.moc"
