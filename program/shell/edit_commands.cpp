/*
 * Provides the Edit menu and applies the user's changes to the opened archive through an
 * ArchiveEditor, which stages them before anything is written. An edit goes through these steps:
 * check that no command is running, ask the user through dialogs(), start staging with
 * ensureStaging(), apply the change, then call refresh(). refresh() rebuilds a Catalogue from the
 * editor's listing and shows it on the extraction tab with changed rows marked. While showing_ is
 * set, row numbers index listing_, and the EditedSource methods serve extraction and reading.
 * Files opened elsewhere are offered back as replacements when the window is activated again.
 */
#include "shell/edit_commands.h"

#include "common/worker_pool.h"
#include "extract/output_paths.h"
#include "format/format.h"
#include "lang/extra_texts.h"
#include "mount/archive_budget.h"
#include "mount/tree_extract.h"
#include "shell/cp1250_text.h"
#include "shell/dialogs.h"
#include "shell/extract_tab.h"
#include "shell/file_list_view.h"
#include "shell/file_filters.h"
#include "shell/shortcuts.h"
#include "shell/window_services.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace dravik::ui {

namespace {

// The Edit menu's entries in their order; their keys are in the window's shortcut table
// (shortcuts.h), by object name.
struct EditEntry {
    // action() indexes actions_ by this value, and actions_ is filled in kEditEntries order.
    EditCommands::Command command;
    // Also the key into the window's shortcut table.
    const char* objectName;
    // Names the menu text: the built-in English one at construction, the window's language after
    // retranslate().
    const char* tag;
};

// The order here must match the Command values, because action() casts a Command straight to an
// index into actions_.
const EditEntry kEditEntries[] = {
    {EditCommands::Command::AddFiles, "edit_add_files", "Edit_MenuAdd"},
    {EditCommands::Command::NewFolder, "edit_new_folder", "Edit_MenuNewFolder"},
    {EditCommands::Command::Rename, "edit_rename", "Edit_MenuRename"},
    {EditCommands::Command::Replace, "edit_replace", "Edit_MenuReplace"},
    {EditCommands::Command::Delete, "edit_delete", "Edit_MenuDelete"},
    {EditCommands::Command::Open, "edit_open", "Edit_MenuOpen"},
    {EditCommands::Command::Save, "edit_save", "Edit_MenuSaveNow"},
    {EditCommands::Command::SaveAs, "edit_save_as", "Edit_MenuSaveAs"},
    {EditCommands::Command::Discard, "edit_discard", "Edit_MenuDiscard"},
};

// Conversions between std::string and QString through UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

// Before the window has a language: the built-in English text.
QString builtin(const char* tag) { return QString::fromLatin1(extra_text_english(tag).data()); }

// A path typed by the user: '\' taken as '/', no leading or trailing slashes.
std::string cleanPath(const QString& typed) {
    // Example: " \maps\a.txt/ " becomes "maps/a.txt". An answer made only of slashes becomes
    // empty, which newFolder and renameEntry treat as no answer.
    QString p = typed.trimmed();
    p.replace('\\', '/');
    while (p.startsWith('/')) p.remove(0, 1);
    while (p.endsWith('/')) p.chop(1);
    return s(p);
}

}  // namespace

