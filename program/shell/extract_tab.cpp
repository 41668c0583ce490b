/*
 * Runs the extraction tab: an archive is picked by Browse, a drop or the command line, opened on a
 * long operation, and shown as a summary and an entry list that can be extracted whole or by ticks
 * into a chosen folder. Every opening goes through openWith, whose steps pick the path, ask the
 * edited source, reset the controls, read the archive into catalogue_ and then refresh the view.
 * catalogue_ is what the list, the details and extraction read, while opened_ keeps the archive as
 * opened, so the view can switch between an edited tree and the original. When an EditedSource
 * shows edits, extraction goes to it instead of the archive functions. Ticks, search and details
 * use entry indices in catalogue order, not view rows, because the list may be sorted or filtered.
 */
#include "shell/extract_tab.h"

#include "archive/needed_space_text.h"
#include "archive/open_archive.h"
#include "archive/opening_lists.h"
#include "common/program_folder.h"
#include "common/worker_pool.h"
#include "extract/extract_commands.h"
#include "shell/cp1250_text.h"
#include "shell/dialogs.h"
#include "shell/edited_source.h"
#include "shell/file_filters.h"
#include "shell/file_list_model.h"
#include "shell/file_list_view.h"
#include "shell/file_search.h"
#include "shell/form_layout.h"
#include "shell/window_services.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dravik::ui {

using namespace layout;

namespace {

// Looks only at the part after the last '/' (the whole path when there is none), so a dot in a
// folder name is ignored; the suffix from the last dot is upper-cased, so "maps.fs" and "x.Addon"
// pass while "a.fs.bak" and a name with no dot fail.
bool hasArchiveExtension(const QString& path) {
    QString name = path.mid(path.lastIndexOf('/') + 1);
    qsizetype dot = name.lastIndexOf('.');
    if (dot < 0) return false;
    QString ext = ascii_upper(name.mid(dot));
    return ext == ".FS" || ext == ".ADDON";
}

// Opened for reading and closed again; the system's reason when it cannot be. Reading is all an
// archive needs: one on a CD or a read-only install opens as Browse opens it.
QString whyNotReadable(const QString& path) {
    // O_CLOEXEC keeps the descriptor out of any child process started while it is open.
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // errno is read right after the failed open, before another call can change it.
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return {};
}

}  // namespace

ExtractTab::ExtractTab(WindowServices& main) : main_(main) {
    setObjectName("tab_extraktor");
    build();
    // Space and Enter on the list are taken over in eventFilter.
    fileList_->installEventFilter(this);
    // Moving the current item, by key, click or search, refreshes the details group.
    connect(fileList_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showCurrentEntry(); });
    searchEdit_->installEventFilter(this);
    connect(findButton_, &QPushButton::clicked, this, &ExtractTab::find);
    connect(findNextButton_, &QPushButton::clicked, this, &ExtractTab::findNext);
    connect(browseArchiveButton_, &QPushButton::clicked, this, &ExtractTab::browseForArchive);
    connect(chooseOutputButton_, &QPushButton::clicked, this, &ExtractTab::chooseOutputFolder);
    connect(extractAllButton_, &QPushButton::clicked, this, &ExtractTab::extractAll);
    connect(extractSelectedButton_, &QPushButton::clicked, this, &ExtractTab::extractSelected);
    // The view index is mapped to its entry, so a sorted or filtered list previews the entry the
    // user clicked.
    connect(fileList_, &FileListView::doubleClicked, this,
            [this](const QModelIndex& index) { previewEntry(fileList_->entryAt(index)); });
    enableDragOut();
    buildManagerSide();
}

