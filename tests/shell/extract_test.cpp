// The extraction tab at work: opening by argument and by the dialog with the refusals, the
// 7000-entry rule, Extract All and Extract Selected through the work folder, the size log,
// the control states after each command, a file error in the middle, and an exit asked for
// while a command runs.
#include "fixtures.h"

#include "common/file_io.h"
#include "common/program_folder.h"
#include "hook_guard.h"
#include "lang/extra_texts.h"
#include "test_archive.h"
#include "tmpfs_folder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <map>

using namespace shelltest;
using dravik::test::bytes_of;
using dravik::test::entry;

namespace {

// MAPS\A.DAT, MAPS\B.DAT (its record claims one byte more than it holds), DATA\PIC.JPG (the
// same lie, but pictures are never logged), DATA\EMPTY.DAT, and a folder without files.
dravik::test::TestArchive sampleArchive() {
    // Each entry's third argument is an index into dirs, so A.DAT and B.DAT land in MAPS (0) and
    // PIC.JPG and EMPTY.DAT in DATA (1). No entry uses index 2, which leaves NOTHING empty.
    dravik::test::TestArchive a;
    a.dirs = {"MAPS", "DATA", "NOTHING"};
    a.entries.push_back(entry("A.DAT", dravik::test::repetitive(40000), 0));
    auto b = entry("B.DAT", bytes_of("bravo bravo bravo"), 0);
    // The payload is 17 bytes against a claimed 18, which is why the size log in
    // extractAllThenSelectedWithTheSizeLog expects "Real Size 18" and "Size 17".
    b.unpacked_size = 18;
    a.entries.push_back(b);
    auto pic = entry("PIC.JPG", bytes_of("not really a jpeg"), 1);
    // PIC.JPG also holds 17 bytes, here against a claimed 99. The expected log holds no record for
    // it.
    pic.unpacked_size = 99;
    a.entries.push_back(pic);
    // EMPTY.DAT has no bytes at all, yet extraction is still expected to create it as a file (see
    // the QFile::exists check after Extract All).
    a.entries.push_back(entry("EMPTY.DAT", {}, 1).code(2));
    return a;
}

// A file that cannot be opened yields an empty array, the same as an empty file, so checks that
// must tell the two apart call QFile::exists first.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// child() ends the whole test program with qFatal when no widget has that object name, so a
// renamed control fails loudly rather than comparing against null.
bool enabled(MainWindow& form, const char* name) { return child<QWidget>(form, name)->isEnabled(); }

// The state expected once any command has ended, whether it finished or was refused: the four
// command buttons usable again, the plain caption back, "Ready" in the first status panel and the
// second one cleared.
void expectDoneState(MainWindow& form) {
    // QVERIFY2 carries the object name so a failure reports which control stayed grey.
    for (const char* name : {"Button1", "kde_ulozit", "tl_extrahuj_vsetko", "tl_extrahuj_vybrane"})
        QVERIFY2(enabled(form, name), name);
    QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
    QCOMPARE(child<QLabel>(form, "statistiky_panel0")->text(), en("StatusBar_Ready"));
    QCOMPARE(child<QLabel>(form, "statistiky_panel1")->text(), QString());
}

// Opens the sample archive through the dialog and chooses a fresh output folder `name`.
QString openSampleWithOutputFolder(Surroundings& s, MainWindow& form, const char* name) {
    // ScriptedDialogs answers openFile from its queue and returns a null string when the queue is
    // empty, so the path must be queued before browseForArchive is called.
    s.dialogs.openFiles.enqueue(q(sampleArchive().write(s.files.file("sample.fs"))));
    form.extractTab().browseForArchive();
    const QString out = q(s.files.file(name));
    // The folder is created first, because later tests show a missing output folder is refused
    // with a box.
    QDir().mkpath(out);
    // Queued before chooseOutputFolder for the same reason: browseForFolder dequeues its answer.
    s.dialogs.folders.enqueue(out);
    form.extractTab().chooseOutputFolder();
    return out;
}

using dravik::test::HookGuard;

}  // namespace