EditCommands::EditCommands(WindowServices& main, ExtractTab& tab, QMenuBar& menuBar)
    : QObject(&main.window()), main_(main), tab_(tab) {
    // No language is set yet, so the menu starts in built-in English; retranslate() replaces the
    // texts later.
    menu_ = menuBar.addMenu(builtin("Edit_Title"));
    menu_->setObjectName("menu_Edit");
    QMenu* menu = menu_;
    for (const EditEntry& key : kEditEntries) {
        // Each action is owned by the window and added to it as well as to the menu, so with the
        // WindowShortcut context its key works anywhere in the window.
        auto* a = new QAction(builtin(key.tag), &main.window());
        a->setObjectName(key.objectName);
        a->setShortcut(shortcutOf(key.objectName));
        a->setShortcutContext(Qt::WindowShortcut);
        main.window().addAction(a);
        menu->addAction(a);
        // A separator follows Open and another follows Save, so Save stands in a group of its own.
        if (key.command == Command::Open || key.command == Command::Save) menu->addSeparator();
        actions_.push_back(a);
        // The command is copied into the lambda, so each action calls its own handler.
        const Command command = key.command;
        connect(a, &QAction::triggered, this, [this, command] {
            switch (command) {
                case Command::AddFiles: addFiles(); break;
                case Command::NewFolder: newFolder(); break;
                case Command::Rename: renameEntry(); break;
                case Command::Replace: replaceEntry(); break;
                case Command::Delete: deleteEntries(); break;
                case Command::Open: openEntry(); break;
                case Command::Save: save(); break;
                case Command::SaveAs: saveAs(); break;
                case Command::Discard: discard(); break;
            }
        });
    }
    // Registers this object as the tab's edited source; the destructor clears the registration
    // again.
    tab_.setEditedSource(this);
    tab_.fileListView().viewport()->setAcceptDrops(true);
    // Drops on the list's viewport and activation of the window both arrive through eventFilter.
    tab_.fileListView().viewport()->installEventFilter(this);
    main.window().installEventFilter(this);
}

EditCommands::~EditCommands() { tab_.setEditedSource(nullptr); }

void EditCommands::retranslate() {
    menu_->setTitle(text("Edit_Title"));
    // Relies on actions_ matching kEditEntries index for index, as the constructor built them.
    for (std::size_t i = 0; i < actions_.size(); ++i) actions_[i]->setText(text(kEditEntries[i].tag));
}

QAction* EditCommands::action(Command command) const { return actions_[static_cast<std::size_t>(command)]; }

QString EditCommands::text(const char* tag) const { return main_.lenientText(tag); }

// ---- refusals

QString EditCommands::reasonOf(int rc) const {
    // Editor calls report a failure as a negated errno value, so -rc picks the reason. For
    // example, rc = -EEXIST gives Edit_WhyExists, and a code without its own text shows strerror's
    // message in Edit_WhyOther.
    switch (-rc) {
        case EEXIST: return text("Edit_WhyExists");
        case EINVAL: return text("Edit_WhyName");
        case EPERM: return text("Edit_WhyPlace");
        case ENAMETOOLONG: return text("Edit_WhyLong");
        case EFBIG: return text("Edit_WhyFileSize");
        case ENOSPC: return text("Edit_WhyFull");
        case ENOENT: return text("Edit_WhyGone");
        case EIO: return text("Edit_WhyUnreadable");
        default: return text("Edit_WhyOther").arg(QString::fromLocal8Bit(std::strerror(-rc)));
    }
}

void EditCommands::refuse(const QString& what, int rc) {
    // The message has two slots: the thing that was refused, then the reason.
    main_.errorBox(text("Edit_Refused").arg(what, reasonOf(rc)));
}

bool EditCommands::ensureStaging() {
    // Staging needs an opened archive and no running command; once it has begun, it is reused
    // without another long run.
    if (main_.isBusy() || editor_.archive().empty()) return false;
    if (editor_.staging()) return true;
    bool ok = false;
    // begin() runs as a stoppable long operation. A staging lock held elsewhere, or an archive the
    // editor cannot edit, gets its own message; any other error returns false and is left to
    // runLong.
    main_.runLong({
        .work = [&](GuiProgress& progress) { editor_.begin(progress); },
        .onError =
            [&](const std::exception& error) {
                if (const auto* held = dynamic_cast<const mount::StagingLock::Held*>(&error)) {
                    // Names the lock's holder when that is known, and otherwise uses the
                    // exception's own text.
                    main_.errorBox(text("Edit_InUse").arg(q(held->holder().empty() ? held->what() : held->holder())));
                    return true;
                }
                if (dynamic_cast<const ArchiveEditor::NotEditable*>(&error)) {
                    main_.errorBox(text("Edit_NotEditable").arg(QString::fromStdString(error.what())));
                    return true;
                }
                return false;
            },
        .after =
            [&](LongResult result) {
                // Only a finished run counts; a stopped or failed begin leaves ok false, and every
                // caller then gives up on the edit.
                ok = result == LongResult::Done;
                // The overall gauge is cleared whatever the outcome.
                main_.setGauge(Gauge::Overall, 0, 0);
            },
        .stoppable = true,
    });
    return ok;
}

// ---- what the tab shows

