// The file-type association: what it writes under the user's XDG folders, checked with the
// desktop's own tools when they are installed, and how it asks, confirms and fails.
#include "fixtures.h"
#include "test_registry.h"
#include "windows.h"

#include "shell/associate_command.h"
#include "integration/xdg_association.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace dravik;
using namespace dravik::test;
using namespace dravik::integration;
using namespace dravik::ui;

namespace {

// Reads the whole file as UTF-8, or returns an empty string when it cannot be opened, so a missing
// file and an empty one look alike.
QString readFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs an installed tool; the output, or a null string when the tool is not installed.
QString runTool(const QString& tool, const QStringList& arguments, int* exitCode = nullptr) {
    // findExecutable searches PATH; an empty result returns a null QString, which callers tell
    // apart from real output with isNull.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return {};
    QProcess process;
    // Merging the channels puts stderr text in the returned output too, so any warning from a tool
    // counts as output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A timeout of -1 waits for the tool without limit.
    process.waitForFinished(-1);
    if (exitCode) *exitCode = process.exitCode();
    return QString::fromLocal8Bit(process.readAll()).trimmed();
}

}  // namespace

class AssociationTest : public QObject {
    Q_OBJECT
private slots:
    // Each row is a program path and the Exec value expected for it: the path in double quotes
    // followed by %f.
    void execQuotesTheProgramPath_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/dravik/dravik" << "\"/opt/dravik/dravik\" %f";
        QTest::newRow("blanks") << "/home/me/Game Tools/dravik" << "\"/home/me/Game Tools/dravik\" %f";
        // Each of the quote, backtick and dollar gets two backslashes before it in the expected
        // value.
        QTest::newRow("quote, backtick, dollar")
            << "/a\"b`c$d/dravik" << "\"/a\\\\\"b\\\\`c\\\\$d/dravik\" %f";
        // One backslash in the path becomes four in the Exec value.
        QTest::newRow("backslash") << "/a\\b/dravik" << "\"/a\\\\\\\\b/dravik\" %f";
        // A percent sign is doubled so it is not read as a field code like %f.
        QTest::newRow("percent") << "/100%/dravik" << "\"/100%%/dravik\" %f";
    }
    void execQuotesTheProgramPath() {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(desktopExecValue(path), exec);
    }

    // A line feed is refused with Error rather than escaped; the test path carries a second
    // "Exec=" key after it.
    void execRefusesALineBreak() {
        QVERIFY_THROWS_EXCEPTION(Error, desktopExecValue(QStringLiteral("/a\nExec=evil/dravik")));
    }

    // Answering No must leave exactly one Yes/No question box with the Dialog_AssociateQ text, and
    // both World folders empty.
    void answerNoWritesNothing() {
        World world;
        RecordingDialogs dialogs;
        dialogs.answer = ui::BoxAnswer::No;
        Windows w;
        associateFileTypes(w.main, QStringLiteral("/opt/dravik/dravik"));
        QCOMPARE(dialogs.boxes.size(), std::size_t(1));
        QCOMPARE(dialogs.boxes[0].buttons, ui::BoxButtons::YesNo);
        QCOMPARE(dialogs.boxes[0].icon, ui::BoxIcon::Question);
        QCOMPARE(dialogs.boxes[0].text, QString::fromStdString(markedText("en", "Dialog_AssociateQ")));
        QVERIFY(std::filesystem::is_empty(world.file("data")));
        QVERIFY(std::filesystem::is_empty(world.file("config")));
    }

    // Twice, to see that a second run (after the program moved) leaves one set of entries.
    void answerYesMakesTheProgramTheHandler() {
        World world;
        // The existing list already names other.desktop as default for the filesystemfile type and
        // holds unrelated keys that must survive untouched.
        write_text(world.file("config/mimeapps.list"),
                   "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                   "application/x-dravik-filesystemfile=other.desktop;\ntext/html=browser.desktop;\n");
        RecordingDialogs dialogs;
        Windows w;
        associateFileTypes(w.main, QStringLiteral("/old place/dravik"));
        associateFileTypes(w.main, QStringLiteral("/opt/Game Tools/dravik"));
        // Two runs, each with a question and a confirmation, give four boxes; the last is the
        // Ok-only Dialog_AllDone.
        QCOMPARE(dialogs.boxes.size(), std::size_t(4));
        QCOMPARE(dialogs.boxes[3].text, QString::fromStdString(markedText("en", "Dialog_AllDone")));
        QCOMPARE(dialogs.boxes[3].buttons, ui::BoxButtons::Ok);

        const QString desktop = readFile(world.file("data/applications/dravik.desktop"));
        // Only the second, latest program path appears in Exec.
        QVERIFY(desktop.contains(QStringLiteral("\nExec=\"/opt/Game Tools/dravik\" %f\n")));
        QVERIFY(desktop.contains(
            QStringLiteral("MimeType=application/x-dravik-filesystemfile;application/x-dravik-battleisleaddon;")));
        // The filesystemfile line is rewritten in place, the other lines keep their order, and the
        // battleisleaddon line is appended to the section once despite the two runs.
        QCOMPARE(readFile(world.file("config/mimeapps.list")),
                 QStringLiteral("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                                "application/x-dravik-filesystemfile=dravik.desktop;\ntext/html=browser.desktop;\n"
                                "application/x-dravik-battleisleaddon=dravik.desktop;\n"));
        // Each group's package is named dravik- plus its lower-cased className plus .xml, such as
        // dravik-filesystemfile.xml.
        for (const FileTypeGroup& group : fileTypeGroups()) {
            const QString package = readFile(world.file("data/mime/packages/dravik-" +
                                                        QString::fromLatin1(group.className).toLower().toStdString() +
                                                        ".xml"));
            QVERIFY(package.contains(QStringLiteral("<comment>%1</comment>").arg(group.description)));
            QVERIFY(package.contains(QStringLiteral("pattern=\"*%1\"").arg(group.extension)));
            QVERIFY(package.contains(QString::fromLatin1(group.className)));
        }
        QCOMPARE(QImage(QString::fromStdString(world.file("data/icons/hicolor/48x48/apps/dravik.png"))).size(),
                 QSize(48, 48));

        int exitCode = -1;
        const QString validation = runTool(QStringLiteral("desktop-file-validate"),
                                           {QString::fromStdString(world.file("data/applications/dravik.desktop"))},
                                           &exitCode);
        // Checked only when desktop-file-validate is installed: it must exit 0 and print nothing.
        if (!validation.isNull()) QVERIFY2(exitCode == 0 && validation.isEmpty(), qPrintable(validation));
        for (const FileTypeGroup& group : fileTypeGroups()) {
            const QString handler = runTool(QStringLiteral("xdg-mime"),
                                            {QStringLiteral("query"), QStringLiteral("default"), group.mimeType});
            // Checked only when xdg-mime is installed; each group's default handler must be
            // dravik.desktop.
            if (!handler.isNull()) QCOMPARE(handler, QStringLiteral("dravik.desktop"));
        }
        // globs2 is checked only when update-mime-database is installed.
        if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
            const QString globs = readFile(world.file("data/mime/globs2"));
            QVERIFY(globs.contains(QStringLiteral("application/x-dravik-filesystemfile:*.fs")));
            QVERIFY(globs.contains(QStringLiteral("application/x-dravik-battleisleaddon:*.addon")));
        }
    }

    // mimeapps.list cannot be written: the command stops there with the error, the ".addon"
    // group is not written and no confirmation follows.
    void failedWriteStopsWithTheError() {
        World world;
        // A directory in place of mimeapps.list makes writing that file fail.
        std::filesystem::create_directory(world.file("config/mimeapps.list"));
        RecordingDialogs dialogs;
        Windows w;
        associateFileTypes(w.main, QStringLiteral("/opt/dravik/dravik"));
        // Two boxes: the question, then an error naming mimeapps.list.
        QCOMPARE(dialogs.boxes.size(), std::size_t(2));
        QCOMPARE(dialogs.boxes[1].icon, ui::BoxIcon::Error);
        QVERIFY(dialogs.boxes[1].text.contains(QStringLiteral("mimeapps.list")));
        // The filesystemfile package was written before the failure; the battleisleaddon one was
        // not.
        QVERIFY(std::filesystem::exists(world.file("data/mime/packages/dravik-filesystemfile.xml")));
        QVERIFY(!std::filesystem::exists(world.file("data/mime/packages/dravik-battleisleaddon.xml")));
    }
};

// Same registration pattern as the other test classes, with the moc include following.
static RegisterTest<AssociationTest> registerAssociationTest;

#include "association_test.moc"
