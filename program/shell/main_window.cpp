// The main window's lifecycle and shared routines: creation, first showing, the ways out,
// the title, WorkDir, the one way long operations run, error boxes and the menu commands.
#include "shell/main_window.h"

#include "archive/open_archive.h"
#include "common/program_folder.h"
#include "extract/extract_commands.h"
#include "lang/extra_texts.h"
#include "lang/lang_file.h"
#include "lang/settings_store.h"
#include "shell/about_box.h"
#include "shell/associate_command.h"
#include "shell/build_tab.h"
#include "shell/busy_scope.h"
#include "shell/chrome_pictures.h"
#include "shell/cp1250_text.h"
#include "shell/dialogs.h"
#include "shell/edit_commands.h"
#include "shell/extract_tab.h"
#include "shell/form_layout.h"
#include "shell/language_chooser.h"
#include "shell/manager_commands.h"
#include "shell/manual_view.h"
#include "shell/picture_button.h"
#include "shell/translate_ui.h"
#include "shell/window_chrome.h"
#include "shell/window_frame.h"
#include "shell/window_stretch.h"
#include "shell/work_dir.h"

#include <QAction>
#include <QKeyEvent>
#include <QPushButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTemporaryDir>

#include <optional>

namespace dravik::ui {

using namespace layout;

namespace {

constexpr const char* kMoreLanguagesPage = "http://morlenta.example/fs/jazyky.htm";

// The first status panel and the Stop button that takes the right end of it while shown.
constexpr int kFirstPanelWidth = 400;
constexpr int kStopWidth = 64;

// Escape anywhere in the program stops the running operation, unless a box is open (Escape
// then answers the box).
class EscapeStops final : public QObject {
public:
    explicit EscapeStops(WindowServices& window) : window_(window) { qApp->installEventFilter(this); }
    ~EscapeStops() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape ||
            QApplication::activeModalWidget())
            return false;
        window_.requestStop();
        return true;
    }

private:
    WindowServices& window_;
};

// The core's messages name disk paths (UTF-8) and sometimes archive names (Windows-1250).
QString fromCoreMessage(const std::string& text) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8(QByteArray::fromStdString(text));
    if (!utf8.hasError()) return decoded;
    return fromCp1250(text);
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    buildLayout();
    wireCommands();
    FormCreate();
    if (creationFailed_) return;
    // The archive manager's parts: the menus' further commands, then the resizable frame,
    // which gives the window its starting size once every control stands at its designed place.
    manager_ = new ManagerCommands(*this, *extractTab_);
    recordDesignedLayout(*this);
    frame_ = new WindowFrame(*this);
    frame_->applyStartingSize();
}

// Out of line: QTemporaryDir is complete here.
MainWindow::~MainWindow() = default;

void MainWindow::buildLayout() {
    setObjectName("Form1");
    resize(kDesignedWindowSize);
    setFont(fontOf({"MS Sans Serif", "Microsoft Sans Serif"}, 11));
    setWindowIcon(emblem_icon());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);

    chrome_ = new WindowChrome(*this);
    manual_ = new ManualView(*this);

    tabs_ = place(new QTabWidget(this), "PageControl1", 0, 49, 638, 464);
    tabs_->setFont(fontOf({"Arial", "Liberation Sans", "Nimbus Sans"}, 12));
    // The manual page lies beneath: the free space beside the tabs must cover it.
    tabs_->setAutoFillBackground(true);
    extractTab_ = new ExtractTab(*this);
    buildTab_ = new BuildTab(*this);
    tabs_->addTab(extractTab_, builtin("tab_extraktor"));
    tabs_->addTab(buildTab_, builtin("tab_kreator"));
    tabs_->setCurrentWidget(extractTab_);

    manual_->placeOver(*tabs_);
    editCommands_ = new EditCommands(*this, *extractTab_, chrome_->menuBar());
    extractTab_->setListEditActions({editCommands_->action(EditCommands::Command::Open),
                                     editCommands_->action(EditCommands::Command::Rename),
                                     editCommands_->action(EditCommands::Command::Replace),
                                     editCommands_->action(EditCommands::Command::Delete)});

    statusBar_ = place(new QWidget(this), "statistiky", 0, 513, 638, 19);
    statusPanels_[0] = place(new QLabel(builtin("statistiky"), statusBar_), "statistiky_panel0", 0, 0, 400, 19);
    // Panel 2 takes the rest of the bar, so a status text with a ten-digit count fits in
    // every shipped language.
    statusPanels_[1] = place(new QLabel(statusBar_), "statistiky_panel1", 402, 0, 236, 19);
    stopButton_ = place(new QPushButton(statusBar_), "tl_zastavit", kFirstPanelWidth - kStopWidth, 0, kStopWidth, 19);
    stopButton_->setFocusPolicy(Qt::NoFocus);  // a click stops; it never takes the focus from the work
    stopButton_->hide();
    connect(stopButton_, &QPushButton::clicked, this, &MainWindow::requestStop);
    for (QLabel* panel : statusPanels_) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(3);
    }

    languageFileEdit_ = place(new QLineEdit("english.jazyk", this), "jazjaz", 0, 0, 10, 10);
    languageFileEdit_->hide();

    // Tab order: the tab control first.
    tabs_->setFocus();

    // Archives dropped anywhere on the window; a folder dropped on the building tab is the
    // tab's own.
    setAcceptDrops(true);
}

