// The main window: a frameless 638 x 532 window with its own title bar, a menu bar, the two
// tab pages (extract from an archive, build an archive) and a status bar. It owns everything
// that lives for the whole run: the open Catalogue, the current language file name (the
// hidden field `jazjaz`), the work folder WorkDir, and the pointers to the chooser and the
// about box.
//
// Every control is a child whose objectName is its designed name (`zoznam_suborov`,
// `tl_hladat`, ...), and every handler a public method named after control and event, so
// tests and the translation code reach them by name.
//
// One thread: a long operation runs inside the handler that starts it and lets events
// through via its Progress. A busy guard refuses a second long operation while one runs, and
// an exit asked for meanwhile stops the running one first (it ends with Cancelled), then
// empties WorkDir and ends the program.
#pragma once

#include "archive/catalogue.h"
#include "archive/source_scan.h"
#include "extract/extract_commands.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class TForm3;
class Tlogoform;
class TImgBtn;

namespace dravik::ui {
class FileListModel;
class GuiProgress;
}  // namespace dravik::ui

class TForm1 : public QWidget {
    Q_OBJECT

public:
    // Builds the layout and runs the creation steps (stored language, default language test,
    // WorkDir, application title, manual address). When the default language file is missing
    // the box has been shown and creationFailed() is true: the caller ends with exit code 1.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    bool creationFailed() const { return creationFailed_; }

    // The current language file name (the hidden edit's text).
    QString jazjaz() const;
    void setJazjaz(const QString& name);
    // GetLangText(jazjaz, tag) as Unicode. Ends the program when the file or tag is missing.
    QString tr_tag(const char* tag) const;
    // A text that language files may lack (lang/extra_texts.h): the current language's text,
    // or the built-in English one. Never ends the program.
    QString lenientText(const char* tag) const;
    // The words of an error box for a failure of the core: the refusals of an archive and the
    // file errors in the current language (a kind's text, the file's name, then the reason on
    // a line of its own; a system error text stays as the system gives it), anything else as
    // the core's English message.
    QString errorText(const std::exception& error) const;

    QString WorkDir() const { return workDir_; }  // ends in '/'
    // Deletes every plain file directly inside WorkDir; failures are ignored, folders stay.
    void ClearWorkDir();
    // Both title labels and the application title, repainted at once.
    void SetTitleText(const QString& text);
    // The folder picker; the chosen folder ending in '/', or empty on cancel.
    QString BrowseForFolder(const QString& title);

    void setSecondaryWindows(TForm3* chooser, Tlogoform* about);
    TForm3* chooser() const { return chooser_; }
    Tlogoform* about() const { return about_; }

    // A long operation (open, extract, scan, build) is running.
    bool isBusy() const { return busy_; }
    // An exit was asked for; the running operation stops at its next breath.
    bool exitRequested() const { return exitRequested_; }

    // The command-line argument opened at first showing (main.cpp passes argv[1]).
    void setCommandLineArgument(const QString& path) { argument_ = path; }

    // The open archive; item i of the file list is catalogue().entries[i].
    const dravik::Catalogue& catalogue() const { return catalogue_; }
    // The ticked state of list item i (what "Extract Selected" writes out).
    bool isTicked(int i) const;
    void setTicked(int i, bool ticked);

    // The manual address that `www` was pointed at during creation.
    QString manualAddress() const { return manualAddress_; }

    // --- handlers, named after control and event ---
    void FormShow();
    void tl_zavrietClick();
    void tl_minimalizovatClick();
    void subor_skoncitExecute();

    // Drags the main window while the left button is held; (x, y) is the pressed point in
    // window coordinates, which stays under the pointer. A click without moving and any
    // other button do nothing.
    void DragWindow(Qt::MouseButton button, int x, int y);
    void menu_obrMouseDown(Qt::MouseButton button, int x, int y);
    void txt_oknoMouseDown(Qt::MouseButton button, int x, int y);
    void txt_okno_tienMouseDown(Qt::MouseButton button, int x, int y);

    void zoznam_suborovClick();
    void zoznam_suborovSpace();
    void tl_hladatClick();
    void tl_hladat_dalejClick();

    void Button1Click();
    void OpenArchive();
    void OpenCommandLineArgument();

    void kde_ulozitClick();
    void tl_extrahuj_vsetkoClick();
    void tl_extrahuj_vybraneClick();

    void Button2Click();
    void zoznam_adresarovClick();
    void vyber_vystupuChange();
    void vyber_vystupuCloseUp();
    void Button3Click();
    void Button4Click();

    void asociaciaExecute();
    void Tools_LanguageExecute();
    void Action1Execute();
    void help_manualExecute();
    void Button5Click();
    void pomocnik_oprogrameExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class dravik::ui::GuiProgress;

    void buildLayout();
    void buildTitleArea();
    void buildMenuBar();
    void buildExtractTab(QWidget* page);
    void buildBuildTab(QWidget* page);
    void FormCreate();
    // Whether the stored language file `name` can serve; if not, says so in one box naming it.
    bool storedLanguageUsable(const std::string& name);
    void wireHandlers();

