// The build tab: choosing and scanning the source folder, the game, the target, and the build
// itself, all through the core.
#include "shell/TForm1.h"

#include "archive/archive_builder.h"
#include "common/text_encoding.h"
#include "shell/busy_scope.h"
#include "shell/dialogs.h"
#include "shell/file_filters.h"
#include "shell/gui_progress.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Names from the core come in Windows-1250; they are turned into UTF-8 first, because
// QString::fromStdString reads its bytes as UTF-8.
QString u(const std::string& cp1250) { return QString::fromStdString(dravik::cp1250_to_utf8(cp1250)); }

// Index of the ".addon" and ".fs" entries in the save dialog's filter.
constexpr int kAddonFilter = 1;
// vyber_vystupuChange picks kFsFilter when Chaser (index 1) is chosen and kAddonFilter for any
// other choice; Button3Click hands the chosen index to the save dialog.
constexpr int kFsFilter = 0;

}  // namespace

// Everything that depends on the old folder is reset before the scan: the game choice goes back to
// none, so the target and build buttons stay off until a game is chosen again.
void TForm1::Button2Click() {
    if (busy_) return;
    QString folder = BrowseForFolder(tr_tag("Dialog_ChooseDirectory"));
    if (folder.isEmpty()) return;
    cesta_k_suborom->setText(folder);
    vyber_vystupu->setCurrentIndex(-1);
    vystupny_fs_subor->setEnabled(false);
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    vystupny_fs_subor->clear();
    // The directory rows and sourceDirs_ are cleared together, because zoznam_adresarovClick and
    // the pruning in Button4Click use a row number as an index into sourceDirs_.
    sourceDirs_.clear();
    zoznam_adresarov->clear();
    zoznam_sub_vytorenia->clear();
    zoznam_adresarov->hide();
    vyber_vystupu->setEnabled(false);

    dravik::ui::GuiProgress progress(*this);
    std::vector<dravik::SourceDir> dirs;
    {
        dravik::ui::BusyScope busy(busy_);
        try {
            // If the scan is cancelled the assignment never happens, so dirs stays empty; any
            // other error is shown and also leaves dirs empty.
            dirs = dravik::scan_source_folder(folder.toStdString(), progress);
        } catch (const dravik::Cancelled&) {
        } catch (const std::exception& e) {
            showCoreError(e);
            dirs.clear();
        }
    }
    // Reached after success, cancel or error alike, so the game choice is enabled again even over
    // an empty list.
    sourceDirs_ = std::move(dirs);
    {
        // QSignalBlocker keeps the list from emitting signals while it fills, and the block ends
        // with the braces.
        const QSignalBlocker quiet(zoznam_adresarov);
        for (const dravik::SourceDir& d : sourceDirs_) zoznam_adresarov->addItem(u(d.name));
    }
    SetTitleText(tr_tag("Caption_Dravik"));
    zoznam_adresarov->show();
    vyber_vystupu->setEnabled(true);
    finishPendingExit();
}

// Shows the files of the clicked directory, asking the core each time, with the folder path still
// shown in cesta_k_suborom.
void TForm1::zoznam_adresarovClick() {
    int row = zoznam_adresarov->currentRow();
    zoznam_sub_vytorenia->clear();
    QCoreApplication::processEvents();
    // currentRow is -1 when no row is current; rows beyond sourceDirs_ are refused too.
    if (row < 0 || row >= static_cast<int>(sourceDirs_.size())) return;
    std::vector<dravik::SourceFile> files;
    try {
        files = dravik::list_source_files(cesta_k_suborom->text().toStdString(), sourceDirs_[static_cast<size_t>(row)]);
    } catch (const std::exception& e) {
        showCoreError(e);
    }
    // A directory without files shows one empty line.
    if (files.empty()) zoznam_sub_vytorenia->addItem(QString());
    for (const dravik::SourceFile& f : files) zoznam_sub_vytorenia->addItem(u(f.name));
}

// The build button goes off on each change, so after switching games a target must be chosen again
// with Button3.
void TForm1::vyber_vystupuChange() {
    if (vyber_vystupu->currentIndex() == 1) {  // Chaser
        vystupny_fs_subor->setEnabled(false);
        saveFilterIndex_ = kFsFilter;
    } else {
        vystupny_fs_subor->setEnabled(true);
        saveFilterIndex_ = kAddonFilter;
    }
    Button3->setEnabled(true);
    Button4->setEnabled(false);
}

// Closing the drop-down list after a choice does what the choice itself does, so Chaser
// can be chosen with the mouse as well as with the keyboard.
void TForm1::vyber_vystupuCloseUp() {
    // A close-up with nothing chosen (index -1, as after a new folder) leaves the controls as they
    // are.
    if (vyber_vystupu->currentIndex() >= 0) vyber_vystupuChange();
}

