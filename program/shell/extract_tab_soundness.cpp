// Test archive: the archive on disk opened afresh and every entry decoded as `dravik-cli verify`
// decodes it, reporting every damaged entry rather than stopping at the first.
#include "shell/extract_tab.h"

#include "archive/open_archive.h"
#include "common/worker_pool.h"
#include "extract/archive_soundness.h"
#include "shell/cp1250_text.h"
#include "shell/dialogs.h"
#include "shell/edited_source.h"
#include "shell/file_list_model.h"
#include "shell/soundness_summary.h"
#include "shell/window_services.h"

#include <QLineEdit>

namespace dravik::ui {

namespace {

// The entry of the window's list that the tested entry `tested` (of `onDisk`) is: the same index
// when it holds the same name, else the first entry of that name; -1 when the list lacks it.
int entryInList(const Catalogue& shown, const Catalogue& onDisk, std::size_t tested) {
    const std::string& name = onDisk.entries[tested].name;
    if (tested < shown.entries.size() && shown.entries[tested].name == name) return static_cast<int>(tested);
    for (std::size_t i = 0; i < shown.entries.size(); ++i)
        if (shown.entries[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

void ExtractTab::testArchive() {
    const QString path = archivePathEdit_->text();
    if (path.isEmpty() || catalogue_.path.empty()) return;
    Catalogue tested;
    SoundnessResult result;
    const LongResult end = main_.runLong({
        .work =
            [&](GuiProgress& progress) {
                tested = open_archive(path.toStdString(), progress);
                result = test_archive_entries(tested, default_thread_count(), progress);
            },
        .after =
            [&](LongResult) {
                main_.SetTitleText(main_.langText("Caption_Dravik"));
                main_.setPanel(0, main_.readyText());
                main_.setPanel(1, QString());
                setGauge(Gauge::Overall, 0, 0);
                setGauge(Gauge::Entry, 0, 0);
            },
        .stoppable = true,
    });
    if (end != LongResult::Done || main_.exitRequested()) return;

    const QString caption = main_.lenientText("Test_Caption");
    // The test reads the file on disk, so pending edits are not what it judged.
    const QString savedOnly = edited_ && edited_->showsEdits() ? "\n\n" + main_.lenientText("Test_SavedOnly") : QString();
    if (result.faults.empty()) {
        dialogs().messageBox(&main_.window(), caption,
                             main_.lenientText("Test_AllSound").arg(static_cast<qulonglong>(result.entries)) + savedOnly,
                             BoxIcon::Information, BoxButtons::Ok);
        return;
    }
    std::vector<SoundnessSummary::Line> lines;
    for (const EntryFault& fault : result.faults) {
        const FileEntry& e = tested.entries[fault.index];
        const QString reason = fault.size_differs ? main_.lenientText("Test_SizeDiffers")
                                                        .arg(static_cast<qulonglong>(fault.decoded))
                                                        .arg(static_cast<qlonglong>(e.unpacked_size))
                                                  : QString::fromStdString(fault.reason);
        lines.push_back({entryInList(catalogue_, tested, fault.index), fromCp1250(e.name) + "  \u2014  " + reason});
    }
    const QString heading = main_.lenientText("Test_Damaged")
                                .arg(static_cast<qulonglong>(result.faults.size()))
                                .arg(static_cast<qulonglong>(result.entries)) +
                            savedOnly;
    auto* summary = new SoundnessSummary(main_.window(), caption, heading, lines, main_.lenientText("Test_Close"));
    summary->entryChosen = [this](int entry) { selectEntry(entry); };
    summary->show();
}

}  // namespace dravik::ui
