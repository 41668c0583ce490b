// Dragging entries out of the file list. A file manager takes only files that exist, and the
// program never learns where they are dropped, so the dragged entries are extracted first, by
// Extract Selected's own command, into a private temporary folder that goes when the program
// ends; the drag then carries that folder's top-level files and folders.
#include "shell/extract_tab.h"

#include "extract/extract_commands.h"
#include "extract/output_paths.h"
#include "shell/dialogs.h"
#include "shell/edited_source.h"
#include "shell/file_list_model.h"
#include "shell/file_list_view.h"
#include "shell/window_services.h"

#include <QMimeData>

#include <set>

namespace dravik::ui {

namespace {

// Above this many bytes in all, a drag asks before it extracts.
constexpr std::uint64_t kAskAboveBytes = std::uint64_t(256) << 20;

}  // namespace

void ExtractTab::enableDragOut() {
    fileList_->setDragEnabled(true);
    fileList_->setDragDropMode(QAbstractItemView::DragOnly);
    fileList_->setDefaultDropAction(Qt::CopyAction);
    listModel_->dragData = [this](const std::vector<int>& rows) -> QMimeData* {
        const QList<QUrl> urls = extractForDrag(rows);
        if (urls.isEmpty()) return nullptr;
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    };
}

QList<QUrl> ExtractTab::extractForDrag(const std::vector<int>& rows) {
    std::vector<bool> checked(catalogue_.entries.size());
    std::uint64_t bytes = 0;
    for (int row : rows) {
        if (row < 0 || row >= static_cast<int>(checked.size())) continue;
        const FileEntry& e = catalogue_.entries[static_cast<std::size_t>(row)];
        checked[static_cast<std::size_t>(row)] = true;
        bytes += e.unpacked_size > 0 ? static_cast<std::uint64_t>(e.unpacked_size) : 0;
    }
    if (std::find(checked.begin(), checked.end(), true) == checked.end()) return {};

    ExtractSettings settings;
    ControlStates before;
    QList<QUrl> urls;
    main_.runLong({
        .prepare =
            [&] {
                if (bytes > kAskAboveBytes &&
                    dialogs().messageBox(&main_.window(), main_.langText("Dialog_ContinueQ"),
                                         main_.lenientText("Drag_AskLarge"), BoxIcon::Question,
                                         BoxButtons::YesNo) != BoxAnswer::Yes)
                    return false;
                settings = extractSettings();
                settings.output_folder = main_.freshDragFolder().toStdString();
                // Only the dragged files are written: no size log beside the program.
                settings.error_log_folder.clear();
                if (settings.output_folder.empty()) {
                    main_.errorBox(main_.langText("Dialog_DirectoryNotFound"));
                    return false;
                }
                return true;
            },
        .work =
            [&](GuiProgress& progress) {
                // The list stays usable: the drag starts from it, and the rows are taken.
                progress.beforeFirstReport([&] { before = greyForExtraction(false); });
                if (edited_ && edited_->showsEdits())
                    edited_->extractEdited(checked, false, settings, progress);
                else
                    extract_selected(catalogue_, checked, settings, progress);
            },
        .after =
            [&](LongResult result) {
                before.restore();
                main_.SetTitleText(main_.langText("Caption_Dravik"));
                main_.setPanel(0, main_.readyText());
                main_.setPanel(1, QString());
                setGauge(Gauge::Overall, 0, 0);
                setGauge(Gauge::Entry, 0, 0);
                if (result != LongResult::Done || main_.exitRequested()) return;
                // The top-level items written: files in no folder, and the first folder of the rest.
                std::set<std::string> seen;
                const QString root = QString::fromStdString(settings.output_folder);
                for (std::size_t i = 0; i < checked.size(); ++i) {
                    if (!checked[i]) continue;
                    const std::string relative =
                        edited_ && edited_->showsEdits()
                            ? edited_->editedPath(static_cast<int>(i))
                            : output_relative_path(catalogue_.path, catalogue_.entries[i].name);
                    const std::string top = relative.substr(0, relative.find('/'));
                    if (seen.insert(top).second) urls << QUrl::fromLocalFile(root + QString::fromStdString(top));
                }
            },
        .stoppable = true,
    });
    return urls;
}

}  // namespace dravik::ui
