// The menu commands of the window as an archive manager, added after the designed entries of
// each menu so that the translation by position still finds those:
//   File:  (Exit) | Open archive  Ctrl+O, Extract all  Ctrl+E, Test archive  Ctrl+T |
//          the archives opened last, newest first ("&1 PATH" ... "&8 PATH")
//   Tools: (Associate | Language, More languages) | Filter the list  Ctrl+F, Find next  F3
// and the key Ctrl+Q on File, Exit. Every key comes from shortcuts.h. The texts are read
// leniently each time a menu opens, so a language chosen meanwhile shows at once.
//
// The recent archives live in the settings store (lang/recent_archives.h): read when the File
// menu opens (those gone are dropped), written after each opening (never creating the key).
//
// objectName          <->  C++ name
//   win_open                openAction
//   win_extract_all         extractAllAction
//   test_archive            testAction
//   win_filter              filterAction
//   win_find_next           findNextAction
//   recent_archive_1..8     the recent entries (made when the File menu opens)
#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace dravik::ui {

class ExtractTab;
class WindowServices;

class ManagerCommands final : public QObject {
    Q_OBJECT

public:
    // Adds the commands to the main window's File and Tools menus ("menu_File", "menu_Tools").
    ManagerCommands(WindowServices& main, ExtractTab& extractTab);

    // Puts `path` first in the stored list.
    void rememberArchive(const QString& path);
    // Opens recent archive `index` (0 = newest) as Browse would open it; one that is gone is
    // dropped from the list with a box.
    void openRecent(int index);

    // Texts of the new entries in the current language.
    void retranslate();

    // Ctrl+E: Extract All, asking for the output folder first when none is chosen yet.
    void extractAll();
    // F3: Find Next after a match, else Find.
    void findNext();

    QAction* openAction = nullptr;
    QAction* extractAllAction = nullptr;
    QAction* testAction = nullptr;
    QAction* filterAction = nullptr;
    QAction* findNextAction = nullptr;

private:
    // The stored list read again (archives gone are dropped), then shown.
    void refreshRecentEntries();
    // The File menu's entries for recent_ as it is.
    void showRecentEntries();

    WindowServices& main_;
    ExtractTab& extractTab_;
    QMenu* fileMenu_ = nullptr;
    QMenu* toolsMenu_ = nullptr;
    QAction* recentSeparator_ = nullptr;
    std::vector<QAction*> recentEntries_;
    std::vector<std::string> recent_;
};

}  // namespace dravik::ui
