// The summary that Test archive ends with when entries are damaged: a window beside the main
// window (not modal, so the list stays usable) listing each damaged entry with its reason;
// activating one (double-click or Enter) selects it in the file list. When every entry is
// sound a plain information box says so instead (see ExtractTab::testArchive).
//
// objectName          <->  C++ name
//   test_summary            SoundnessSummary
//   test_summary_text       heading_
//   test_damaged            damagedList_
//   test_summary_close      closeButton_
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace dravik::ui {

class SoundnessSummary final : public QDialog {
    Q_OBJECT

public:
    struct Line {
        int entry;     // index into the open archive's entries, -1 when not in the list
        QString text;  // the entry's name and the reason
    };

    // A window owned by `owner`, deleted when closed.
    SoundnessSummary(QWidget& owner, const QString& caption, const QString& heading, const std::vector<Line>& lines,
                     const QString& closeText);

    // Called with a line's entry when the user activates it.
    std::function<void(int entry)> entryChosen;

    // Activates line `line` as the user would.
    void choose(int line);

private:
    std::vector<Line> lines_;
    QLabel* heading_ = nullptr;
    QListWidget* damagedList_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};

}  // namespace dravik::ui
