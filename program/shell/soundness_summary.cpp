/*
 * Builds a non-modal list of damaged entries from its own copy of the lines. Activating a row,
 * through the list's itemActivated or through choose, makes it current and passes its entry to
 * entryChosen when that is set.
 */
#include "shell/soundness_summary.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dravik::ui {

SoundnessSummary::SoundnessSummary(QWidget& owner, const QString& caption, const QString& heading,
                                   const std::vector<Line>& lines, const QString& closeText)
    : QDialog(&owner), lines_(lines) {
    setObjectName("test_summary");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption);
    setModal(false);
    heading_ = new QLabel(heading, this);
    heading_->setObjectName("test_summary_text");
    heading_->setWordWrap(true);
    damagedList_ = new QListWidget(this);
    damagedList_->setObjectName("test_damaged");
    // Rows are added in lines_ order, so a row number is also an index into lines_, which choose
    // relies on.
    for (const Line& line : lines_) damagedList_->addItem(line.text);
    closeButton_ = new QPushButton(closeText, this);
    closeButton_->setObjectName("test_summary_close");
    auto* column = new QVBoxLayout(this);
    column->addWidget(heading_);
    column->addWidget(damagedList_, 1);
    column->addWidget(closeButton_, 0, Qt::AlignRight);
    resize(640, 300);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::close);
    connect(damagedList_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { choose(damagedList_->row(item)); });
    // The first line starts out current, so Enter activates it without a click.
    if (!lines_.empty()) damagedList_->setCurrentRow(0);
}

void SoundnessSummary::choose(int line) {
    if (line < 0 || line >= static_cast<int>(lines_.size())) return;
    damagedList_->setCurrentRow(line);
    // A line with entry -1 only becomes current, and the callback does not run.
    if (entryChosen && lines_[static_cast<size_t>(line)].entry >= 0) entryChosen(lines_[static_cast<size_t>(line)].entry);
}

}  // namespace dravik::ui
