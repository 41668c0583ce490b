// The extraction tab as an archive manager: the filter above the list, the status of ticked
// entries the filter hides, selecting an entry from elsewhere (a summary, a search), copying
// names, and the list's context menu.
#include "shell/extract_tab.h"

#include "shell/file_list_model.h"
#include "shell/file_list_view.h"
#include "shell/window_services.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace dravik::ui {

void ExtractTab::buildManagerSide() {
    filterEdit_->setClearButtonEnabled(true);
    connect(filterEdit_, &QLineEdit::textChanged, fileList_, &FileListView::setFilterText);
    connect(fileList_, &FileListView::filterChanged, this, &ExtractTab::showHiddenTicks);
    connect(listModel_, &FileListModel::dataChanged, this, [this] {
        if (!fileList_->filterText().isEmpty()) showHiddenTicks();
    });
    fileList_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fileList_, &FileListView::customContextMenuRequested, this, &ExtractTab::showListMenu);
    // The headings are worded once the window knows its language (ManagerCommands).
}

void ExtractTab::retranslateList() {
    listModel_->setHeadings({main_.lenientText("List_Name"), main_.lenientText("List_Unpacked"),
                             main_.lenientText("List_Packed"), main_.lenientText("List_Folder")});
    filterEdit_->setPlaceholderText(main_.lenientText("List_FilterHint"));
}

// Extract Selected writes the hidden ticked entries too: the status bar says so while the
// filter hides any.
void ExtractTab::showHiddenTicks() {
    if (main_.isBusy()) return;
    const int hidden = fileList_->hiddenTickedCount();
    main_.setPanel(1, hidden > 0 ? main_.lenientText("List_HiddenTicks").arg(hidden) : QString());
}

void ExtractTab::focusFilter() {
    if (!filterEdit_->isEnabled()) return;
    filterEdit_->setFocus(Qt::ShortcutFocusReason);
    filterEdit_->selectAll();
}

bool ExtractTab::selectEntry(int entry) {
    // A disabled list (over 7000 entries) still shows the entry, as Find does.
    if (entry < 0 || entry >= listModel_->rowCount()) return false;
    if (!fileList_->viewIndexOf(entry).isValid()) filterEdit_->clear();
    const QModelIndex index = fileList_->viewIndexOf(entry);
    if (!index.isValid()) return false;
    fileList_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    fileList_->scrollTo(index);
    showCurrentEntry();
    return true;
}

void ExtractTab::copySelectedNames() {
    QStringList names;
    for (int entry : fileList_->selectedEntries()) names << listModel_->texts()[entry];
    if (names.isEmpty() && fileList_->currentEntry() >= 0) names << listModel_->texts()[fileList_->currentEntry()];
    if (!names.isEmpty()) QApplication::clipboard()->setText(names.join('\n'));
}

void ExtractTab::showListMenu(const QPoint& pos) {
    QMenu* menu = buildListMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(fileList_->viewport()->mapToGlobal(pos));
}

QMenu* ExtractTab::buildListMenu() {
    auto* menu = new QMenu(fileList_);
    menu->setObjectName("list_menu");
    const int current = fileList_->currentEntry();
    const bool idle = !main_.isBusy() && fileList_->isEnabled();

    // Each entry once, in the order of what one does with an entry: look, open, take out,
    // change, copy its name.
    auto offer = [&](QAction* edit) {
        if (edit) menu->addAction(edit);
    };
    QAction* preview = menu->addAction(main_.lenientText("List_MenuPreview"), this, &ExtractTab::previewCurrentEntry);
    preview->setObjectName("list_preview");
    preview->setShortcut(QKeySequence(Qt::Key_Return));
    preview->setEnabled(idle && current >= 0);
    offer(listEditActions_.open);

    QAction* extract = menu->addAction(main_.lenientText("List_MenuExtract"), this, &ExtractTab::extractSelected);
    extract->setObjectName("list_extract_selected");
    extract->setEnabled(idle && extractSelectedButton_->isEnabled());

    if (listEditActions_.rename || listEditActions_.replace || listEditActions_.remove) menu->addSeparator();
    offer(listEditActions_.rename);
    offer(listEditActions_.replace);
    offer(listEditActions_.remove);
    menu->addSeparator();

    QAction* copy = menu->addAction(main_.lenientText("List_MenuCopy"), this, &ExtractTab::copySelectedNames);
    copy->setObjectName("list_copy_name");
    copy->setEnabled(current >= 0 || !fileList_->selectedEntries().empty());

    return menu;
}

}  // namespace dravik::ui