void EditCommands::refresh() {
    // With nothing pending, staging is discarded and the tab goes back to the archive as opened.
    // wasEditing is read before discard() so that the edited view is also left when only staging
    // was active.
    if (!editor_.pending()) {
        // Nothing differs (or everything was undone by hand): no trace is kept.
        const bool wasEditing = showing_ || editor_.staging();
        if (editor_.staging()) editor_.discard();
        if (showing_) tab_.showOpenedCatalogue();
        if (wasEditing) leaveEditedView();
        return;
    }
    // listing_ is kept so that pathOfRow and the EditedSource methods can map rows of the shown
    // catalogue to edited paths.
    listing_ = editor_.listing();
    const mount::StagedArchive& staged = editor_.staged();
    const Catalogue& base = staged.view().catalogue();
    const fs::Game game = staged.game();
    const fs::GameFormat& format = fs::game_format(game);
    Catalogue c;
    c.path = base.path;
    c.game = game;
    c.record_length = format.record_length;
    c.dir_names = listing_.dir_names;
    std::vector<char> changed;
    // The size a save would give, as far as it is known before building: the tables, the
    // stored bytes of unchanged entries, and the most that a changed one may take.
    const mount::ArchiveBudget budget(format);
    // Estimated file size: start from the fixed bytes, add folder_cost for each folder by the
    // length of its name, then add per file the cost of its bare name and its stored or bounded
    // bytes.
    std::int64_t size = mount::ArchiveBudget::kFixedBytes;
    for (const std::string& d : listing_.dir_names) size += mount::ArchiveBudget::folder_cost(static_cast<std::int64_t>(d.size()));
    for (const mount::ListedFile& f : listing_.files) {
        FileEntry e;
        e.name = f.archive_name;
        e.dir_index = f.dir_index;
        // A size above 0x7fffffff is clamped to fit the 32-bit field; for example, a 3 GiB file
        // shows as 2147483647 bytes.
        e.unpacked_size = static_cast<std::int32_t>(std::min<std::uint64_t>(f.size, 0x7fffffff));
        // An entry carried over from the base archive keeps its offset, packed size and version; a
        // base index outside the catalogue is treated like a new entry.
        if (f.base_entry && *f.base_entry < base.entries.size()) {
            const FileEntry& old = base.entries[*f.base_entry];
            e.offset = old.offset;
            e.packed_size = old.packed_size;
            e.version = old.version;
        } else {
            // A new entry takes the version that matches the format's written code.
            e.version = static_cast<std::uint8_t>(fs::version_from_code(format.written_code));
        }
        // The bare name's bytes: those after the last backslash (npos + 1 is 0: all of a name without one).
        size += budget.file_cost(f.archive_name.size() - (f.archive_name.rfind('\\') + 1));
        // A changed or new entry counts at its worst case from entry_bound, and an unchanged one
        // at its stored packed size, with a negative size counted as 0. For example, an unchanged
        // entry with packed_size 500 adds 500.
        size += f.changed || !f.base_entry ? budget.entry_bound(f.size) : std::int64_t{std::max(0, e.packed_size)};
        // needed_space totals the unpacked sizes after clamping.
        c.needed_space += e.unpacked_size;
        c.entries.push_back(std::move(e));
        // changed runs parallel to c.entries, with one flag per row, so the tab can mark the
        // edited rows.
        changed.push_back(f.changed ? 1 : 0);
    }
    c.file_size = static_cast<std::uint64_t>(size);
    c.header.dir_count = static_cast<std::int32_t>(c.dir_names.size());
    c.header.file_count = static_cast<std::int32_t>(c.entries.size());
    tab_.showEditedCatalogue(std::move(c), changed);
    showing_ = true;
    // The ready text shows the number of changes and is put into panel 0 at once.
    main_.setReadyText(text("Edit_Unsaved").arg(static_cast<qulonglong>(listing_.changes())));
    main_.setPanel(0, main_.readyText());
}

// Drops the edited listing and clears the status note; staging itself is left as it is.
void EditCommands::leaveEditedView() {
    showing_ = false;
    listing_ = {};
    main_.setReadyText({});
    main_.setPanel(0, main_.readyText());
}

