// The file list of the extraction tab: details of the current entry, Space over a selection,
// and Find / Find Next.
#include "shell/TForm1.h"

#include "shell/dialogs.h"
#include "shell/file_list_model.h"
#include "shell/file_search.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

// Fills the info labels from the catalogue entry at the current row. A row outside
// catalogue_.entries, such as -1 when nothing is current, leaves the labels unchanged.
void TForm1::zoznam_suborovClick() {
    int i = zoznam_suborov->currentIndex().row();
    if (i < 0 || i >= static_cast<int>(catalogue_.entries.size())) return;
    const dravik::FileEntry& e = catalogue_.entries[static_cast<size_t>(i)];
    QString name = listModel_->texts().value(i);
    // Keeps the text after the last backslash or colon. With neither, cut is -1 and the whole text
    // stays, so "DATA\MAP\A.LIB" shows "A.LIB".
    qsizetype cut = std::max(name.lastIndexOf('\\'), name.lastIndexOf(':'));
    info_meno->setText(name.mid(cut + 1));
    info_offset->setText(QString::number(e.offset));
    info_velkost->setText(QString::number(e.packed_size) + " b");
    info_rozb_velkost->setText(QString::number(e.unpacked_size) + " b");
    info_adresar->setText(QString::number(e.dir_index));
    info_verzia->setText(QString::number(e.version));
}

void TForm1::zoznam_suborovSpace() {
    // Every selected item but the current one is ticked; the current one flips.
    const int current = zoznam_suborov->currentIndex().row();
    const QModelIndexList selected = zoznam_suborov->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : selected)
        if (index.row() != current) listModel_->setTicked(index.row(), true);
    // Skipped when no row is current (-1).
    if (current >= 0) listModel_->setTicked(current, !listModel_->ticked(current));
}

// Blocks the search controls and shows a finding caption while find_item scans the list texts from
// row start. On a hit, that row becomes current and selected, is scrolled into view and has its
// details shown, and Find Next is enabled and focused. The caption and controls are restored
// either way; only a miss shows the not-found box, with Find Next left disabled.
void TForm1::searchFrom(int start, const char* titleTag) {
    tl_hladat_dalej->setEnabled(false);
    // The needle is upper-cased with ascii_upper before find_item receives it.
    const QString needle = dravik::ui::ascii_upper(hladat_text->text());
    hladat_text->setEnabled(false);
    tl_hladat->setEnabled(false);
    SetTitleText(tr_tag(titleTag) + needle + "\" ...");

    const int found = dravik::ui::find_item(listModel_->texts(), needle, start);
    if (found >= 0) {
        QModelIndex index = listModel_->index(found);
        // Select adds to the selection without clearing it, which is why Find Next deselects the
        // previous hit first.
        zoznam_suborov->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select);
        zoznam_suborov->scrollTo(index);
        zoznam_suborovClick();
        tl_hladat_dalej->setEnabled(true);
        tl_hladat_dalej->setFocus();
    }

    SetTitleText(tr_tag("Caption_Dravik"));
    hladat_text->setEnabled(true);
    tl_hladat->setEnabled(true);
    if (found < 0)
        dravik::ui::dialogs().messageBox(this, tr_tag("Dialog_Find"), tr_tag("Dialog_NotFound"),
                                         dravik::ui::BoxIcon::Information, dravik::ui::BoxButtons::Ok);
}

void TForm1::tl_hladatClick() { searchFrom(0, "Caption_Finding"); }

void TForm1::tl_hladat_dalejClick() {
    QModelIndex current = zoznam_suborov->currentIndex();
    if (current.isValid()) zoznam_suborov->selectionModel()->select(current, QItemSelectionModel::Deselect);
    // Resumes after the current row: a current row of 4 starts at 5, and no current row restarts
    // from 0.
    searchFrom(current.isValid() ? current.row() + 1 : 0, "Caption_FindingNext");
}