// Places every widget at fixed coordinates inside its group; the object names are kept exactly as
// given.
void ExtractTab::build() {
    QWidget* page = this;
    sourceGroup_ = group(page, "skupina_zdroj", 6, 4, 620, 50);
    caption(sourceGroup_, "Label1", 10, 22, 40);
    archivePathEdit_ = readOnlyEdit(sourceGroup_, "cesta_k_fs", 52, 19, 462);
    browseArchiveButton_ = button(sourceGroup_, "Button1", 524, 18, 86, 25);

    summaryGroup_ = group(page, "skupina_info", 6, 58, 304, 122);
    caption(summaryGroup_, "Label3", 10, 20, 112);
    caption(summaryGroup_, "Label4", 10, 38, 112);
    caption(summaryGroup_, "Label5", 10, 56, 112);
    caption(summaryGroup_, "Label9", 10, 74, 112);
    QLabel* neededCaption = caption(summaryGroup_, "Label6", 10, 94, 150);
    archiveTypeLabel_ = value(summaryGroup_, "txt_typ_suboru", 124, 20, 176);
    folderCountLabel_ = value(summaryGroup_, "txt_adresare", 124, 38, 176);
    fileCountLabel_ = value(summaryGroup_, "txt_subory", 124, 56, 176);
    archiveSizeLabel_ = value(summaryGroup_, "txt_velkost", 124, 74, 176);
    neededSpaceLabel_ = value(summaryGroup_, "txt_miesto", 160, 94, 138);
    // The needed-space caption and value get a larger font, and their geometry is set again
    // afterwards so the bigger text fits.
    QFont big = fontOf({"Arial", "Liberation Sans", "Nimbus Sans"}, 16, true);
    neededCaption->setFont(big);
    neededCaption->setGeometry(10, 92, 150, 20);
    neededSpaceLabel_->setFont(big);
    neededSpaceLabel_->setGeometry(166, 92, 132, 20);
    summaryGroup_->setEnabled(false);
    // The group is disabled (nothing in it takes input), but its texts are read as usual.
    QPalette readable = summaryGroup_->palette();
    // Copying the Active colours of both text roles into the Disabled group is what keeps the
    // labels at normal contrast.
    for (auto role : {QPalette::WindowText, QPalette::Text})
        readable.setColor(QPalette::Disabled, role, readable.color(QPalette::Active, role));
    summaryGroup_->setPalette(readable);

    outputGroup_ = group(page, "skupina_vystup", 6, 184, 304, 50);
    caption(outputGroup_, "Label2", 10, 22, 40);
    outputFolderEdit_ = readOnlyEdit(outputGroup_, "cesta_vystupu", 52, 19, 160);
    chooseOutputButton_ = button(outputGroup_, "kde_ulozit", 218, 18, 78, 25);
    // The output group stays disabled until an archive has opened (refreshAfterOpen enables it).
    outputGroup_->setEnabled(false);

    entryGroup_ = group(page, "GroupBox1", 6, 238, 304, 132);
    const char* infoCaptions[] = {"Label7", "Label8", "Label10", "Label11", "Label12", "Label13"};
    QLabel** infoValues[] = {&entryNameLabel_,         &entryOffsetLabel_, &entryPackedSizeLabel_,
                             &entryUnpackedSizeLabel_, &entryFolderLabel_, &entryVersionLabel_};
    const char* infoNames[] = {"info_meno", "info_offset", "info_velkost", "info_rozb_velkost", "info_adresar",
                               "info_verzia"};
    // The three arrays are parallel by index; the rows are 18 pixels apart, so the sixth (i = 5)
    // sits at y = 110.
    for (int i = 0; i < 6; ++i) {
        caption(entryGroup_, infoCaptions[i], 10, 20 + i * 18, 110);
        *infoValues[i] = value(entryGroup_, infoNames[i], 124, 20 + i * 18, 172);
    }

    extractSelectedButton_ = button(page, "tl_extrahuj_vybrane", 6, 378, 149, 28);
    extractAllButton_ = button(page, "tl_extrahuj_vsetko", 161, 378, 149, 28);
    // Both extract buttons wait for an output folder (chooseOutputFolder enables them).
    extractSelectedButton_->setEnabled(false);
    extractAllButton_->setEnabled(false);

    fileListGroup_ = group(page, "skupina_zoznam", 316, 58, 310, 266);
    // The filter takes the top of the list's room.
    filterEdit_ = place(new QLineEdit(fileListGroup_), "filter_zoznamu", 8, 17, 294, 22);
    fileList_ = place(new FileListView(fileListGroup_), "zoznam_suborov", 8, 42, 294, 166);
    fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // listModel_ points at the view's own model; ticks, texts and fills go through it.
    listModel_ = &fileList_->entries();
    caption(fileListGroup_, "Label14", 8, 214, 120);
    searchEdit_ = place(new QLineEdit(fileListGroup_), "hladat_text", 8, 232, 124, 24);
    findButton_ = button(fileListGroup_, "tl_hladat", 138, 231, 74, 26);
    findNextButton_ = button(fileListGroup_, "tl_hladat_dalej", 216, 231, 86, 26);
    // Find next becomes usable only after a search has found something.
    findNextButton_->setEnabled(false);

    QGroupBox* overall = group(page, "txt_priebeh", 316, 328, 310, 40);
    overallGauge_ = gauge(overall, "priebeh", 8, 17, 294);
    QGroupBox* entry = group(page, "GroupBox3", 316, 370, 310, 40);
    entryGauge_ = gauge(entry, "priebeh_suboru", 8, 17, 294);
}

