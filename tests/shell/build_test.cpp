// The build tab at work: choosing and scanning the source folder, the game and the save
// dialog's preset, the question, a build for each game that reads back, and the refusals.
#include "fixtures.h"
#include "hook_guard.h"

#include "archive/open_archive.h"
#include "common/file_io.h"
#include "extract/extract_commands.h"
#include "lang/extra_texts.h"
#include "test_archive.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace shelltest;
using dravik::test::HookGuard;

namespace {

// An unopenable path gives an empty array, so a missing file reads the same as an empty one; the
// round-trip check below also tests existence for that reason.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are made first so nested paths such as A/B/two.bin can be written; a failed open
// records a QVERIFY failure and returns from this helper only, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A\one.txt, A\B\two.bin (16384 noisy bytes: a whole piece and an empty one), EMPTYDIR
// holding only a folder, and a file at the top that is never packed.
QString makeTree(const dravik::test::TempDir& dir) {
    // The root keeps its trailing slash, so every path below is formed by plain concatenation such
    // as root + "A/one.txt".
    const QString root = q(dir.file("tree/"));
    writeFile(root + "A/one.txt", "first file of the tree\n");
    auto noise = dravik::test::noise(16384);
    writeFile(root + "A/B/two.bin", QByteArray(reinterpret_cast<const char*>(noise.data()), qsizetype(noise.size())));
    // An empty file puts a zero-length entry into the archive; the scan test expects it listed
    // before one.txt in folder A.
    writeFile(root + "A/empty.dat", QByteArray());
    // EMPTYDIR holds no file of its own, only INNER/deep.txt; the Chaser build drops it from the
    // folder list while Battle Isle keeps it.
    writeFile(root + "EMPTYDIR/INNER/deep.txt", "deep\n");
    writeFile(root + "top.txt", "not packed\n");
    return root;
}

// Texts are collected in row order, so comparisons against these lists check the order as well as
// the contents.
QStringList lines(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// QWidget::isEnabled is false also when an ancestor is disabled, so this reports what the user can
// actually use.
bool enabled(MainWindow& form, const char* name) { return child<QWidget>(form, name)->isEnabled(); }

// Scans `root`, picks Battle Isle and confirms `target` in the save dialog: Start is then ready.
void chooseBattleIsleBuild(Surroundings& s, MainWindow& form, const QString& root, const QString& target) {
    // Each dialog answer is queued before the call that opens that dialog; the folder must be
    // scanned before the game can be chosen, and index 0 is Battle Isle.
    s.dialogs.folders.enqueue(root);
    form.buildTab().chooseSourceFolder();
    child<QComboBox>(form, "vyber_vystupu")->setCurrentIndex(0);
    s.dialogs.saveFiles.enqueue(target);
    form.buildTab().chooseTarget();
}

}  // namespace

class BuildTest : public QObject {
    Q_OBJECT

private slots:
    // The expected list shows every top-level folder before any subfolder, with backslash
    // separators; no game is selected yet (index -1), so Button3 stays disabled.
    void scanListsTheTreeBreadthFirst() {
        Surroundings s;
        const QString root = makeTree(s.files);
        MainWindow form;
        s.dialogs.folders.enqueue(root);
        form.buildTab().chooseSourceFolder();
        QCOMPARE(s.dialogs.folderTitles, QStringList{en("Dialog_ChooseDirectory")});
        QCOMPARE(child<QLineEdit>(form, "cesta_k_suborom")->text(), root);
        auto* dirs = child<QListWidget>(form, "zoznam_adresarov");
        QCOMPARE(lines(dirs), (QStringList{"A", "EMPTYDIR", "A\\B", "EMPTYDIR\\INNER"}));
        QVERIFY(!dirs->isHidden());
        QVERIFY(enabled(form, "vyber_vystupu"));
        QCOMPARE(child<QComboBox>(form, "vyber_vystupu")->currentIndex(), -1);
        QVERIFY(!enabled(form, "Button3"));
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));

