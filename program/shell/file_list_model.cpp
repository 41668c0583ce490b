/*
 * Fill converts each catalogue entry once into parallel per-row arrays: shown name, folded name,
 * folder, both sizes, tick and changed flag, all indexed by entry number. data() only reads those
 * arrays for the role asked, so painting and sorting convert nothing. Ticks live only here and are
 * reset by every fill or clear. Dragging goes through the dragData callback set by the owner:
 * mimeData turns the dragged cells into unique ascending rows before calling it.
 */
#include "shell/file_list_model.h"

#include "shell/cp1250_text.h"
#include "shell/file_search.h"
#include "shell/size_text.h"

#include <QColor>
#include <QFont>
#include <QMimeData>
#include <QSize>

#include <algorithm>

namespace dravik::ui {

namespace {
// Pixel height given as every cell's size hint.
constexpr int kItemHeight = 15;
}

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

void FileListModel::fill(const std::vector<FileEntry>& entries, const std::vector<char>& changed) {
    beginResetModel();
    texts_.clear();
    folded_.clear();
    folders_.clear();
    unpacked_.clear();
    packed_.clear();
    texts_.reserve(static_cast<qsizetype>(entries.size()));
    for (const FileEntry& e : entries) {
        texts_.push_back(fromCp1250(e.name));
        folded_.push_back(ascii_upper(texts_.back()));
        // The folder is the name up to its last backslash: "MAPS\TERRA\A.BIN" gives "MAPS\TERRA",
        // and a name without a backslash gives an empty folder.
        const qsizetype slash = texts_.back().lastIndexOf('\\');
        folders_.push_back(slash < 0 ? QString() : texts_.back().left(slash));
        unpacked_.push_back(e.unpacked_size);
        packed_.push_back(e.packed_size);
    }
    // Ticks are cleared on every fill, even when the same entries come back.
    ticks_.assign(entries.size(), 0);
    changed_ = changed;
    // The copy is padded with zeros or cut to the entry count, so an empty `changed` marks nothing
    // and data() may index changed_ by any row.
    changed_.resize(entries.size(), 0);
    endResetModel();
}

// Every per-row array is emptied inside a reset so views drop their rows; the headings are kept.
void FileListModel::clear() {
    beginResetModel();
    texts_.clear();
    folded_.clear();
    folders_.clear();
    unpacked_.clear();
    packed_.clear();
    ticks_.clear();
    changed_.clear();
    endResetModel();
}

bool FileListModel::ticked(int row) const {
    // Rows out of range read as unticked instead of failing.
    return row >= 0 && row < static_cast<int>(ticks_.size()) && ticks_[static_cast<size_t>(row)];
}

void FileListModel::setTicked(int row, bool ticked) {
    if (row < 0 || row >= static_cast<int>(ticks_.size())) return;
    // An unchanged tick emits nothing, so repeated calls with the same value cost no repaint.
    if (static_cast<bool>(ticks_[static_cast<size_t>(row)]) == ticked) return;
    ticks_[static_cast<size_t>(row)] = ticked;
    QModelIndex i = entryIndex(row);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

void FileListModel::setHeadings(const QStringList& headings) {
    headings_ = headings;
    // Missing headings are allowed: headerData falls back to the base class for sections past the
    // list.
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headings_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return headings_[section];
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // A stale index past the arrays yields an empty value.
    if (!index.isValid() || index.row() >= texts_.size()) return {};
    const int row = index.row();
    const auto at = static_cast<size_t>(row);
    const int column = index.column();
    // Answered before the changed flag is read, for every cell alike.
    if (role == Qt::SizeHintRole) return QSize(-1, kItemHeight);
    // An unsaved edit shows on the whole row.
    const bool changed = changed_[at] != 0;
    if (role == ChangedRole) return changed;
    if (role == Qt::FontRole) {
        if (!changed) return {};
        QFont italic;
        italic.setItalic(true);
        return italic;
    }
    if (role == Qt::ForegroundRole) return changed ? QVariant(QColor(0, 0, 160)) : QVariant();
    if (column == NameColumn) {
        switch (role) {
            case Qt::DisplayRole: return texts_[row];
            case Qt::CheckStateRole: return ticked(row) ? Qt::Checked : Qt::Unchecked;
            // The folded name is the key, so letter case in a..z does not change the order.
            case SortRole: return folded_[row];
            default: return {};
        }
    }
    if (column == FolderColumn) {
        if (role == Qt::DisplayRole) return folders_[row];
        // Folded on each call, unlike the names, which are folded once in fill.
        if (role == SortRole) return ascii_upper(folders_[row]);
        return {};
    }
    // Only the two size columns reach here: Unpacked reads unpacked_, any other column packed_.
    const std::int32_t size = column == UnpackedColumn ? unpacked_[at] : packed_[at];
    switch (role) {
        case Qt::DisplayRole: return readableSize(size);
        case Qt::ToolTipRole: return exactSize(size);
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        // A number, so 9 bytes sorts before 10 bytes whatever the readable text says.
        case SortRole: return static_cast<qlonglong>(size);
        default: return {};
    }
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only the name column's check state can be edited; every other edit is refused with false.
    if (!index.isValid() || index.column() != NameColumn || role != Qt::CheckStateRole) return false;
    // Any state other than Qt::Checked, partly checked included, unticks the row.
    setTicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == NameColumn) flags |= Qt::ItemIsUserCheckable;
    // Rows become draggable only once dragData is set.
    if (dragData) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList FileListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
    if (!dragData) return nullptr;
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid()) rows.push_back(index.row());
    // Several selected cells of one row give that row more than once; sort and unique hand the
    // callback each row once, ascending.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return dragData(rows);
}

}  // namespace dravik::ui
