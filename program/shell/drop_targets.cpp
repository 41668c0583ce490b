// What the window does with things dropped on it: an archive opens as Browse would open it, a
// folder dropped on the building tab becomes the source folder as "Choose Directory" would
// make it. Anything else is not taken (the cursor says so).
#include "shell/build_tab.h"
#include "shell/extract_tab.h"
#include "shell/main_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTabWidget>

namespace dravik::ui {

namespace {

// The one local file or folder dropped; empty for several, none, or anything not local.
QString droppedPath(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    return urls.front().toLocalFile();
}

bool isArchiveDrop(const QMimeData* data) {
    const QString path = droppedPath(data);
    return !path.isEmpty() && ExtractTab::isArchivePath(path) && !QFileInfo(path).isDir();
}

bool isFolderDrop(const QMimeData* data) {
    const QString path = droppedPath(data);
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // A drop while a command runs would be refused: say so before it is made.
    if (!busy_ && isArchiveDrop(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = droppedPath(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // The archive's summary and list are on the extraction tab.
    if (!busy_ && ExtractTab::isArchivePath(path)) tabs_->setCurrentWidget(extractTab_);
    extractTab_->openDroppedArchive(path);
}

void BuildTab::dragEnterEvent(QDragEnterEvent* event) {
    // Anything but a folder goes on to the window (an archive opens there).
    if (!main_.isBusy() && isFolderDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BuildTab::dropEvent(QDropEvent* event) {
    if (!isFolderDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QString folder = droppedPath(event->mimeData());
    if (!folder.endsWith('/')) folder += '/';
    useSourceFolder(folder);
}

}  // namespace dravik::ui
