// The file list's model: item i is entry i of the open archive, with a check box. A model
// (rather than one widget item per line) keeps filling and scrolling quick with tens of
// thousands of entries.
#pragma once

#include "archive/catalogue.h"

#include <QAbstractListModel>
#include <QStringList>

#include <functional>
#include <vector>

namespace dravik::ui {

class FileListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit FileListModel(QObject* parent = nullptr);

    // Whether an item differs from the saved archive (an edit not yet saved): true or false.
    // Such items are shown in italics and another colour.
    static constexpr int ChangedRole = Qt::UserRole + 1;

    // Replaces every item by the entries' names (shown in UTF-8); all unticked. `changed`
    // (when given, one flag per entry) marks the items that differ from the saved archive.
    void fill(const std::vector<FileEntry>& entries, const std::vector<char>& changed = {});
    void clear();

    const QStringList& texts() const { return texts_; }
    bool ticked(int row) const;
    void setTicked(int row, bool ticked);

    int rowCount(const QModelIndex& parent = {}) const override;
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
    QStringList texts_;
    std::vector<char> ticks_;
    std::vector<char> changed_;
};

}  // namespace dravik::ui