// Order matters: Space on the list toggles ticks and is consumed, Enter without Shift previews and
// is consumed, and Shift+Enter falls through so the window's key can reach it.
bool ExtractTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fileList_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        tickSelection();
        return true;
    }
    if (watched == fileList_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Shift+Enter is the editor's Open.
        const bool shifted = static_cast<QKeyEvent*>(event)->modifiers() & Qt::ShiftModifier;
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !shifted) {
            previewCurrentEntry();
            return true;
        }
    }
    // Enter in the search field starts a search from the first entry.
    if (watched == searchEdit_ && event->type() == QEvent::KeyPress) {
        int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) find();
        return false;  // the field still gets the character
    }
    // Every other event goes on as usual.
    return QWidget::eventFilter(watched, event);
}

// Worked example: total 5,000,000,000 is above 0x7fffffff, so done 2,500,000,000 shows as 500 of
// 1000; a total of 300 uses the range 0..300 directly. done is capped at total in both cases, so
// the value never leaves the range.
void ExtractTab::setGauge(Gauge which, std::uint64_t done, std::uint64_t total) {
    QProgressBar* bar = which == Gauge::Entry ? entryGauge_ : overallGauge_;
    // QProgressBar counts in int: large totals are shown in thousandths. A range of 0..0
    // would turn the bar into a busy indicator, so nothing-to-do shows an empty bar.
    if (total == 0) {
        bar->setRange(0, 1);
        bar->setValue(0);
        return;
    }
    if (total > 0x7fffffffULL) {
        bar->setRange(0, 1000);
        bar->setValue(static_cast<int>(std::min<std::uint64_t>(done, total) * 1000 / total));
        return;
    }
    bar->setRange(0, static_cast<int>(total));
    bar->setValue(static_cast<int>(std::min(done, total)));
}

// Ticks are kept by entry index in the model, not by view row.
bool ExtractTab::isTicked(int i) const { return listModel_->ticked(i); }

void ExtractTab::setTicked(int i, bool ticked) { listModel_->setTicked(i, ticked); }

// --- opening ---

void ExtractTab::browseForArchive() {
    // The dialog starts in the folder of the last archive opened; a cancelled dialog gives an
    // empty path, which acceptArchivePath refuses, so nothing is opened or cleared.
    openWith([this] {
        return acceptArchivePath(dialogs().openFile(&main_.window(), openFolder_, qt_filters(kOpenArchiveFilter), 0));
    });
}

// What Browse does with the chosen file, and a drop with the dropped one.
bool ExtractTab::acceptArchivePath(const QString& path) {
    // Only an accepted path reaches the path field, which openWith then reads as the file to open.
    if (path.isEmpty() || !hasArchiveExtension(path)) return false;
    archivePathEdit_->setText(path);
    return true;
}

// The same extension test; the file itself is not looked at.
bool ExtractTab::isArchivePath(const QString& path) { return hasArchiveExtension(path); }

void ExtractTab::openDroppedArchive(const QString& path) {
    // The path is captured by value, so the chooser holds its own copy.
    openWith([this, path] { return acceptArchivePath(path); });
}

