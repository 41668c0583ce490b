// The file list as the user sees it: the entries' model (file_list_model.h) seen through a proxy
// that sorts by a clicked column (a second click reverses, ties keep catalogue order) and keeps
// only the rows whose full name holds the filter text (the search's rule: a..z folded, every
// other character exact). The view's rows are therefore not the entries: every caller goes
// through entryAt() and viewIndexOf(), and ticks, Find and the extraction commands work on
// entries, in catalogue order, whatever is shown.
//
// Shown unsorted and unfiltered after every fill. While sorting and filtering are not allowed
// (an archive whose list is disabled) the headers take no clicks and the filter is not applied.
#pragma once

#include <QTreeView>

#include <vector>

class QSortFilterProxyModel;

namespace dravik::ui {

class FileListModel;
class FileListProxy;

class FileListView final : public QTreeView {
    Q_OBJECT

public:
    explicit FileListView(QWidget* parent = nullptr);

    FileListModel& entries() const { return *entries_; }

    // The entry shown in view row `index` (any column); -1 for an invalid index.
    int entryAt(const QModelIndex& index) const;
    // The view index (first column) that shows entry `entry`; invalid when it is hidden by the
    // filter or out of range.
    QModelIndex viewIndexOf(int entry) const;
    // The current entry, -1 when there is none.
    int currentEntry() const;
    // The selected entries that are shown, in catalogue order.
    std::vector<int> selectedEntries() const;

    // Shows the entries in catalogue order, without filter.
    void showUnsorted();

    // Shows only the entries whose names hold `text` (empty: all). Ignored while not allowed.
    void setFilterText(const QString& text);
    QString filterText() const;
    // Ticked entries that the filter hides.
    int hiddenTickedCount() const;

    // Sorting by a header click and the filter; false also drops a filter in force.
    void allowSortingAndFilter(bool allowed);

    // Sorts by `column` (FileListModel::Column) in `order`; -1 shows catalogue order again.
    void sortEntries(int column, Qt::SortOrder order);

signals:
    // The filter changed the rows shown.
    void filterChanged();

private:
    void headerClicked(int section);

    FileListModel* entries_ = nullptr;
    FileListProxy* proxy_ = nullptr;
    bool allowed_ = true;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};

}  // namespace dravik::ui