void TForm1::Button3Click() {
    if (busy_) return;
    QString target = dravik::ui::dialogs().saveFile(
        this, saveFolder_, dravik::ui::qt_filters(dravik::ui::kSaveArchiveFilter), saveFilterIndex_, ".fs");
    // A cancelled dialog returns an empty path: the old target and the build button stay as they
    // were.
    if (target.isEmpty()) return;
    vystupny_fs_subor->setText(target);
    Button4->setEnabled(true);
}

void TForm1::restoreBuildControls() {
    Button2->setEnabled(true);
    vyber_vystupu->setEnabled(true);
    Button3->setEnabled(true);
    Button4->setEnabled(true);
    zoznam_adresarov->show();
    zoznam_sub_vytorenia->show();
}

// Asks first, then checks for at least one directory, greys the tab and builds through the work
// folder; the gauge, the controls and the work folder are restored whatever the outcome.
void TForm1::Button4Click() {
    if (busy_) return;
    using dravik::ui::BoxAnswer;
    if (dravik::ui::dialogs().messageBox(this, tr_tag("Dialog_ContinueQ"), tr_tag("Dialog_QuestionLongTime"),
                                         dravik::ui::BoxIcon::Question,
                                         dravik::ui::BoxButtons::YesNo) != BoxAnswer::Yes)
        return;
    if (zoznam_adresarov->count() == 0) {
        errorBox(tr_tag("Dialog_AtLeastDirectory"));
        return;
    }
    Button2->setEnabled(false);
    vyber_vystupu->setEnabled(false);
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    zoznam_adresarov->hide();
    zoznam_sub_vytorenia->hide();
    // repaint draws at once, so the greyed and hidden controls show before the build begins.
    repaint();

    dravik::BuildRequest request;
    request.source_folder = cesta_k_suborom->text().toStdString();
    request.dirs = sourceDirs_;
    // Index 1 gives Chaser; any other index, 0 included, gives Battle Isle.
    request.game = vyber_vystupu->currentIndex() == 1 ? dravik::fs::Game::Chaser : dravik::fs::Game::BattleIsle;
    request.target = vystupny_fs_subor->text().toStdString();
    request.reuse_target = true;  // a rebuild over the last archive takes its unchanged pieces
    dravik::ui::GuiProgress progress(*this);
    bool done = false;
    {
        dravik::ui::BusyScope busy(busy_);
        try {
            dravik::build_archive_through_workdir(request, workDir_.toStdString(), progress);
            done = true;
        } catch (const dravik::Cancelled&) {
        } catch (const dravik::BuildError& e) {
            switch (e.kind()) {
                case dravik::BuildError::Kind::NoDirectory: errorBox(tr_tag("Dialog_AtLeastDirectory")); break;
                case dravik::BuildError::Kind::NotEnoughSpace: errorBox(tr_tag("Dialog_NotEnoughDS")); break;
                case dravik::BuildError::Kind::Unwritable: showCoreError(e); break;
            }
        } catch (const std::exception& e) {
            showCoreError(e);
        }
    }
    if (done && request.game == dravik::fs::Game::Chaser) {
        // A Chaser archive keeps no directory without files: the list shows what was packed.
        const std::string folder = request.source_folder;
        // Rows are removed from the end, so each erase leaves the lower rows at their indexes:
        // with rows 1 and 3 empty, row 3 goes first and row 1 is still row 1.
        for (int row = static_cast<int>(sourceDirs_.size()) - 1; row >= 0; --row) {
            bool empty = true;
            try {
                // A listing that throws leaves empty true, so that directory is dropped as well.
                empty = dravik::list_source_files(folder, sourceDirs_[static_cast<size_t>(row)]).empty();
            } catch (const dravik::Error&) {
            }
            if (!empty) continue;
            sourceDirs_.erase(sourceDirs_.begin() + row);
            const QSignalBlocker quiet(zoznam_adresarov);
            // takeItem removes the row and hands the item back, so it is deleted here; the list
            // and sourceDirs_ lose the same row.
            delete zoznam_adresarov->takeItem(row);
        }
    }
    if (!done) {
        // Refused or failed: the title and the status bar are put back with the controls.
        SetTitleText(tr_tag("Caption_Dravik"));
        setPanel(0, tr_tag("StatusBar_Ready"));
        setPanel(1, QString());
    }
    // Runs after success, refusal and cancel alike.
    setGauge(priebeh, 0, 0);
    restoreBuildControls();
    ClearWorkDir();
    finishPendingExit();
}
