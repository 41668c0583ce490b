#include "shell/file_list_model.h"

#include "shell/cp1250_text.h"

#include <QColor>
#include <QFont>
#include <QMimeData>
#include <QSize>

#include <algorithm>

namespace dravik::ui {

namespace {
constexpr int kItemHeight = 15;
}

FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent) {}

void FileListModel::fill(const std::vector<FileEntry>& entries, const std::vector<char>& changed) {
    beginResetModel();
    texts_.clear();
    texts_.reserve(static_cast<qsizetype>(entries.size()));
    for (const FileEntry& e : entries) texts_.push_back(fromCp1250(e.name));
    ticks_.assign(entries.size(), 0);
    changed_ = changed;
    changed_.resize(entries.size(), 0);
    endResetModel();
}

void FileListModel::clear() {
    beginResetModel();
    texts_.clear();
    ticks_.clear();
    changed_.clear();
    endResetModel();
}

bool FileListModel::ticked(int row) const {
    return row >= 0 && row < static_cast<int>(ticks_.size()) && ticks_[static_cast<size_t>(row)];
}

void FileListModel::setTicked(int row, bool ticked) {
    if (row < 0 || row >= static_cast<int>(ticks_.size())) return;
    if (static_cast<bool>(ticks_[static_cast<size_t>(row)]) == ticked) return;
    ticks_[static_cast<size_t>(row)] = ticked;
    QModelIndex i = index(row);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= texts_.size()) return {};
    switch (role) {
        case Qt::DisplayRole: return texts_[index.row()];
        case Qt::CheckStateRole: return ticked(index.row()) ? Qt::Checked : Qt::Unchecked;
        case Qt::SizeHintRole: return QSize(-1, kItemHeight);
        case ChangedRole: return static_cast<bool>(changed_[static_cast<std::size_t>(index.row())]);
        case Qt::FontRole:
            if (changed_[static_cast<std::size_t>(index.row())]) {
                QFont italic;
                italic.setItalic(true);
                return italic;
            }
            return {};
        case Qt::ForegroundRole:
            if (changed_[static_cast<std::size_t>(index.row())]) return QColor(0, 0, 160);
            return {};
        default: return {};
    }
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole) return false;
    setTicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (dragData) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList FileListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
    if (!dragData) return nullptr;
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return dragData(rows);
}

}  // namespace dravik::ui
