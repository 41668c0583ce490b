/*
 * Lays out the tab's controls and drives them in order: choosing a source folder scans it inside
 * runLong and fills the directory list; picking a line lists that directory's files; choosing a
 * game enables the target choice; choosing a target enables Start; and Start builds the archive
 * inside runLong. sourceDirs_ matches the directory list row for row, and every step that changes
 * one changes the other. Each runLong's lambdas capture locals by reference, so prepare fills what
 * work reads and work fills what after reads.
 */
#include "shell/build_tab.h"

#include "archive/archive_builder.h"
#include "common/worker_pool.h"
#include "shell/cp1250_text.h"
#include "shell/dialogs.h"
#include "shell/file_filters.h"
#include "shell/form_layout.h"
#include "shell/window_services.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace dravik::ui {

using namespace layout;

namespace {

// Index of the ".addon" and ".fs" entries in the save dialog's filter.
constexpr int kAddonFilter = 1;
constexpr int kFsFilter = 0;

}  // namespace

BuildTab::BuildTab(WindowServices& main) : main_(main) {
    setObjectName("tab_kreator");
    build();
    connect(chooseSourceButton_, &QPushButton::clicked, this, &BuildTab::chooseSourceFolder);
    // Row -1, after the list is cleared, lists nothing.
    connect(folderList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) showFilesOfCurrentFolder();
    });
    // Index -1 comes from resetting the choice before a scan and must not enable the target.
    connect(gameChoice_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) gameChosen();
    });
    connect(gameChoice_, &QComboBox::activated, this, [this](int) { gameListClosed(); });
    connect(chooseTargetButton_, &QPushButton::clicked, this, &BuildTab::chooseTarget);
    connect(startButton_, &QPushButton::clicked, this, &BuildTab::startBuild);
    setAcceptDrops(true);
}

void BuildTab::build() {
    QWidget* page = this;
    sourceGroup_ = group(page, "sk_zdroje", 6, 4, 620, 50);
    sourceFolderEdit_ = readOnlyEdit(sourceGroup_, "cesta_k_suborom", 10, 19, 456);
    chooseSourceButton_ = button(sourceGroup_, "Button2", 474, 17, 136, 26);

    gameGroup_ = group(page, "sk_vyber_vystupu", 6, 58, 304, 50);
    gameChoice_ = place(new QComboBox(gameGroup_), "vyber_vystupu", 10, 19, 284, 24);
    gameChoice_->addItems({"Battle Isle - The Andosia War", "Chaser"});
    // No game is chosen, and the box stays disabled, until a folder has been scanned.
    gameChoice_->setCurrentIndex(-1);
    gameChoice_->setEnabled(false);

    targetGroup_ = group(page, "GroupBox2", 316, 58, 310, 50);
    targetEdit_ = readOnlyEdit(targetGroup_, "vystupny_fs_subor", 10, 19, 206);
    chooseTargetButton_ = button(targetGroup_, "Button3", 222, 17, 78, 26);
    // The target stays disabled until a game is chosen, and Start stays disabled until a target is
    // chosen.
    targetEdit_->setEnabled(false);
    chooseTargetButton_->setEnabled(false);

    folderGroup_ = group(page, "sk_adresare", 6, 112, 304, 262);
    folderList_ = place(new QListWidget(folderGroup_), "zoznam_adresarov", 8, 18, 288, 236);
    fileGroup_ = group(page, "sk_subory", 316, 112, 310, 262);
    fileList_ = place(new QListWidget(fileGroup_), "zoznam_sub_vytorenia", 8, 18, 294, 236);

    startButton_ = button(page, "Button4", 246, 380, 140, 28);
    startButton_->setEnabled(false);
}

void BuildTab::chooseSourceFolder() {
    // A cancelled picker gives an empty string, and the scan then does nothing.
    scanSourceFolder([this] { return main_.BrowseForFolder(main_.langText("Dialog_ChooseDirectory")); });
}

void BuildTab::useSourceFolder(const QString& folder) {
    // A dropped folder skips the picker and goes through the same scan.
    scanSourceFolder([folder] { return folder; });
}

void BuildTab::scanSourceFolder(const std::function<QString()>& choose) {
    QString folder;
    std::vector<SourceDir> dirs;
    main_.runLong({
        .prepare =
            [&] {
                // An empty choice returns before anything is reset, so cancelling leaves the tab
                // as it was.
                folder = choose();
                if (folder.isEmpty()) return false;
                sourceFolderEdit_->setText(folder);
                gameChoice_->setCurrentIndex(-1);
                targetEdit_->setEnabled(false);
                chooseTargetButton_->setEnabled(false);
                startButton_->setEnabled(false);
                targetEdit_->clear();
                sourceDirs_.clear();
                folderList_->clear();
                fileList_->clear();
                folderList_->hide();
                gameChoice_->setEnabled(false);
                return true;
            },
        .work = [&](GuiProgress& progress) { dirs = scan_source_folder(folder.toStdString(), progress); },
        .onError =
            [&](const std::exception&) {
                // A failed scan drops any partial result, so sourceDirs_ is never filled from it.
                dirs.clear();
                return false;
            },
        .after =
            [&](LongResult) {
                sourceDirs_ = std::move(dirs);
                {
                    // Signals are blocked while items are added, so the row-change handler does
                    // not run during the fill.
                    const QSignalBlocker quiet(folderList_);
                    for (const SourceDir& d : sourceDirs_) folderList_->addItem(fromCp1250(d.name));
                }
                main_.SetTitleText(main_.langText("Caption_Dravik"));
                folderList_->show();
                gameChoice_->setEnabled(true);
            },
        .stoppable = true,
    });
}

