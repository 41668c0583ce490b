/*
 * Adds archive-manager commands to the main window's File and Tools menus, connects them to the
 * extract tab, and keeps a numbered list of recently opened archives at the end of File. The
 * constructor finds the designed menus by object name and appends its actions after a separator.
 * It also registers the actions on the window, so their keys work while the menus are closed. Menu
 * texts are read again from the current language each time a menu is about to show, and the recent
 * list is re-read from the settings store when File opens. recent_ holds that list as stored:
 * showRecentEntries rebuilds the menu entries from it, openRecent indexes into it, and
 * rememberArchive replaces it after each opening the extract tab reports.
 */
#include "shell/manager_commands.h"

#include "lang/recent_archives.h"
#include "lang/settings_store.h"
#include "shell/extract_tab.h"
#include "shell/shortcuts.h"
#include "shell/window_services.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

namespace dravik::ui {

namespace {

// Appends an action with no text yet (retranslate supplies it), named `name`, with the key that
// shortcutOf gives for that same name.
QAction* command(QMenu& menu, const char* name) {
    auto* action = menu.addAction(QString());
    action->setObjectName(name);
    action->setShortcut(shortcutOf(name));
    // The window holds the menu bar; its keys act anywhere in it.
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

// Stored paths are local 8-bit bytes (QFile::encodeName in rememberArchive); decodeName turns them
// back into a QString for display and for the existence check.
QString shownPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

ManagerCommands::ManagerCommands(WindowServices& main, ExtractTab& extractTab)
    : QObject(&main.window()), main_(main), extractTab_(extractTab) {
    QWidget& window = main.window();
    // Both menus are dereferenced below without a check, so the window must already contain menus
    // with these object names.
    fileMenu_ = window.findChild<QMenu*>("menu_File");
    toolsMenu_ = window.findChild<QMenu*>("menu_Tools");
    // The Exit action is optional; when the window has none, its key setup is skipped here and
    // below.
    if (auto* exit = window.findChild<QAction*>("subor_skoncit")) {
        exit->setShortcut(shortcutOf("subor_skoncit"));
        exit->setShortcutContext(Qt::WindowShortcut);
    }

    fileMenu_->addSeparator();
    openAction = command(*fileMenu_, "win_open");
    extractAllAction = command(*fileMenu_, "win_extract_all");
    testAction = command(*fileMenu_, "test_archive");
    // Kept so it can be hidden while the list is empty; the recent entries are appended after it,
    // at the menu's end.
    recentSeparator_ = fileMenu_->addSeparator();
    toolsMenu_->addSeparator();
    filterAction = command(*toolsMenu_, "win_filter");
    findNextAction = command(*toolsMenu_, "win_find_next");
    // Shortcuts of a menu bar's entries work while the menus are closed only when the window
    // knows the actions.
    for (QAction* a : {openAction, extractAllAction, testAction, filterAction, findNextAction}) window.addAction(a);
    if (auto* exit = window.findChild<QAction*>("subor_skoncit")) window.addAction(exit);

    connect(openAction, &QAction::triggered, &extractTab_, &ExtractTab::browseForArchive);
    connect(extractAllAction, &QAction::triggered, this, &ManagerCommands::extractAll);
    connect(testAction, &QAction::triggered, &extractTab_, &ExtractTab::testArchive);
    connect(filterAction, &QAction::triggered, &extractTab_, &ExtractTab::focusFilter);
    connect(findNextAction, &QAction::triggered, this, &ManagerCommands::findNext);
    // Re-reading on every opening picks up a language chosen meanwhile and the archives that have
    // disappeared since.
    connect(fileMenu_, &QMenu::aboutToShow, this, [this] {
        retranslate();
        refreshRecentEntries();
    });
    connect(toolsMenu_, &QMenu::aboutToShow, this, &ManagerCommands::retranslate);
    // Every archive the tab reports as opened goes to the top of the stored list, and the menu is
    // rebuilt.
    extractTab_.archiveOpened = [this](const QString& path) { rememberArchive(path); };

    // Texts and entries are filled in once now, before any menu has opened.
    retranslate();
    refreshRecentEntries();
}

void ManagerCommands::retranslate() {
    openAction->setText(main_.lenientText("Win_MenuOpen"));
    extractAllAction->setText(main_.lenientText("Win_MenuExtractAll"));
    testAction->setText(main_.lenientText("Test_Menu"));
    filterAction->setText(main_.lenientText("Win_MenuFilter"));
    findNextAction->setText(main_.lenientText("Win_MenuFindNext"));
    extractTab_.retranslateList();
}

void ManagerCommands::rememberArchive(const QString& path) {
    SettingsStore store;
    // The list is read from the store again rather than taken from recent_, so this update builds
    // on what is stored now.
    recent_ = with_recent_archive(read_recent_archives(store), QFile::encodeName(path).toStdString());
    write_recent_archives(store, recent_);
    showRecentEntries();
}

void ManagerCommands::refreshRecentEntries() {
    recent_ = read_recent_archives(SettingsStore());
    showRecentEntries();
}

void ManagerCommands::showRecentEntries() {
    // deleteLater keeps each old entry alive until control returns to the event loop, in case this
    // runs from inside that entry's own triggered handler.
    for (QAction* entry : recentEntries_) {
        fileMenu_->removeAction(entry);
        entry->deleteLater();
    }
    recentEntries_.clear();
    // For {"/a/x.zip", "/b/R&D.7z"} the texts are "&1 /a/x.zip" and "&2 /b/R&&D.7z", shown as "1
    // /a/x.zip" and "2 /b/R&D.7z" with access keys 1 and 2.
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        // "&1" .. "&8": the digit is the entry's access key; a '&' in the path is shown as one.
        QString text = QStringLiteral("&%1 ").arg(i + 1) + shownPath(recent_[i]).replace('&', "&&");
        QAction* entry = fileMenu_->addAction(text);
        entry->setObjectName(QStringLiteral("recent_archive_%1").arg(i + 1));
        const int index = static_cast<int>(i);
        // Only the index is captured; openRecent checks it against recent_ as it is when the entry
        // fires.
        connect(entry, &QAction::triggered, this, [this, index] { openRecent(index); });
        recentEntries_.push_back(entry);
    }
    // With no entries, hiding the separator keeps File from ending in a bare line.
    recentSeparator_->setVisible(!recent_.empty());
}

void ManagerCommands::openRecent(int index) {
    if (index < 0 || index >= static_cast<int>(recent_.size())) return;
    // A copy, because refreshRecentEntries below replaces recent_.
    const std::string path = recent_[static_cast<size_t>(index)];
    if (!QFile::exists(shownPath(path))) {
        refreshRecentEntries();  // reading the list drops it
        main_.errorBox(main_.langText("Dialog_CantOpenFile") + "\n\n" + shownPath(path));
        return;
    }
    extractTab_.openDroppedArchive(shownPath(path));
}

void ManagerCommands::extractAll() {
    if (main_.isBusy() || extractTab_.catalogue().path.empty()) return;
    auto* button = main_.window().findChild<QPushButton*>("tl_extrahuj_vsetko");
    auto* output = main_.window().findChild<QWidget*>("skupina_vystup");
    // As the Browse of the output group: only once an archive is open.
    if (!button || !output || !output->isEnabled()) return;
    // A disabled Extract All button means no output folder is chosen yet, so the folder dialog
    // comes first. Extraction runs only if the button is enabled afterwards.
    if (!button->isEnabled()) extractTab_.chooseOutputFolder();
    if (button->isEnabled()) extractTab_.extractAll();
}

void ManagerCommands::findNext() {
    if (main_.isBusy()) return;
    auto* next = main_.window().findChild<QPushButton*>("tl_hladat_dalej");
    auto* find = main_.window().findChild<QPushButton*>("tl_hladat");
    // F3 follows the buttons' state: Find Next when it is enabled, otherwise Find when it is
    // enabled, otherwise nothing.
    if (next && next->isEnabled())
        extractTab_.findNext();
    else if (find && find->isEnabled())
        extractTab_.find();
}

}  // namespace dravik::ui
