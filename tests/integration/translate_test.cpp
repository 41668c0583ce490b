// Translating the three windows: the first showing with the settings store in each state,
// the strict pass and its two ways of ending, and the lenient pass of the chooser.
#include "fixtures.h"
#include "test_registry.h"
#include "windows.h"

#include "common/error.h"
#include "lang/settings_store.h"
#include "shell/qt_translations.h"
#include "shell/cp1250_text.h"
#include "shell/translate_ui.h"

#include <QCoreApplication>
#include <QTest>

#include <filesystem>

using namespace dravik;
using namespace dravik::test;

namespace {

// The expected caption in QString form: the mark, a colon and the tag.
QString marked(const std::string& mark, std::string_view tag) { return QString::fromStdString(markedText(mark, tag)); }

// The caption a control shows before any translation: the row's English text, converted from
// cp1250.
QString builtinOf(const TranslationRow& row) { return ui::fromCp1250(std::string(row.english)); }

// Every row of the table shows `mark`'s text, except those listed in `otherwise` (row number
// 1-based -> expected caption).
void expectCaptions(Windows& w, const std::string& mark, const std::map<int, QString>& otherwise = {}) {
    // For each table row, expects the text given in `otherwise` under its 1-based row number if
    // there is one, else mark:tag. Then it reads the row's control through rowCaption and fails at
    // once if the control cannot be found.
    for (std::size_t i = 0; i < kTranslationTable.size(); ++i) {
        const TranslationRow& row = kTranslationTable[i];
        const auto special = otherwise.find(int(i) + 1);
        const QString expected = special != otherwise.end() ? special->second : marked(mark, row.tag);
        const std::optional<QString> caption = ui::rowCaption(w.main, row);
        if (!caption) QFAIL(qPrintable(QStringLiteral("row %1: no control %2").arg(i + 1).arg(row.control.data())));
        const QString& shown = *caption;
        QVERIFY2(shown == expected, qPrintable(QStringLiteral("row %1 (%2): \"%3\", expected \"%4\"")
                                                   .arg(i + 1)
                                                   .arg(QString::fromLatin1(row.tag.data(), row.tag.size()), shown,
                                                        expected)));
    }
}

// Maps every row to its built-in text, so the empty mark is never used.
void expectBuiltinCaptions(Windows& w) {
    std::map<int, QString> builtins;
    for (std::size_t i = 0; i < kTranslationTable.size(); ++i) builtins[int(i) + 1] = builtinOf(kTranslationTable[i]);
    expectCaptions(w, "", builtins);
}

}  // namespace

class TranslateTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartCreatesTheStoreAndTranslates() {
        World world;
        RecordingDialogs dialogs;
        Windows w;
        // No store exists before the first showing, so that showing must create it.
        QVERIFY(!std::filesystem::exists(world.storePath()));
        QVERIFY(ui::translateAtFirstShowing(w.main));
        // A missing store is created holding the default language file, and the captions then come
        // from english.jazyk.
        QCOMPARE(SettingsStore(world.storePath()).read_value(kLanguageValueName), std::string(kDefaultLanguageFile));
        expectCaptions(w, "en");
        QVERIFY(dialogs.boxes.empty());
    }

    void laterStartUsesTheStoredChoice() {
        World world;
        world.writeLanguage("slovak.jazyk", languageFileText("sk"));
        // The stored choice is written before the windows are made, just as a previous run would
        // have left it.
        SettingsStore store(world.storePath());
        store.create_key();
        store.write_value(kLanguageValueName, "slovak.jazyk");
        Windows w;
        QVERIFY(ui::translateAtFirstShowing(w.main));
        expectCaptions(w, "sk");
        QCOMPARE(store.read_value(kLanguageValueName), std::string("slovak.jazyk"));
    }

    // A store that exists but gives no name leaves the built-in captions and is not written.
    void storeWithoutANameKeepsBuiltinCaptions_data() {
        // Kind 0 is a store file without the Jazyk value. Kind 1 is a folder at the store's path,
        // which exists but cannot be opened.
        QTest::addColumn<int>("kind");
        QTest::newRow("value Jazyk missing") << 0;
        QTest::newRow("full access refused") << 1;
    }
    void storeWithoutANameKeepsBuiltinCaptions() {
        QFETCH(int, kind);
        World world;
        std::filesystem::create_directories(std::filesystem::path(world.storePath()).parent_path());
        if (kind == 0)
            write_text(world.storePath(), "Other=1\n");
        else
            std::filesystem::create_directory(world.storePath());  // exists, but opens for nothing
        Windows w;
        QVERIFY(ui::translateAtFirstShowing(w.main));
        expectBuiltinCaptions(w);
        // The store is left unchanged, byte for byte.
        if (kind == 0) QCOMPARE(read_text(world.storePath()), std::string("Other=1\n"));
    }

    void storeThatCannotBeCreatedShowsTheErrorAndKeepsBuiltinCaptions() {
        World world;
        // A plain file where the Morlenta folder should be means the store cannot be created, so
        // translateAtFirstShowing returns false after one error box naming Morlenta.
        write_text(world.file("config/Morlenta"), "a file where the folder should be");
        RecordingDialogs dialogs;
        Windows w;
        QVERIFY(!ui::translateAtFirstShowing(w.main));
        QCOMPARE(dialogs.boxes.size(), std::size_t(1));
        QCOMPARE(dialogs.boxes[0].icon, ui::BoxIcon::Error);
        QVERIFY(dialogs.boxes[0].text.contains(QStringLiteral("Morlenta")));
        expectBuiltinCaptions(w);
    }

    void emptyNameChangesNothing() {
        World world;
        Windows w;
        // An empty name returns before any caption is touched.
        ui::TranslateUI(w.main, "");
        expectBuiltinCaptions(w);
    }

    void missingLastTagEndsAfterTheEarlierRows() {
        World world;
        // Every tag except Tab2_ButtonStart, which is row 56.
        world.writeLanguage("partial.jazyk", languageFileText("p", {"Tab2_ButtonStart"}));
        Windows w;
        // The handler throws Ended instead of ending the process, so the test can check what the
        // strict pass did before it stopped.
        RecordingEnding ending;
        try {
            ui::TranslateUI(w.main, "partial.jazyk");
            QFAIL("the strict pass went on past a missing tag");
        } catch (const RecordingEnding::Ended& ended) {
            QCOMPARE(ended.code, 0);
        }
        QCOMPARE(ending.shown.size(), std::size_t(1));
        QCOMPARE(ending.shown[0].second, lang_tag_missing_text("Tab2_ButtonStart"));
        // All other rows already show p's text and row 56 keeps its built-in caption, so the pass
        // set each earlier row before it ended with code 0.
        expectCaptions(w, "p", {{56, builtinOf(kTranslationTable[55])}});
    }

    void unopenableFileForgetsTheChoiceAndEnds() {
        World world;
        Windows w;
        SettingsStore store(world.storePath());
        store.create_key();
        // A stored choice naming a file that does not exist.
        store.write_value(kLanguageValueName, "gone.jazyk");
        RecordingEnding ending;
        try {
            ui::TranslateUI(w.main, "gone.jazyk");
            QFAIL("the strict pass went on without its file");
        } catch (const RecordingEnding::Ended& ended) {
            QCOMPARE(ended.code, 0);
        }
        // The strict pass deletes the stored choice before it ends, so the next start goes back to
        // the first-start path.
        QVERIFY(!store.key_exists());
        QCOMPARE(ending.shown.size(), std::size_t(1));
        QCOMPARE(ending.shown[0].first, std::string(kLangFailureCaption));
        QCOMPARE(ending.shown[0].second, std::string(kLangFileMissingText));
        // The pass ends before changing any caption.
        expectBuiltinCaptions(w);
    }

    // An empty text empties its caption only. With the line left out, the prefix rule lets the
    // first longer tag's line answer (Menu_Help_Manual), still without any message.
    void lenientPassSetsWhatTheFileGives_data() {
        QTest::addColumn<bool>("lineLeftOut");
        QTest::newRow("Menu_Help with an empty text") << false;
        QTest::newRow("Menu_Help line left out") << true;
    }
    void lenientPassSetsWhatTheFileGives() {
        QFETCH(bool, lineLeftOut);
        World world;
        std::string text = languageFileText("n");
        const std::string line = "Menu_Help;n:Menu_Help;\r\n";
        // languageFileText writes each tag once, so this find locates the Menu_Help line to blank
        // or remove.
        text.replace(text.find(line), line.size(), lineLeftOut ? "" : "Menu_Help;;\r\n");
        world.writeLanguage("nohelp.jazyk", text);
        RecordingDialogs dialogs;
        Windows w;
        QVERIFY(ui::ApplyLanguage(w.main, world.langs() + "nohelp.jazyk"));
        // Row 16 is Menu_Help: either empty, or showing Menu_Help_Manual's text through the prefix
        // rule.
        expectCaptions(w, "n", {{16, lineLeftOut ? marked("n", "Menu_Help_Manual") : QString()}});
        QVERIFY(dialogs.boxes.empty());
    }

    void lenientPassOnAVanishedFileChangesNothing() {
        World world;
        Windows w;
        // The lenient pass reports a missing file by throwing Error instead of ending, and it
        // changes no caption.
        QVERIFY_THROWS_EXCEPTION(Error, ui::ApplyLanguage(w.main, world.langs() + "vanished.jazyk"));
        expectBuiltinCaptions(w);
    }

    // Qt's own buttons and dialogs follow the language's QtLocale entry, and go back to Qt's
    // English when a language names none, names one Qt has no texts for, or names nonsense.
    void qtTextsFollowTheLanguage_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("German") << "QtLocale;de;" << "de" << "Abbrechen";
        QTest::newRow("Czech") << "QtLocale;cs;" << "cs" << QString::fromUtf8("Zrušit");
        QTest::newRow("no entry") << "" << "" << "Cancel";
        QTest::newRow("no translation for it") << "QtLocale;xx;" << "" << "Cancel";
        QTest::newRow("not a locale name") << "QtLocale;../de;" << "" << "Cancel";
    }
    void qtTextsFollowTheLanguage() {
        QFETCH(QString, entry);
        QFETCH(QString, locale);
        QFETCH(QString, cancel);
        World world;
        RecordingDialogs dialogs;
        world.writeLanguage("first.jazyk", "QtLocale;sk;\r\n" + languageFileText("sk"));
        // An empty entry leaves a blank first line in front of the generated text.
        world.writeLanguage("second.jazyk", entry.toStdString() + "\r\n" + languageFileText("xx"));
        Windows w;
        // A language switched to and then away from: the later one decides alone.
        ui::TranslateUI(w.main, "first.jazyk");
        QCOMPARE(ui::installedQtLocale(), QStringLiteral("sk"));
        ui::ApplyLanguage(w.main, world.langs() + "second.jazyk");
        // The second language decides alone: no entry, an unknown locale or a bad name gives ""
        // rather than keeping sk from the first file.
        QCOMPARE(ui::installedQtLocale(), locale);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        // english.jazyk names no QtLocale, so Qt's Cancel text goes back to English.
        ui::ApplyLanguage(w.main, world.langs() + "english.jazyk");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }
};

static RegisterTest<TranslateTest> registerTranslateTest;

#include "translate_test.moc"