std::string EditCommands::pathOfRow(int row) const {
    if (row < 0) return {};
    // In the edited view, rows index listing_.files. An out-of-range row gives an empty path,
    // which every command treats as nothing to act on.
    if (showing_) return row < static_cast<int>(listing_.files.size()) ? listing_.files[static_cast<std::size_t>(row)].path
                                                                      : std::string();
    const Catalogue& c = tab_.catalogue();
    if (row >= static_cast<int>(c.entries.size())) return {};
    // Otherwise the path is the one extraction would give that catalogue entry; a name that
    // output_relative_path rejects gives an empty path.
    try {
        return output_relative_path(c.path, c.entries[static_cast<std::size_t>(row)].name);
    } catch (const Error&) {
        return {};
    }
}

std::vector<std::string> EditCommands::folderChoices() const {
    // While staging, the editor's own folders are offered. Before that, the archive's folder names
    // are turned from backslashes and Windows-1250 into '/'-separated UTF-8.
    if (editor_.staging()) return editor_.folders();
    std::vector<std::string> out;
    for (const std::string& d : tab_.catalogue().dir_names) {
        std::string p = d;
        std::replace(p.begin(), p.end(), '\\', '/');
        out.push_back(s(fromCp1250(p)));
    }
    return out;
}

// ---- the edits

void EditCommands::addFiles() {
    if (main_.isBusy() || editor_.archive().empty()) return;
    const QStringList files = dialogs().chooseFiles(&main_.window(), QString());
    if (files.isEmpty()) return;
    const std::vector<int> rows = tab_.highlightedRows();
    // The proposed target folder is the parent of the first highlighted row, or what parent_of
    // gives for an empty path when nothing is highlighted.
    addLocal(files, q(parent_of(pathOfRow(rows.empty() ? -1 : rows.front()))));
}

void EditCommands::addLocal(const QStringList& locals, const QString& proposedFolder) {
    if (main_.isBusy() || editor_.archive().empty() || locals.isEmpty()) return;
    QStringList choices;
    for (const std::string& f : folderChoices()) choices << q(f);
    const QString chosen = dialogs().askText(&main_.window(), text("Edit_MenuAdd"), text("Edit_TargetAsk"),
                                             proposedFolder, choices);
    // A null answer is a cancel. The question comes before ensureStaging, so cancelling never
    // starts staging.
    if (chosen.isNull()) return;
    if (!ensureStaging()) return;
    const std::string folder = cleanPath(chosen);
    // Files are added in order and the first refusal stops the rest; files already added stay, and
    // refresh() shows them.
    for (const QString& local : locals) {
        if (const int rc = editor_.add(s(local), folder); rc != 0) {
            refuse(local, rc);
            break;
        }
    }
    refresh();
}

void EditCommands::newFolder() {
    if (main_.isBusy() || editor_.archive().empty()) return;
    const std::vector<int> rows = tab_.highlightedRows();
    const std::string near = parent_of(pathOfRow(rows.empty() ? -1 : rows.front()));
    // The proposal is the nearby folder with a trailing '/', so the user only has to type the new
    // name after it.
    const QString typed = dialogs().askText(&main_.window(), text("Edit_MenuNewFolder"), text("Edit_NewFolderAsk"),
                                            q(near.empty() ? near : near + "/"), {});
    // A blank or slash-only answer is treated as a cancel.
    if (typed.isNull() || cleanPath(typed).empty()) return;
    if (!ensureStaging()) return;
    if (const int rc = editor_.makeFolder(cleanPath(typed)); rc != 0) refuse(typed, rc);
    refresh();
}

void EditCommands::renameEntry() {
    if (main_.isBusy()) return;
    const std::vector<int> rows = tab_.highlightedRows();
    if (rows.empty()) return;
    const std::string from = pathOfRow(rows.front());
    if (from.empty()) return;
    const QString typed =
        dialogs().askText(&main_.window(), text("Edit_MenuRename"), text("Edit_RenameAsk"), q(from), {});
    // An unchanged name starts no staging and changes nothing.
    if (typed.isNull() || cleanPath(typed).empty() || cleanPath(typed) == from) return;
    if (!ensureStaging()) return;
    if (const int rc = editor_.rename(from, cleanPath(typed)); rc != 0) refuse(typed, rc);
    refresh();
}

