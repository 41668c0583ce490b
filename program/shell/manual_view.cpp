/*
 * Shows the manual in a text browser in place of the tab pages and swaps back when Close is
 * pressed. The constructor makes the browser. placeOver must run before showManual or closeManual,
 * since both use tabs_ and the Close button that it creates.
 */
#include "shell/manual_view.h"

#include "shell/form_layout.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>

namespace dravik::ui {

using layout::place;

ManualView::ManualView(QWidget& window) : QObject(&window), window_(window) {
    browser_ = place(new QTextBrowser(&window), "www", 0, 48, 638, 433);
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);
}

void ManualView::placeOver(QTabWidget& tabs) {
    tabs_ = &tabs;
    closeButton_ = place(new QPushButton("Close", &window_), "Button5", 281, 486, 75, 25);
    closeButton_->hide();
    connect(closeButton_, &QPushButton::clicked, this, &ManualView::closeManual);
}

void ManualView::load(const QString& programFolder) {
    QString path = programFolder;
    if (path.startsWith('/')) path.remove(0, 1);
    address_ = "file://localhost/" + path + "man/manual.htm";
    browser_->setSource(QUrl::fromLocalFile(programFolder + "man/manual.htm"));
}

void ManualView::showManual() {
    if (tabs_->isHidden()) return;
    // Remembered so that closeManual returns to this same page.
    returnTab_ = tabs_->currentIndex();
    tabs_->hide();
    closeButton_->show();
    browser_->setVisible(true);
}

void ManualView::closeManual() {
    browser_->setVisible(false);
    closeButton_->hide();
    tabs_->show();
    tabs_->setCurrentIndex(returnTab_);
}

}  // namespace dravik::ui