        auto* files = child<QListWidget>(form, "zoznam_sub_vytorenia");
        // Selecting a folder lists only the files directly inside it: row 0 (A) shows empty.dat
        // and one.txt but not A\B's two.bin.
        dirs->setCurrentRow(0);
        QCOMPARE(lines(files), (QStringList{"empty.dat", "one.txt"}));
        dirs->setCurrentRow(1);
        QCOMPARE(lines(files), QStringList{QString()});  // a folder without files: one empty line
    }

    // presetFilter is the filter the save dialog preselects: the .addon filter (1) for Battle Isle
    // and the .fs filter (0) for Chaser; dirCount is the folder count read back from the archive.
    void buildForEachGameReadsBack_data() {
        QTest::addColumn<int>("game");
        QTest::addColumn<int>("presetFilter");
        QTest::addColumn<int>("dirCount");
        QTest::addColumn<QStringList>("listed");  // the folder list after the build
        QTest::newRow("Battle Isle") << 0 << 1 << 4 << QStringList{"A", "EMPTYDIR", "A\\B", "EMPTYDIR\\INNER"};
        QTest::newRow("Chaser") << 1 << 0 << 3  // EMPTYDIR holds no file and is dropped
                                << QStringList{"A", "A\\B", "EMPTYDIR\\INNER"};
    }
    void buildForEachGameReadsBack() {
        QFETCH(int, game);
        QFETCH(int, presetFilter);
        QFETCH(int, dirCount);
        QFETCH(QStringList, listed);
        Surroundings s;
        const QString root = makeTree(s.files);
        const QString target = q(s.files.file("built.fs"));
        MainWindow form;
        s.dialogs.folders.enqueue(root);
        form.buildTab().chooseSourceFolder();
        auto* combo = child<QComboBox>(form, "vyber_vystupu");
        combo->setCurrentIndex(game);
        // Choosing a game enables Button3 but not Button4, which waits until a target is chosen.
        QVERIFY(enabled(form, "Button3"));
        QVERIFY(!enabled(form, "Button4"));
        s.dialogs.saveFiles.enqueue(target);
        form.buildTab().chooseTarget();
        QCOMPARE(s.dialogs.saves.back().selected, presetFilter);
        QCOMPARE(s.dialogs.saves.back().filters,
                 (QStringList{"FileSystem Files (*.fs)", "Battle Isle Addon files (*.addon)"}));
        QCOMPARE(child<QLineEdit>(form, "vystupny_fs_subor")->text(), target);
        QVERIFY(enabled(form, "Button4"));

        // No answer is queued for the question, yet the archive is opened below, so the build went
        // on after it.
        form.buildTab().startBuild();
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        QCOMPARE(s.dialogs.boxes[0].caption, en("Dialog_ContinueQ"));
        QCOMPARE(s.dialogs.boxes[0].text, en("Dialog_QuestionLongTime"));
        QCOMPARE(s.dialogs.boxes[0].buttons, BoxButtons::YesNo);

        // The target is opened as an archive to check the game recorded in it, its folder count
        // and its entry names in folder order.
        dravik::Catalogue c = dravik::open_archive(target.toStdString());
        QCOMPARE(c.game, game == 0 ? dravik::fs::Game::BattleIsle : dravik::fs::Game::Chaser);
        QCOMPARE(c.dir_count(), dirCount);
        QStringList names;
        for (const auto& e : c.entries) names << q(e.name);
        // Chaser still stores deep.txt under EMPTYDIR\INNER even though EMPTYDIR itself is not
        // listed.
        QCOMPARE(names, (QStringList{"A\\empty.dat", "A\\one.txt", "A\\B\\two.bin", "EMPTYDIR\\INNER\\deep.txt"}));
        dravik::test::TempDir back;
        dravik::ExtractSettings settings;
        settings.output_folder = back.path();
        // The free-space probe always reports 2^40 bytes, so the extraction never stops on a space
        // check.
        settings.free_space = [](const std::string&) { return std::int64_t(1) << 40; };
        dravik::extract_all(c, settings, dravik::silent_progress());
        for (const char* f : {"A/one.txt", "A/B/two.bin", "A/empty.dat", "EMPTYDIR/INNER/deep.txt"})
            QVERIFY2(readAll(q(back.file(f))) == readAll(root + f) && QFile::exists(q(back.file(f))), f);

        // After the build each of these controls is enabled again.
        for (const char* name : {"Button2", "vyber_vystupu", "Button3", "Button4"}) QVERIFY2(enabled(form, name), name);
        QCOMPARE(child<QListWidget>(form, "zoznam_adresarov")->count(), dirCount);
        QCOMPARE(lines(child<QListWidget>(form, "zoznam_adresarov")), listed);
        QVERIFY(!child<QWidget>(form, "zoznam_adresarov")->isHidden());
        QVERIFY(!child<QWidget>(form, "zoznam_sub_vytorenia")->isHidden());
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
        QCOMPARE(child<QLabel>(form, "statistiky_panel0")->text(), en("StatusBar_Ready"));
        // The work folder must hold no file, hidden ones included: the build leaves nothing
        // temporary behind.
        QCOMPARE(QDir(s.workDir()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    // The hook runs when a file is opened for writing; busySeen makes it click the close button
    // only once, and only while the form reports a command running.
    void exitDuringABuildStopsItFirst() {
        Surroundings s;
        const QString root = makeTree(s.files);
        const QString target = q(s.files.file("stopped.fs"));
        MainWindow form;
        chooseBattleIsleBuild(s, form, root, target);
        struct CloseWhileWriting : dravik::FaultHook {
            MainWindow* form = nullptr;
            bool busySeen = false;
            int on_open_write(const std::string&) override {
                if (form->isBusy() && !busySeen) {
                    busySeen = true;
                    emit child<PictureButton>(*form, "tl_zavriet")->clicked();
                }
                return 0;
            }
        } closer;
        closer.form = &form;
        // The hook is cleared right after startBuild returns, so the fault hook is set only for
        // this build.
        dravik::set_fault_hook(&closer);
        form.buildTab().startBuild();
        dravik::set_fault_hook(nullptr);
        QVERIFY(closer.busySeen);
        QVERIFY(!QFile::exists(target));  // an unfinished archive is never left under its name
        QCOMPARE(QDir(s.workDir()).entryList(QDir::Files | QDir::Hidden), QStringList{});
        // The build's question, and whether to stop it and quit (answered Yes).
        QCOMPARE(s.dialogs.boxes.size(), size_t(2));
        // This text comes from the extra texts rather than en(), so it is fetched through
        // extra_text_english.
        QCOMPARE(s.dialogs.boxes[1].text, QString::fromLatin1(dravik::extra_text_english("Stop_QuitQuestion").data()));
    }

    // A build never writes an archive that its own extraction would refuse: the box names the file.
    void aNameExtractionWouldRefuseStopsTheBuild() {
        Surroundings s;
        const QString root = makeTree(s.files);
        writeFile(root + "A/tab\tname.txt", "x");
        const QString target = q(s.files.file("never.fs"));
        MainWindow form;
        chooseBattleIsleBuild(s, form, root, target);
        form.buildTab().startBuild();
        // Two boxes: the build's question first, then the error naming the full path with forward
        // slashes.
        QCOMPARE(int(s.dialogs.boxes.size()), 2);
        QCOMPARE(s.dialogs.boxes[1].caption, en("Dialog_Error"));
        QVERIFY2(s.dialogs.boxes[1].text.startsWith("An archive cannot hold this name: " + root + "A/tab\tname.txt\n"),
                 qPrintable(s.dialogs.boxes[1].text));
        QVERIFY(s.dialogs.boxes[1].text.contains("control character"));
        QVERIFY(!QFile::exists(target));
        for (const char* name : {"Button2", "vyber_vystupu", "Button3", "Button4"}) QVERIFY2(enabled(form, name), name);
    }

    // Stop in the middle of a build that can reuse nothing: the earlier target stays as it was,
    // no temporary is left, and the controls come back.
    void stopLeavesTheEarlierTargetAsItWas() {
        // The target already holds known bytes, so any overwrite, even a partial one, would show
        // in the comparison below.
        Surroundings s;
        const QString root = makeTree(s.files);
        const QString target = q(s.files.file("kept.fs"));
        writeFile(target, "an earlier archive");
        MainWindow form;
        chooseBattleIsleBuild(s, form, root, target);
        struct StopWhileWriting : dravik::FaultHook {
            MainWindow* form = nullptr;
            int writes = 0;
            // The archive is written on the interface thread: the click is taken there at once.
            int on_write(const std::string& path, std::uint64_t, std::size_t) override {
                // Only writes to a path containing .part are counted; the third such write clicks
                // Stop from inside the write.
                if (path.find(".part") != std::string::npos && ++writes == 3)
                    child<QPushButton>(*form, "tl_zastavit")->click();
                return 0;
            }
        } stopper;
        stopper.form = &form;
        {
            // The guard keeps the hook installed only for this block.
            HookGuard guard(&stopper);
            form.buildTab().startBuild();
        }
        // At least three writes confirm the stop came partway through the build, not before it.
        QVERIFY(stopper.writes >= 3);
        QCOMPARE(readAll(target), QByteArray("an earlier archive"));
        // QDir::Files ignores the tree folder, so this shows that kept.fs is the only file left:
        // no .part file remains.
        QCOMPARE(QDir(q(s.files.path())).entryList(QDir::Files | QDir::Hidden), (QStringList{"kept.fs"}));
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));  // the build's question only
        // The Stop button is hidden again once the build has ended.
        QVERIFY(child<QPushButton>(form, "tl_zastavit")->isHidden());
        for (const char* name : {"Button2", "vyber_vystupu", "Button3", "Button4"}) QVERIFY2(enabled(form, name), name);
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
    }

    // The game is set by index and then the list-closed handler is called, as a mouse choice would
    // be.
    void chaserCanBeChosenWithTheMouse() {
        Surroundings s;
        MainWindow form;
        s.dialogs.folders.enqueue(makeTree(s.files));
        form.buildTab().chooseSourceFolder();
        auto* combo = child<QComboBox>(form, "vyber_vystupu");
        combo->setCurrentIndex(1);
        form.buildTab().gameListClosed();  // the drop-down list closing after the choice
        QVERIFY(enabled(form, "Button3"));
        // The target field stays disabled; a target is set only through the save dialog.
        QVERIFY(!enabled(form, "vystupny_fs_subor"));
    }

    // Answering No gives only the question box; a folder with no subfolders passes the question
    // (Yes) and then gets the error box.
    void refusedBuilds_data() {
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("withDirectories");
        QTest::addColumn<int>("boxes");
        QTest::newRow("question answered No") << false << true << 1;
        QTest::newRow("no directory listed") << true << false << 2;
    }
    void refusedBuilds() {
        QFETCH(bool, answerYes);
        QFETCH(bool, withDirectories);
        QFETCH(int, boxes);
        Surroundings s;
        // The flat root also ends with a slash, and holds a single file at the top with no folder
        // below it.
        QString root = withDirectories ? makeTree(s.files) : q(s.files.file("flat/"));
        if (!withDirectories) writeFile(root + "only.txt", "x");
        const QString target = q(s.files.file("never.fs"));
        MainWindow form;
        chooseBattleIsleBuild(s, form, root, target);
        // The answer is queued before startBuild because the question box takes it from the queue.
        s.dialogs.answers.enqueue(answerYes ? BoxAnswer::Yes : BoxAnswer::No);
        form.buildTab().startBuild();
        QCOMPARE(int(s.dialogs.boxes.size()), boxes);
        if (boxes == 2) {
            QCOMPARE(s.dialogs.boxes[1].text, en("Dialog_AtLeastDirectory"));
            QCOMPARE(s.dialogs.boxes[1].caption, en("Dialog_Error"));
        }
        // Neither refusal creates the target file.
        QVERIFY(!QFile::exists(target));
        for (const char* name : {"Button2", "vyber_vystupu", "Button3", "Button4"}) QVERIFY2(enabled(form, name), name);
    }
};

static Register<BuildTest> registered;

#include "build_test.moc"
