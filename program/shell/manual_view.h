// The manual view: the manual page in place of the tab pages, with a Close button below it.
// Help, Manual hides the tabs and shows the page; Close shows the tabs again at the page
// that was open before. The page and its history stay between showings.
//
// objectName  <->  C++ name
//   www        browser_
//   Button5    closeButton_
#pragma once

#include <QObject>
#include <QString>

class QPushButton;
class QTabWidget;
class QTextBrowser;
class QWidget;

namespace dravik::ui {

class ManualView : public QObject {
    Q_OBJECT

public:
    // The page, a child of `window`. It is made before the tab pages, which then lie above it
    // (it shows beside them only where they do not paint).
    explicit ManualView(QWidget& window);
    // Made after the tab pages: the Close button, hidden, below them.
    void placeOver(QTabWidget& tabs);

    // Points the page at man/manual.htm in `programFolder` (ending in '/'); the address is
    // kept as file://localhost/ + the folder + man/manual.htm, nothing escaped.
    void load(const QString& programFolder);
    QString address() const { return address_; }

    // Help, Manual; nothing happens while the manual is shown already.
    void showManual();
    // Close.
    void closeManual();

private:
    QWidget& window_;
    QTabWidget* tabs_ = nullptr;
    QTextBrowser* browser_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QString address_;
    int returnTab_ = 0;
};

}  // namespace dravik::ui