void BuildTab::showFilesOfCurrentFolder() {
    int row = folderList_->currentRow();
    fileList_->clear();
    // Events are processed so that the cleared list is painted before the file listing, which may
    // be slow.
    QCoreApplication::processEvents();
    // Guards against a row with no matching scanned directory.
    if (row < 0 || row >= static_cast<int>(sourceDirs_.size())) return;
    std::vector<SourceFile> files;
    try {
        files = list_source_files(sourceFolderEdit_->text().toStdString(), sourceDirs_[static_cast<size_t>(row)]);
    } catch (const std::exception& e) {
        // On error the message is shown and files stays empty, so the single empty line below
        // appears.
        main_.showCoreError(e);
    }
    // A directory without files shows one empty line.
    if (files.empty()) fileList_->addItem(QString());
    for (const SourceFile& f : files) fileList_->addItem(fromCp1250(f.name));
}

void BuildTab::gameChosen() {
    // Chaser takes the ".fs" filter and keeps the target box disabled; Battle Isle takes ".addon"
    // and enables it.
    if (gameChoice_->currentIndex() == 1) {  // Chaser
        targetEdit_->setEnabled(false);
        saveFilterIndex_ = kFsFilter;
    } else {
        targetEdit_->setEnabled(true);
        saveFilterIndex_ = kAddonFilter;
    }
    chooseTargetButton_->setEnabled(true);
    // After each game choice, Start waits for a target to be chosen again.
    startButton_->setEnabled(false);
}

void BuildTab::gameListClosed() {
    if (gameChoice_->currentIndex() >= 0) gameChosen();
}

void BuildTab::chooseTarget() {
    // Ignored while a long job runs.
    if (main_.isBusy()) return;
    QString target = dialogs().saveFile(&main_.window(), saveFolder_, qt_filters(kSaveArchiveFilter), saveFilterIndex_,
                                        ".fs");
    if (target.isEmpty()) return;
    targetEdit_->setText(target);
    startButton_->setEnabled(true);
}

void BuildTab::restoreBuildControls() {
    chooseSourceButton_->setEnabled(true);
    gameChoice_->setEnabled(true);
    chooseTargetButton_->setEnabled(true);
    startButton_->setEnabled(true);
    folderList_->show();
    fileList_->show();
}

void BuildTab::startBuild() {
    BuildRequest request;
    BuildSummary summary;
    main_.runLong({
        .prepare =
            [&] {
                if (dialogs().messageBox(&main_.window(), main_.langText("Dialog_ContinueQ"),
                                         main_.langText("Dialog_QuestionLongTime"), BoxIcon::Question,
                                         BoxButtons::YesNo) != BoxAnswer::Yes)
                    return false;
                // Checked after the question, so an empty list is reported only after the user
                // answers Yes.
                if (folderList_->count() == 0) {
                    main_.errorBox(main_.langText("Dialog_AtLeastDirectory"));
                    return false;
                }
                chooseSourceButton_->setEnabled(false);
                gameChoice_->setEnabled(false);
                chooseTargetButton_->setEnabled(false);
                startButton_->setEnabled(false);
                folderList_->hide();
                fileList_->hide();
                // Repaints at once so the hidden lists and disabled buttons show before the long
                // build begins.
                main_.window().repaint();

                request.source_folder = sourceFolderEdit_->text().toStdString();
                request.dirs = sourceDirs_;
                request.game = gameChoice_->currentIndex() == 1 ? fs::Game::Chaser : fs::Game::BattleIsle;
                request.target = targetEdit_->text().toStdString();
                request.reuse_target = true;  // a rebuild over the last archive takes its unchanged pieces
                return true;
            },
        .work =
            [&](GuiProgress& progress) {
                // Uses the default number of worker threads.
                summary = build_archive_in_memory(request, default_thread_count(), progress);
            },
        .after =
            [&](LongResult result) {
                const bool done = result == LongResult::Done;
                if (done) {
                    // The list shows what was packed: a Chaser archive keeps no directory without
                    // files. The packed ones are the listed ones in the same order, less some.
                    std::size_t kept = summary.dirs.size();
                    // Walks both lists from the end. With rows A, B, C and packed A, C: C matches,
                    // B is erased, A matches, and A, C are left.
                    for (int row = static_cast<int>(sourceDirs_.size()) - 1; row >= 0; --row) {
                        if (kept > 0 && summary.dirs[kept - 1].disk_path ==
                                            sourceDirs_[static_cast<size_t>(row)].disk_path) {
                            --kept;
                            continue;
                        }
                        // The row leaves both sourceDirs_ and the list, so the two stay aligned.
                        sourceDirs_.erase(sourceDirs_.begin() + row);
                        // Blocked so that removing the row does not list files for the row that
                        // moves up.
                        const QSignalBlocker quiet(folderList_);
                        delete folderList_->takeItem(row);
                    }
                }
                if (!done) {
                    // Refused or failed: the title and the status bar are put back with the controls.
                    main_.SetTitleText(main_.langText("Caption_Dravik"));
                    main_.setPanel(0, main_.readyText());
                    main_.setPanel(1, QString());
                }
                // Whatever the result, the overall gauge is reset and the controls come back.
                main_.setGauge(Gauge::Overall, 0, 0);
                restoreBuildControls();
            },
        .stoppable = true,
    });
}

}  // namespace dravik::ui
