// What the rooms of the main window (its tabs, title bar, manual view) and its secondary
// windows ask of the main window. They see this interface only, so none of them includes the
// main window and the main window is free to include them.
#pragma once

#include "shell/gui_progress.h"

#include <QString>

#include <exception>
#include <functional>
#include <string>

class QWidget;

namespace dravik::ui {

// How a long operation ended (Busy: it did not start, another one was running).
enum class LongResult { Busy, Skipped, Done, Cancelled, Failed };

// One long operation for runLong. Every step but `work` may be left empty.
struct LongOperation {
    // Runs before the operation is marked busy (dialogs, questions, greying); false ends the
    // command here (LongResult::Skipped) without touching anything further.
    std::function<bool()> prepare{};
    // The work itself; it reports through the progress and stops with Cancelled on an exit.
    std::function<void(GuiProgress&)> work{};
    // Sees a failure of `work` first; returns true when it has told the user itself, otherwise
    // the failure is shown in the usual error box.
    std::function<bool(const std::exception&)> onError{};
    // Runs once the operation is no longer busy, whatever its end, before a pending exit.
    std::function<void(LongResult)> after{};
    // Work that can take long (opening, extracting, building, a preview, a drag-out): while it
    // runs the status bar shows Stop and Escape stops it (it then ends with Cancelled), and
    // closing the window asks first.
    bool stoppable = false;
};

class WindowServices : public ProgressView {
public:
    // The main window itself: the owner of boxes and secondary windows.
    virtual QWidget& window() = 0;

    // A text that language files may lack: the current language's text, or the built-in
    // English one. Never ends the program.
    virtual QString lenientText(const char* tag) const = 0;
    // Makes `text` what status panel 0 says at rest (readyText()); empty: "Ready" again.
    virtual void setReadyText(const QString& text) = 0;
    // The words of an error box for a failure of the core (see MainWindow::errorText).
    virtual QString errorText(const std::exception& error) const = 0;
    // An error box captioned Dialog_Error.
    virtual void errorBox(const QString& text) = 0;
    void showCoreError(const std::exception& error) { errorBox(errorText(error)); }

    // The folder picker; the chosen folder ending in '/', or empty on cancel.
    virtual QString BrowseForFolder(const QString& title) = 0;
    virtual QString WorkDir() const = 0;  // ends in '/'
    virtual void ClearWorkDir() = 0;
    // A new, empty folder (ending in '/') for entries dragged out of the file list, inside a
    // private temporary folder that is removed with everything in it when the program ends;
    // empty when it cannot be made.
    virtual QString freshDragFolder() = 0;

    // A long operation is running.
    virtual bool isBusy() const = 0;
    // Asks the running stoppable operation to stop at its next stop check.
    virtual void requestStop() = 0;
    // The one way a long operation runs: refused while another runs; `prepare`, then `work`
    // while busy, its Cancelled silent and any other failure in a box, then `after`, and then
    // an exit asked for meanwhile is carried out.
    virtual LongResult runLong(const LongOperation& operation) = 0;

    // The chooser's Apply: captions from the file at `fullPath` (lenient lookup); throws
    // dravik::Error before changing anything when the file cannot be opened. Then the file's
    // name becomes the current language.
    virtual void applyLanguage(const std::string& fullPath) = 0;
};

}  // namespace dravik::ui