// Each private slot is one Qt Test case, and a slot named X_data supplies the rows X runs once per
// row; the static Register at the end adds the class to the registry that main.cpp runs.
class ExtractTest : public QObject {
    Q_OBJECT

private slots:
    void commandLineArgument_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("box");
        // The extension check ignores case. A text file is refused without a box, while a missing
        // file is the only row that shows one.
        QTest::newRow(".fs in mixed case") << "data.Fs" << true << true << false;
        QTest::newRow(".Addon") << "pack.Addon" << true << true << false;
        QTest::newRow("a text file") << "notes.txt" << true << false << false;
        QTest::newRow("missing") << "gone.fs" << false << false << true;
    }
    void commandLineArgument() {
        QFETCH(QString, name);
        QFETCH(bool, create);
        QFETCH(bool, opens);
        QFETCH(bool, box);
        Surroundings s;
        // The path is built whether or not the file gets written, so the "missing" row asks for a
        // name that does not exist.
        QString path = q(s.files.file(name.toStdString()));
        if (create) sampleArchive().write(path.toStdString());
        MainWindow form;
        form.extractTab().OpenCommandLineArgument(path);
        // Four rows, one per entry; folders add no rows.
        QCOMPARE(child<QAbstractItemView>(form, "zoznam_suborov")->model()->rowCount(), opens ? 4 : 0);
        QCOMPARE(child<QLineEdit>(form, "cesta_k_fs")->text(), opens ? path : QString());
        // boxes is a std::vector, hence the size_t on the expected count.
        QCOMPARE(s.dialogs.boxes.size(), size_t(box ? 1 : 0));
        if (box) {
            QCOMPARE(s.dialogs.boxes[0].caption, en("Dialog_Error"));
            // The designed text, then the file and the system's reason.
            QCOMPARE(s.dialogs.boxes[0].text, en("Dialog_CantOpenFile") + "\n\n" + path + "\nReason: " +
                                                  QString::fromLocal8Bit(std::strerror(ENOENT)));
        }
    }

    void openingByTheDialogFillsTheSummary() {
        Surroundings s;
        const std::string path = sampleArchive().write(s.files.file("sample.fs"));
        // Same bytes as the .fs file, but with an extension the open dialog's filters do not
        // offer.
        const std::string ignored = sampleArchive().write(s.files.file("sample.bin"));
        MainWindow form;
        s.dialogs.openFiles.enqueue(q(ignored));
        // The .bin file is refused by its name alone, although its content is a valid archive, so
        // the path field stays empty.
        form.extractTab().browseForArchive();
        QVERIFY(child<QLineEdit>(form, "cesta_k_fs")->text().isEmpty());

        s.dialogs.openFiles.enqueue(q(path));
        form.extractTab().browseForArchive();
        QCOMPARE(s.dialogs.opens.back().filters,
                 (QStringList{"All supported (*.fs *.addon)", ".fs Data files (*.fs)",
                              "Battle Isle Addon Files (*.addon)"}));
        // Index 0 preselects the "All supported" filter.
        QCOMPARE(s.dialogs.opens.back().selected, 0);
        QCOMPARE(child<QLabel>(form, "txt_typ_suboru")->text(), en("Text_BattleIsleFile"));
        // NOTHING counts too: three folders, although only two hold entries.
        QCOMPARE(child<QLabel>(form, "txt_adresare")->text(), QString("3"));
        QCOMPARE(child<QLabel>(form, "txt_subory")->text(), QString("4"));
        // Size of the archive file on disk, not the sum of its entries.
        QCOMPARE(child<QLabel>(form, "txt_velkost")->text(),
                 QString::number(QFileInfo(q(path)).size()) + " b");
        QCOMPARE(child<QLabel>(form, "txt_miesto")->text(), QString("40 kB"));  // 40117 bytes: 39 whole kB, rounded up
        QVERIFY(enabled(form, "skupina_vystup"));
        // Extract All stays grey until an output folder is chosen;
        // listOfMoreThan7000EntriesCannotBeTicked shows it usable right after chooseOutputFolder.
        QVERIFY(!enabled(form, "tl_extrahuj_vsetko"));
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
        QVERIFY(QFile::exists(q(s.state.file("fs_subor.sub"))));  // the test's folder, not the build's
        // The next dialog starts in the archive's folder.
        s.dialogs.openFiles.enqueue(QString());
        // An empty queue makes the dialog return a null string, i.e. a cancel; only the recorded
        // start folder matters here.
        form.extractTab().browseForArchive();
        // The start folder has no trailing slash, unlike slash().
        QCOMPARE(s.dialogs.opens.back().startFolder, q(s.files.path()));
    }

    void refusedArchivesLeaveAnEmptyListAndTheirOwnBox_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        QTest::newRow("first byte not zero") << 0 << en("Dialog_UnknownTypeOfFile");
        QTest::newRow("record length 18")
            << 1 << en("Dialog_UnknownTypeWithCalc1") + "18" + en("Dialog_UnknownTypeWithCalc2");
        // An empty expected text means only the file name is checked in the box (see the else
        // branch below).
        QTest::newRow("header beyond the file") << 2 << QString();
    }
    void refusedArchivesLeaveAnEmptyListAndTheirOwnBox() {
        QFETCH(int, which);
        QFETCH(QString, text);
        Surroundings s;
        MainWindow form;
        // A good archive and an output folder are set up first, so the test can see a refusal
        // clear the list, the output path and the groups instead of leaving the earlier archive
        // usable.
        s.dialogs.openFiles.enqueue(q(sampleArchive().write(s.files.file("good.fs"))));
        form.extractTab().browseForArchive();
        s.dialogs.folders.enqueue(q(s.files.slash()));
        form.extractTab().chooseOutputFolder();

        dravik::test::TestArchive bad = sampleArchive();
        if (which == 0) bad.lead_byte = 1;
        // This case keeps a readable header with a wrong record length, so the summary labels are
        // filled from the refused file (checked at the end).
        if (which == 1) {
            bad.game = dravik::fs::Game::Chaser;
            bad.after_records = dravik::test::Bytes(2 * bad.entries.size(), 0);  // 16 + 2 per record
        }
        // 1 << 30 is 1073741824, far past the end of a file of a few tens of kilobytes.
        if (which == 2) bad.header_offset = 1 << 30;
        s.dialogs.openFiles.enqueue(q(bad.write(s.files.file("bad.fs"))));
        form.extractTab().browseForArchive();

        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        QCOMPARE(s.dialogs.boxes[0].caption, en("Dialog_Error"));
        // QCOMPARE and QVERIFY return from the test function on failure, so only one of these two
        // checks can fail a row.
        if (!text.isEmpty()) QCOMPARE(s.dialogs.boxes[0].text, text);
        else QVERIFY(s.dialogs.boxes[0].text.contains("bad.fs"));
        QCOMPARE(child<QAbstractItemView>(form, "zoznam_suborov")->model()->rowCount(), 0);
        for (const char* name : {"skupina_vystup", "tl_extrahuj_vsetko", "tl_extrahuj_vybrane"})
            QVERIFY2(!enabled(form, name), name);
        // The output path chosen for the good archive is cleared too.
        QVERIFY(child<QLineEdit>(form, "cesta_vystupu")->text().isEmpty());
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
        if (which == 1) {
            QCOMPARE(child<QLabel>(form, "txt_typ_suboru")->text(), en("Text_UnknownType"));
            // The refused file's header, not the archive opened before it.
            QCOMPARE(child<QLabel>(form, "txt_velkost")->text(), QString::number(bad.bytes().size()) + " b");
            QCOMPARE(child<QLabel>(form, "txt_subory")->text(), QString::number(bad.entries.size()));
            QCOMPARE(child<QLabel>(form, "txt_adresare")->text(), QString::number(bad.dirs.size()));
        }
        // A first byte other than zero is refused before the summary is rewritten, so the count
        // still shows the good archive's 4 entries.
        if (which == 0) QCOMPARE(child<QLabel>(form, "txt_subory")->text(), QString("4"));  // kept
    }

    // Every kind of refusal has a text in the language file, followed by the file's name and
    // the reason; a language file without the newer texts shows the built-in English ones.
    void refusalsAreWordedInTheCurrentLanguage_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("withoutNewTags");
        // Each row names the damage to build, the language tag whose text must open the box, and
        // whether the language file loses its "Err_" lines.
        QTest::newRow("header beyond the file") << "header" << "Err_ArchiveHeader" << false;
        QTest::newRow("too short") << "short" << "Err_ArchiveTooShort" << false;
        QTest::newRow("unnamed file") << "names" << "Err_ArchiveNames" << false;
        QTest::newRow("directory index out of range") << "dir" << "Err_ArchiveRecords" << false;
        QTest::newRow("unknown version code") << "version" << "Dialog_UnknownTypeOfFile2" << false;
        QTest::newRow("entry data outside the archive") << "entry" << "Err_EntryDamaged" << false;
        QTest::newRow("disk full") << "full" << "Err_CannotWrite" << false;
        QTest::newRow("header, file without the new tags") << "header" << "Err_ArchiveHeader" << true;
    }
    void refusalsAreWordedInTheCurrentLanguage() {
        QFETCH(QString, fault);
        QFETCH(QString, tag);
        QFETCH(bool, withoutNewTags);
        Surroundings s;
        // A throwaway language folder replaces the built program's langs/ that Surroundings set,
        // so the German file can be edited without touching the build.
        dravik::test::TempDir langs;
        dravik::set_lang_folder(langs.slash());
        // DRAVIK_BUILD_DIR is a build-time macro naming the build folder, the same one
        // Surroundings uses for langs/.
        std::string german = dravik::test::read_text(std::string(DRAVIK_BUILD_DIR) + "/langs/german.jazyk");
        if (withoutNewTags)
            for (std::size_t at; (at = german.find("\nErr_")) != std::string::npos;)
                german.erase(at + 1, german.find('\n', at + 1) - at);
        // Both file names get the German text, so english.jazyk in this folder holds no "Err_"
        // lines either when they were stripped.
        for (const char* name : {"english.jazyk", "german.jazyk"}) dravik::test::write_text(langs.file(name), german);
        MainWindow form;
        form.setLanguageFile("german.jazyk");
        // Converted from cp1250 the same way en() does, so the comparisons match what the window
        // shows.
        const auto de = [](const QString& t) {
            return q(dravik::cp1250_to_utf8(dravik::GetLangText("german.jazyk", t.toStdString())));
        };

        dravik::test::TestArchive a = sampleArchive();
        if (fault == "header") a.header_offset = 1 << 30;
        if (fault == "short") a.truncate_to = 10;
        // A count of five against four written entries.
        if (fault == "names") a.file_count = 5;
        // Directory 9 against the three indices 0 to 2 that exist.
        if (fault == "dir") a.entries[0].in_dir(9);
        // B.DAT gets version code 7, which reappears in the expected text.
        if (fault == "version") a.entries[1].code(7);
        // Data placed at 1 << 30, outside the file; opening still succeeds and the damage only
        // shows when the entry is extracted.
        if (fault == "entry") a.entries[0].record(1 << 30, 100, 40000);
        const QString path = q(a.write(s.files.file("bad.fs")));
        s.dialogs.openFiles.enqueue(path);
        form.extractTab().browseForArchive();
        QString file = path;
        struct FullDisk : dravik::FaultHook {
            // ENOSPC makes the first write of A.DAT fail as on a full disk, and every other path
            // returns 0.
            int on_open_write(const std::string& p) override { return p.find("A.DAT") != std::string::npos ? ENOSPC : 0; }
        } fullDisk;
        if (fault == "entry" || fault == "full") {
            // These two faults must pass the opening without a box; their box comes from Extract
            // All.
            QVERIFY(s.dialogs.boxes.empty());
            const QString out = q(s.files.file("out/"));
            QDir().mkpath(out);
            s.dialogs.folders.enqueue(out);
            form.extractTab().chooseOutputFolder();
            // Only the "full" row installs the hook; the "entry" row extracts with nothing forced.
            HookGuard guard(fault == "full" ? &fullDisk : nullptr);
            form.extractTab().extractAll();
            // For a write error the box names the output file, MAPS/A.DAT under out, not the
            // archive.
            if (fault == "full") file = out + "MAPS/A.DAT";
        }

        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        QCOMPARE(s.dialogs.boxes[0].caption, de("Dialog_Error"));
        const QString text = s.dialogs.boxes[0].text;
        if (fault == "version") {
            // The version text has no reason line: tag text, the code, a newline, then the file.
            QCOMPARE(text, de(tag) + "7\n" + file);
            return;
        }
        // When the "Err_" lines were stripped, the box must fall back to the built-in English text
        // for the tag.
        const QString kindText = withoutNewTags ? QString::fromLatin1(dravik::extra_text_english(tag.toStdString()))
                                                : de(tag);
        // The expected layout is the kind text, the file name, a newline, then the system's reason
        // on one line.
        QVERIFY2(text.startsWith(kindText + file + "\n"), qPrintable(text));
        // The start is past the kind text, the file name and the one newline, leaving only the
        // reason.
        const QString reason = text.mid(kindText.size() + file.size() + 1);
        QVERIFY(!reason.isEmpty());
        QVERIFY(!reason.contains('\n'));
        if (fault == "full") QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }

    void listOfMoreThan7000EntriesCannotBeTicked_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("listEnabled");
        // 7000 and 7001 sit on the boundary: the list stays usable at 7000 entries and is disabled
        // from 7001.
        QTest::newRow("7000") << 7000 << true;
        QTest::newRow("7001") << 7001 << false;
    }
    void listOfMoreThan7000EntriesCannotBeTicked() {
        QFETCH(int, count);
        QFETCH(bool, listEnabled);
        Surroundings s;
        dravik::test::TestArchive a;
        a.dirs = {"D"};
        // Names F0 to F(count-1), all empty and all in folder D.
        for (int i = 0; i < count; ++i) a.entries.push_back(entry("F" + std::to_string(i), {}, 0).code(2));
        MainWindow form;
        s.dialogs.openFiles.enqueue(q(a.write(s.files.file("many.fs"))));
        form.extractTab().browseForArchive();
        QCOMPARE(child<QAbstractItemView>(form, "zoznam_suborov")->model()->rowCount(), count);
        QCOMPARE(enabled(form, "zoznam_suborov"), listEnabled);
        s.dialogs.folders.enqueue(q(s.files.slash()));
        form.extractTab().chooseOutputFolder();
        // Extract All stays usable even when the list cannot be ticked.
        QVERIFY(enabled(form, "tl_extrahuj_vsetko"));
        // Extract Selected follows the list's state, since nothing can be ticked in a disabled
        // list.
        QCOMPARE(enabled(form, "tl_extrahuj_vybrane"), listEnabled);
    }

    void extractAllThenSelectedWithTheSizeLog() {
        Surroundings s;
        const std::string archive = sampleArchive().write(s.files.file("sample.fs"));
        MainWindow form;
        s.dialogs.openFiles.enqueue(q(archive));
        form.extractTab().browseForArchive();
        const QString out = q(s.files.file("out/"));
        QDir().mkpath(out);
        s.dialogs.folders.enqueue(out);
        form.extractTab().chooseOutputFolder();
        // The folder dialog's title comes from the language file.
        QCOMPARE(s.dialogs.folderTitles.back(), en("Dialog_PathToUnpack"));
        QCOMPARE(child<QLineEdit>(form, "cesta_vystupu")->text(), out);

        form.extractTab().extractAll();
        QVERIFY(s.dialogs.boxes.empty());
        const auto a = dravik::test::repetitive(40000);
        // The bytes come out whole, all 40000 of them.
        QCOMPARE(readAll(out + "MAPS/A.DAT"), QByteArray(reinterpret_cast<const char*>(a.data()), qsizetype(a.size())));
        QCOMPARE(readAll(out + "MAPS/B.DAT"), QByteArray("bravo bravo bravo"));
        QVERIFY(QFile::exists(out + "DATA/EMPTY.DAT"));
        QVERIFY(QDir(out + "NOTHING").exists());  // every folder, also one without files
        // One record per mismatching logged entry: labels and values on CRLF lines, the archive
        // path with a backslash, the claimed size (18), the held size (17), then 40 dashes.
        const QByteArray record = "File:\r\nMAPS\\B.DAT\r\nReal Size:\r\n18\r\nSize:\r\n17\r\n" +
                                  QByteArray(40, '-') + "\r\n";
        // The one record, in the test's own folder; pictures are never logged.
        QCOMPARE(readAll(q(s.state.file("error_log.txt"))), record);
        expectDoneState(form);

        // Extract Selected: only the ticked entry and only its folder.
        const QString out2 = q(s.files.file("out2/"));
        QDir().mkpath(out2);
        s.dialogs.folders.enqueue(out2);
        form.extractTab().chooseOutputFolder();
        // Index 3 is EMPTY.DAT in entry order.
        form.extractTab().setTicked(3, true);
        form.extractTab().extractSelected();
        // Only DATA is created; MAPS and the empty NOTHING, which Extract All made, are left out.
        QCOMPARE(QDir(out2).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"DATA"});
        QCOMPARE(QDir(out2 + "DATA").entryList(QDir::Files), QStringList{"EMPTY.DAT"});
        expectDoneState(form);
        QVERIFY(enabled(form, "zoznam_suborov"));
        QCOMPARE(readAll(q(s.state.file("error_log.txt"))), record);  // nothing to add
    }

    void missingOutputFolderIsRefusedWithNothingChanged() {
        Surroundings s;
        MainWindow form;
        const QString out = openSampleWithOutputFolder(s, form, "vanishing/");
        // Removed after it was chosen, so the path field still names a folder that no longer
        // exists.
        QDir(out).removeRecursively();
        // A file left in the work folder; it is expected to survive, showing the refusal comes
        // before the work folder is cleared.
        QFile leftover(s.workDir() + "fs_komplet.lzs");
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        // Texts a command would reset, left by earlier work.
        child<QLabel>(form, "statistiky_panel0")->setText("earlier 0");
        child<QLabel>(form, "statistiky_panel1")->setText("earlier 1");
        const char* controls[] = {"Button1", "kde_ulozit", "tl_extrahuj_vsetko", "tl_extrahuj_vybrane", "zoznam_suborov"};
        QStringList greyBehindTheBox;
        // duringBox runs while the box is up and records any control grey behind it; the test
        // expects none, so the missing folder must be found before the controls are disabled.
        s.dialogs.duringBox = [&] {
            for (const char* name : controls)
                if (!enabled(form, name)) greyBehindTheBox << name;
        };
        for (int command = 0; command < 2; ++command) {
            // Cleared each round so index 0 is always this command's own box.
            s.dialogs.boxes.clear();
            if (command == 0) form.extractTab().extractAll();
            else form.extractTab().extractSelected();
            QCOMPARE(s.dialogs.boxes.size(), size_t(1));
            // The same refusal text for both commands.
            QCOMPARE(s.dialogs.boxes[0].text, en("Dialog_DirectoryNotFound"));
            QCOMPARE(s.dialogs.boxes[0].caption, en("Dialog_Error"));
            QCOMPARE(greyBehindTheBox, QStringList());
            for (const char* name : controls) QVERIFY2(enabled(form, name), name);
            QCOMPARE(child<QLabel>(form, "statistiky_panel0")->text(), QString("earlier 0"));
            QCOMPARE(child<QLabel>(form, "statistiky_panel1")->text(), QString("earlier 1"));
            QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
        }
        QVERIFY(QFile::exists(s.workDir() + "fs_komplet.lzs"));  // the work folder was not touched
    }

    // The button pressed loses its focus when it greys; the file list must not take it and
    // make its first item current, so the details panel keeps what it showed.
    void extractionKeepsTheCurrentItem_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("all");
        QTest::newRow("Extract All, no current item") << -1 << true;
        QTest::newRow("Extract All, item 2 current") << 2 << true;
        QTest::newRow("Extract Selected, no current item") << -1 << false;
    }
    void extractionKeepsTheCurrentItem() {
        QFETCH(int, current);
        QFETCH(bool, all);
        Surroundings s;
        MainWindow form;
        // A shown and active window is needed for focus to really move when the clicked button
        // greys.
        form.show();
        QApplication::setActiveWindow(&form);
        openSampleWithOutputFolder(s, form, "out/");
        auto* list = child<QAbstractItemView>(form, "zoznam_suborov");
        // The -1 rows leave the view without a current index; currentIndex().row() then reads -1
        // below.
        if (current >= 0) list->setCurrentIndex(list->model()->index(current, 0));
        const QString details = child<QLabel>(form, "info_meno")->text();
        auto* button = child<QPushButton>(form, all ? "tl_extrahuj_vsetko" : "tl_extrahuj_vybrane");
        button->setFocus();
        // A real mouse click rather than a direct call, so the focus change that comes with
        // greying the button happens.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(s.dialogs.boxes.empty());
        QCOMPARE(list->currentIndex().row(), current);
        QCOMPARE(child<QLabel>(form, "info_meno")->text(), details);
    }

    void aFileErrorShowsItsReasonAndPutsTheWindowBack() {
        Surroundings s;
        MainWindow form;
        const QString out = openSampleWithOutputFolder(s, form, "out/");
        struct FullDisk : dravik::FaultHook {
            // Only B.DAT's open for writing fails, so A.DAT, written before it, is expected to
            // exist.
            int on_open_write(const std::string& path) override {
                return path.find("B.DAT") != std::string::npos ? ENOSPC : 0;
            }
        } fullDisk;
        {
            HookGuard guard(&fullDisk);
            form.extractTab().extractAll();
        }
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        QVERIFY(s.dialogs.boxes[0].text.contains("B.DAT"));
        // A write failure shows the error icon.
        QCOMPARE(s.dialogs.boxes[0].icon, BoxIcon::Error);
        QVERIFY(QFile::exists(out + "MAPS/A.DAT"));
        QVERIFY(!QFile::exists(out + "MAPS/B.DAT"));
        // A later entry that a worker finished before the failure stays, complete.
        if (QFile::exists(out + "DATA/PIC.JPG")) QCOMPARE(readAll(out + "DATA/PIC.JPG"), QByteArray("not really a jpeg"));
        expectDoneState(form);
    }

    void exitDuringExtractionStopsItFirst() {
        Surroundings s;
        MainWindow form;
        const QString out = openSampleWithOutputFolder(s, form, "out/");
        // The close button's handler runs on the interface thread while the worker writing B.DAT
        // waits. isBusy is checked first to show the close comes mid-command.
        WhileWriting closer("B.DAT", [&] {
            QVERIFY(form.isBusy());
            emit child<PictureButton>(form, "tl_zavriet")->clicked();  // the close button, meanwhile
        });
        {
            HookGuard guard(&closer);
            form.extractTab().extractAll();
        }
        QVERIFY(closer.acted());
        QVERIFY(!form.isBusy());
        // Asked whether to stop and quit (answered Yes), and nothing else.
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        // The answer queue is empty, so ScriptedDialogs answers Yes to the stop-and-quit question.
        QCOMPARE(s.dialogs.boxes[0].text, builtinText("Stop_QuitQuestion"));
        // A.DAT, written before the close, stays whole.
        QCOMPARE(readAll(out + "MAPS/A.DAT"), QByteArray(reinterpret_cast<const char*>(dravik::test::repetitive(40000).data()), 40000));
        // The entry in hand is gone unless it was complete; nothing half written stays.
        if (QFile::exists(out + "MAPS/B.DAT")) QCOMPARE(readAll(out + "MAPS/B.DAT"), QByteArray("bravo bravo bravo"));
        // Hidden files are included, so nothing at all may remain in the work folder.
        QCOMPARE(QDir(s.workDir()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }

    // A stopped opening leaves no archive open, as a refused one does.
    void stoppedOpeningLeavesNothingOpen() {
        Surroundings s;
        MainWindow form;
        openSampleWithOutputFolder(s, form, "out/");  // an archive open before
        const QString other = q(sampleArchive().write(s.files.file("other.fs")));
        struct StopWhileReading : dravik::FaultHook {
            MainWindow* form = nullptr;
            bool stopped = false;
            // Acts once, on the first read of other.fs, by pressing Escape on the window; every
            // read still succeeds (returns 0).
            int on_read(const std::string& path, std::uint64_t, std::size_t) override {
                if (!stopped && path.find("other.fs") != std::string::npos) {
                    stopped = true;
                    QTest::keyClick(form, Qt::Key_Escape);
                }
                return 0;
            }
        } stopper;
        // Set before the hook is installed, since on_read uses it.
        stopper.form = &form;
        s.dialogs.openFiles.enqueue(other);
        {
            HookGuard guard(&stopper);
            form.extractTab().browseForArchive();
        }
        QVERIFY(stopper.stopped);
        QVERIFY(s.dialogs.boxes.empty());
        // The archive open before is gone too, not restored.
        QCOMPARE(child<QAbstractItemView>(form, "zoznam_suborov")->model()->rowCount(), 0);
        QVERIFY(!enabled(form, "skupina_vystup"));
        QVERIFY(!enabled(form, "tl_extrahuj_vsetko"));
        // Browse stays usable after the stop.
        QVERIFY(enabled(form, "Button1"));
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
    }

    // Closing while an extraction runs and answering No lets it go on to its end.
    void closingAndAnsweringNoGoesOn() {
        Surroundings s;
        MainWindow form;
        const QString out = openSampleWithOutputFolder(s, form, "out/");
        // Answers the quit question No; only one box is expected.
        s.dialogs.answers.enqueue(BoxAnswer::No);
        WhileWriting closer("B.DAT", [&] { emit child<PictureButton>(form, "tl_zavriet")->clicked(); });
        {
            HookGuard guard(&closer);
            form.extractTab().extractAll();
        }
        QVERIFY(closer.acted());
        // No exit remains requested after No.
        QVERIFY(!form.exitRequested());
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        // With No the extraction runs to its end, so B.DAT and PIC.JPG are both whole.
        QCOMPARE(readAll(out + "MAPS/B.DAT"), QByteArray("bravo bravo bravo"));
        QCOMPARE(readAll(out + "DATA/PIC.JPG"), QByteArray("not really a jpeg"));
        expectDoneState(form);
    }

    // Stop and Escape end an extraction: the entry in hand is removed, the finished files stay,
    // the status bar says how many of how many were written, and the controls come back.
    void stopKeepsTheFinishedFilesAndSaysHowMany_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("the Stop button") << false;
        QTest::newRow("Escape") << true;
    }
    void stopKeepsTheFinishedFilesAndSaysHowMany() {
        QFETCH(bool, byEscape);
        Surroundings s;
        MainWindow form;
        const QString out = openSampleWithOutputFolder(s, form, "out/");
        auto* stop = child<QPushButton>(form, "tl_zastavit");
        // The Stop button is hidden outside a command.
        QVERIFY(stop->isHidden());
        bool stopShown = false;
        WhileWriting stopper("B.DAT", [&] {
            // Sampled inside the act, while the command runs, because after it ends the button is
            // hidden again.
            stopShown = !stop->isHidden() && stop->text() == builtinText("Stop_Button");
            if (byEscape)
                QTest::keyClick(&form, Qt::Key_Escape);
            else
                stop->click();
        });
        {
            HookGuard guard(&stopper);
            form.extractTab().extractAll();
        }
        QVERIFY(stopper.acted());
        QVERIFY(stopShown);
        QVERIFY(stop->isHidden());
        QVERIFY(s.dialogs.boxes.empty());
        // Every file Extract All can write, with its full content; EMPTY.DAT has none.
        const std::map<QString, QByteArray> expected = {
            {"MAPS/A.DAT", QByteArray(reinterpret_cast<const char*>(dravik::test::repetitive(40000).data()), 40000)},
            {"MAPS/B.DAT", "bravo bravo bravo"},
            {"DATA/PIC.JPG", "not really a jpeg"},
            {"DATA/EMPTY.DAT", ""}};
        int written = 0;
        for (const auto& [name, bytes] : expected) {
            if (!QFile::exists(out + name)) continue;
            // A file may be missing after a stop but never partial, so any file present must match
            // in full.
            QCOMPARE(readAll(out + name), bytes);  // whatever is there is whole
            ++written;
        }
        QVERIFY(written >= 1);  // A.DAT was reported before the stop; workers may have finished the rest
        // Stop_Extracted takes the count written and the total, 4 entries here.
        QCOMPARE(child<QLabel>(form, "statistiky_panel0")->text(),
                 builtinText("Stop_Extracted").arg(written).arg(4));
        for (const char* name : {"Button1", "kde_ulozit", "tl_extrahuj_vsetko", "tl_extrahuj_vybrane"})
            QVERIFY2(enabled(form, name), name);
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
        QVERIFY(!form.isBusy());
    }

    // Extracting into a folder that already holds the files asks first: No writes nothing.
    void replacingExistingFilesAsksFirst() {
        Surroundings s;
        MainWindow form;
        const QString out = openSampleWithOutputFolder(s, form, "out/");
        // The first run writes into an empty folder, so no question is asked.
        form.extractTab().extractAll();
        QVERIFY(s.dialogs.boxes.empty());  // an empty folder: nothing to ask
        {
            // The scope closes the file, so its new content is on disk before the next extraction.
            QFile edited(out + "MAPS/A.DAT");
            QVERIFY(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
            edited.write("edited by a modder");
        }
        // No keeps the edited file; the count in the question is 4, every entry Extract All would
        // write.
        s.dialogs.answers.enqueue(BoxAnswer::No);
        form.extractTab().extractAll();
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        QCOMPARE(s.dialogs.boxes[0].caption, builtinText("Ask_ReplaceCaption"));
        QCOMPARE(s.dialogs.boxes[0].text, builtinText("Ask_ReplaceText").arg(out).arg(4));
        // A Yes/No box, as the answer queue assumes.
        QCOMPARE(s.dialogs.boxes[0].buttons, BoxButtons::YesNo);
        QCOMPARE(readAll(out + "MAPS/A.DAT"), QByteArray("edited by a modder"));
        expectDoneState(form);

        // Extract Selected asks about its own files only; Yes replaces them.
        form.extractTab().setTicked(0, true);
        s.dialogs.answers.enqueue(BoxAnswer::Yes);
        form.extractTab().extractSelected();
        QCOMPARE(s.dialogs.boxes.size(), size_t(2));
        // The count is 1 for the one ticked entry.
        QCOMPARE(s.dialogs.boxes[1].text, builtinText("Ask_ReplaceText").arg(out).arg(1));
        // Yes put the original 40000 bytes back.
        QCOMPARE(readAll(out + "MAPS/A.DAT").size(), 40000);
        expectDoneState(form);
    }

    // An archive on a read-only disk opens from the command line as Browse opens it.
    void aReadOnlyArchiveOpensFromTheCommandLine() {
        Surroundings s;
        // A 1m tmpfs; why() holds a reason when it cannot be made, and the test is then skipped
        // rather than failed.
        dravik::test::TmpfsFolder cd("1m");
        if (!cd.why().empty()) QSKIP(cd.why().c_str());
        const QString path = q(sampleArchive().write(cd.file("DATA.FS")));
        // The archive is written first and the folder made read-only afterwards, so opening must
        // manage without write access.
        QVERIFY(cd.make_read_only());
        MainWindow form;
        form.extractTab().OpenCommandLineArgument(path);
        QVERIFY(s.dialogs.boxes.empty());
        QCOMPARE(child<QAbstractItemView>(form, "zoznam_suborov")->model()->rowCount(), 4);
        QCOMPARE(child<QLineEdit>(form, "cesta_k_fs")->text(), path);
    }
};

static Register<ExtractTest> registered;

#include "extract_test.moc"
