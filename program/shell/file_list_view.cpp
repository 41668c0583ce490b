/*
 * The view owns the model and a FileListProxy between them: the proxy keeps only the rows whose
 * folded name holds the folded needle and sorts by the model's SortRole, breaking ties by entry
 * number. Callers translate between view and entry through entryAt and viewIndexOf. setFilterText
 * and sortEntries each note the current entry first and bring it back into view afterwards.
 * allowed_ gates header clicks and the filter, and turning it off restores catalogue order.
 */
#include "shell/file_list_view.h"

#include "shell/file_list_model.h"
#include "shell/file_search.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace dravik::ui {

class FileListProxy final : public QSortFilterProxyModel {
public:
    // Keeps a reference to the model, which the view creates first and parents to itself like the
    // proxy.
    explicit FileListProxy(FileListModel& entries, QObject* parent) : QSortFilterProxyModel(parent), entries_(entries) {
        setSourceModel(&entries);
        setSortRole(FileListModel::SortRole);
    }

    void setNeedle(const QString& text) {
        needle_ = ascii_upper(text);
        // invalidateFilter runs filterAcceptsRow again over every row.
        invalidateFilter();
    }
    const QString& needle() const { return needle_; }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (needle_.isEmpty() || parent.isValid()) return true;
        // Both sides are folded: the needle "map" becomes "MAP" and matches the folded
        // "MAPS\A.BIN".
        return row < entries_.foldedTexts().size() && entries_.foldedTexts()[row].contains(needle_);
    }

    // Equal keys keep catalogue order, in either direction of the sort.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const QVariant a = left.data(FileListModel::SortRole), b = right.data(FileListModel::SortRole);
        // Any result other than Less or Greater, whether equal or unordered, counts as a tie.
        const int order = QVariant::compare(a, b) == QPartialOrdering::Less      ? -1
                          : QVariant::compare(a, b) == QPartialOrdering::Greater ? 1
                                                                                 : 0;
        if (order != 0) return order < 0;
        const bool reversed = sortOrder() == Qt::DescendingOrder;
        // The proxy reverses lessThan for a descending sort, so the reversal here cancels it: tied
        // rows 3 and 7 show 3 before 7 in both directions.
        return reversed ? left.row() > right.row() : left.row() < right.row();
    }

private:
    FileListModel& entries_;
    QString needle_;
};

FileListView::FileListView(QWidget* parent) : QTreeView(parent) {
    entries_ = new FileListModel(this);
    proxy_ = new FileListProxy(*entries_, this);
    proxy_->setDynamicSortFilter(false);  // a tick must not move or hide a row under the pointer
    setModel(proxy_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // The folder has a column of its own: a name too long for its column keeps its end.
    setTextElideMode(Qt::ElideLeft);
    QHeaderView* head = header();
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(false);
    head->setStretchLastSection(false);
    head->setMinimumSectionSize(40);
    head->setSectionResizeMode(FileListModel::NameColumn, QHeaderView::Stretch);
    for (int column : {int(FileListModel::UnpackedColumn), int(FileListModel::PackedColumn)}) {
        head->setSectionResizeMode(column, QHeaderView::Interactive);
        head->resizeSection(column, 58);
    }
    head->setSectionResizeMode(FileListModel::FolderColumn, QHeaderView::Interactive);
    head->resizeSection(FileListModel::FolderColumn, 52);
    // Sorting is driven from headerClicked, not by the view's own header sorting.
    connect(head, &QHeaderView::sectionClicked, this, &FileListView::headerClicked);
}

int FileListView::entryAt(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    // Both proxy indexes and model indexes are accepted; a model index passes unchanged.
    const QModelIndex source = index.model() == proxy_ ? proxy_->mapToSource(index) : index;
    return source.isValid() ? source.row() : -1;
}

QModelIndex FileListView::viewIndexOf(int entry) const {
    // The range check keeps mapFromSource away from rows the model does not have; a row the filter
    // hides maps to an invalid index.
    if (entry < 0 || entry >= entries_->rowCount()) return {};
    return proxy_->mapFromSource(entries_->entryIndex(entry));
}

int FileListView::currentEntry() const { return entryAt(currentIndex()); }

std::vector<int> FileListView::selectedEntries() const {
    std::vector<int> rows;
    // A row counts when any of its cells is selected (a selection made in code may hold the
    // first column only).
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) rows.push_back(entryAt(index));
    // Sorting by entry number gives catalogue order whatever the view shows and merges the cells
    // of one row.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void FileListView::showUnsorted() {
    proxy_->setNeedle(QString());
    // Column -1 returns the proxy to the model's own row order.
    sortEntries(-1, Qt::AscendingOrder);
}

void FileListView::setFilterText(const QString& text) {
    // While not allowed, any text becomes empty, which clears a filter in force.
    const QString wanted = allowed_ ? text : QString();
    // The folded text is compared, so "abc" after "ABC" neither refilters nor signals.
    if (ascii_upper(wanted) == proxy_->needle()) return;
    // The current entry stays current when it is still shown.
    const int current = currentEntry();
    proxy_->setNeedle(wanted);
    if (const QModelIndex shown = viewIndexOf(current); shown.isValid()) {
        // NoUpdate moves the current index without touching the selection.
        selectionModel()->setCurrentIndex(shown, QItemSelectionModel::NoUpdate);
        scrollTo(shown);
    }
    emit filterChanged();
}

QString FileListView::filterText() const { return proxy_->needle(); }

int FileListView::hiddenTickedCount() const {
    // Without a filter every row is shown.
    if (proxy_->needle().isEmpty()) return 0;
    int hidden = 0;
    // Each model row is checked in turn; a ticked row without a view index is hidden.
    for (int row = 0; row < entries_->rowCount(); ++row)
        if (entries_->ticked(row) && !viewIndexOf(row).isValid()) ++hidden;
    return hidden;
}

void FileListView::allowSortingAndFilter(bool allowed) {
    allowed_ = allowed;
    header()->setSectionsClickable(allowed);
    if (!allowed) {
        // allowed_ is already false here, so this clears the needle.
        setFilterText(QString());
        sortEntries(-1, Qt::AscendingOrder);
    }
}

void FileListView::sortEntries(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    const int current = currentEntry();
    proxy_->sort(column, order);
    header()->setSortIndicatorShown(column >= 0);
    if (column >= 0) {
        header()->setSortIndicator(column, order);
        // The indicator takes room from the heading: where the list has room to spare (the
        // names keep half of it), a narrow column widens so that its heading still reads whole.
        QHeaderView* head = header();
        // With a hint of 70 and a size of 58, wanted is 12; the column widens only if the name
        // column minus 12 still has half the viewport.
        const int wanted = head->sectionSizeHint(column) - head->sectionSize(column);
        if (head->sectionResizeMode(column) == QHeaderView::Interactive && wanted > 0 &&
            head->sectionSize(FileListModel::NameColumn) - wanted >= viewport()->width() / 2)
            head->resizeSection(column, head->sectionSize(column) + wanted);
    }
    // The current entry may have moved, so it is scrolled back into view.
    if (const QModelIndex shown = viewIndexOf(current); shown.isValid()) scrollTo(shown);
}

void FileListView::headerClicked(int section) {
    if (!allowed_) return;
    // The same column while ascending turns to descending; any other click sorts ascending, so
    // three clicks on one column give ascending, descending, ascending.
    const Qt::SortOrder order = section == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                                          : Qt::AscendingOrder;
    sortEntries(section, order);
}

}  // namespace dravik::ui