void EditCommands::replaceEntry() {
    if (main_.isBusy()) return;
    const std::vector<int> rows = tab_.highlightedRows();
    if (rows.empty()) return;
    const std::string path = pathOfRow(rows.front());
    if (path.empty()) return;
    // No filters and index -1: any file may be chosen, and Qt's default filter stays selected.
    const QString local = dialogs().openFile(&main_.window(), QString(), {}, -1);
    if (local.isEmpty()) return;
    if (!ensureStaging()) return;
    if (const int rc = editor_.replace(path, s(local)); rc != 0) refuse(q(path), rc);
    refresh();
}

void EditCommands::deleteEntries() {
    if (main_.isBusy()) return;
    std::vector<std::string> paths;
    // Rows without a path are skipped; if none remain, no staging is started.
    for (int row : tab_.highlightedRows())
        if (std::string p = pathOfRow(row); !p.empty()) paths.push_back(p);
    if (paths.empty() || !ensureStaging()) return;
    // The first refusal stops the remaining deletions; earlier ones stay in effect.
    for (const std::string& p : paths)
        if (const int rc = editor_.remove(p); rc != 0) {
            refuse(q(p), rc);
            break;
        }
    refresh();
}

// ---- open in the application

void EditCommands::openEntry() {
    if (main_.isBusy()) return;
    const std::vector<int> rows = tab_.highlightedRows();
    if (rows.empty()) return;
    const int row = rows.front();
    const std::string path = pathOfRow(row);
    if (path.empty()) return;
    QByteArray bytes;
    // The catalogue is copied by value and the edited flag read before the long run, so the work
    // lambda reads a fixed snapshot.
    const Catalogue catalogue = tab_.catalogue();
    const bool edited = showsEdits();
    const LongResult result = main_.runLong({
        .work =
            [&](GuiProgress& progress) {
                EntryBytes read;
                if (edited) {
                    // SIZE_MAX puts no cap on how many bytes are read.
                    read = readEdited(row, SIZE_MAX, progress);
                } else {
                    InputFile archive(catalogue.path);
                    read = read_entry_bytes(archive, catalogue.entries[static_cast<std::size_t>(row)], SIZE_MAX, progress);
                }
                bytes = QByteArray(reinterpret_cast<const char*>(read.bytes.data()), static_cast<qsizetype>(read.bytes.size()));
            },
        .after = [&](LongResult) { main_.setGauge(Gauge::Entry, 0, 0); },
        .stoppable = true,
    });
    if (result != LongResult::Done) return;
    // The bytes are placed through opened_ under the last part of the entry's path: "maps/a.txt"
    // gives "a.txt", and a path without '/' keeps its whole name because npos + 1 is 0.
    const QString local = opened_.place(q(path), q(path.substr(path.rfind('/') + 1)), bytes);
    // An empty local path, or a desktop that cannot open the file, gives one error that names
    // whichever path is known.
    if (local.isEmpty() || !dialogs().openUrl(QUrl::fromLocalFile(local).toString()))
        main_.errorBox(text("Edit_CannotOpen").arg(local.isEmpty() ? q(path) : local));
}

