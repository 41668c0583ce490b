// The main window's lifecycle and shared routines: creation, first showing, the ways out,
// the title, WorkDir, the folder picker, dragging by the title area and the menu commands.
#include "shell/TForm1.h"

#include "common/program_folder.h"
#include "common/text_encoding.h"
#include "integration/Tlogoform.h"
#include "integration/association.h"
#include "lang/extra_texts.h"
#include "lang/lang_file.h"
#include "lang/settings_store.h"
#include "shell/TForm3.h"
#include "shell/TImgBtn.h"
#include "shell/dialogs.h"
#include "shell/file_list_model.h"
#include "shell/translate_ui.h"
#include "shell/work_dir.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>

using dravik::ui::dialogs;

namespace {
constexpr const char* kMoreLanguagesPage = "http://morlenta.example/fs/jazyky.htm";
}

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    buildLayout();
    wireHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    // The stored choice; a missing store, value or a refused full-access opening read as "".
    std::string stored = dravik::SettingsStore().read_value(dravik::kLanguageValueName);
    // A stored language that cannot serve (gone, unreadable, lacking a caption) would end every
    // start at its first lookup, with no way back for the user: it is tested once here and, if
    // unusable, replaced by the default language as on a first start. The default language
    // itself is not tested here; without it the program ends as it always has.
    const bool replaceStored = !stored.empty() && stored != dravik::kDefaultLanguageFile && !storedLanguageUsable(stored);
    // An emptied choice makes the code below fall back to the default language, as on a first
    // start.
    if (replaceStored) stored.clear();
    // The hidden field is emptied first, so an empty stored value leaves jazjaz() empty and leads
    // to the default-language check.
    setJazjaz(QString());
    if (!stored.empty()) setJazjaz(QString::fromStdString(stored));
    if (jazjaz().isEmpty()) {
        QFileInfo english(QString::fromStdString(dravik::lang_folder()) + "english.jazyk");
        // The box uses fixed English text because no language file is known to be usable yet; the
        // return skips WorkDir and the rest of creation.
        if (!english.isFile()) {
            dialogs().messageBox(this, "Error. File not found",
                                 "Default language file \"english.jazyk\" not found. Reinstall program.",
                                 dravik::ui::BoxIcon::Error, dravik::ui::BoxButtons::Ok);
            creationFailed_ = true;
            return;
        }
        setJazjaz("english.jazyk");
    }
    // Storing the default means the next start reads the default, which is not tested, so the same
    // warning does not come back.
    if (replaceStored) {
        dravik::SettingsStore store;
        try {
            store.write_value(dravik::kLanguageValueName, dravik::kDefaultLanguageFile);
        } catch (const dravik::Error&) {
            store.delete_key();  // the first showing then stores the default language anew
        }
    }

    QString folder = QString::fromStdString(dravik::program_folder());
    // Both dialog folders start at the program folder without its trailing slash, e.g. "/opt/app/"
    // becomes "/opt/app"; a lone "/" keeps its slash because its size is 1.
    openFolder_ = saveFolder_ = folder.size() > 1 && folder.endsWith('/') ? folder.chopped(1) : folder;

    workDir_ = dravik::ui::work_dir_for_environment();
    // The folder is made before ClearWorkDir, which then deletes any plain files already inside
    // it.
    dravik::ui::make_work_dir(workDir_);
    zoznam_suborov->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ClearWorkDir();

    // The application title; the title labels keep "Dravik" until the first SetTitleText.
    setWindowTitle(tr_tag("Caption_Dravik"));

    // file://localhost/ + the program's folder + man/manual.htm, nothing escaped.
    QString path = folder;
    if (path.startsWith('/')) path.remove(0, 1);
    manualAddress_ = "file://localhost/" + path + "man/manual.htm";
    // www gets a proper local-file URL built by Qt; manualAddress_ keeps the unescaped form for
    // manualAddress().
    www->setSource(QUrl::fromLocalFile(folder + "man/manual.htm"));
}

