// Changing an archive in the window: each edit and its refusals, a save equal byte for byte to
// a build of the expected tree (both games), Save As, Discard, the unsaved-edits questions, the
// one owner against a mount's lock, restoring what a killed window left, the check that the
// archive did not change on disk, and an entry opened in its application and taken back.
#include "fixtures.h"

#include "archive/archive_builder.h"
#include "archive/source_scan.h"
#include "env_override.h"
#include "mount/staged_archive.h"
#include "mount/staging_lock.h"
#include "mount/staging_place.h"
#include "shell/edit_commands.h"
#include "shell/file_list_model.h"
#include "test_archive.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QMenuBar>

#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

using namespace shelltest;
using dravik::fs::Game;
using dravik::ui::EditCommands;
using dravik::ui::FileListModel;

namespace {

using Tree = std::map<std::string, std::string>;  // relative path -> contents ("X/" a folder)

void writeTree(const std::string& folder, const Tree& tree) {
    for (const auto& [path, data] : tree) {
        const std::string full = folder + "/" + path;
        if (path.back() == '/') {
            std::filesystem::create_directories(full);
            continue;
        }
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << data;
    }
}

// What a fresh build of `tree` writes for `game`, no pieces reused.
std::string buildOf(const dravik::test::TempDir& scratch, const std::string& name, const Tree& tree, Game game) {
    const std::string folder = scratch.file(name + ".src");
    std::filesystem::create_directories(folder);
    writeTree(folder, tree);
    dravik::BuildRequest request;
    request.source_folder = folder;
    request.dirs = dravik::scan_source_folder(folder);
    request.game = game;
    request.target = scratch.file(name + ".fs");
    dravik::build_archive_in_memory(request, 2);
    return request.target;
}

std::string bytesOf(const std::string& path) { return dravik::read_whole_file(path); }

QStringList listTexts(MainWindow& form) {
    QStringList out;
    auto* model = child<QAbstractItemView>(form, "zoznam_suborov")->model();
    for (int i = 0; i < model->rowCount(); ++i) out << model->index(i, 0).data().toString();
    return out;
}

QList<bool> changedMarks(MainWindow& form) {
    QList<bool> out;
    auto* model = child<QAbstractItemView>(form, "zoznam_suborov")->model();
    for (int i = 0; i < model->rowCount(); ++i) out << model->index(i, 0).data(FileListModel::ChangedRole).toBool();
    return out;
}

void select(MainWindow& form, int row) {
    auto* list = child<QAbstractItemView>(form, "zoznam_suborov");
    list->selectionModel()->clear();
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void open(Surroundings& s, MainWindow& form, const std::string& archive) {
    s.dialogs.openFiles.enqueue(q(archive));
    form.extractTab().browseForArchive();
}

QString panel0(MainWindow& form) { return child<QLabel>(form, "statistiky_panel0")->text(); }

const Tree kStart = {
    {"DATA/C.TXT", "charlie"},
    {"MAPS/A.DAT", std::string(30000, 'a') + "end"},
    {"MAPS/B.DAT", "bravo"},
    {"MAPS/OLD/D.DAT", "delta"},
};

// Every test's own state folder, so staging folders and locks never meet another test's.
struct State {
    dravik::test::TempDir home{"state"};
    dravik::test::EnvOverride env{"XDG_STATE_HOME", home.path()};
    bool empty() const {
        const std::string mounts = home.path() + "/dravik/mounts";
        return !std::filesystem::exists(mounts) || std::filesystem::is_empty(mounts);
    }
};

}  // namespace

class EditTest : public QObject {
    Q_OBJECT

private slots:
    void editMenuComesAfterHelpWithItsKeys() {
        Surroundings s;
        State state;
        MainWindow form;
        const QList<QAction*> menus = child<QMenuBar>(form, "ActionMainMenuBar1")->actions();
        QCOMPARE(menus.size(), 4);
        QCOMPARE(menus.back()->menu()->objectName(), QString("menu_Edit"));
        QCOMPARE(menus[2]->menu()->objectName(), QString("menu_Help"));
        const std::pair<const char*, QKeySequence> keys[] = {
            {"edit_add_files", QKeySequence(Qt::Key_Insert)},       {"edit_rename", QKeySequence(Qt::Key_F2)},
            {"edit_delete", QKeySequence(Qt::Key_Delete)},          {"edit_open", QKeySequence(Qt::SHIFT | Qt::Key_Return)},
            {"edit_save", QKeySequence(Qt::CTRL | Qt::Key_S)},      {"edit_save_as", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        };
        for (const auto& [name, key] : keys) QCOMPARE(child<QAction>(form, name)->shortcut(), key);
        QCOMPARE(form.editCommands().actions().size(), std::size_t(9));
    }

    // Delete, rename into a new folder, replace, add and a new folder, then Ctrl+S: the archive
    // equals a fresh build of the tree expected, and opening it to look left no trace.
    void savedEditsEqualAFreshBuild_data() {
        QTest::addColumn<int>("game");
        QTest::newRow("Battle Isle") << static_cast<int>(Game::BattleIsle);
        QTest::newRow("Chaser") << static_cast<int>(Game::Chaser);
    }
    void savedEditsEqualAFreshBuild() {
        QFETCH(int, game);
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, static_cast<Game>(game));
        MainWindow form;
        open(s, form, archive);
        QCOMPARE(listTexts(form), (QStringList{"DATA\\C.TXT", "MAPS\\A.DAT", "MAPS\\B.DAT", "MAPS\\OLD\\D.DAT"}));
        QVERIFY(state.empty());  // looking takes no lock and stages nothing
        EditCommands& edit = form.editCommands();

        select(form, 2);  // MAPS\B.DAT
        child<QAction>(form, "edit_delete")->trigger();
        QCOMPARE(listTexts(form), (QStringList{"DATA\\C.TXT", "MAPS\\A.DAT", "MAPS\\OLD\\D.DAT"}));
        QVERIFY(!state.empty());
        QCOMPARE(panel0(form), builtinText("Edit_Unsaved").arg(1));

        select(form, 0);  // DATA\C.TXT -> NEW/C2.TXT
        s.dialogs.texts.enqueue("NEW/C2.TXT");
        edit.renameEntry();
        const std::string local = s.files.file("replacement.dat");
        std::ofstream(local, std::ios::binary) << "a new alpha";
        select(form, 0);  // MAPS\A.DAT
        s.dialogs.openFiles.enqueue(q(local));
        edit.replaceEntry();
        const std::string added = s.files.file("added");
        writeTree(added, {{"E.DAT", "echo"}, {"SUB/F.DAT", "foxtrot"}});
        s.dialogs.texts.enqueue("MAPS");
        edit.addLocal({q(added + "/E.DAT"), q(added + "/SUB")}, "");
        s.dialogs.texts.enqueue("EMPTY");
        edit.newFolder();
        QVERIFY2(s.dialogs.boxes.empty(), qPrintable(s.dialogs.boxes.empty() ? "" : s.dialogs.boxes.front().text));

        const Tree expected = {
            {"DATA/", ""},  // emptied: Battle Isle keeps it, Chaser drops it
            {"EMPTY/", ""},
            {"MAPS/A.DAT", "a new alpha"},
            {"MAPS/E.DAT", "echo"},
            {"MAPS/OLD/D.DAT", "delta"},
            {"MAPS/SUB/F.DAT", "foxtrot"},
            {"NEW/C2.TXT", "charlie"},
        };
        // The list is the edited tree in the order a build writes it, the changed ones marked.
        QStringList wanted{"MAPS\\A.DAT", "MAPS\\E.DAT", "NEW\\C2.TXT", "MAPS\\OLD\\D.DAT", "MAPS\\SUB\\F.DAT"};
        QCOMPARE(listTexts(form), wanted);
        QCOMPARE(changedMarks(form), (QList<bool>{true, true, true, false, true}));

        child<QAction>(form, "edit_save")->trigger();
        QCOMPARE(bytesOf(archive), bytesOf(buildOf(s.files, "expected", expected, static_cast<Game>(game))));
        QVERIFY(state.empty());
        QCOMPARE(listTexts(form), wanted);  // opened anew
        QCOMPARE(changedMarks(form), (QList<bool>{false, false, false, false, false}));
    }

