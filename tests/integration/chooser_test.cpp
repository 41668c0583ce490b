// The language chooser: what it lists and shows, the mouse-only pick, Apply, and how it
// hands the main window back.
#include "fixtures.h"
#include "test_registry.h"
#include "windows.h"

#include "lang/flag.h"
#include "lang/settings_store.h"
#include "shell/translate_ui.h"

#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace dravik;
using namespace dravik::test;

namespace {

// Builds a kFlagSize square picture of one colour, saves it as BMP into an in-memory buffer and
// returns its bytes as hex digits, ready for the FlagData entry that languageFileText writes.
std::string bmpHex(QColor colour) {
    QImage image(kFlagSize, kFlagSize, QImage::Format_RGB888);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes.toHex().toStdString();
}

// Looks the chooser's list up by its object name; findChild gives null when no child has that
// name, and the callers use the result without checking.
QTreeWidget* listOf(LanguageChooser& chooser) { return chooser.findChild<QTreeWidget*>("jazyk"); }

// Clicks the centre of the entry's rectangle on the list's viewport, so the pick goes through the
// real mouse path; applyUsesTheEntryClickedLast relies on this being different from setting the
// current item in code.
void clickEntry(LanguageChooser& chooser, int entry) {
    QTreeWidget* list = listOf(chooser);
    const QRect rect = list->visualItemRect(list->topLevelItem(entry));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

}  // namespace

// Each slot builds its own World, recorders and Windows, so no language files, settings or window
// state carry over from one slot to the next.
class ChooserTest : public QObject {
    Q_OBJECT
private slots:
    // Files in listing order: two flags, none, a broken flag, one after it (and english last).
    // The broken one is listed with the question mark and named in a box; the files after it
    // are still listed.
    void listsEveryFileWithItsPicture() {
        // World has already written english.jazyk, so five more files make six entries, with
        // english after e in the listing.
        World world;
        world.writeLanguage("a.jazyk", languageFileText("a", {}, bmpHex(Qt::blue)));
        world.writeLanguage("b.jazyk", languageFileText("b", {}, bmpHex(Qt::green)));
        world.writeLanguage("c.jazyk", languageFileText("c"));
        // d carries flag data that does not make a whole picture, so it gets the question mark and
        // is the one file named in a box.
        world.writeLanguage("d.jazyk", languageFileText("d", {}, "424D00112233"));
        world.writeLanguage("e.jazyk", languageFileText("e", {}, bmpHex(Qt::yellow) + "7"));  // odd digit ignored
        RecordingDialogs dialogs;
        RecordingEnding ending;  // the main window's own lookups must not end the test
        Windows w;

        LanguageChooser& chooser = *w.chooser;
        QTreeWidget* list = listOf(chooser);
        // Five files written here plus the english.jazyk that World always writes.
        QCOMPARE(list->topLevelItemCount(), 6);
        QCOMPARE(chooser.langFiles().size(), std::size_t(6));
        // english.jazyk is written without FlagData, so it shows picture 0.
        QCOMPARE(chooser.pictureOfEntry(5), 0);
        // Only flags that decode get a new picture number, in listing order: a gets 1, b gets 2, c
        // (no flag) and d (broken flag) share the question mark 0, and e gets 3.
        const std::vector<int> pictures{1, 2, 0, 0, 3};
        for (int i = 0; i < 5; ++i) {
            const std::string name(1, char('a' + i));
            QCOMPARE(chooser.langFiles()[std::size_t(i)], world.langs() + name + ".jazyk");
            QCOMPARE(chooser.pictureOfEntry(i), pictures[std::size_t(i)]);
            QCOMPARE(list->topLevelItem(i)->text(0), QString::fromStdString(name + " language"));
            QCOMPARE(list->topLevelItem(i)->text(1), QString::fromStdString(name + " author"));
        }
        // The question mark plus the three flags that decoded.
        QCOMPARE(chooser.pictureCount(), 4);
        QCOMPARE(chooser.picture(1).toImage().pixelColor(7, 7), QColor(Qt::blue));
        QCOMPARE(chooser.picture(3).toImage().pixelColor(7, 7), QColor(Qt::yellow));
        // Picture 0 is the question mark, made at the same kFlagSize as the flags, with a black
        // corner pixel and a red value of 220 just inside it.
        const QImage mark = chooser.picture(0).toImage();
        QCOMPARE(mark.size(), QSize(kFlagSize, kFlagSize));
        QCOMPARE(mark.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(mark.pixelColor(1, 1).red(), 220);

        // c has no flag at all and gives no box; only the broken flag of d is reported.
        QCOMPARE(dialogs.boxes.size(), std::size_t(1));
        QVERIFY(dialogs.boxes[0].text.contains(QString::fromStdString(world.langs() + "d.jazyk")));
        // Building the pictures must leave no vlajka.bmp in the main window's work folder.
        QVERIFY(!QFile::exists(w.main.WorkDir() + "vlajka.bmp"));
        QCOMPARE(list->header()->sectionSize(0), 150);
        QCOMPARE(list->header()->sectionSize(1), 350);
    }

    // Only a click since the last showing picks; the keyboard moves the selection, not the pick.
    void applyUsesTheEntryClickedLast_data() {
        QTest::addColumn<bool>("clicked");
        QTest::newRow("click on entry 2, arrow keys up to entry 0") << true;
        QTest::newRow("entry selected without a click") << false;
    }
    void applyUsesTheEntryClickedLast() {
        QFETCH(bool, clicked);
        World world;
        world.writeLanguage("czech.jazyk", languageFileText("cz"));
        world.writeLanguage("slovak.jazyk", languageFileText("sk"));
        RecordingDialogs dialogs;
        Windows w;
        // The first showing stores english.jazyk as the choice, which is what Apply keeps when
        // nothing was clicked.
        QVERIFY(ui::translateAtFirstShowing(w.main));
        LanguageChooser& chooser = *w.chooser;
        QTreeWidget* list = listOf(chooser);
        // Listed in name order: czech at 0, english at 1, slovak at 2.
        QCOMPARE(list->topLevelItemCount(), 3);  // czech, english, slovak

        w.main.show();
        // Shows the chooser and disables the main window until the chooser is closed.
        w.main.chooseLanguage();
        QVERIFY(chooser.isVisible());
        QVERIFY(!w.main.isEnabled());
        if (clicked) {
            // Entry 2 is slovak. Two Up keys then move the current row to czech at 0, but the pick
            // stays slovak.
            clickEntry(chooser, 2);
            QTest::keyClick(list, Qt::Key_Up);
            QTest::keyClick(list, Qt::Key_Up);
            QCOMPARE(list->currentIndex().row(), 0);
        } else {
            // Selects slovak without a click, so Apply keeps english, the language in use since
            // the first showing.
            list->setCurrentItem(list->topLevelItem(2));
        }
        chooser.findChild<QPushButton*>("tl_pouzit")->click();

        const std::string expected = clicked ? "slovak.jazyk" : "english.jazyk";
        // The pick reaches the main window, the settings store and the chooser's own title, which
        // is retranslated from the newly applied file.
        QCOMPARE(w.main.languageFile().toStdString(), expected);
        QCOMPARE(SettingsStore(world.storePath()).read_value(kLanguageValueName), expected);
        QCOMPARE(chooser.windowTitle(), QString::fromStdString(markedText(clicked ? "sk" : "en", "LangChoose")));
        // Apply leaves the chooser open.
        QVERIFY(chooser.isVisible());
        QVERIFY(dialogs.boxes.empty());
    }

    void applyOnAVanishedFileChangesNothing() {
        World world;
        world.writeLanguage("slovak.jazyk", languageFileText("sk"));
        RecordingDialogs dialogs;
        Windows w;
        QVERIFY(ui::translateAtFirstShowing(w.main));
        w.main.show();
        w.main.chooseLanguage();
        // Entry 1 is slovak (english is at 0). Its file is removed between the click and Apply.
        clickEntry(*w.chooser, 1);
        std::filesystem::remove(world.langs() + "slovak.jazyk");
        w.chooser->applyChoice();
        // One error box, while the main window, the store and the title all keep english.
        QCOMPARE(dialogs.boxes.size(), std::size_t(1));
        QCOMPARE(dialogs.boxes[0].icon, ui::BoxIcon::Error);
        QCOMPARE(w.main.languageFile(), QStringLiteral("english.jazyk"));
        QCOMPARE(SettingsStore(world.storePath()).read_value(kLanguageValueName), std::string("english.jazyk"));
        QCOMPARE(w.chooser->windowTitle(), QString::fromStdString(markedText("en", "LangChoose")));
    }

    void openingCentresOverTheMainWindowAndClosingHandsItBack() {
        World world;
        Windows w;
        // Centring follows the main window's own position without keeping the chooser on screen.
        // For example, with the main window at x -300 the chooser's x is -300 + main width/2 -
        // chooser width/2.
        w.main.move(-300, 700);  // partly off the screen: still centred on the main window
        w.main.show();
        // Pass 0 closes with the cancel button and pass 1 with the title-bar close; both must
        // re-enable the main window and hide the chooser.
        for (int way = 0; way < 2; ++way) {
            w.main.chooseLanguage();
            QVERIFY(!w.main.isEnabled());
            QCOMPARE(w.chooser->pos(), QPoint(w.main.x() + w.main.width() / 2 - w.chooser->width() / 2,
                                              w.main.y() + w.main.height() / 2 - w.chooser->height() / 2));
            if (way == 0)
                w.chooser->findChild<QPushButton*>("tl_zrusit")->click();
            else
                w.chooser->close();  // the title-bar close
            QVERIFY(w.main.isEnabled());
            QVERIFY(!w.chooser->isVisible());
        }
    }
};

static RegisterTest<ChooserTest> registerChooserTest;

#include "chooser_test.moc"