// Readability is checked before the extension, so an unreadable file gets a box whatever its name,
// while a readable file with another extension is ignored without a word; the path is made
// absolute before opening.
void ExtractTab::OpenCommandLineArgument(const QString& argument) {
    if (argument.isEmpty()) return;
    if (const QString reason = whyNotReadable(argument); !reason.isEmpty()) {
        main_.errorBox(main_.langText("Dialog_CantOpenFile") + "\n\n" + argument + '\n' +
                       main_.lenientText("Open_Reason") + reason);
        return;
    }
    if (!hasArchiveExtension(argument)) return;
    archivePathEdit_->setText(QFileInfo(argument).absoluteFilePath());
    OpenArchive();
}

void ExtractTab::OpenArchive() {
    // Opens whatever the path field already holds; the chooser always agrees.
    openWith([] { return true; });
}

// The four steps share path, catalogue_ and the widgets through the reference captures; prepare
// may refuse, work reads the archive, onError adjusts the summary, and after always runs the
// edited source's notice before the view is refreshed.
void ExtractTab::openWith(const std::function<bool()>& choosePath) {
    QString path;
    main_.runLong({
        .prepare =
            [&] {
                // The chooser may already have overwritten the field, so the old text is kept to
                // put back if the edited source declines.
                const QString before = archivePathEdit_->text();
                if (!choosePath()) return false;
                // Edits not yet saved are not dropped without a word.
                if (edited_ && !edited_->mayLeaveArchive()) {
                    archivePathEdit_->setText(before);
                    return false;
                }
                // List, output folder and extract buttons are reset before the work, so a failed
                // opening leaves them empty and disabled.
                path = archivePathEdit_->text();
                listModel_->clear();
                outputFolderEdit_->clear();
                outputGroup_->setEnabled(false);
                extractAllButton_->setEnabled(false);
                extractSelectedButton_->setEnabled(false);
                // The next Browse starts in this archive's folder.
                openFolder_ = QFileInfo(path).absolutePath();
                return true;
            },
        .work =
            [&](GuiProgress& progress) {
                // catalogue_ is replaced only after both calls return, so a throw from either
                // keeps the previous catalogue.
                Catalogue opened = open_archive(path.toStdString(), progress);
                write_opening_lists(writable_program_folder(), opened);
                catalogue_ = std::move(opened);
            },
        .onError =
            [&](const std::exception& error) {
                if (kind_of(error) == ErrorKind::UnknownArchiveType) {
                    // The summary shows what the header says before the type is refused.
                    const auto* refusal = dynamic_cast<const ArchiveError*>(&error);
                    // The header may be absent; then only the type label changes.
                    if (refusal && refusal->header()) {
                        archiveSizeLabel_->setText(QString::number(refusal->file_size()) + " b");
                        folderCountLabel_->setText(QString::number(refusal->header()->dir_count));
                        fileCountLabel_->setText(QString::number(refusal->header()->file_count));
                    }
                    archiveTypeLabel_->setText(main_.langText("Text_UnknownType"));
                }
                return false;
            },
        .after =
            [&](LongResult result) {
                // The edited source hears of every ending, an empty path meaning that no archive
                // is open now, before the exit check.
                if (edited_) edited_->archiveOpened(result == LongResult::Done ? path.toStdString() : std::string());
                // When the window is closing, the widgets are left as they are.
                if (main_.exitRequested()) return;
                if (result != LongResult::Done) {
                    // Refused: the list stays empty, the output group and the extract buttons disabled.
                    main_.SetTitleText(main_.langText("Caption_Dravik"));
                    // A range of 0..0 total is turned into an empty bar by setGauge.
                    setGauge(Gauge::Overall, 0, 0);
                    return;
                }
                refreshAfterOpen();
            },
        .stoppable = true,
    });
}

void ExtractTab::refreshAfterOpen() {
    // opened_ keeps the catalogue as opened; showOpenedCatalogue returns to it after edits are
    // dropped.
    opened_ = catalogue_;
    // A newly opened archive starts in catalogue order and unfiltered; edits keep the view.
    fileList_->showUnsorted();
    filterEdit_->clear();
    showCatalogue({});
    // Called only when set, with the path as shown in the field.
    if (archiveOpened) archiveOpened(archivePathEdit_->text());
    setGauge(Gauge::Overall, 0, 0);
    main_.SetTitleText(main_.langText("Caption_Dravik"));
    // The extract buttons still wait for a folder to be chosen.
    outputGroup_->setEnabled(true);
}

