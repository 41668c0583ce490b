// What the window shows for each report of a long operation: the title of each phase (with the
// folder's or target's name where it has one) and the two status panels for an entry's start,
// its end, and the end of the whole operation.
#include "fixtures.h"

#include "common/text_encoding.h"
#include "shell/gui_progress.h"

#include <QLabel>

using namespace shelltest;
using dravik::Position;
using dravik::Phase;

namespace {
QString panel(MainWindow& form, int n) {
    return child<QLabel>(form, n == 0 ? "statistiky_panel0" : "statistiky_panel1")->text();
}
}  // namespace

class ProgressTextsTest : public QObject {
    Q_OBJECT

private slots:
    void eachPhaseHasItsTitle() {
        Surroundings s;
        MainWindow form;
        dravik::ui::GuiProgress p(form);
        struct Row {
            Phase phase;
            std::string item;
            QString title;
        };
        const Row rows[] = {
            {Phase::ReadingInfo, {}, en("Caption_ReadingInfo")},
            {Phase::ReadingDirectories, {}, en("Caption_ReadingDirStruct")},
            {Phase::ReadingFileNames, {}, en("Caption_ReadingFiles")},
            {Phase::CountingSpace, {}, en("Caption_CalculatingDS")},
            {Phase::ReadingList, {}, en("Caption_ReadingList")},
            {Phase::ListingFolders, {}, en("Caption_ReadingDirs")},
            // A folder's name comes in archive bytes, the target's as on disk.
            {Phase::ListingFolder, "MAPY\x9A", en("Caption_ReadingDir") + QString::fromUtf8("MAPYš)...")},
            {Phase::PreparingRecords, {}, en("Caption_PreparingRecords")},
            {Phase::MakingHeader, {}, en("Caption_MakingHeader")},
            {Phase::AddingNames, {}, en("Caption_AddFilesRecord")},
            {Phase::Packing, "mapyš.fs", en("Caption_AddFile") + QString::fromUtf8("mapyš.fs\" ...")},
            {Phase::MakingFolders, {}, en("Caption_MakingDirStruct")},
            {Phase::ExtractingAll, {}, en("Caption_ExtractingFiles")},
            {Phase::ExtractingSelected, {}, en("Caption_ExtractingFiles")},
        };
        for (const Row& r : rows) {
            p.phase(r.phase, r.item);
            QCOMPARE(form.windowTitle(), r.title);
        }
        p.idle();
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
    }

    void entriesFillThePanelsAsEachCommandDoes() {
        Surroundings s;
        MainWindow form;
        dravik::ui::GuiProgress p(form);
        const std::string name = "MAPS\\\x9A" "A.DAT";
        const QString shown = QString::fromUtf8("MAPS\\šA.DAT");

        // Extracting: the entry and the bytes written before it; Extract All keeps them.
        p.phase(Phase::ExtractingAll, {});
        p.item(name, Position{40000, 59389});
        QCOMPARE(panel(form, 0), en("StatusBar_File") + shown);
        QCOMPARE(panel(form, 1), en("StatusBar_BitesWritten") + "40000");
        p.item_done(Position{59389, 59389});
        QCOMPARE(panel(form, 1), en("StatusBar_BitesWritten") + "40000");

        // Extract Selected shows ready panels again after every entry.
        p.phase(Phase::ExtractingSelected, {});
        p.item(name, Position{0, 10});
        p.item_done(Position{10, 10});
        QCOMPARE(panel(form, 0), en("StatusBar_Ready"));
        QCOMPARE(panel(form, 1), QString());

        // Packing: the file, then the whole percentage packed (truncated; 100 % for nothing).
        p.phase(Phase::Packing, "t.fs");
        p.item(name, Position{0, 500});
        QCOMPARE(panel(form, 0), en("StatusBar_AddingFile") + shown);
        for (const auto& [done, needed, percent] : {std::tuple{199, 500, "39 %"}, std::tuple{500, 500, "100 %"},
                                                    std::tuple{0, 0, "100 %"}}) {
            p.item_done(Position{std::uint64_t(done), std::uint64_t(needed)});
            QCOMPARE(panel(form, 1), en("StatusBar_DoneAt") + percent);
        }

        // A stop keeps the panels, the end of the operation resets them.
        p.idle();
        QCOMPARE(panel(form, 1), en("StatusBar_DoneAt") + "100 %");
        p.finished();
        QCOMPARE(form.windowTitle(), en("Caption_Dravik"));
        QCOMPARE(panel(form, 0), en("StatusBar_Ready"));
        QCOMPARE(panel(form, 1), QString());
    }
};

static Register<ProgressTextsTest> registered;

#include "progress_texts_test.moc"