    // Find and Find Next share the scan: from `start` to the end, no wrap-around.
    void searchFrom(int start, const char* titleTag);
    // Ends the program the way every exit does (WorkDir emptied, event loop asked to end),
    // or, during a long operation, marks the exit so the operation stops first.
    void requestExit();
    void finishPendingExit();
    // Shows an error box with errorText(error).
    void showCoreError(const std::exception& error);
    void errorBox(const QString& text);
    void refreshAfterOpen();
    void setGauge(QProgressBar* bar, std::uint64_t done, std::uint64_t total);
    void setPanel(int panel, const QString& text);
    void restoreExtractControls();
    struct ControlStates;
    // Disables both extract buttons, Button1, kde_ulozit (and the file list), keeping the
    // focus out of the list; returns their states before.
    ControlStates greyForExtraction(bool withList);
    dravik::ExtractSettings extractSettings() const;
    void restoreBuildControls();

    // --- state ---
    bool creationFailed_ = false;
    bool busy_ = false;
    bool exitRequested_ = false;
    bool exiting_ = false;
    bool shownOnce_ = false;
    bool dragging_ = false;
    bool dragMoved_ = false;
    QPoint dragPress_;
    QPoint dragStartGlobal_;
    QString workDir_;
    QString argument_;
    QString manualAddress_;
    QString openFolder_;   // initial folder of the open dialog
    QString saveFolder_;   // initial folder of the save dialog
    int saveFilterIndex_ = 0;
    int manualReturnTab_ = 0;
    dravik::Catalogue catalogue_;
    std::vector<dravik::SourceDir> sourceDirs_;  // the lines of zoznam_adresarov, in order
    TForm3* chooser_ = nullptr;
    Tlogoform* about_ = nullptr;
    dravik::ui::FileListModel* listModel_ = nullptr;  // child of the list view

    // --- controls (children; objectName = the field name) ---
    QLabel* menu_obr = nullptr;
    QLabel* txt_okno_tien = nullptr;
    QLabel* txt_okno = nullptr;
    QLabel* Image1 = nullptr;
    TImgBtn* tl_minimalizovat = nullptr;
    TImgBtn* tl_zavriet = nullptr;

    QMenuBar* ActionMainMenuBar1 = nullptr;
    QMenu* menu_File = nullptr;
    QMenu* menu_Tools = nullptr;
    QMenu* menu_Help = nullptr;
    QAction* subor_skoncit = nullptr;
    QAction* asociacia = nullptr;
    QAction* Tools_Language = nullptr;
    QAction* Action1 = nullptr;
    QAction* help_manual = nullptr;
    QAction* pomocnik_oprograme = nullptr;

    QTabWidget* PageControl1 = nullptr;
    QWidget* tab_extraktor = nullptr;
    QWidget* tab_kreator = nullptr;
    QTextBrowser* www = nullptr;
    QPushButton* Button5 = nullptr;
    QWidget* statistiky = nullptr;
    QLabel* statistiky_panel0 = nullptr;
    QLabel* statistiky_panel1 = nullptr;
    QLineEdit* jazjaz_ = nullptr;  // objectName "jazjaz"

    // extraction tab
    QGroupBox* skupina_zdroj = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* cesta_k_fs = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* skupina_info = nullptr;
    QLabel* txt_typ_suboru = nullptr;
    QLabel* txt_adresare = nullptr;
    QLabel* txt_subory = nullptr;
    QLabel* txt_velkost = nullptr;
    QLabel* txt_miesto = nullptr;
    QGroupBox* skupina_vystup = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* cesta_vystupu = nullptr;
    QPushButton* kde_ulozit = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* info_meno = nullptr;
    QLabel* info_offset = nullptr;
    QLabel* info_velkost = nullptr;
    QLabel* info_rozb_velkost = nullptr;
    QLabel* info_adresar = nullptr;
    QLabel* info_verzia = nullptr;
    QPushButton* tl_extrahuj_vybrane = nullptr;
    QPushButton* tl_extrahuj_vsetko = nullptr;
    QGroupBox* skupina_zoznam = nullptr;
    QListView* zoznam_suborov = nullptr;
    QLabel* Label14 = nullptr;
    QLineEdit* hladat_text = nullptr;
    QPushButton* tl_hladat = nullptr;
    QPushButton* tl_hladat_dalej = nullptr;
    QGroupBox* txt_priebeh = nullptr;
    QProgressBar* priebeh = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QProgressBar* priebeh_suboru = nullptr;

    // build tab
    QGroupBox* sk_zdroje = nullptr;
    QLineEdit* cesta_k_suborom = nullptr;
    QPushButton* Button2 = nullptr;
    QGroupBox* sk_vyber_vystupu = nullptr;
    QComboBox* vyber_vystupu = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLineEdit* vystupny_fs_subor = nullptr;
    QPushButton* Button3 = nullptr;
    QGroupBox* sk_adresare = nullptr;
    QListWidget* zoznam_adresarov = nullptr;
    QGroupBox* sk_subory = nullptr;
    QListWidget* zoznam_sub_vytorenia = nullptr;
    QPushButton* Button4 = nullptr;
};