bool TForm1::storedLanguageUsable(const std::string& name) {
    const std::string path = dravik::lang_folder() + name;
    // An empty fault means the file exists and has every tag needed at start; any other text is
    // the reason it cannot serve.
    const std::string fault = dravik::language_file_fault(path, dravik::ui::tagsNeededAtStart());
    if (fault.empty()) return true;
    // The warning's words come from the default language, because the stored file is the faulty
    // one; the box then adds the path and the reason on its own line.
    const std::string text = dravik::lenient_lang_text(std::string(dravik::kDefaultLanguageFile), "Err_StoredLanguage");
    dialogs().messageBox(this, QString::fromStdString(std::string(dravik::kLangFailureCaption)),
                         QString::fromStdString(dravik::cp1250_to_utf8(text)) + QString::fromStdString(path) + '\n' +
                             QString::fromStdString(fault),
                         dravik::ui::BoxIcon::Warning, dravik::ui::BoxButtons::Ok);
    return false;
}

void TForm1::wireHandlers() {
    connect(tl_zavriet, &TImgBtn::clicked, this, &TForm1::tl_zavrietClick);
    connect(tl_minimalizovat, &TImgBtn::clicked, this, &TForm1::tl_minimalizovatClick);
    // The three title-area widgets send their events to eventFilter, which turns presses and moves
    // into window dragging.
    for (QWidget* w : {static_cast<QWidget*>(menu_obr), static_cast<QWidget*>(txt_okno),
                       static_cast<QWidget*>(txt_okno_tien)})
        w->installEventFilter(this);

    connect(subor_skoncit, &QAction::triggered, this, &TForm1::subor_skoncitExecute);
    connect(asociacia, &QAction::triggered, this, &TForm1::asociaciaExecute);
    connect(Tools_Language, &QAction::triggered, this, &TForm1::Tools_LanguageExecute);
    connect(Action1, &QAction::triggered, this, &TForm1::Action1Execute);
    connect(help_manual, &QAction::triggered, this, &TForm1::help_manualExecute);
    connect(pomocnik_oprograme, &QAction::triggered, this, &TForm1::pomocnik_oprogrameExecute);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);

    zoznam_suborov->installEventFilter(this);
    // Any change of the current item, by mouse or keyboard, runs the click handler.
    connect(zoznam_suborov->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { zoznam_suborovClick(); });
    hladat_text->installEventFilter(this);
    connect(tl_hladat, &QPushButton::clicked, this, &TForm1::tl_hladatClick);
    connect(tl_hladat_dalej, &QPushButton::clicked, this, &TForm1::tl_hladat_dalejClick);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(kde_ulozit, &QPushButton::clicked, this, &TForm1::kde_ulozitClick);
    connect(tl_extrahuj_vsetko, &QPushButton::clicked, this, &TForm1::tl_extrahuj_vsetkoClick);
    connect(tl_extrahuj_vybrane, &QPushButton::clicked, this, &TForm1::tl_extrahuj_vybraneClick);

    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    // Qt reports row -1 when the list is emptied or loses its current row; that case is ignored.
    connect(zoznam_adresarov, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) zoznam_adresarovClick();
    });
    connect(vyber_vystupu, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Index -1, for an emptied combo box, is ignored the same way.
        if (i >= 0) vyber_vystupuChange();
    });
    // activated fires only on a user's choice, even of the item already shown, unlike
    // currentIndexChanged.
    connect(vyber_vystupu, &QComboBox::activated, this, [this](int) { vyber_vystupuCloseUp(); });
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
}

QString TForm1::jazjaz() const { return jazjaz_->text(); }

void TForm1::setJazjaz(const QString& name) { jazjaz_->setText(name); }

QString TForm1::tr_tag(const char* tag) const {
    // The text from the language file goes through cp1250_to_utf8, and fromStdString then reads
    // the result as UTF-8.
    return QString::fromStdString(dravik::cp1250_to_utf8(dravik::GetLangText(jazjaz().toStdString(), tag)));
}

void TForm1::ClearWorkDir() {
    // workDir_ stays empty when creation stopped at the missing default language; then nothing is
    // cleared.
    if (!workDir_.isEmpty()) dravik::ui::clear_work_dir(workDir_);
}

