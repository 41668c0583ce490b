// The extraction tab: opening an archive (Browse and the command line), its summary, the file
// list with its details and search, choosing the output folder, and the two extraction
// commands. The work is the core's; this side only moves controls, shows boxes and reports
// progress, through the main window's runLong.
//
// objectName            <->  C++ name
//   tab_extraktor             ExtractTab
//   skupina_zdroj             sourceGroup_
//   cesta_k_fs                archivePathEdit_
//   Button1                   browseArchiveButton_
//   skupina_info              summaryGroup_
//   txt_typ_suboru            archiveTypeLabel_
//   txt_adresare              folderCountLabel_
//   txt_subory                fileCountLabel_
//   txt_velkost               archiveSizeLabel_
//   txt_miesto                neededSpaceLabel_
//   skupina_vystup            outputGroup_
//   cesta_vystupu             outputFolderEdit_
//   kde_ulozit                chooseOutputButton_
//   GroupBox1                 entryGroup_
//   info_meno                 entryNameLabel_
//   info_offset               entryOffsetLabel_
//   info_velkost              entryPackedSizeLabel_
//   info_rozb_velkost         entryUnpackedSizeLabel_
//   info_adresar              entryFolderLabel_
//   info_verzia               entryVersionLabel_
//   tl_extrahuj_vybrane       extractSelectedButton_
//   tl_extrahuj_vsetko        extractAllButton_
//   skupina_zoznam            fileListGroup_
//   zoznam_suborov            fileList_   (FileListView: columns, sorting, the filter's rows)
//   filter_zoznamu            filterEdit_ (the filter above the list)
//   hladat_text               searchEdit_
//   tl_hladat                 findButton_
//   tl_hladat_dalej           findNextButton_
//   txt_priebeh / priebeh     overallGauge_ (in its group)
//   GroupBox3 / priebeh_suboru   entryGauge_ (in its group)
//   Label1, Label2, Label3..Label6, Label7..Label13, Label9, Label14   captions only
#pragma once

#include "archive/catalogue.h"
#include "common/progress.h"
#include "extract/extract_commands.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

namespace dravik::ui {

class EditedSource;
class FileListModel;
class FileListView;
class PreviewWindow;
class WindowServices;

class ExtractTab : public QWidget {
    Q_OBJECT

public:
    explicit ExtractTab(WindowServices& main);

    // The folder the open dialog starts in.
    void setOpenFolder(const QString& folder) { openFolder_ = folder; }

    // The open archive; entry i of the file list's model is catalogue().entries[i].
    const Catalogue& catalogue() const { return catalogue_; }
    // The ticked state of entry i (what "Extract Selected" writes out), shown or not.
    bool isTicked(int i) const;
    void setTicked(int i, bool ticked);

    // The archive editor, which the list, extraction, preview and drag-out follow while edits
    // are pending, and which is asked before another archive is opened (edited_source.h).
    void setEditedSource(EditedSource* source) { edited_ = source; }
    // Shows `edited` (the edited tree as a build would write it) in the summary and the list,
    // `changed` marking its entries that differ from the saved archive; the ticks go.
    void showEditedCatalogue(Catalogue edited, const std::vector<char>& changed);
    // The archive as opened, shown again after its edits were dropped.
    void showOpenedCatalogue();
    // The highlighted entries of the list, in catalogue order; the current entry when none is.
    std::vector<int> highlightedRows() const;

    // One of the two gauges; `total` 0 shows an empty bar.
    void setGauge(Gauge which, std::uint64_t done, std::uint64_t total);

    // Browse: the open dialog, then OpenArchive with the chosen file (".fs" or ".addon").
    void browseForArchive();
    // Opens the archive named in the path field and shows its summary and list.
    void OpenArchive();
    // The command-line argument at first showing: refused with a box when it cannot be opened
    // for reading and writing, ignored without an archive extension.
    void OpenCommandLineArgument(const QString& argument);

    void chooseOutputFolder();
    void extractAll();
    void extractSelected();

    // Details of the current list item.
    void showCurrentEntry();
    // Space over the list: every selected item but the current one is ticked; the current
    // one flips.
    void tickSelection();
    // Find and Find Next share the scan: from `start` to the end, no wrap-around.
    void find();
    void findNext();

    // Whether `path` names an archive by its extension (".fs" or ".addon", any case): the
    // files that Browse and a drop accept.
    static bool isArchivePath(const QString& path);
    // A file dropped on the window: opened exactly as if Browse had chosen it (refused in
    // silence without an archive extension, refused like any second command while one runs).
    void openDroppedArchive(const QString& path);

    // Double-click or Enter on an item: a preview window of entry `row`, decoded in memory as a
    // long operation (refused while another runs). Returns the window, or null when none was
    // opened (no such row, refused, stopped). A damaged entry opens a window showing its error.
    PreviewWindow* previewEntry(int row);
    void previewCurrentEntry();