// Only catalogue_ changes; opened_ keeps the archive as opened, and `changed` marks the edited
// rows in the list.
void ExtractTab::showEditedCatalogue(Catalogue edited, const std::vector<char>& changed) {
    catalogue_ = std::move(edited);
    showCatalogue(changed);
    clearEntryDetails();
}

// Puts the opened archive back with no rows marked.
void ExtractTab::showOpenedCatalogue() {
    catalogue_ = opened_;
    showCatalogue({});
    clearEntryDetails();
}

// An edit renumbers the entries: details shown of the one that was current may be of an
// entry that is gone.
void ExtractTab::clearEntryDetails() {
    for (QLabel* label : {entryNameLabel_, entryOffsetLabel_, entryPackedSizeLabel_, entryUnpackedSizeLabel_,
                          entryFolderLabel_, entryVersionLabel_})
        label->clear();
}

std::vector<int> ExtractTab::highlightedRows() const {
    // Entries, not view rows: the list may be sorted or filtered.
    std::vector<int> rows = fileList_->selectedEntries();
    // With nothing selected the current entry stands in; with no current entry either (-1) the
    // result is empty.
    if (rows.empty() && fileList_->currentEntry() >= 0) rows.push_back(fileList_->currentEntry());
    return rows;
}

// Refills the summary and the list from catalogue_; the type text follows the game the catalogue
// names, any other value showing the unknown type.
void ExtractTab::showCatalogue(const std::vector<char>& changed) {
    const Catalogue& c = catalogue_;
    archiveSizeLabel_->setText(QString::number(c.file_size) + " b");
    folderCountLabel_->setText(QString::number(c.dir_count()));
    fileCountLabel_->setText(QString::number(c.file_count()));
    const char* typeTag = c.game == fs::Game::BattleIsle ? "Text_BattleIsleFile"
                          : c.game == fs::Game::Chaser   ? "Text_ChaserFile"
                                                         : "Text_UnknownType";
    archiveTypeLabel_->setText(main_.langText(typeTag));
    neededSpaceLabel_->setText(QString::fromStdString(needed_space_text(c.needed_space)));
    listModel_->fill(c.entries, changed);
    // Whether the list, its sorting and the filter can be used at all is decided by
    // file_list_selectable from the file count.
    const bool selectable = dravik::file_list_selectable(c.file_count());
    fileList_->setEnabled(selectable);
    fileList_->allowSortingAndFilter(selectable);
    filterEdit_->setEnabled(selectable);
}

// --- extracting ---

void ExtractTab::chooseOutputFolder() {
    // An empty answer means the dialog was cancelled: the folder and buttons stay as they were.
    QString folder = main_.BrowseForFolder(main_.langText("Dialog_PathToUnpack"));
    if (folder.isEmpty()) return;
    outputFolderEdit_->setText(folder);
    extractAllButton_->setEnabled(true);
    // Extracting the selection needs a usable list.
    extractSelectedButton_->setEnabled(fileList_->isEnabled());
}

// The window decodes as dravik-cli does, on every processor, and keeps its size log beside the
// program (or in the state folder when installed).
ExtractSettings ExtractTab::extractSettings() const {
    ExtractSettings settings;
    settings.output_folder = outputFolderEdit_->text().toStdString();
    settings.jobs = default_thread_count();
    settings.error_log_folder = writable_program_folder();
    return settings;
}

// All four buttons come back enabled, whatever they were before the extraction.
void ExtractTab::restoreExtractControls() {
    main_.SetTitleText(main_.langText("Caption_Dravik"));
    main_.setPanel(0, main_.readyText());
    main_.setPanel(1, QString());
    setGauge(Gauge::Overall, 0, 0);
    setGauge(Gauge::Entry, 0, 0);
    browseArchiveButton_->setEnabled(true);
    chooseOutputButton_->setEnabled(true);
    extractAllButton_->setEnabled(true);
    extractSelectedButton_->setEnabled(true);
}

