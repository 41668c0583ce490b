#include "shell/gui_progress.h"

#include "common/text_encoding.h"
#include "shell/TForm1.h"

#include <QCoreApplication>
#include <QProgressBar>

namespace dravik::ui {

namespace {
constexpr int kBreathEveryMs = 30;

QString fromArchive(const std::string& bytes) { return QString::fromStdString(cp1250_to_utf8(bytes)); }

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
    return "Caption_Dravik";
}
}  // namespace

GuiProgress::GuiProgress(TForm1& form) : form_(form) { sinceEvents_.start(); }

QString GuiProgress::donePercentText(std::uint64_t done, std::uint64_t needed) {
    const std::uint64_t percent = needed == 0 ? 100 : done * 100 / needed;
    return QString::number(percent) + QStringLiteral(" %");
}

void GuiProgress::started() {
    if (!start_) return;
    auto start = std::move(start_);
    start_ = nullptr;
    start();
}

void GuiProgress::phase(Phase which, const std::string& item) {
    started();
    phase_ = which;
    QString title = form_.tr_tag(titleTag(which));
    // A folder's name closes the parenthesis its title opens; the target's name (as on disk)
    // closes the quotation mark.
    if (which == Phase::ListingFolder) title += fromArchive(item) + QStringLiteral(")...");
    if (which == Phase::Packing) title += QString::fromStdString(item) + QStringLiteral("\" ...");
    form_.SetTitleText(title);
}

void GuiProgress::meter(Gauge which, std::uint64_t done, std::uint64_t total) {
    started();
    form_.setGauge(which == Gauge::Entry ? form_.priebeh_suboru : form_.priebeh, done, total);
}

void GuiProgress::item(const std::string& name, Meter overall) {
    started();
    if (phase_ == Phase::Packing) {
        form_.setPanel(0, form_.tr_tag("StatusBar_AddingFile") + fromArchive(name));
        return;
    }
    form_.setPanel(0, form_.tr_tag("StatusBar_File") + fromArchive(name));
    form_.setPanel(1, form_.tr_tag("StatusBar_BitesWritten") + QString::number(overall.done));
}

void GuiProgress::item_done(Meter overall) {
    started();
    if (phase_ == Phase::Packing) form_.setPanel(1, form_.tr_tag("StatusBar_DoneAt") + donePercentText(overall.done, overall.total));
    // Extract Selected shows each line's panels only while the line is written.
    if (phase_ == Phase::ExtractingSelected) readyPanels();
}

void GuiProgress::readyPanels() {
    form_.setPanel(0, form_.tr_tag("StatusBar_Ready"));
    form_.setPanel(1, QString());
}

void GuiProgress::rest() {
    started();
    form_.SetTitleText(form_.tr_tag("Caption_Dravik"));
}

void GuiProgress::finished() {
    rest();
    readyPanels();
}

bool GuiProgress::breathe() {
    started();
    if (sinceEvents_.elapsed() >= kBreathEveryMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sinceEvents_.restart();
    }
    return form_.exitRequested();
}

}  // namespace dravik::ui