void TForm1::SetTitleText(const QString& text) {
    txt_okno->setText(text);
    txt_okno_tien->setText(text);
    setWindowTitle(text);
    // A long operation may keep the event loop from painting: show the new title now.
    menu_obr->repaint();
    repaint();
}

QString TForm1::BrowseForFolder(const QString& title) {
    QString folder = dialogs().browseForFolder(this, title);
    // The trailing slash lets callers append file names directly; a cancel stays empty.
    if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
    return folder;
}

void TForm1::setSecondaryWindows(TForm3* chooser, Tlogoform* about) {
    chooser_ = chooser;
    about_ = about;
}

// --- first showing and the ways out ---

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // showEvent runs on every showing, e.g. after a restore from minimized; centring and FormShow
    // happen only the first time.
    if (shownOnce_) return;
    shownOnce_ = true;
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    // Run after the window is on screen, as the first showing does.
    QMetaObject::invokeMethod(this, &TForm1::FormShow, Qt::QueuedConnection);
}

void TForm1::FormShow() {
    // When translation at first showing fails, the command-line argument is not opened.
    if (!dravik::ui::translateAtFirstShowing(*this)) return;
    OpenCommandLineArgument();
}

void TForm1::requestExit() {
    if (busy_) {
        // The running operation stops at its next breath; its handler then finishes the exit.
        exitRequested_ = true;
        return;
    }
    // WorkDir is emptied before the event loop is asked to end.
    ClearWorkDir();
    exiting_ = true;
    QApplication::quit();
}

void TForm1::finishPendingExit() {
    // Does nothing unless an exit was asked for and busy_ is already clear; the flag is reset
    // first so the pending exit runs only once.
    if (!exitRequested_ || busy_) return;
    exitRequested_ = false;
    requestExit();
}

void TForm1::tl_zavrietClick() { requestExit(); }

void TForm1::subor_skoncitExecute() { requestExit(); }

void TForm1::tl_minimalizovatClick() { showMinimized(); }

void TForm1::closeEvent(QCloseEvent* event) {
    // During a long operation the window refuses to close and remembers the exit, as requestExit
    // does.
    if (busy_) {
        exitRequested_ = true;
        event->ignore();
        return;
    }
    ClearWorkDir();  // the close query
    event->accept();
    ClearWorkDir();  // the close itself
    exiting_ = true;
    QApplication::quit();
}

// --- dragging by the title area ---

void TForm1::DragWindow(Qt::MouseButton button, int x, int y) {
    // Only the left button starts a drag; any other press clears dragging_, so the moves that
    // follow are ignored.
    dragging_ = button == Qt::LeftButton;
    dragMoved_ = false;
    dragPress_ = QPoint(x, y);
    dragStartGlobal_ = QCursor::pos();
}

void TForm1::menu_obrMouseDown(Qt::MouseButton button, int x, int y) { DragWindow(button, x, y); }

void TForm1::txt_oknoMouseDown(Qt::MouseButton button, int x, int y) {
    // Adding the label's position turns its own coordinates into the same space the other title
    // widgets' points are given in.
    DragWindow(button, x + txt_okno->x(), y + txt_okno->y());
}