// Each control's enabled state is saved before it is greyed, so a refused extraction can put back
// exactly what it found; the list is greyed only for a selected extraction, whose ticks must not
// change.
ExtractTab::ControlStates ExtractTab::greyForExtraction(bool withList) {
    ControlStates states;
    std::vector<QWidget*> controls{extractAllButton_, extractSelectedButton_, browseArchiveButton_,
                                   chooseOutputButton_};
    if (withList) controls.push_back(fileList_);
    // A disabled control passes its focus on, and a file list that receives focus without a
    // current item makes item 0 current and shows its details: keep the focus out of it.
    QWidget& window = main_.window();
    for (QWidget* control : controls)
        if (control->hasFocus() || window.focusWidget() == control) window.setFocus(Qt::OtherFocusReason);
    for (QWidget* control : controls) {
        states.saved.emplace_back(control, control->isEnabled());
        control->setEnabled(false);
    }
    return states;
}

void ExtractTab::extractAll() { extractWith(false); }

void ExtractTab::extractSelected() { extractWith(true); }

void ExtractTab::extractWith(bool selectedOnly) {
    std::vector<bool> checked;
    ExtractSettings settings;
    ControlStates before;
    bool refused = false;
    std::size_t toWrite = 0, written = 0;
    main_.runLong({
        .prepare =
            [&] {
                if (selectedOnly) {
                    // Index i of checked is entry i of catalogue_; while edits are shown
                    // catalogue_ is the edited tree, so it matches extractEdited's rows.
                    checked.resize(catalogue_.entries.size());
                    for (size_t i = 0; i < checked.size(); ++i) checked[i] = listModel_->ticked(static_cast<int>(i));
                    // toWrite feeds the stop message: with 3 of 10 entries ticked it reads written
                    // out of 3.
                    toWrite = static_cast<std::size_t>(std::count(checked.begin(), checked.end(), true));
                } else {
                    toWrite = catalogue_.entries.size();
                }
                settings = extractSettings();
                // Files a user edited after an earlier extraction are not lost without a word.
                settings.confirm_replace = [&](std::size_t existing) {
                    const QString text = main_.lenientText("Ask_ReplaceText")
                                             .arg(outputFolderEdit_->text())
                                             .arg(static_cast<qulonglong>(existing));
                    return dialogs().messageBox(&main_.window(), main_.lenientText("Ask_ReplaceCaption"), text,
                                                BoxIcon::Question, BoxButtons::YesNo) == BoxAnswer::Yes;
                };
                return true;
            },
        .work =
            [&](GuiProgress& progress) {
                // The folder and space checks come first; the controls grey when the work
                // begins (for the selection from the summing of the ticked sizes on, so no
                // tick changes meanwhile).
                progress.beforeFirstReport([&] { before = greyForExtraction(selectedOnly); });
                try {
                    // Pending edits take precedence: extraction then reads the edited tree, with
                    // `all` meaning Extract All.
                    if (edited_ && edited_->showsEdits())
                        edited_->extractEdited(checked, !selectedOnly, settings, progress);
                    else if (selectedOnly)
                        extract_selected(catalogue_, checked, settings, progress);
                    else
                        extract_all(catalogue_, settings, progress);
                } catch (const ExtractionStopped& stopped) {
                    // The count is saved before the exception goes on, so the after step can
                    // report how far it got.
                    written = stopped.files_written();
                    throw;
                }
            },
        .onError =
            [&](const std::exception& error) {
                // A missing folder and too little space mark the run refused and return false; a
                // declined replace is refused too but returns true; any other error returns false
                // and leaves the controls to be restored normally.
                switch (kind_of(error)) {
                    case ErrorKind::DirectoryNotFound:
                    case ErrorKind::NotEnoughSpace: refused = true; return false;
                    // Declining to replace is the user's own answer: nothing more to say.
                    case ErrorKind::ReplaceDeclined: refused = true; return true;
                    default: return false;
                }
            },
        .after =
            [&](LongResult result) {
                if (refused) {
                    // A missing folder changes nothing; too little space gives back what the
                    // sum greyed.
                    before.restore();
                    return;
                }
                // greyForExtraction disabled the list only for a selected extraction, so only then
                // is it enabled again.
                if (selectedOnly) fileList_->setEnabled(true);
                restoreExtractControls();
                // Stopped: the entry in hand is gone, the finished ones stay, and the user learns
                // how far it got.
                if (result == LongResult::Cancelled && !main_.exitRequested())
                    main_.setPanel(0, main_.lenientText("Stop_Extracted")
                                          .arg(static_cast<qulonglong>(written))
                                          .arg(static_cast<qulonglong>(toWrite)));
            },
        .stoppable = true,
    });
}

