// The file list's model: item i is entry i of the open archive, with a check box. A model
// (rather than one widget item per line) keeps filling and scrolling quick with tens of
// thousands of entries.
#pragma once

#include "archive/catalogue.h"

#include <QAbstractListModel>
#include <QStringList>

#include <vector>

namespace dravik::ui {

class FileListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit FileListModel(QObject* parent = nullptr);

    // Replaces every item by the entries' names (shown in UTF-8); all unticked.
    void fill(const std::vector<FileEntry>& entries);
    void clear();

    const QStringList& texts() const { return texts_; }
    bool ticked(int row) const;
    void setTicked(int row, bool ticked);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList texts_;
    std::vector<char> ticks_;
};

}  // namespace dravik::ui