void MainWindow::wireCommands() {
    connect(chrome_->closeButton, &PictureButton::clicked, this, &MainWindow::exitProgram);
    connect(chrome_->minimizeButton, &PictureButton::clicked, this, &MainWindow::minimize);
    connect(chrome_->exitAction, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(chrome_->associateAction, &QAction::triggered, this, &MainWindow::associateFileTypes);
    connect(chrome_->languageAction, &QAction::triggered, this, &MainWindow::chooseLanguage);
    connect(chrome_->moreLanguagesAction, &QAction::triggered, this, &MainWindow::downloadMoreLanguages);
    connect(chrome_->manualAction, &QAction::triggered, manual_, &ManualView::showManual);
    connect(chrome_->aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::FormCreate() {
    // The stored choice; a missing store, value or a refused full-access opening read as "".
    std::string stored = SettingsStore().read_value(kLanguageValueName);
    // A stored language that cannot serve (gone, unreadable, lacking a caption) would end every
    // start at its first lookup, with no way back for the user: it is tested once here and, if
    // unusable, replaced by the default language as on a first start. The default language
    // itself is not tested here; without it the program ends as it always has.
    const bool replaceStored = !stored.empty() && stored != kDefaultLanguageFile && !storedLanguageUsable(stored);
    if (replaceStored) stored.clear();
    setLanguageFile(QString());
    if (!stored.empty()) setLanguageFile(QString::fromStdString(stored));
    if (languageFile().isEmpty()) {
        QFileInfo english(QString::fromStdString(lang_folder()) + "english.jazyk");
        if (!english.isFile()) {
            dialogs().messageBox(this, "Error. File not found",
                                 "Default language file \"english.jazyk\" not found. Reinstall program.",
                                 BoxIcon::Error, BoxButtons::Ok);
            creationFailed_ = true;
            return;
        }
        setLanguageFile("english.jazyk");
    }
    if (replaceStored) {
        SettingsStore store;
        try {
            store.write_value(kLanguageValueName, kDefaultLanguageFile);
        } catch (const Error&) {
            store.delete_key();  // the first showing then stores the default language anew
        }
    }

    QString folder = QString::fromStdString(program_folder());
    const QString start = folder.size() > 1 && folder.endsWith('/') ? folder.chopped(1) : folder;
    extractTab_->setOpenFolder(start);
    buildTab_->setSaveFolder(start);

    workDir_ = work_dir_for_environment();
    make_work_dir(workDir_);
    ClearWorkDir();

    // The application title; the title labels keep "Dravik" until the first SetTitleText.
    setWindowTitle(langText("Caption_Dravik"));

    manual_->load(folder);
}

bool MainWindow::storedLanguageUsable(const std::string& name) {
    const std::string path = lang_folder() + name;
    const std::string fault = language_file_fault(path, tagsNeededAtStart());
    if (fault.empty()) return true;
    const std::string text = lenient_lang_text(std::string(kDefaultLanguageFile), "Err_StoredLanguage");
    dialogs().messageBox(this, QString::fromStdString(std::string(kLangFailureCaption)),
                         fromCp1250(text) + QString::fromStdString(path) + '\n' + QString::fromStdString(fault),
                         BoxIcon::Warning, BoxButtons::Ok);
    return false;
}

// --- language and texts ---

QString MainWindow::languageFile() const { return languageFileEdit_->text(); }

void MainWindow::setLanguageFile(const QString& name) { languageFileEdit_->setText(name); }

QString MainWindow::langText(const char* tag) const {
    return fromCp1250(GetLangText(languageFile().toStdString(), tag));
}

QString MainWindow::lenientText(const char* tag) const {
    return fromCp1250(lenient_lang_text(languageFile().toStdString(), tag));
}

QString MainWindow::errorText(const std::exception& error) const {
    const auto* e = dynamic_cast<const Error*>(&error);
    if (!e) return fromCoreMessage(error.what());
    // A refusal with a text of its own names the file and the reason beneath it.
    auto refusal = [&](const char* tag) {
        return lenientText(tag) + fromCoreMessage(e->file()) + '\n' + fromCoreMessage(e->reason());
    };
    using K = ErrorKind;
    switch (e->kind()) {
        case K::NotAnArchive: return langText("Dialog_UnknownTypeOfFile");
        case K::UnknownArchiveType:
            return langText("Dialog_UnknownTypeWithCalc1") + QString::number(e->value()) +
                   langText("Dialog_UnknownTypeWithCalc2");
        case K::ArchiveVersionCode:
            return langText("Dialog_UnknownTypeOfFile2") + QString::number(e->value()) + '\n' +
                   fromCoreMessage(e->file());
        case K::DirectoryNotFound: return langText("Dialog_DirectoryNotFound");
        case K::NotEnoughSpace: return langText("Dialog_NotEnoughDS");
        case K::NoDirectory: return langText("Dialog_AtLeastDirectory");
        case K::CannotOpen: return refusal("Err_CannotOpen");
        case K::CannotRead: return refusal("Err_CannotRead");
        case K::CannotWrite: return refusal("Err_CannotWrite");
        case K::CannotCreateFolder: return refusal("Err_CannotCreateFolder");
        case K::ArchiveTooShort: return refusal("Err_ArchiveTooShort");
        case K::ArchiveHeader: return refusal("Err_ArchiveHeader");
        case K::ArchiveNames: return refusal("Err_ArchiveNames");
        case K::ArchiveRecords: return refusal("Err_ArchiveRecords");
        case K::EntryDamaged: return refusal("Err_EntryDamaged");
        case K::UnsafeName: return refusal("Err_UnsafeName");
        case K::NameNotStorable: return refusal("Err_NameNotStorable");
        case K::Other:
        case K::ReplaceDeclined:
        case K::Unwritable: break;  // the message says everything
    }
    return fromCoreMessage(error.what());
}

void MainWindow::errorBox(const QString& text) {
    dialogs().messageBox(this, langText("Dialog_Error"), text, BoxIcon::Error, BoxButtons::Ok);
}

void MainWindow::applyLanguage(const std::string& fullPath) {
    ApplyLanguage(*this, fullPath);
    setLanguageFile(QString::fromStdString(fullPath.substr(fullPath.find_last_of('/') + 1)));
    if (manager_) manager_->retranslate();
    editCommands_->retranslate();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    stretchLayout(*this, event->size());
}

// --- what long operations show ---

void MainWindow::SetTitleText(const QString& text) {
    chrome_->SetTitleText(text);
    setWindowTitle(text);
    // A long operation may keep the event loop from painting: show the new title now.
    repaint();
}

void MainWindow::setPanel(int panel, const QString& text) { statusPanels_[panel == 0 ? 0 : 1]->setText(text); }

QString MainWindow::readyText() const { return readyText_.isEmpty() ? langText("StatusBar_Ready") : readyText_; }

void MainWindow::setGauge(Gauge which, std::uint64_t done, std::uint64_t total) {
    extractTab_->setGauge(which, done, total);
}

QString MainWindow::BrowseForFolder(const QString& title) {
    QString folder = dialogs().browseForFolder(this, title);
    if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
    return folder;
}

void MainWindow::ClearWorkDir() {
    if (!workDir_.isEmpty()) clear_work_dir(workDir_);
}

QString MainWindow::freshDragFolder() {
    if (!dragFolders_) {
        dragFolders_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/dravik-drag-XXXXXX"));
        if (!dragFolders_->isValid()) {
            dragFolders_.reset();
            return {};
        }
    }
    // One folder per drag: a file manager may still be copying from an earlier one.
    const QString folder = dragFolders_->filePath(QString::number(++dragCount_));
    if (!QDir().mkpath(folder)) return {};
    return folder + '/';
}

// --- the one way long operations run ---

LongResult MainWindow::runLong(const LongOperation& operation) {
    if (busy_) return LongResult::Busy;
    if (operation.prepare && !operation.prepare()) return LongResult::Skipped;
    LongResult result = LongResult::Failed;
    {
        GuiProgress progress(*this);
        BusyScope busy(busy_);
        std::optional<EscapeStops> escape;
        if (operation.stoppable) {
            escape.emplace(*this);
            showStop(true);
        }
        struct StopGone {
            MainWindow& window;
            bool shown;
            ~StopGone() {
                if (shown) window.showStop(false);
                window.stopRequested_ = false;
            }
        } stopGone{*this, operation.stoppable};
        try {
            operation.work(progress);
            result = LongResult::Done;
        } catch (const Cancelled&) {
            result = LongResult::Cancelled;
        } catch (const std::exception& error) {
            if (!operation.onError || !operation.onError(error)) showCoreError(error);
        }
    }
    if (operation.after) operation.after(result);
    finishPendingExit();
    return result;
}

void MainWindow::requestStop() {
    if (stoppableRunning_) stopRequested_ = true;
}

void MainWindow::showStop(bool shown) {
    stoppableRunning_ = shown;
    stopButton_->setText(lenientText("Stop_Button"));
    stopButton_->setVisible(shown);
    statusPanels_[0]->resize(shown ? kFirstPanelWidth - kStopWidth - 2 : kFirstPanelWidth, statusPanels_[0]->height());
}

bool MainWindow::stopAndQuitAsked() {
    return dialogs().messageBox(this, lenientText("Stop_QuitCaption"), lenientText("Stop_QuitQuestion"),
                                BoxIcon::Question, BoxButtons::YesNo) == BoxAnswer::Yes;
}

void MainWindow::finishPendingExit() {
    if (!exitRequested_ || busy_) return;
    exitRequested_ = false;
    exitProgram();
}

// --- first showing and the ways out ---

void MainWindow::setSecondaryWindows(LanguageChooser* chooser, AboutBox* about) {
    chooser_ = chooser;
    about_ = about;
}

QString MainWindow::manualAddress() const { return manual_->address(); }

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    // Run after the window is on screen, as the first showing does.
    QMetaObject::invokeMethod(this, &MainWindow::firstShowing, Qt::QueuedConnection);
}

void MainWindow::firstShowing() {
    if (!translateAtFirstShowing(*this)) return;
    editCommands_->retranslate();
    extractTab_->OpenCommandLineArgument(argument_);
}

void MainWindow::exitProgram() {
    if (busy_) {
        // The running operation stops at its next stop check; runLong then finishes the exit. Work
        // that takes long is not thrown away without a word.
        if (stoppableRunning_ && !exitRequested_ && !stopAndQuitAsked()) return;
        exitRequested_ = true;
        return;
    }
    // Unsaved edits and opened files not taken back are not lost without a word.
    if (!editCommands_->mayQuit()) return;
    if (frame_) frame_->storeSize();
    ClearWorkDir();
    QApplication::quit();
}

void MainWindow::minimize() { showMinimized(); }

void MainWindow::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        if (stoppableRunning_ && !exitRequested_ && !stopAndQuitAsked()) return;
        exitRequested_ = true;
        return;
    }
    if (!editCommands_->mayQuit()) {
        event->ignore();
        return;
    }
    if (frame_) frame_->storeSize();
    ClearWorkDir();  // the close query
    event->accept();
    ClearWorkDir();  // the close itself
    QApplication::quit();
}

// --- menu commands ---

// The menu commands go through runLong as well: none of them starts while a long operation
// runs, and an exit asked for during one of their boxes is carried out afterwards.

void MainWindow::associateFileTypes() {
    runLong({.work = [this](GuiProgress&) { ui::associateFileTypes(*this); }});
}

void MainWindow::chooseLanguage() {
    runLong({.work = [this](GuiProgress&) {
        if (chooser_) chooser_->openChooser();
    }});
}

void MainWindow::showAbout() {
    runLong({.work = [this](GuiProgress&) {
        if (about_) about_->openAbout();
    }});
}

void MainWindow::downloadMoreLanguages() {
    runLong({.work = [](GuiProgress&) { dialogs().openUrl(kMoreLanguagesPage); }});
}

}  // namespace dravik::ui