    // What a drag out of the file list carries: entries `rows` are extracted with their
    // folders into a fresh private temporary folder exactly as Extract Selected extracts
    // (names checked, free space checked, progress shown; above 256 MiB in all the user is
    // asked first), and the top-level files and folders written there are returned. Empty
    // when nothing was extracted (declined, refused, failed, or stopped).
    QList<QUrl> extractForDrag(const std::vector<int>& rows);

    // --- the archive-manager side of the list (extract_tab_manager.cpp) ---
    FileListView& fileListView() const { return *fileList_; }
    // Puts the keyboard focus into the filter field (Ctrl+F), when the list allows filtering.
    void focusFilter();
    // Makes entry `entry` the current and only selected entry, showing its details; a filter
    // that hides it is cleared first. False when there is no such entry.
    bool selectEntry(int entry);
    // The full names of the selected entries, one a line, to the clipboard.
    void copySelectedNames();
    // The list's context menu at `pos` (list coordinates).
    void showListMenu(const QPoint& pos);
    // That menu, made afresh for the entries under it (a child of the list; the caller shows it).
    QMenu* buildListMenu();
    // The list's headings and the filter's hint in the current language.
    void retranslateList();
    // Tests the archive on disk (Test archive): every entry decoded as `dravik-cli verify`
    // decodes it, as a stoppable long operation, then a summary from which each damaged entry
    // can be selected. Refused in silence while another operation runs or no archive is open.
    void testArchive();
    // Called with the archive's path after each successful opening.
    std::function<void(const QString& path)> archiveOpened;
    // The editor's commands that the list's context menu offers (the same actions as the Edit
    // menu's); any left null is not offered.
    struct ListEditActions {
        QAction* open = nullptr;
        QAction* rename = nullptr;
        QAction* replace = nullptr;
        QAction* remove = nullptr;
    };
    void setListEditActions(const ListEditActions& actions) { listEditActions_ = actions; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void openWith(const std::function<bool()>& choosePath);
    void refreshAfterOpen();
    void clearEntryDetails();
    void searchFrom(int start, const char* titleTag);
    void restoreExtractControls();
    // The controls a command greys while it runs, with their states before it, so that a
    // command refused before it begins can leave them exactly as they were.
    struct ControlStates {
        std::vector<std::pair<QWidget*, bool>> saved;
        void restore() const {
            for (const auto& [widget, enabled] : saved) widget->setEnabled(enabled);
        }
    };
    // Disables both extract buttons, Browse, the output Browse (and the file list), keeping
    // the focus out of the list; returns their states before.
    ControlStates greyForExtraction(bool withList);
    ExtractSettings extractSettings() const;
    void extractWith(bool selectedOnly);
    bool acceptArchivePath(const QString& path);
    // The list's drag: the selected rows, extracted by extractForDrag, as mime data.
    void enableDragOut();
    // The list's manager side: filter field, context menu, the status of hidden ticks.
    void buildManagerSide();
    void showHiddenTicks();

    void showCatalogue(const std::vector<char>& changed);

    WindowServices& main_;
    EditedSource* edited_ = nullptr;
    Catalogue catalogue_;
    Catalogue opened_;  // the archive as opened, while catalogue_ shows its edits
    QString openFolder_;
    FileListModel* listModel_ = nullptr;  // the list view's model

    QGroupBox* sourceGroup_ = nullptr;
    QLineEdit* archivePathEdit_ = nullptr;
    QPushButton* browseArchiveButton_ = nullptr;
    QGroupBox* summaryGroup_ = nullptr;
    QLabel* archiveTypeLabel_ = nullptr;
    QLabel* folderCountLabel_ = nullptr;
    QLabel* fileCountLabel_ = nullptr;
    QLabel* archiveSizeLabel_ = nullptr;
    QLabel* neededSpaceLabel_ = nullptr;
    QGroupBox* outputGroup_ = nullptr;
    QLineEdit* outputFolderEdit_ = nullptr;
    QPushButton* chooseOutputButton_ = nullptr;
    QGroupBox* entryGroup_ = nullptr;
    QLabel* entryNameLabel_ = nullptr;
    QLabel* entryOffsetLabel_ = nullptr;
    QLabel* entryPackedSizeLabel_ = nullptr;
    QLabel* entryUnpackedSizeLabel_ = nullptr;
    QLabel* entryFolderLabel_ = nullptr;
    QLabel* entryVersionLabel_ = nullptr;
    QPushButton* extractSelectedButton_ = nullptr;
    QPushButton* extractAllButton_ = nullptr;
    QGroupBox* fileListGroup_ = nullptr;
    FileListView* fileList_ = nullptr;
    ListEditActions listEditActions_;
    QLineEdit* filterEdit_ = nullptr;
    QLineEdit* searchEdit_ = nullptr;
    QPushButton* findButton_ = nullptr;
    QPushButton* findNextButton_ = nullptr;
    QProgressBar* overallGauge_ = nullptr;
    QProgressBar* entryGauge_ = nullptr;
};

}  // namespace dravik::ui
