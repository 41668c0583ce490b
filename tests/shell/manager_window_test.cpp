// The window as an archive manager, around the list: the frame that resizes (edges, a
// double-click on the title, the size kept, the screen's limits), the controls that stretch
// with it, the keys in one table, the translation by position after the new menu entries, and
// the archives opened last.
#include "fixtures.h"

#include "lang/settings_store.h"
#include "lang/translation_table.h"
#include "shell/manager_commands.h"
#include "shell/shortcuts.h"
#include "shell/window_frame.h"
#include "test_archive.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <map>

using namespace shelltest;
using dravik::SettingsStore;
using dravik::test::bytes_of;
using dravik::test::entry;
using dravik::ui::KeyPlace;
using dravik::ui::kShortcuts;

namespace {

// One folder D holding A.TXT with "a". It returns the written path, which keysRunTheirCommands
// extracts to D/A.TXT.
std::string smallArchive(Surroundings& s, const char* file) {
    dravik::test::TestArchive a;
    a.dirs = {"D"};
    a.entries.push_back(entry("A.TXT", bytes_of("a")));
    return a.write(s.files.file(file));
}

// A store as the first showing leaves it: the key with the language choice.
void storeLanguageChoice() {
    SettingsStore store;
    // The key is created before the value is written into it.
    store.create_key();
    store.write_value("Jazyk", "english.jazyk");
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
    // The local position is mapped from the global one, and sendEvent delivers at once, so
    // geometry can be checked right after each call.
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QStringList recentEntries(MainWindow& form) {
    auto* file = child<QMenu>(form, "menu_File");
    // Recent entries are read after aboutToShow, the moment the File menu refreshes them and drops
    // files that are gone.
    emit file->aboutToShow();
    QStringList texts;
    for (QAction* a : file->actions())
        if (a->objectName().startsWith("recent_archive_")) texts << a->text();
    return texts;
}

}  // namespace

class ManagerWindowTest : public QObject {
    Q_OBJECT

private slots:
    void startingSizeFitsTheScreen_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("starting");
        // The designed size is 638 x 532 on a 1280 x 1000 screen.
        const QSize big(1280, 1000), designed(638, 532);
        QTest::newRow("nothing stored") << "" << big << designed << designed;
        // A stored "WxH" that fits between the minimum and the screen is used as is.
        QTest::newRow("a kept size") << "900x700" << big << designed << QSize(900, 700);
        // 1300 is wider than the 1280 screen and 600 is narrower than the designed 638. Both fall
        // back to the designed size, as does text that does not parse.
        QTest::newRow("larger than the screen") << "1300x700" << big << designed << designed;
        QTest::newRow("smaller than designed") << "600x700" << big << designed << designed;
        QTest::newRow("garbage") << "900 by 700" << big << designed << designed;
        // A screen 500 high lowers the minimum and starting height to 500 while the width stays
        // 638. A stored 700x500 then fits and is kept.
        QTest::newRow("a small screen") << "" << QSize(1024, 500) << QSize(638, 500) << QSize(638, 500);
        QTest::newRow("a small screen keeps a fitting size") << "700x500" << QSize(1024, 500) << QSize(638, 500)
                                                             << QSize(700, 500);
    }
    void startingSizeFitsTheScreen() {
        QFETCH(QString, stored);
        QFETCH(QSize, available);
        QFETCH(QSize, minimum);
        QFETCH(QSize, starting);
        QCOMPARE(dravik::ui::minimumWindowSize(available), minimum);
        QCOMPARE(dravik::ui::startingWindowSize(stored.toStdString(), available), starting);
    }