void TForm1::txt_okno_tienMouseDown(Qt::MouseButton button, int x, int y) {
    DragWindow(button, x + txt_okno_tien->x(), y + txt_okno_tien->y());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const bool title = watched == menu_obr || watched == txt_okno || watched == txt_okno_tien;
    if (title) {
        auto* me = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                // The press point is in the coordinates of the watched widget, which the MouseDown
                // handlers convert.
                QPoint p = me->position().toPoint();
                dragStartGlobal_ = me->globalPosition().toPoint();
                if (watched == menu_obr) menu_obrMouseDown(me->button(), p.x(), p.y());
                else if (watched == txt_okno) txt_oknoMouseDown(me->button(), p.x(), p.y());
                else txt_okno_tienMouseDown(me->button(), p.x(), p.y());
                // Set again after the handler, which took QCursor::pos(), so the click square is
                // measured from where the press event put the pointer.
                dragStartGlobal_ = me->globalPosition().toPoint();
                return true;
            }
            case QEvent::MouseMove: {
                // Moves with no drag in progress, or with the left button no longer held, are
                // still swallowed.
                if (!dragging_ || !(me->buttons() & Qt::LeftButton)) return true;
                QPoint global = me->globalPosition().toPoint();
                // Until the pointer leaves a small square around the press it is a click.
                if (!dragMoved_ && (global - dragStartGlobal_).manhattanLength() < QApplication::startDragDistance())
                    return true;
                dragMoved_ = true;
                // Moving to global minus dragPress_ keeps the pressed point under the pointer:
                // pressed at (40, 10) with the pointer at (500, 300), the window's top-left goes
                // to (460, 290).
                move(global - dragPress_);
                return true;
            }
            case QEvent::MouseButtonRelease:
                dragging_ = false;
                return true;
            default: break;
        }
        // Other events on the title widgets go through the default filter.
        return QWidget::eventFilter(watched, event);
    }
    if (watched == zoznam_suborov && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        // Returning true keeps the Space key from reaching the list view.
        zoznam_suborovSpace();
        return true;
    }
    if (watched == hladat_text && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        // Return and Enter in the search field run Find.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) tl_hladatClick();
        return false;  // the field still gets the character
    }
    return QWidget::eventFilter(watched, event);
}

// --- menu commands ---

void TForm1::asociaciaExecute() { dravik::integration::asociaciaExecute(*this); }

void TForm1::Tools_LanguageExecute() {
    // chooser_ and about_ are null until setSecondaryWindows is called; the command then does
    // nothing.
    if (chooser_) chooser_->openChooser();
}

void TForm1::pomocnik_oprogrameExecute() {
    if (about_) about_->openAbout();
}

void TForm1::Action1Execute() { dialogs().openUrl(kMoreLanguagesPage); }

void TForm1::help_manualExecute() {
    // While the manual is already showing, a second request changes nothing, so the saved tab is
    // not overwritten.
    if (PageControl1->isHidden()) return;
    // Button5Click returns to this tab when the manual is closed.
    manualReturnTab_ = PageControl1->currentIndex();
    PageControl1->hide();
    Button5->show();
    www->setVisible(true);
}

void TForm1::Button5Click() {
    www->setVisible(false);
    Button5->hide();
    PageControl1->show();
    PageControl1->setCurrentIndex(manualReturnTab_);
}

// --- small shared helpers ---

void TForm1::errorBox(const QString& text) {
    dialogs().messageBox(this, tr_tag("Dialog_Error"), text, dravik::ui::BoxIcon::Error, dravik::ui::BoxButtons::Ok);
}

void TForm1::setPanel(int panel, const QString& text) {
    (panel == 0 ? statistiky_panel0 : statistiky_panel1)->setText(text);
}

void TForm1::setGauge(QProgressBar* bar, std::uint64_t done, std::uint64_t total) {
    // QProgressBar counts in int: large totals are shown in thousandths. A range of 0..0
    // would turn the bar into a busy indicator, so nothing-to-do shows an empty bar.
    if (total == 0) {
        bar->setRange(0, 1);
        bar->setValue(0);
        return;
    }
    // Larger totals use a range of 0..1000: done 2,500,000,000 of total 5,000,000,000 shows 500.
    if (total > 0x7fffffffULL) {
        bar->setRange(0, 1000);
        // done is clamped to total first, so an overshoot shows a full bar.
        bar->setValue(static_cast<int>(std::min<std::uint64_t>(done, total) * 1000 / total));
        return;
    }
    bar->setRange(0, static_cast<int>(total));
    // Totals that fit in int are shown as they are; done above total shows full.
    bar->setValue(static_cast<int>(std::min(done, total)));
}

// The ticked state lives in listModel_, apart from the view's selection.
bool TForm1::isTicked(int i) const { return listModel_->ticked(i); }

void TForm1::setTicked(int i, bool ticked) { listModel_->setTicked(i, ticked); }
