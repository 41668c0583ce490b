// The main window: a frameless 638 x 532 window made of rooms, each owning its controls: the
// chrome (title bar and menu bar, window_chrome.h), the extraction tab (extract_tab.h), the
// building tab (build_tab.h), the manual view (manual_view.h), and the status bar. The window
// itself owns what lives for the whole run: the current language file name (the hidden field
// `jazjaz`), the work folder WorkDir, the chooser and the about box, and the one way a long
// operation runs (runLong).
//
// Every control is a child whose objectName is its designed name (`zoznam_suborov`,
// `tl_hladat`, ...), which tests, automation and the translation code use.
//
// One thread for the window: a long operation runs inside the handler that starts it and lets
// events through via its Progress, while the core's worker pool decodes and encodes. runLong
// refuses a second long operation while one runs. A stoppable one shows Stop in the status bar
// and takes Escape; closing the window during it asks whether to stop it and quit. An exit
// asked for meanwhile stops the running one first (it ends with Cancelled), then empties
// WorkDir and ends the program.
//
// objectName        <->  C++ name
//   Form1                 MainWindow
//   PageControl1          tabs_
//   tab_extraktor         extractTab_   (ExtractTab, its own table)
//   tab_kreator           buildTab_     (BuildTab, its own table)
//   www, Button5          manual_       (ManualView, its own table)
//   title and menu bar    chrome_       (WindowChrome, its own table)
//   statistiky            statusBar_
//   statistiky_panel0/1   statusPanels_[0] / statusPanels_[1]
//   tl_zastavit           stopButton_   (Stop, in the status bar while a stoppable operation runs)
//   jazjaz                languageFileEdit_
//   Form3                 chooser_      (LanguageChooser)
//   logoform              about_        (AboutBox)
//   PreviewWindow         (PreviewWindow, any number, owned by the window; preview_window.h)
//   (resizing, size kept) frame_        (WindowFrame, window_frame.h; the controls stretch by
//                                        window_stretch.h)
//   (manager menus)       manager_      (ManagerCommands, manager_commands.h)
#pragma once

#include "shell/window_services.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QLineEdit;
class QTabWidget;
class QTemporaryDir;

namespace dravik::ui {

class AboutBox;
class BuildTab;
class EditCommands;
class ExtractTab;
class LanguageChooser;
class ManagerCommands;
class ManualView;
class WindowFrame;
class WindowChrome;

class MainWindow : public QWidget, public WindowServices {
    Q_OBJECT

public:
    // Builds the layout and runs the creation steps (stored language, default language test,
    // WorkDir, application title, manual address). When the default language file is missing
    // the box has been shown and creationFailed() is true: the caller ends with exit code 1.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool creationFailed() const { return creationFailed_; }

    ExtractTab& extractTab() { return *extractTab_; }
    BuildTab& buildTab() { return *buildTab_; }
    ManualView& manualView() { return *manual_; }
    ManagerCommands& managerCommands() { return *manager_; }
    WindowFrame& frame() { return *frame_; }
    EditCommands& editCommands() { return *editCommands_; }

    // The current language file name (the hidden edit's text).
    QString languageFile() const;
    void setLanguageFile(const QString& name);

    // --- WindowServices ---
    QWidget& window() override { return *this; }
    // GetLangText(languageFile, tag) as Unicode. Ends the program when the file or tag is missing.
    QString langText(const char* tag) const override;
    QString lenientText(const char* tag) const override;
    // The refusals of an archive and the file errors in the current language (a kind's text,
    // the file's name, then the reason on a line of its own; a system error text stays as the
    // system gives it), anything else as the core's English message.
    QString errorText(const std::exception& error) const override;
    void errorBox(const QString& text) override;
    // Both title labels and the application title, repainted at once.
    void SetTitleText(const QString& text) override;
    void setPanel(int panel, const QString& text) override;
    QString readyText() const override;
    void setReadyText(const QString& text) override { readyText_ = text; }
    void setGauge(Gauge which, std::uint64_t done, std::uint64_t total) override;
    QString BrowseForFolder(const QString& title) override;
    QString WorkDir() const override { return workDir_; }
    // Deletes every plain file directly inside WorkDir; failures are ignored, folders stay.
    void ClearWorkDir() override;
    QString freshDragFolder() override;
    bool isBusy() const override { return busy_; }
    // An exit was asked for; the running operation stops at its next stop check.
    bool exitRequested() const override { return exitRequested_; }
    bool stopRequested() const override { return stopRequested_; }
    void requestStop() override;
    LongResult runLong(const LongOperation& operation) override;
    void applyLanguage(const std::string& fullPath) override;

    void setSecondaryWindows(LanguageChooser* chooser, AboutBox* about);

    // The command-line argument opened at first showing (main.cpp passes argv[1]).
    void setCommandLineArgument(const QString& path) { argument_ = path; }

    // The manual address that the manual view was pointed at during creation.
    QString manualAddress() const;

    // The first showing: translation, then the command-line argument.
    void firstShowing();

    // --- commands ---
    // The close button and File, Exit: the program ends (after the running operation stops).
    void exitProgram();
    void minimize();
    void associateFileTypes();
    void chooseLanguage();
    void downloadMoreLanguages();
    void showAbout();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The controls follow the window's size (window_stretch.h).
    void resizeEvent(QResizeEvent* event) override;
    // An ".fs" or ".addon" file dropped on the window opens as if Browse had chosen it
    // (drop_targets.cpp).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildLayout();
    void FormCreate();
    // Whether the stored language file `name` can serve; if not, says so in one box naming it.
    bool storedLanguageUsable(const std::string& name);
    void wireCommands();
    void finishPendingExit();
    // Shows or hides Stop, making room for it in the first panel.
    void showStop(bool shown);
    // Closing during a stoppable operation: true when the user chose to stop it and quit.
    bool stopAndQuitAsked();

    bool creationFailed_ = false;
    bool busy_ = false;
    bool exitRequested_ = false;
    bool stopRequested_ = false;
    bool stoppableRunning_ = false;
    bool shownOnce_ = false;
    QString workDir_;
    QString argument_;
    LanguageChooser* chooser_ = nullptr;
    AboutBox* about_ = nullptr;

    WindowChrome* chrome_ = nullptr;
    WindowFrame* frame_ = nullptr;
    ManagerCommands* manager_ = nullptr;
    ManualView* manual_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    ExtractTab* extractTab_ = nullptr;
    BuildTab* buildTab_ = nullptr;
    EditCommands* editCommands_ = nullptr;  // the Edit menu and its keys (edit_commands.h)
    QWidget* statusBar_ = nullptr;
    std::array<QLabel*, 2> statusPanels_{};
    QString readyText_;  // panel 0 at rest; empty: "Ready"
    QPushButton* stopButton_ = nullptr;
    QLineEdit* languageFileEdit_ = nullptr;
    std::unique_ptr<QTemporaryDir> dragFolders_;  // made at the first drag out
    int dragCount_ = 0;
};

}  // namespace dravik::ui
