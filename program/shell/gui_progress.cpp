/*
 * GuiProgress turns the core's Progress calls into calls on a ProgressView. Each callback runs
 * started() first, so the beforeFirstReport function fires at the first callback, whichever it is.
 * phase() records the current phase, and item() and item_done() read it to choose the panel texts.
 * While packing, panel 0 names the file being added and panel 1 shows the percent done; otherwise
 * panel 0 names the file and panel 1 the bytes written.
 */
#include "shell/gui_progress.h"

#include "shell/cp1250_text.h"

#include <QCoreApplication>

namespace dravik::ui {

namespace {
// Least milliseconds between two event-processing runs in stop_requested.
constexpr int kBreathEveryMs = 30;

// The language tag of each phase's title.
const char* titleTag(Phase phase) {
    switch (phase) {
    case Phase::ReadingInfo: return "Caption_ReadingInfo";
    case Phase::ReadingDirectories: return "Caption_ReadingDirStruct";
    case Phase::ReadingFileNames: return "Caption_ReadingFiles";
    case Phase::CountingSpace: return "Caption_CalculatingDS";
    case Phase::ReadingList: return "Caption_ReadingList";
    case Phase::ListingFolders: return "Caption_ReadingDirs";
    case Phase::ListingFolder: return "Caption_ReadingDir";
    case Phase::PreparingRecords: return "Caption_PreparingRecords";
    case Phase::MakingHeader: return "Caption_MakingHeader";
    case Phase::AddingNames: return "Caption_AddFilesRecord";
    case Phase::Packing: return "Caption_AddFile";
    case Phase::MakingFolders: return "Caption_MakingDirStruct";
    case Phase::ExtractingAll:
    case Phase::ExtractingSelected: return "Caption_ExtractingFiles";
    }
    // Reached only for a phase value outside the cases above; the plain program title is used
    // then.
    return "Caption_Dravik";
}
}  // namespace

GuiProgress::GuiProgress(ProgressView& view) : view_(view) { sinceEvents_.start(); }

QString GuiProgress::donePercentText(std::uint64_t done, std::uint64_t needed) {
    // Integer division truncates: 1500 of 4000 bytes gives 150000 / 4000 = 37, hence "37 %".
    const std::uint64_t percent = needed == 0 ? 100 : done * 100 / needed;
    return QString::number(percent) + QStringLiteral(" %");
}

void GuiProgress::started() {
    if (!start_) return;
    // Moved out and nulled before the call, so a report made from inside `start` does not run it
    // again.
    auto start = std::move(start_);
    start_ = nullptr;
    start();
}

void GuiProgress::phase(Phase which, const std::string& item) {
    started();
    phase_ = which;
    QString title = view_.langText(titleTag(which));
    // A folder's name closes the parenthesis its title opens; the target's name (as on disk)
    // closes the quotation mark.
    if (which == Phase::ListingFolder) title += fromCp1250(item) + QStringLiteral(")...");
    // The target name is taken as UTF-8 unchanged, unlike the folder name, which is decoded from
    // Windows-1250.
    if (which == Phase::Packing) title += QString::fromStdString(item) + QStringLiteral("\" ...");
    view_.SetTitleText(title);
}

void GuiProgress::gauge(Gauge which, std::uint64_t done, std::uint64_t total) {
    started();
    view_.setGauge(which, done, total);
}

void GuiProgress::item(const std::string& name, Position overall) {
    started();
    if (phase_ == Phase::Packing) {
        view_.setPanel(0, view_.langText("StatusBar_AddingFile") + fromCp1250(name));
        return;
    }
    view_.setPanel(0, view_.langText("StatusBar_File") + fromCp1250(name));
    view_.setPanel(1, view_.langText("StatusBar_BitesWritten") + QString::number(overall.done));
}

void GuiProgress::item_done(Position overall) {
    started();
    // Only packing updates panel 1 when an item completes; other phases leave it showing the byte
    // count.
    if (phase_ == Phase::Packing) view_.setPanel(1, view_.langText("StatusBar_DoneAt") + donePercentText(overall.done, overall.total));
    // Extract Selected shows each line's panels only while the line is written.
    if (phase_ == Phase::ExtractingSelected) readyPanels();
}

void GuiProgress::readyPanels() {
    view_.setPanel(0, view_.readyText());
    view_.setPanel(1, QString());
}

void GuiProgress::idle() {
    started();
    view_.SetTitleText(view_.langText("Caption_Dravik"));
}

void GuiProgress::finished() {
    // Restores both the title and the two panels to their resting texts.
    idle();
    readyPanels();
}

bool GuiProgress::stop_requested() {
    started();
    if (sinceEvents_.elapsed() >= kBreathEveryMs) {
        // Events run here so a Stop click or a close request can set the flags read just below.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sinceEvents_.restart();
    }
    return view_.exitRequested() || view_.stopRequested();
}

}  // namespace dravik::ui