    // Each edit is refused as the mount refuses it, with a box saying why; nothing changes.
    void refusedEditsSayWhy_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("why");
        QTest::newRow("name taken, case aside") << "rename" << "maps/b.dat" << "Edit_WhyExists";
        QTest::newRow("file at the top") << "rename" << "TOP.DAT" << "Edit_WhyPlace";
        QTest::newRow("dot folder") << "folder" << "MAPS/.hidden" << "Edit_WhyPlace";
        QTest::newRow("drive name") << "folder" << "C:" << "Edit_WhyName";
        QTest::newRow("no Windows-1250 form") << "rename" << QString::fromUtf8("MAPS/\u4e2d.DAT") << "Edit_WhyName";
        QTest::newRow("X inside X") << "folder" << "MAPS/MAPS" << "Edit_WhyPlace";
        QTest::newRow("too long") << "rename" << "MAPS/" + QString(256, 'x') << "Edit_WhyLong";
    }
    void refusedEditsSayWhy() {
        QFETCH(QString, command);
        QFETCH(QString, typed);
        QFETCH(QString, why);
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::BattleIsle);
        MainWindow form;
        open(s, form, archive);
        select(form, 1);  // MAPS\A.DAT
        s.dialogs.texts.enqueue(typed);
        if (command == "rename")
            form.editCommands().renameEntry();
        else
            form.editCommands().newFolder();
        QCOMPARE(s.dialogs.boxes.size(), std::size_t(1));
        QVERIFY2(s.dialogs.boxes[0].text.endsWith(builtinText(why.toLatin1().constData())),
                 qPrintable(s.dialogs.boxes[0].text));
        QCOMPARE(listTexts(form), (QStringList{"DATA\\C.TXT", "MAPS\\A.DAT", "MAPS\\B.DAT", "MAPS\\OLD\\D.DAT"}));
        QVERIFY(state.empty());  // a refused first edit leaves nothing staged
    }

    // An archive a build would not reproduce opens as ever but takes no edit.
    void archiveABuildWouldNotReproduceRefusesEdits() {
        Surroundings s;
        State state;
        dravik::test::TestArchive a;
        a.dirs = {"MAPS"};
        a.entries.push_back(dravik::test::entry("A.DAT", dravik::test::bytes_of("one"), 0));
        a.entries.push_back(dravik::test::entry("A.DAT", dravik::test::bytes_of("two"), 0));
        const std::string archive = a.write(s.files.file("twice.fs"));
        MainWindow form;
        open(s, form, archive);
        QCOMPARE(listTexts(form).size(), 2);
        select(form, 0);
        form.editCommands().deleteEntries();
        QCOMPARE(s.dialogs.boxes.size(), std::size_t(1));
        QVERIFY(s.dialogs.boxes[0].text.startsWith(builtinText("Edit_NotEditable").arg("")));
        QVERIFY(s.dialogs.boxes[0].text.contains("twice.fs"));
        QCOMPARE(listTexts(form).size(), 2);
    }

    // Save As writes the edited tree elsewhere and opens it; the old archive stays as it was.
    // Discard drops the edits.
    void saveAsLeavesTheOldArchiveAndDiscardDropsEdits() {
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::Chaser);
        const std::string before = bytesOf(archive);
        MainWindow form;
        open(s, form, archive);
        select(form, 0);
        form.editCommands().deleteEntries();
        const std::string target = s.files.file("copy.fs");
        s.dialogs.saveFiles.enqueue(q(target));
        child<QAction>(form, "edit_save_as")->trigger();
        QCOMPARE(bytesOf(archive), before);
        Tree expected = kStart;
        expected.erase("DATA/C.TXT");
        QCOMPARE(bytesOf(target), bytesOf(buildOf(s.files, "expected", expected, Game::Chaser)));
        QCOMPARE(child<QLineEdit>(form, "cesta_k_fs")->text(), q(target));
        QCOMPARE(listTexts(form).size(), 3);
        QVERIFY(state.empty());

        select(form, 0);
        form.editCommands().deleteEntries();
        QCOMPARE(listTexts(form).size(), 2);
        s.dialogs.answers.enqueue(BoxAnswer::Yes);
        child<QAction>(form, "edit_discard")->trigger();
        QCOMPARE(listTexts(form).size(), 3);
        QVERIFY(state.empty());
        QCOMPARE(bytesOf(target), bytesOf(buildOf(s.files, "expected2", expected, Game::Chaser)));
    }

    // Opening another archive or quitting with unsaved edits asks: Cancel keeps everything,
    // No discards, Yes saves.
    void unsavedEditsAreAskedAbout() {
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::BattleIsle);
        const std::string other = buildOf(s.files, "other", {{"X/Y.DAT", "y"}}, Game::BattleIsle);
        const std::string before = bytesOf(archive);
        MainWindow form;
        open(s, form, archive);
        select(form, 0);
        form.editCommands().deleteEntries();

        s.dialogs.answers.enqueue(BoxAnswer::Cancel);
        open(s, form, other);
        QCOMPARE(child<QLineEdit>(form, "cesta_k_fs")->text(), q(archive));
        QCOMPARE(listTexts(form).size(), 3);
        QCOMPARE(s.dialogs.boxes.back().buttons, BoxButtons::YesNoCancel);
        s.dialogs.answers.enqueue(BoxAnswer::Cancel);
        QVERIFY(!form.editCommands().mayQuit());
        QCOMPARE(listTexts(form).size(), 3);

        s.dialogs.answers.enqueue(BoxAnswer::No);
        open(s, form, other);
        QCOMPARE(listTexts(form), QStringList{"X\\Y.DAT"});
        QCOMPARE(bytesOf(archive), before);
        QVERIFY(state.empty());

        // Yes saves, and then the window may go.
        open(s, form, archive);
        select(form, 0);
        form.editCommands().deleteEntries();
        s.dialogs.answers.enqueue(BoxAnswer::Yes);
        QVERIFY(form.editCommands().mayQuit());
        Tree expected = kStart;
        expected.erase("DATA/C.TXT");
        expected["DATA/"] = "";
        QCOMPARE(bytesOf(archive), bytesOf(buildOf(s.files, "expected", expected, Game::BattleIsle)));
    }

    // A mount holding the archive's staging lock refuses the window's edits, naming the mount.
    void aMountsLockRefusesEditsNamingIt() {
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::BattleIsle);
        std::filesystem::create_directories(dravik::mount::mounts_folder());
        auto lock = dravik::mount::StagingLock::acquire(dravik::mount::staging_folder_of(archive),
                                                        "dravik-cli mount at /mnt/x (pid 42)");
        MainWindow form;
        open(s, form, archive);
        select(form, 0);
        form.editCommands().deleteEntries();
        QCOMPARE(s.dialogs.boxes.size(), std::size_t(1));
        QVERIFY(s.dialogs.boxes[0].text.contains("dravik-cli mount at /mnt/x (pid 42)"));
        QCOMPARE(listTexts(form).size(), 4);
    }

    // What a killed window left (the staging folder with its list, no lock) is offered at the
    // next opening: restored, the list shows it; when the archive changed since, Save As.
    void stagedEditsLeftByAKillAreRestored() {
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::BattleIsle);
        std::filesystem::create_directories(dravik::mount::mounts_folder());
        {
            dravik::mount::StagedArchive staged(dravik::mount::ArchiveView::open(archive), archive,
                                                dravik::mount::staging_folder_of(archive), false);
            QCOMPARE(staged.tree().unlink("/MAPS/B.DAT"), 0);
        }
        MainWindow form;
        s.dialogs.answers.enqueue(BoxAnswer::Yes);
        open(s, form, archive);
        QTRY_COMPARE(s.dialogs.boxes.size(), std::size_t(1));
        QCOMPARE(s.dialogs.boxes[0].text, builtinText("Edit_RestoreAsk").arg(q(archive)));
        QCOMPARE(listTexts(form), (QStringList{"DATA\\C.TXT", "MAPS\\A.DAT", "MAPS\\OLD\\D.DAT"}));
        child<QAction>(form, "edit_save")->trigger();
        Tree expected = kStart;
        expected.erase("MAPS/B.DAT");
        QCOMPARE(bytesOf(archive), bytesOf(buildOf(s.files, "expected", expected, Game::BattleIsle)));
    }

    void stagedEditsOfAnArchiveChangedSinceOfferSaveAs() {
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::BattleIsle);
        std::filesystem::create_directories(dravik::mount::mounts_folder());
        {
            dravik::mount::StagedArchive staged(dravik::mount::ArchiveView::open(archive), archive,
                                                dravik::mount::staging_folder_of(archive), false);
            std::uint64_t h = 0;
            QCOMPARE(staged.tree().create("/MAPS/N.DAT", 0644, h), 0);
            QCOMPARE(staged.tree().write(h, 0, "new", 3), 3);
            staged.tree().release(h);
        }
        // Touched since: the same bytes, another time.
        std::filesystem::last_write_time(archive, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
        const std::string before = bytesOf(archive);
        MainWindow form;
        const std::string target = s.files.file("rescued.fs");
        s.dialogs.answers.enqueue(BoxAnswer::Yes);
        s.dialogs.saveFiles.enqueue(q(target));
        open(s, form, archive);
        QTRY_COMPARE(s.dialogs.boxes.size(), std::size_t(1));
        QCOMPARE(s.dialogs.boxes[0].text, builtinText("Edit_RestoreChanged").arg(q(archive)));
        QTRY_VERIFY(QFile::exists(q(target)));
        QCOMPARE(bytesOf(archive), before);
        Tree expected = kStart;
        expected["MAPS/N.DAT"] = "new";
        QCOMPARE(bytesOf(target), bytesOf(buildOf(s.files, "expected", expected, Game::BattleIsle)));
        QVERIFY(state.empty());
    }

    // An archive changed on disk after it was opened is not saved over; Save As is offered.
    void anArchiveChangedOnDiskIsNotSavedOver() {
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::BattleIsle);
        MainWindow form;
        open(s, form, archive);
        select(form, 0);
        form.editCommands().deleteEntries();
        std::filesystem::last_write_time(archive, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
        const std::string before = bytesOf(archive);
        s.dialogs.answers.enqueue(BoxAnswer::No);
        QVERIFY(!form.editCommands().save());
        QCOMPARE(s.dialogs.boxes.back().text, builtinText("Edit_ChangedOnDisk").arg(q(archive)));
        QCOMPARE(bytesOf(archive), before);
        QCOMPARE(listTexts(form).size(), 3);  // the edits stay
    }

    // Open writes the entry into a private folder and hands it to the desktop; a change made
    // there is offered once when the window gets the focus, and Yes stages it.
    void openedEntryChangedIsTakenBack() {
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::BattleIsle);
        MainWindow form;
        open(s, form, archive);
        select(form, 2);  // MAPS\B.DAT
        child<QAction>(form, "edit_open")->trigger();
        QCOMPARE(s.dialogs.urls.size(), 1);
        const QString local = QUrl(s.dialogs.urls[0]).toLocalFile();
        QCOMPARE(QFileInfo(local).fileName(), QString("B.DAT"));
        QCOMPARE(QFile::permissions(local) & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), QFile::Permissions());
        QCOMPARE(QFile::permissions(QFileInfo(local).path()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QCOMPARE(QString::fromStdString(bytesOf(local.toStdString())), QString("bravo"));

        form.editCommands().checkOpenedFiles();  // unchanged: nothing asked
        QVERIFY(s.dialogs.boxes.empty());
        // An editor that saves by writing a new file and renaming it over the old one.
        std::ofstream(local.toStdString() + ".tmp", std::ios::binary) << "bravo, edited";
        QVERIFY(std::rename((local.toStdString() + ".tmp").c_str(), local.toStdString().c_str()) == 0);
        s.dialogs.answers.enqueue(BoxAnswer::Yes);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&form, &activate);
        QTRY_COMPARE(s.dialogs.boxes.size(), std::size_t(1));
        QCOMPARE(s.dialogs.boxes[0].text, builtinText("Edit_OpenedChanged").arg("MAPS/B.DAT"));
        QCOMPARE(changedMarks(form), (QList<bool>{false, false, true, false}));
        form.editCommands().checkOpenedFiles();  // asked once
        QCOMPARE(s.dialogs.boxes.size(), std::size_t(1));

        // Preview reads the edited state.
        QVERIFY(form.editCommands().save());
        Tree expected = kStart;
        expected["MAPS/B.DAT"] = "bravo, edited";
        QCOMPARE(bytesOf(archive), bytesOf(buildOf(s.files, "expected", expected, Game::BattleIsle)));
    }

    // Files and folders dropped on the list from a file manager go to a folder the user picks,
    // proposed as the folder of the entry under the drop; one archive dropped there still opens.
    void droppedFilesAreAddedAndADroppedArchiveOpens() {
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::BattleIsle);
        const std::string other = buildOf(s.files, "other", {{"X/Y.DAT", "y"}}, Game::BattleIsle);
        MainWindow form;
        open(s, form, archive);
        const std::string local = s.files.file("dropped");
        writeTree(local, {{"G.DAT", "golf"}});
        auto* list = child<QAbstractItemView>(form, "zoznam_suborov");
        const QPoint onFirst = list->visualRect(list->model()->index(0, 0)).center();  // DATA\C.TXT
        auto dropAt = [&](const QString& path) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            QDragEnterEvent enter(onFirst, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(onFirst), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &drop);
            QVERIFY(drop.isAccepted());
        };
        s.dialogs.texts.enqueue("DATA/NEW");
        dropAt(q(local + "/G.DAT"));
        QCOMPARE(s.dialogs.askedTexts, QStringList{"DATA"});
        QCOMPARE(listTexts(form).first(), QString("DATA\\C.TXT"));
        QVERIFY(listTexts(form).contains("DATA\\NEW\\G.DAT"));
        QCOMPARE(panel0(form), builtinText("Edit_Unsaved").arg(2));  // a file and a folder

        s.dialogs.answers.enqueue(BoxAnswer::No);  // drop the edits
        dropAt(q(other));
        QCOMPARE(listTexts(form), QStringList{"X\\Y.DAT"});
        QVERIFY(state.empty());
    }

    // Shift+Enter on the list is Open (Enter alone stays the preview); quitting with an opened
    // file changed and not taken back asks first.
    void shiftEnterOpensAndQuittingAsksAboutChangedOpenedFiles() {
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::BattleIsle);
        MainWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        open(s, form, archive);
        auto* list = child<QAbstractItemView>(form, "zoznam_suborov");
        select(form, 0);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(s.dialogs.urls.size(), 1);
        const QString local = QUrl(s.dialogs.urls[0]).toLocalFile();
        QVERIFY(form.findChildren<QWidget*>("PreviewWindow").isEmpty());
        std::ofstream(local.toStdString(), std::ios::binary | std::ios::app) << " and more";
        s.dialogs.answers.enqueue(BoxAnswer::No);  // not taken back
        s.dialogs.answers.enqueue(BoxAnswer::No);  // do not quit
        QVERIFY(!form.editCommands().mayQuit());
        QCOMPARE(s.dialogs.boxes.size(), std::size_t(2));
        QCOMPARE(s.dialogs.boxes[1].text, builtinText("Edit_OpenedQuit"));
        QCOMPARE(listTexts(form).size(), 4);
        QVERIFY(state.empty());
    }

    // While edits are pending, extraction writes the edited tree.
    void extractionReadsTheEditedTree() {
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::BattleIsle);
        MainWindow form;
        open(s, form, archive);
        select(form, 0);
        s.dialogs.texts.enqueue("MAPS/C.TXT");
        form.editCommands().renameEntry();
        const std::string out = s.files.file("out");
        std::filesystem::create_directories(out);
        s.dialogs.folders.enqueue(q(out + "/"));
        form.extractTab().chooseOutputFolder();
        form.extractTab().extractAll();
        QCOMPARE(bytesOf(out + "/MAPS/C.TXT"), std::string("charlie"));
        QVERIFY(!std::filesystem::exists(out + "/DATA/C.TXT"));
        QCOMPARE(bytesOf(out + "/MAPS/OLD/D.DAT"), std::string("delta"));
    }

    // Test archive judges the file on disk, and says so while edits are pending; the edits
    // stay announced.
    void testArchiveSaysItTestsTheSavedArchive() {
        Surroundings s;
        State state;
        const std::string archive = buildOf(s.files, "start", kStart, Game::BattleIsle);
        MainWindow form;
        open(s, form, archive);
        form.extractTab().testArchive();
        QCOMPARE(s.dialogs.boxes.size(), std::size_t(1));
        QVERIFY(!s.dialogs.boxes[0].text.contains(builtinText("Test_SavedOnly")));
        select(form, 0);
        QVERIFY(!child<QLabel>(form, "info_meno")->text().isEmpty());
        form.editCommands().deleteEntries();
        QVERIFY(child<QLabel>(form, "info_meno")->text().isEmpty());  // no details of an entry that is gone
        const int shown = listTexts(form).size();
        form.extractTab().testArchive();
        QCOMPARE(s.dialogs.boxes.size(), std::size_t(2));
        QVERIFY(s.dialogs.boxes[1].text.startsWith(builtinText("Test_AllSound").arg(shown + 1)));
        QVERIFY(s.dialogs.boxes[1].text.endsWith(builtinText("Test_SavedOnly")));
        // The status bar still says that edits are unsaved once the test is over.
        QCOMPARE(panel0(form), builtinText("Edit_Unsaved").arg(1));
    }
};

static Register<EditTest> registerEditTest;

#include "edit_test.moc"
