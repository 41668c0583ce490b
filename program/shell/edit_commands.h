// The window's commands that change the open archive (archive_editor.h does the changing):
// add files (a dialog, or files and folders dropped on the list from a file manager), a new
// folder, rename or move, replace, delete, open in the desktop's application and take the
// changes back, and save, save as, discard. Each is a QAction (kEditEntries in
// edit_commands.cpp lists them; their keys are in the window's shortcut table, shortcuts.h),
// and actions() hands them all out (the Edit menu, after Help, lists them).
//
// While edits are pending the extraction tab shows the edited tree (entry order of a build,
// changed entries marked), the first status panel says how many changes are unsaved, and
// extraction, preview and drag-out read the edited tree (edited_source.h). Every refusal is a
// box with one line saying why. Edits are refused while a long operation runs.
//
// objectName (each action)  <->  command
//   menu_Edit                 the Edit menu
//   edit_add_files            Add files... (Insert)
//   edit_new_folder           New folder
//   edit_rename               Rename (F2)
//   edit_replace              Replace...
//   edit_delete               Delete (Delete)
//   edit_open                 Open (Shift+Enter)
//   edit_save                 Save (Ctrl+S)
//   edit_save_as              Save As... (Ctrl+Shift+S)
//   edit_discard              Discard changes
//
// One thread (the interface's).
#pragma once

#include "mount/tree_listing.h"
#include "shell/archive_editor.h"
#include "shell/edited_source.h"
#include "shell/open_in_application.h"

#include <QObject>
#include <QStringList>

#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace dravik::ui {

class ExtractTab;
class WindowServices;

class EditCommands final : public QObject, public EditedSource {
    Q_OBJECT

public:
    enum class Command { AddFiles, NewFolder, Rename, Replace, Delete, Open, Save, SaveAs, Discard };

    // Adds the Edit menu at the end of `menuBar` and the actions' keys to the window.
    EditCommands(WindowServices& main, ExtractTab& tab, QMenuBar& menuBar);
    ~EditCommands() override;

    // The menu's and the actions' texts in the current language (at the first showing and
    // whenever the language changes); until then they are the built-in English ones.
    void retranslate();

    QAction* action(Command command) const;
    const std::vector<QAction*>& actions() const { return actions_; }

    void addFiles();
    // Adds local files and folders to a folder of the archive chosen by the user, proposed as
    // `proposedFolder` (UTF-8 path inside the archive).
    void addLocal(const QStringList& locals, const QString& proposedFolder);
    void newFolder();
    void renameEntry();
    void replaceEntry();
    void deleteEntries();
    void openEntry();
    // Save and Save As: true when the edits were written (and the archive opened anew).
    bool save();
    bool saveAs();
    void discard();
    // Asks about opened files that changed (see open_in_application.h); runs when the window
    // gets the focus again.
    void checkOpenedFiles();
    // Asked before the window closes: opened files not taken back, then unsaved edits (save,
    // discard, cancel). False keeps the window open.
    bool mayQuit();

    // --- EditedSource
    bool showsEdits() const override;
    ExtractResult extractEdited(const std::vector<bool>& checked, bool all, const ExtractSettings& settings,
                                Progress& progress) override;
    EntryBytes readEdited(int row, std::size_t cap, Progress& progress) override;
    std::string editedPath(int row) const override;
    bool mayLeaveArchive() override;
    void archiveOpened(const std::string& path) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starts staging (lock, checks) before the first edit; false after a box saying why not.
    bool ensureStaging();
    // The box for an edit refused with `rc` (a negative errno), naming `what`.
    void refuse(const QString& what, int rc);
    QString reasonOf(int rc) const;
    // After an edit: the list, counts and status follow the edited tree.
    void refresh();
    // The list and the status bar no longer show edits.
    void leaveEditedView();
    // Row `row`'s path inside the archive (UTF-8), shown or edited.
    std::string pathOfRow(int row) const;
    std::vector<std::string> folderChoices() const;
    bool askToSave();  // save, discard, cancel: false on cancel or a failed save
    void offerLeftover();
    bool saveAsTo(bool leftover);
    QString text(const char* tag) const;

    WindowServices& main_;
    ExtractTab& tab_;
    ArchiveEditor editor_;
    OpenedFiles opened_;
    mount::TreeListing listing_;
    bool showing_ = false;  // the tab shows listing_
    bool checking_ = false;
    std::vector<QAction*> actions_;
    QMenu* menu_ = nullptr;
};

}  // namespace dravik::ui