// --- the file list ---

void ExtractTab::showCurrentEntry() {
    // The current entry may be -1 or past the end after an edit renumbered the entries; then the
    // details stay as they are.
    int i = fileList_->currentEntry();
    if (i < 0 || i >= static_cast<int>(catalogue_.entries.size())) return;
    const FileEntry& e = catalogue_.entries[static_cast<size_t>(i)];
    // Entry names are stored in CP1250 and decoded for display.
    entryNameLabel_->setText(fromCp1250(std::string(display_name(e))));
    entryOffsetLabel_->setText(QString::number(e.offset));
    entryPackedSizeLabel_->setText(QString::number(e.packed_size) + " b");
    entryUnpackedSizeLabel_->setText(QString::number(e.unpacked_size) + " b");
    entryFolderLabel_->setText(QString::number(e.dir_index));
    entryVersionLabel_->setText(QString::number(e.version));
}

// Example: entries 2, 5 and 7 selected, 5 current and unticked: 2 and 7 become ticked and 5 is
// toggled to ticked; a second press leaves 2 and 7 ticked and unticks 5.
void ExtractTab::tickSelection() {
    // Entries, not rows: the rows shown may be sorted or filtered.
    const int current = fileList_->currentEntry();
    for (int entry : fileList_->selectedEntries())
        if (entry != current) listModel_->setTicked(entry, true);
    if (current >= 0) listModel_->setTicked(current, !listModel_->ticked(current));
}

// The field and both buttons are disabled during the scan; the title shows the upper-cased text,
// while find_item gets the text as typed.
void ExtractTab::searchFrom(int start, const char* titleTag) {
    findNextButton_->setEnabled(false);
    const QString needle = ascii_upper(searchEdit_->text());
    searchEdit_->setEnabled(false);
    findButton_->setEnabled(false);
    main_.SetTitleText(main_.langText(titleTag) + needle + "\" ...");

    // The scan goes over the entries in catalogue order, whatever the view shows; a match that
    // the filter hides is shown by clearing the filter.
    const int found = find_item(listModel_->texts(), searchEdit_->text(), start);
    if (found >= 0) {
        // A match hidden by the filter has no view index until the filter is cleared, so the index
        // is looked up again afterwards.
        if (!fileList_->viewIndexOf(found).isValid()) filterEdit_->clear();
        QModelIndex index = fileList_->viewIndexOf(found);
        // Select adds the found row to the selection; findNext removes the previous one first.
        fileList_->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        fileList_->scrollTo(index);
        showCurrentEntry();
        findNextButton_->setEnabled(true);
        findNextButton_->setFocus();
    }

    main_.SetTitleText(main_.langText("Caption_Dravik"));
    searchEdit_->setEnabled(true);
    findButton_->setEnabled(true);
    // The not-found box comes only after the controls are usable again.
    if (found < 0)
        dialogs().messageBox(&main_.window(), main_.langText("Dialog_Find"), main_.langText("Dialog_NotFound"),
                             BoxIcon::Information, BoxButtons::Ok);
}

// A new search always starts at entry 0.
void ExtractTab::find() { searchFrom(0, "Caption_Finding"); }

void ExtractTab::findNext() {
    // Deselecting the current row keeps repeated finds from growing the selection.
    QModelIndex current = fileList_->currentIndex();
    if (current.isValid())
        fileList_->selectionModel()->select(current, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // After the current entry in catalogue order, not after the row shown below it.
    const int entry = fileList_->entryAt(current);
    // Current entry 12 resumes at 13; with no current entry the scan starts again at 0.
    searchFrom(entry >= 0 ? entry + 1 : 0, "Caption_FindingNext");
}

}  // namespace dravik::ui
