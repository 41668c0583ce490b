// Start-up and the ways out: the stored language, the default-language test, WorkDir, the
// application title, the manual address, the designed controls and their first states.
#include "fixtures.h"

#include "common/program_folder.h"
#include "lang/language_list.h"
#include "lang/settings_store.h"
#include "shell/work_dir.h"
#include "test_archive.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <sys/stat.h>

using namespace shelltest;

// Qt Test case for start-up and the ways out; each slot builds its own Surroundings before a
// MainWindow and reads the work folder and recorded message boxes through it.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void emptyStoreStartsInEnglishWithTheBuiltInTitle() {
        Surroundings s;
        MainWindow form;
        QVERIFY(!form.creationFailed());
        // With nothing stored, english.jazyk is chosen and both title labels carry the plain text
        // "Dravik".
        QCOMPARE(form.languageFile(), QString("english.jazyk"));
        QCOMPARE(child<QLabel>(form, "txt_okno")->text(), QString("Dravik"));
        QCOMPARE(child<QLabel>(form, "txt_okno_tien")->text(), QString("Dravik"));
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
        QCOMPARE(form.WorkDir(), s.workDir());
        QVERIFY(QDir(s.workDir()).exists());
        QString folder = q(dravik::program_folder());
        // mid(1) drops the program folder's first character, its leading slash, so it is not
        // doubled after "localhost/"; the manual is man/manual.htm under that folder.
        QCOMPARE(form.manualAddress(), "file://localhost/" + folder.mid(1) + "man/manual.htm");
        QVERIFY(s.dialogs.boxes.empty());
    }

    void storedLanguageIsTakenWithoutTesting() {
        Surroundings s;
        dravik::SettingsStore store;
        store.create_key();
        // Jazyk is written before the MainWindow exists, since the form reads it when it is
        // created.
        store.write_value("Jazyk", "slovak.jazyk");
        MainWindow form;
        QCOMPARE(form.languageFile(), QString("slovak.jazyk"));
        // The expected title is read from slovak.jazyk itself and converted from Windows-1250, so
        // the check holds whatever text the file holds.
        QCOMPARE(form.windowTitle(),
                 q(dravik::cp1250_to_utf8(dravik::GetLangText("slovak.jazyk", "Caption_Dravik"))));
    }

    void missingDefaultLanguageFileRefusesBeforeAnythingElse() {
        Surroundings s;
        dravik::test::TempDir emptyLangs;
        // The language folder points at an empty temporary folder, so english.jazyk cannot be
        // found.
        dravik::set_lang_folder(emptyLangs.slash());
        MainWindow form;
        QVERIFY(form.creationFailed());  // main() then ends with exit code 1
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        // The single box has fixed English text, because no language file is there to translate
        // it.
        QCOMPARE(s.dialogs.boxes[0].caption, QString("Error. File not found"));
        QCOMPARE(s.dialogs.boxes[0].text,
                 QString("Default language file \"english.jazyk\" not found. Reinstall program."));
        QCOMPARE(s.dialogs.boxes[0].icon, BoxIcon::Error);
        // WorkDir was never made, which shows the refusal comes before WorkDir is set up.
        QVERIFY(!QDir(s.workDir()).exists());
    }

    // A stored language that cannot serve would end every start; it is named once and the
    // program starts in English, which is stored for the next start.
    void unusableStoredLanguageFallsBackToEnglish_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("file gone") << "No such file or directory";
        QTest::newRow("a folder in its place") << "Is a directory";
        QTest::newRow("a caption missing") << "the tag \"Tab2_ButtonStart\" is missing";
        QTest::newRow("the title empty") << "the tag \"Caption_Dravik\" is missing";
    }
    void unusableStoredLanguageFallsBackToEnglish() {
        QFETCH(QString, fault);
        Surroundings s;
        dravik::test::TempDir langs;
        dravik::set_lang_folder(langs.slash());
        // English is copied unchanged from the build's langs folder, so only the stored
        // german.jazyk can fail; in the "file gone" row nothing is written at its path.
        const std::string builtLangs = std::string(DRAVIK_BUILD_DIR) + "/langs/";
        const std::string english = dravik::test::read_text(builtLangs + "english.jazyk");
        dravik::test::write_text(langs.file("english.jazyk"), english);
        std::string german = dravik::test::read_text(builtLangs + "german.jazyk");
        const std::string path = langs.file("german.jazyk");
        // A folder at the file's path gives the "Is a directory" row; replacing the first four
        // characters of Tab2_ButtonStart with "Gone" removes that tag for its row.
        if (fault.startsWith("Is a"))
            QDir().mkpath(q(path));
        else if (fault.contains("Tab2_ButtonStart"))
            dravik::test::write_text(path, german.replace(german.find("Tab2_ButtonStart"), 4, "Gone"));
        else if (fault.contains("Caption_Dravik"))
            dravik::test::write_text(path, german.replace(german.find("Caption_Dravik;"), 16, "Caption_Dravik;;"));
        dravik::SettingsStore store;
        store.create_key();
        store.write_value("Jazyk", "german.jazyk");

        MainWindow form;  // a failed lookup would throw out of here
        QVERIFY(!form.creationFailed());
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
        // The one box is the English Err_StoredLanguage text, then the stored file's path, then
        // the fault on its own line.
        QCOMPARE(s.dialogs.boxes[0].text,
                 q(dravik::cp1250_to_utf8(dravik::GetLangText("english.jazyk", "Err_StoredLanguage"))) + q(path) +
                     "\n" + fault);
        QCOMPARE(form.languageFile(), QString("english.jazyk"));
        // English is written back to Jazyk so the next start does not fail the same way.
        QCOMPARE(q(store.read_value("Jazyk")), QString("english.jazyk"));
        form.firstShowing();  // translates with English and goes on
        QCOMPARE(child<QPushButton>(form, "Button4")->text(), en("Tab2_ButtonStart"));
        // Translating on the first showing raises no second box.
        QCOMPARE(s.dialogs.boxes.size(), size_t(1));
    }

    // Panel 2 shows a status text followed by a count of up to ten digits (bytes written) or a
    // percentage; in every shipped language the longest of them fits, measured in its font.
    void statusPanelTwoHoldsItsLongestTextInEveryLanguage() {
        Surroundings s;
        MainWindow form;
        QLabel* panel = child<QLabel>(form, "statistiky_panel1");
        QWidget* bar = child<QWidget>(form, "statistiky");
        // Panel 1 must end inside the bar, and panel 0 must end before panel 1 starts.
        QVERIFY(panel->geometry().right() < bar->width());
        QVERIFY(child<QLabel>(form, "statistiky_panel0")->geometry().right() < panel->x());
        // The room leaves out the indent on both sides of the text.
        const int room = panel->contentsRect().width() - 2 * panel->indent();
        const std::vector<std::string> languages = dravik::list_language_files(dravik::lang_folder());
        // At least four language files must be found, so the loop cannot pass on an empty list.
        QVERIFY(languages.size() >= 4);
        for (const std::string& language : languages)
            for (const auto& [tag, figure] : {std::pair{"StatusBar_BitesWritten", "4294967295"},
                                             std::pair{"StatusBar_DoneAt", "100 %"}}) {
                const QString text = q(dravik::cp1250_to_utf8(dravik::GetLangText(language, tag))) + figure;
                QVERIFY2(panel->fontMetrics().horizontalAdvance(text) <= room,
                         qPrintable(text + " needs " + QString::number(panel->fontMetrics().horizontalAdvance(text))));
            }
    }

    void leftoversInWorkDirAreRemovedButFoldersStay() {
        Surroundings s;
        QDir().mkpath(s.workDir() + "sub");
        // A plain file, a hidden file, a file made read-only below, and a file in a subfolder.
        for (const char* name : {"fs_kusok.tmp", ".hidden", "readonly.lzs", "sub/inner.tmp"}) {
            QFile f(s.workDir() + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        ::chmod(QFile::encodeName(s.workDir() + "readonly.lzs").constData(), 0444);
        MainWindow form;
        QStringList left = QDir(s.workDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Only the folder stays, and the file inside it is untouched.
        QCOMPARE(left, QStringList{"sub"});
        QVERIFY(QFile::exists(s.workDir() + "sub/inner.tmp"));
    }

    void workDirFollowsTmpdir_data() {
        QTest::addColumn<QByteArray>("tmpdir");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set") << QByteArray("/var/tmp") << QString("/var/tmp/$FS$TMP$/");
        // A trailing slash in TMPDIR is not doubled; an empty TMPDIR falls back to /tmp.
        QTest::newRow("trailing slash") << QByteArray("/var/tmp/") << QString("/var/tmp/$FS$TMP$/");
        QTest::newRow("empty") << QByteArray("") << QString("/tmp/$FS$TMP$/");
    }
    void workDirFollowsTmpdir() {
        QFETCH(QByteArray, tmpdir);
        QFETCH(QString, expected);
        // TMPDIR is saved first so it can be put back for later tests.
        QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmpdir);
        QCOMPARE(dravik::ui::work_dir_for_environment(), expected);
        qputenv("TMPDIR", saved);
    }

    void designedControlsStartInTheirStates() {
        Surroundings s;
        MainWindow form;
        // The form has a fixed designed size and no system frame.
        QCOMPARE(form.size(), QSize(638, 532));
        QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
        struct Expect {
            const char* name;
            bool enabled;
            bool hidden;
        };
        // Of these, skupina_info, skupina_vystup, both extract buttons, tl_hladat_dalej,
        // vyber_vystupu, vystupny_fs_subor, Button3 and Button4 start disabled; only Button5 and
        // jazjaz start hidden.
        const Expect expected[] = {
            {"skupina_zdroj", true, false},  {"Button1", true, false},          {"skupina_info", false, false},
            {"skupina_vystup", false, false}, {"GroupBox1", true, false},       {"tl_extrahuj_vybrane", false, false},
            {"tl_extrahuj_vsetko", false, false}, {"zoznam_suborov", true, false}, {"hladat_text", true, false},
            {"tl_hladat", true, false},      {"tl_hladat_dalej", false, false}, {"Button2", true, false},
            {"vyber_vystupu", false, false}, {"vystupny_fs_subor", false, false}, {"Button3", false, false},
            {"zoznam_adresarov", true, false}, {"zoznam_sub_vytorenia", true, false}, {"Button4", false, false},
            {"Button5", true, true},         {"jazjaz", true, true},            {"PageControl1", true, false},
            {"www", true, false},            {"statistiky", true, false},
        };
        for (const Expect& e : expected) {
            QWidget* w = child<QWidget>(form, e.name);
            QVERIFY2(w->isEnabled() == e.enabled, e.name);
            QVERIFY2(w->isHidden() == e.hidden, e.name);
        }
        QCOMPARE(child<QLabel>(form, "statistiky_panel0")->text(), QString("Ready"));
        QCOMPARE(child<QLabel>(form, "statistiky_panel1")->text(), QString());
        QCOMPARE(child<QPushButton>(form, "tl_extrahuj_vsetko")->text(), QString("Extract All"));
        QCOMPARE(child<QGroupBox>(form, "skupina_zoznam")->title(), QString(" File List "));
        // The shadow label txt_okno_tien sits one pixel right of and below txt_okno, at the same
        // size.
        QCOMPARE(child<QWidget>(form, "txt_okno")->geometry(), QRect(32, 0, 569, 20));
        QCOMPARE(child<QWidget>(form, "txt_okno_tien")->geometry(), QRect(33, 1, 569, 20));
        QCOMPARE(child<QWidget>(form, "tl_zavriet")->geometry(), QRect(607, 4, 18, 18));
        QCOMPARE(child<QWidget>(form, "PageControl1")->geometry(), QRect(0, 49, 638, 464));
        for (const char* menu : {"menu_File", "menu_Tools", "menu_Help"}) QVERIFY(form.findChild<QMenu*>(menu));
        for (const char* action : {"subor_skoncit", "asociacia", "Tools_Language", "Action1", "help_manual",
                                   "pomocnik_oprograme"})
            QVERIFY2(form.findChild<QAction*>(action), action);
    }

    void everyExitEmptiesWorkDir_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("close button") << 0;
        QTest::newRow("File, Exit") << 1;
        QTest::newRow("closed by the system") << 2;
    }
    void everyExitEmptiesWorkDir() {
        QFETCH(int, way);
        Surroundings s;
        MainWindow form;
        // A leftover file is put in WorkDir before each way out.
        QFile f(s.workDir() + "cast_fs.lzs");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        if (way == 0) emit child<PictureButton>(form, "tl_zavriet")->clicked();
        if (way == 1) child<QAction>(form, "subor_skoncit")->trigger();
        if (way == 2) form.close();
        // Each way out empties WorkDir but keeps the folder itself.
        QVERIFY(!QFile::exists(s.workDir() + "cast_fs.lzs"));
        QVERIFY(QDir(s.workDir()).exists());
    }

    void firstShowingTranslatesThenOpensTheArgument() {
        Surroundings s;
        dravik::test::TestArchive a;
        a.dirs = {"MAPS"};
        a.entries.push_back(dravik::test::entry("A.MAP", dravik::test::bytes_of("map"), 0));
        const QString path = q(a.write(s.files.file("start.FS")));
        MainWindow form;
        // The argument is set before show, since the first showing is what opens it.
        form.setCommandLineArgument(path);
        form.show();
        // QTRY_COMPARE waits because the archive opens after the window is shown, not within
        // show().
        QTRY_COMPARE(child<QLineEdit>(form, "cesta_k_fs")->text(), path);
        // txt_subory counts the archive's one entry.
        QCOMPARE(child<QLabel>(form, "txt_subory")->text(), QString("1"));
        QVERIFY(QFile::exists(q(dravik::SettingsStore::default_path())));  // the choice is stored
        // The first showing stores english.jazyk as the language choice.
        QCOMPARE(q(dravik::SettingsStore().read_value("Jazyk")), QString("english.jazyk"));
        form.hide();
        // Hiding and showing again raises no box, so the translation and the argument are handled
        // only on the first showing.
        form.show();  // showing again repeats nothing
        QCOMPARE(s.dialogs.boxes.size(), size_t(0));
    }

    // The manual view itself is covered by the integration tests (manual_view_test).
    void moreLanguagesOpensTheLanguagesPage() {
        Surroundings s;
        MainWindow form;
        form.downloadMoreLanguages();
        // Exactly one address is recorded, so the languages page is asked for once.
        QCOMPARE(s.dialogs.urls, QStringList{"http://morlenta.example/fs/jazyky.htm"});
    }
};

static Register<StartupTest> registered;

#include "startup_test.moc"