void EditCommands::checkOpenedFiles() {
    // checking_ stops nested runs, for example one started by a new window activation while a
    // question box from this loop is open.
    if (checking_ || main_.isBusy()) return;
    checking_ = true;
    bool tookBack = false;
    for (const OpenedFiles::Opened& o : opened_.changedSinceAsked()) {
        if (dialogs().messageBox(&main_.window(), text("Edit_AskCaption"), text("Edit_OpenedChanged").arg(o.entryPath),
                                 BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
            continue;
        // If staging cannot begin, the rest of the loop is abandoned.
        if (!ensureStaging()) break;
        tookBack = true;  // the list follows, also when the replacement is refused
        if (const int rc = editor_.replace(s(o.entryPath), s(o.local)); rc != 0) {
            refuse(o.entryPath, rc);
            continue;
        }
        // Only a replacement that succeeded marks the file as taken back.
        opened_.takenBack(o.local);
    }
    if (tookBack) refresh();
    checking_ = false;
}

// ---- save, save as, discard

bool EditCommands::save() {
    // With nothing pending there is nothing to save, and false is returned.
    if (main_.isBusy() || !editor_.pending()) return false;
    mount::WriteBackResult result;
    main_.runLong({
        .work = [&](GuiProgress& progress) { result = editor_.save(default_thread_count(), progress); },
        .stoppable = true,
    });
    using Outcome = mount::WriteBackResult::Outcome;
    // The archive changed on disk since staging began, so it is not overwritten; the user may
    // write the edits to a new file instead.
    if (result.outcome == Outcome::ArchiveChanged) {
        if (dialogs().messageBox(&main_.window(), text("Edit_AskCaption"),
                                 text("Edit_ChangedOnDisk").arg(q(editor_.archive())), BoxIcon::Question,
                                 BoxButtons::YesNo) == BoxAnswer::Yes)
            return saveAs();
        return false;
    }
    if (result.outcome == Outcome::Failed) {
        // No message is shown while the program is quitting or when the core gave no text.
        if (!main_.exitRequested() && !result.message.empty())
            main_.errorBox(text("Edit_SaveFailed").arg(q(result.message)));
        return false;
    }
    leaveEditedView();
    // The saved archive is opened again so the tab shows what was written.
    if (!main_.exitRequested()) tab_.OpenArchive();
    return true;
}

bool EditCommands::saveAs() { return saveAsTo(false); }

bool EditCommands::saveAsTo(bool leftover) {
    // A leftover save writes edits left from earlier, so it goes ahead even with nothing pending.
    if (main_.isBusy() || (!leftover && !editor_.pending())) return false;
    QString target;
    bool done = false;
    main_.runLong({
        .prepare =
            [&] {
                // The file dialog runs in prepare; an empty choice cancels before any work starts.
                target = dialogs().saveFile(&main_.window(), QFileInfo(q(editor_.archive())).absolutePath(),
                                            qt_filters(kSaveArchiveFilter), 0, ".fs");
                return !target.isEmpty();
            },
        .work =
            [&](GuiProgress& progress) {
                if (leftover)
                    editor_.saveLeftoverAs(s(target), default_thread_count(), progress);
                else
                    editor_.saveAs(s(target), default_thread_count(), progress);
            },
        .after = [&](LongResult result) { done = result == LongResult::Done; },
        .stoppable = true,
    });
    if (!done) return false;
    // The edits live on in the new archive; the old one stays as it was.
    if (!leftover) editor_.discard();
    leaveEditedView();
    // The new archive is opened the way a dropped one would be, unless the program is quitting.
    if (!main_.exitRequested()) tab_.openDroppedArchive(target);
    return true;
}

void EditCommands::discard() {
    if (main_.isBusy() || !editor_.staging()) return;
    // Asks first; anything but Yes keeps the staged edits.
    if (dialogs().messageBox(&main_.window(), text("Edit_AskCaption"), text("Edit_DiscardAsk"), BoxIcon::Question,
                             BoxButtons::YesNo) != BoxAnswer::Yes)
        return;
    editor_.discard();
    refresh();
}

// true lets the caller go on: nothing was pending, the save succeeded, or the edits were
// discarded. Cancel or a failed save gives false.
bool EditCommands::askToSave() {
    if (!editor_.pending()) return true;
    switch (dialogs().messageBox(&main_.window(), text("Edit_AskCaption"), text("Edit_AskSave").arg(q(editor_.archive())),
                                 BoxIcon::Question, BoxButtons::YesNoCancel)) {
        case BoxAnswer::Yes: return save();
        case BoxAnswer::No: editor_.discard(); refresh(); return true;
        default: return false;
    }
}

bool EditCommands::mayQuit() {
    // While a command runs, quitting is not held up here.
    if (main_.isBusy()) return true;
    // Files opened elsewhere are first offered back; the user must then confirm quitting with any
    // that were never taken back.
    checkOpenedFiles();
    if (!opened_.notTakenBack().empty() &&
        dialogs().messageBox(&main_.window(), text("Edit_AskCaption"), text("Edit_OpenedQuit"), BoxIcon::Question,
                             BoxButtons::YesNo) != BoxAnswer::Yes)
        return false;
    return askToSave();
}

bool EditCommands::mayLeaveArchive() { return askToSave(); }

void EditCommands::archiveOpened(const std::string& path) {
    if (editor_.staging()) editor_.discard();  // asked before; nothing is pending here
    showing_ = false;
    listing_ = {};
    main_.setReadyText({});
    // Files opened from the previous archive are forgotten.
    opened_.forgetAll();
    editor_.setArchive(path);
    // The leftover offer waits for the event loop, so it comes after the opening has finished.
    if (!path.empty()) QTimer::singleShot(0, this, &EditCommands::offerLeftover);
}

void EditCommands::offerLeftover() {
    if (main_.isBusy() || editor_.archive().empty()) return;
    // Restorable: resume the earlier edits or drop them. ArchiveChanged: the archive changed since
    // then, so the earlier edits can only be saved to a new file, or dropped.
    switch (editor_.leftover()) {
        case ArchiveEditor::Leftover::Restorable:
            if (dialogs().messageBox(&main_.window(), text("Edit_AskCaption"),
                                     text("Edit_RestoreAsk").arg(q(editor_.archive())), BoxIcon::Question,
                                     BoxButtons::YesNo) == BoxAnswer::Yes) {
                if (ensureStaging()) refresh();
            } else {
                editor_.discardLeftover();
            }
            break;
        case ArchiveEditor::Leftover::ArchiveChanged:
            if (dialogs().messageBox(&main_.window(), text("Edit_AskCaption"),
                                     text("Edit_RestoreChanged").arg(q(editor_.archive())), BoxIcon::Question,
                                     BoxButtons::YesNo) == BoxAnswer::Yes) {
                saveAsTo(true);
            } else {
                // A failure to drop the leftover is shown as a core error instead of leaving the
                // event handler as an exception.
                try {
                    editor_.discardLeftover();
                } catch (const std::exception& error) {
                    main_.showCoreError(error);
                }
            }
            break;
        default: break;
    }
}

// ---- EditedSource

bool EditCommands::showsEdits() const { return showing_; }

ExtractResult EditCommands::extractEdited(const std::vector<bool>& checked, bool all, const ExtractSettings& settings,
                                          Progress& progress) {
    // Extraction works from the editor's tree and listing_, so checked must follow listing_'s row
    // order.
    return mount::extract_tree(editor_.tree(), listing_, checked, all, settings, progress);
}

EntryBytes EditCommands::readEdited(int row, std::size_t cap, Progress& progress) {
    return mount::read_tree_bytes(editor_.tree(), pathOfRow(row), cap, progress);
}

std::string EditCommands::editedPath(int row) const { return pathOfRow(row); }

// ---- drops and the focus

bool EditCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &main_.window()) {
        // An activation of the window schedules the check for changed opened files to run after
        // the event is handled; the event itself still goes on.
        if (event->type() == QEvent::WindowActivate) QTimer::singleShot(0, this, &EditCommands::checkOpenedFiles);
        return false;
    }
    // A drag is accepted only when every URL is a local file, an archive is open and no command
    // runs.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDropEvent*>(event);
        // Entries dragged out of the list come as files just extracted for the drag: let fall
        // back on the list, they are not new files to add.
        if (drag->source() == &tab_.fileListView()) return false;
        const QMimeData* data = drag->mimeData();
        const QList<QUrl> urls = data && data->hasUrls() ? data->urls() : QList<QUrl>();
        const bool local = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
        if (local && !main_.isBusy() && !editor_.archive().empty()) {
            drag->acceptProposedAction();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        QStringList locals;
        // Each dropped URL is turned into a local path.
        for (const QUrl& u : drop->mimeData()->urls()) locals << u.toLocalFile();
        drop->acceptProposedAction();
        // One archive dropped opens it, as anywhere on the window.
        if (locals.size() == 1 && ExtractTab::isArchivePath(locals.front()) && !QFileInfo(locals.front()).isDir()) {
            tab_.openDroppedArchive(locals.front());
            return true;
        }
        // Files go into the folder of the entry under the cursor; entryAt's result goes through
        // pathOfRow, so a spot with no entry gives an empty path.
        const QModelIndex under = tab_.fileListView().indexAt(drop->position().toPoint());
        addLocal(locals, q(parent_of(pathOfRow(tab_.fileListView().entryAt(under)))));
        return true;
    }
    return false;
}

}  // namespace dravik::ui
