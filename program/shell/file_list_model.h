// The file list's model: row i is entry i of the open archive, with a check box in its first
// column. A model (rather than one widget item per line) keeps filling and scrolling quick
// with tens of thousands of entries. The columns are the full name, the unpacked and the packed
// size (readable units; the exact count as tooltip) and the folder; the view may sort and
// filter the rows through a proxy (file_list_view.h), but row i here stays entry i, and the
// ticks belong to the rows here.
#pragma once

#include "archive/catalogue.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace dravik::ui {

class FileListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NameColumn, UnpackedColumn, PackedColumn, FolderColumn, ColumnCount };
    // The value a column sorts by: the size as a number, texts with ASCII letters in capitals.
    static constexpr int SortRole = Qt::UserRole;

    explicit FileListModel(QObject* parent = nullptr);

    // Whether an item differs from the saved archive (an edit not yet saved): true or false.
    // Such items are shown in italics and another colour.
    static constexpr int ChangedRole = Qt::UserRole + 1;

    // Replaces every item by the entries' names (shown in UTF-8); all unticked. `changed`
    // (when given, one flag per entry) marks the items that differ from the saved archive.
    void fill(const std::vector<FileEntry>& entries, const std::vector<char>& changed = {});
    void clear();

    const QStringList& texts() const { return texts_; }
    // The names with a..z in capitals (the search's rule), for the filter.
    const QStringList& foldedTexts() const { return folded_; }
    // The headings of the four columns, in column order (the window words them).
    void setHeadings(const QStringList& headings);
    // The index of row `row`, first column.
    QModelIndex entryIndex(int row) const { return index(row, NameColumn); }
    bool ticked(int row) const;
    void setTicked(int row, bool ticked);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Items can be dragged out once `dragData` is set: it makes the mime data of the dragged
    // rows (null: no drag). The view asks for it as the drag starts.
    std::function<QMimeData*(const std::vector<int>& rows)> dragData;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    QStringList texts_, folded_, folders_, headings_;
    std::vector<std::int32_t> unpacked_, packed_;
    std::vector<char> ticks_;
    std::vector<char> changed_;
};

}  // namespace dravik::ui