    void controlsStretchAndTheDesignedLayoutStaysAtTheDesignedSize() {
        Surroundings s;
        MainWindow form;
        // With nothing stored, the window starts at its designed size and cannot shrink below it.
        QCOMPARE(form.size(), QSize(638, 532));
        QCOMPARE(form.minimumSize(), QSize(638, 532));
        const char* names[] = {"zoznam_suborov", "filter_zoznamu", "hladat_text", "tl_hladat", "tl_hladat_dalej", "cesta_k_fs",
                               "cesta_vystupu", "GroupBox1", "tl_extrahuj_vsetko", "PageControl1", "statistiky",
                               "tl_zavriet", "menu_obr", "zoznam_sub_vytorenia", "Button4", "priebeh"};
        std::map<std::string, QRect> designed;
        // Each named control's designed geometry is recorded before the window is shown and
        // resized.
        for (const char* n : names) designed[n] = child<QWidget>(form, n)->geometry();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // 300 pixels wider and 200 taller than designed.
        form.resize(938, 732);
        // QTRY waits for the layout to follow the resize. The tabs start at y 49 and end above the
        // 19-pixel status bar: 732 - 49 - 19 = 664.
        QTRY_COMPARE(child<QWidget>(form, "PageControl1")->geometry(), QRect(0, 49, 938, 664));
        auto now = [&](const char* n) { return child<QWidget>(form, n)->geometry(); };
        // The close button moves right by the whole extra 300, and the menu strip spans the
        // window.
        QCOMPARE(now("tl_zavriet"), designed["tl_zavriet"].translated(300, 0));
        QCOMPARE(now("menu_obr").width(), 938);
        QCOMPARE(now("statistiky"), QRect(0, 713, 938, 19));
        // The list takes two thirds of the extra width and all the extra height, the left column
        // one third; the details grow downwards, the buttons under them move down.
        QCOMPARE(now("zoznam_suborov").size(), designed["zoznam_suborov"].size() + QSize(200, 200));
        QCOMPARE(now("filter_zoznamu").width(), designed["filter_zoznamu"].width() + 200);
        QCOMPARE(now("tl_hladat_dalej").topLeft(), designed["tl_hladat_dalej"].topLeft() + QPoint(200, 200));
        // cesta_k_fs takes the full extra 300, cesta_vystupu 100 and zoznam_sub_vytorenia 150,
        // half of it.
        QCOMPARE(now("cesta_k_fs").width(), designed["cesta_k_fs"].width() + 300);
        QCOMPARE(now("cesta_vystupu").width(), designed["cesta_vystupu"].width() + 100);
        QCOMPARE(now("GroupBox1").size(), designed["GroupBox1"].size() + QSize(100, 200));
        QCOMPARE(now("tl_extrahuj_vsetko").y(), designed["tl_extrahuj_vsetko"].y() + 200);
        QCOMPARE(now("zoznam_sub_vytorenia").size(), designed["zoznam_sub_vytorenia"].size() + QSize(150, 200));
        QCOMPARE(now("priebeh").width(), designed["priebeh"].width() + 200);
        // Every control of the extraction tab stays inside the tab.
        auto* tab = child<QWidget>(form, "tab_extraktor");
        // Only direct children of the tab are checked, and the failure message names the one that
        // sticks out.
        for (QWidget* w : tab->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(tab->rect().contains(w->geometry()), qPrintable(w->objectName()));

        form.resize(638, 532);
        QTRY_COMPARE(child<QWidget>(form, "PageControl1")->geometry(), QRect(0, 49, 638, 464));
        // Back at the designed size, every control returns exactly to its recorded place.
        for (const char* n : names) QCOMPARE(child<QWidget>(form, n)->geometry(), designed[n]);

        // A screen lower than the design: the list gives the height back, the status bar stays in.
        form.setMinimumSize(dravik::ui::minimumWindowSize(QSize(1024, 500)));
        form.resize(638, 500);
        // 32 pixels less than designed: the status bar sits at 500 - 19 = 481, the list loses 32
        // and the search button rises by 32.
        QTRY_COMPARE(now("statistiky"), QRect(0, 481, 638, 19));
        QCOMPARE(now("zoznam_suborov").height(), designed["zoznam_suborov"].height() - 32);
        QCOMPARE(now("tl_hladat").y(), designed["tl_hladat"].y() - 32);
        // The left column has room below its buttons: the details keep every line, and the
        // buttons rise only as far as they must, clear of the details.
        QCOMPARE(now("GroupBox1"), designed["GroupBox1"]);
        QVERIFY(now("tl_extrahuj_vsetko").bottom() < child<QWidget>(form, "tab_extraktor")->height());
        QVERIFY(now("tl_extrahuj_vsetko").top() > now("GroupBox1").bottom());
    }

    void edgesResizeAndTheTitleMaximises() {
        Surroundings s;
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.move(10, 10);
        const QRect start = form.geometry();
        // The lower right corner, over the status bar: both edges follow the pointer.
        QWidget* bar = child<QWidget>(form, "statistiky");
        // One pixel inside the lower right corner. The press goes to the status bar, yet it still
        // acts as a press on both edges.
        const QPoint corner = start.bottomRight() - QPoint(1, 1);
        sendMouse(bar, QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, corner + QPoint(60, 40), Qt::NoButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, corner + QPoint(60, 40), Qt::LeftButton, Qt::NoButton);
        // Moving 60 right and 40 down grows the window by that much, with its top left fixed.
        QCOMPARE(form.geometry(), QRect(start.topLeft(), start.size() + QSize(60, 40)));
        // The left edge cannot make the window smaller than its minimum.
        QWidget* tabs = child<QWidget>(form, "PageControl1");
        const QPoint left(form.geometry().left() + 1, form.geometry().center().y());
        sendMouse(tabs, QEvent::MouseButtonPress, left, Qt::LeftButton, Qt::LeftButton);
        // Dragging the left edge 500 to the right would shrink the window far below 638. The width
        // stops at 638, and the right edge stays where the corner drag left it.
        sendMouse(tabs, QEvent::MouseMove, left + QPoint(500, 0), Qt::NoButton, Qt::LeftButton);
        sendMouse(tabs, QEvent::MouseButtonRelease, left + QPoint(500, 0), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(form.width(), 638);
        QCOMPARE(form.geometry().right(), start.right() + 60);
        // Away from the edges a press is the control's own.
        const QSize before = form.size();
        // A drag from the centre leaves the size alone.
        sendMouse(tabs, QEvent::MouseButtonPress, form.geometry().center(), Qt::LeftButton, Qt::LeftButton);
        sendMouse(tabs, QEvent::MouseMove, form.geometry().center() + QPoint(30, 30), Qt::NoButton, Qt::LeftButton);
        sendMouse(tabs, QEvent::MouseButtonRelease, form.geometry().center(), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(form.size(), before);

        QWidget* title = child<QWidget>(form, "txt_okno");
        const QPoint onTitle = title->mapToGlobal(QPoint(100, 10));
        sendMouse(title, QEvent::MouseButtonDblClick, onTitle, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(form.windowState() & Qt::WindowMaximized);
        // The title's place is mapped again, since maximising moves it.
        sendMouse(title, QEvent::MouseButtonDblClick, title->mapToGlobal(QPoint(100, 10)), Qt::LeftButton,
                  Qt::LeftButton);
        QVERIFY(!(form.windowState() & Qt::WindowMaximized));
    }

    void sizeIsKeptOnlyBesideAStoredLanguage() {
        Surroundings s;
        {
            // With no language key, storeSize must not create one. Only after the key exists does
            // exitProgram store the size, which a third window then starts with.
            MainWindow form;
            form.resize(700, 600);
            form.frame().storeSize();
            QVERIFY(!SettingsStore().key_exists());  // never made for the size
        }
        storeLanguageChoice();
        {
            MainWindow form;
            QCOMPARE(form.size(), QSize(638, 532));
            form.resize(700, 600);
            form.exitProgram();
        }
        QCOMPARE(SettingsStore().read_value("WindowSize"), std::string("700x600"));
        // Storing the size leaves the language value untouched.
        QCOMPARE(SettingsStore().read_value("Jazyk"), std::string("english.jazyk"));
        MainWindow again;
        QCOMPARE(again.size(), QSize(700, 600));
    }

    void everyKeyOnceInEachPlaceAndShownInTheMenus() {
        // For each pair of table rows the commands must differ, and where their places overlap
        // their keys must differ too.
        for (std::size_t i = 0; i < kShortcuts.size(); ++i)
            for (std::size_t j = i + 1; j < kShortcuts.size(); ++j) {
                const auto& a = kShortcuts[i];
                const auto& b = kShortcuts[j];
                QVERIFY2(a.command != b.command, a.command.data());
                if (!dravik::ui::placesOverlap(a.place, b.place)) continue;
                QVERIFY2(dravik::ui::shortcutOf(a.command) != dravik::ui::shortcutOf(b.command),
                         qPrintable(QString::fromLatin1(a.command.data()) + " / " + b.command.data()));
            }
        // The file list overlaps the window, so their keys may not clash. The search field does
        // not overlap the file list, nor the preview the window.
        QVERIFY(dravik::ui::placesOverlap(KeyPlace::FileList, KeyPlace::Window));
        QVERIFY(!dravik::ui::placesOverlap(KeyPlace::FileList, KeyPlace::SearchField));
        QVERIFY(!dravik::ui::placesOverlap(KeyPlace::Preview, KeyPlace::Window));

        Surroundings s;
        MainWindow form;
        const std::map<QString, QString> wanted{{"win_open", "Ctrl+O"},   {"win_extract_all", "Ctrl+E"},
                                                {"win_filter", "Ctrl+F"},  {"win_find_next", "F3"},
                                                {"test_archive", "Ctrl+T"}, {"subor_skoncit", "Ctrl+Q"}};
        for (const auto& [name, keys] : wanted) {
            // Each action's key must match both the expected text and the table.
            auto* action = child<QAction>(form, name.toLatin1().constData());
            QCOMPARE(action->shortcut(), QKeySequence(keys));
            QCOMPARE(action->shortcut(), dravik::ui::shortcutOf(name.toStdString()));
        }
        // Every menu row is bound to its own action, and no other action of the window has its key.
        const QList<QAction*> actions = form.findChildren<QAction*>();
        for (const auto& row : kShortcuts) {
            // Rows owned by "menu" are bound to window actions. Any other action may have no key
            // or a different one.
            if (row.owner != "menu") continue;
            const QString name = QString::fromLatin1(row.command.data(), static_cast<qsizetype>(row.command.size()));
            QCOMPARE(child<QAction>(form, name.toLatin1().constData())->shortcut(), dravik::ui::shortcutOf(row.command));
            for (QAction* action : actions)
                if (action->objectName() != name)
                    QVERIFY2(action->shortcut().isEmpty() || action->shortcut() != dravik::ui::shortcutOf(row.command),
                             qPrintable(name + " / " + action->objectName()));
        }
    }

    void keysRunTheirCommands() {
        Surroundings s;
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Activated so the window's shortcuts receive the key clicks.
        form.activateWindow();
        const QString path = q(smallArchive(s, "keys.fs"));
        s.dialogs.openFiles.enqueue(path);
        // Ctrl+O takes the queued path as the open dialog's answer.
        QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(child<QLineEdit>(form, "cesta_k_fs")->text(), path);
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        // QTRY, since the focus may arrive only after events are processed.
        QTRY_VERIFY(child<QLineEdit>(form, "filter_zoznamu")->hasFocus());
        child<QLineEdit>(form, "hladat_text")->setText("a.txt");
        // F3 also shows A.TXT in the details, as Find would.
        QTest::keyClick(&form, Qt::Key_F3);  // no match yet: Find
        QCOMPARE(form.extractTab().catalogue().entries.size(), size_t(1));
        QCOMPARE(child<QLabel>(form, "info_meno")->text(), QString("A.TXT"));
        QTest::keyClick(&form, Qt::Key_T, Qt::ControlModifier);
        // Ctrl+T adds an information box counting 1 sound entry; back() reads the newest box.
        QCOMPARE(s.dialogs.boxes.back().text, builtinText("Test_AllSound").arg(1));
        s.dialogs.folders.enqueue(q(s.files.slash()));
        // No output folder is set yet, so the queued folder answers the prompt and D/A.TXT is
        // written there.
        QTest::keyClick(&form, Qt::Key_E, Qt::ControlModifier);  // asks for the folder, then extracts
        QVERIFY(QFile::exists(q(s.files.file("D/A.TXT"))));
    }

    void translationRowsStillLandOnTheirEntries() {
        Surroundings s;
        MainWindow form;
        // What each menu row of the table names, by the object name of its entry.
        const std::map<std::string_view, QString> names{
            {"Menu_File", "menu_File"},
            {"Menu_File_Exit", "subor_skoncit"},
            {"Menu_Tools", "menu_Tools"},
            {"Menu_Tools_Associate", "asociacia"},
            {"Menu_Tools_Language", "Tools_Language"},
            {"Menu_Tools_MoreLanguages", "Action1"},
            {"Menu_Help", "menu_Help"},
            {"Menu_Help_Manual", "help_manual"},
            {"Menu_Help_About", "pomocnik_oprograme"},
        };
        auto* bar = form.findChild<QMenuBar*>();
        int rows = 0;
        // Menu rows address entries by 1-based position: row.menu picks the menu-bar entry and
        // row.index the entry inside that menu, hence the "- 1"s.
        for (const dravik::TranslationRow& row : dravik::kTranslationTable) {
            if (row.property != dravik::UiProperty::MenuTitle && row.property != dravik::UiProperty::MenuEntry)
                continue;
            ++rows;
            QVERIFY2(names.count(row.tag), row.tag.data());
            // value() returns null for an out-of-range position, which the QVERIFY below catches.
            QAction* top = bar->actions().value(row.menu - 1);
            QVERIFY(top && top->menu());
            const QString landed = row.property == dravik::UiProperty::MenuTitle
                                       ? top->menu()->objectName()
                                       : top->menu()->actions().value(row.index - 1)->objectName();
            QCOMPARE(landed, names.at(row.tag));
        }
        // The number of menu rows must equal the number of expected names.
        QCOMPARE(rows, int(names.size()));
        // The new entries come after the designed ones.
        auto* file = child<QMenu>(form, "menu_File");
        // win_open sits at index 2 and win_filter after index 4, so the positions the table counts
        // still name the designed entries.
        QCOMPARE(file->actions().indexOf(child<QAction>(form, "win_open")), 2);
        auto* tools = child<QMenu>(form, "menu_Tools");
        QVERIFY(tools->actions().indexOf(child<QAction>(form, "win_filter")) > 4);
    }

    void recentArchivesAcrossStarts() {
        Surroundings s;
        // The second name holds an ampersand, which a menu text must double to show it literally.
        const QString a = q(smallArchive(s, "a.fs")), b = q(smallArchive(s, "b & c.fs"));
        {
            // No language stored yet: opening keeps nothing and makes no key.
            MainWindow form;
            s.dialogs.openFiles.enqueue(a);
            form.extractTab().browseForArchive();
            // With no language key yet, the open is not remembered and no key is created.
            QVERIFY(recentEntries(form).isEmpty());
            QVERIFY(!SettingsStore().key_exists());
        }
        storeLanguageChoice();
        {
            MainWindow form;
            s.dialogs.openFiles.enqueue(a);
            form.extractTab().browseForArchive();
            s.dialogs.openFiles.enqueue(b);
            form.extractTab().browseForArchive();
            // Newest first, each with a numbered mnemonic, and b's ampersand doubled.
            QCOMPARE(recentEntries(form), (QStringList{"&1 " + QString(b).replace("&", "&&"), "&2 " + a}));
        }
        // Saving the recent list leaves the language value in place.
        QCOMPARE(SettingsStore().read_value("Jazyk"), std::string("english.jazyk"));
        {
            MainWindow form;
            QCOMPARE(recentEntries(form).size(), 2);
            // Choosing the second entry opens a and moves it to the top.
            child<QAction>(form, "recent_archive_2")->trigger();
            QCOMPARE(child<QLineEdit>(form, "cesta_k_fs")->text(), a);
            QCOMPARE(form.extractTab().catalogue().entries.size(), size_t(1));
            QCOMPARE(recentEntries(form), (QStringList{"&1 " + a, "&2 " + QString(b).replace("&", "&&")}));
            // A file gone since is dropped when the menu opens; choosing it says so.
            QFile::remove(b);
            // With b deleted, openRecent(1) raises an error box ending with its path, and the next
            // menu opening drops it.
            form.managerCommands().openRecent(1);
            QCOMPARE(s.dialogs.boxes.back().icon, BoxIcon::Error);
            QVERIFY(s.dialogs.boxes.back().text.endsWith(b));
            QCOMPARE(recentEntries(form), (QStringList{"&1 " + a}));
        }
        MainWindow later;
        // The shortened list is stored, and a new window starts with it.
        QCOMPARE(recentEntries(later), (QStringList{"&1 " + a}));
    }
};

static Register<ManagerWindowTest> registered;

#include "manager_window_test.moc"
