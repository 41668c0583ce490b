// The extraction tab's preview: an entry decoded in memory and shown in a window of its own.
#include "shell/extract_tab.h"

#include "extract/entry_bytes.h"
#include "shell/edited_source.h"
#include "shell/cp1250_text.h"
#include "shell/file_list_view.h"
#include "shell/preview_window.h"
#include "shell/window_services.h"


namespace dravik::ui {

// A row of -1, meaning no current item, is turned away by previewEntry's range check, so nothing
// opens.
void ExtractTab::previewCurrentEntry() { previewEntry(fileList_->currentEntry()); }

PreviewWindow* ExtractTab::previewEntry(int row) {
    if (row < 0 || row >= static_cast<int>(catalogue_.entries.size())) return nullptr;
    // Copies of the entry and the archive path are taken before the long operation, and the work
    // reads only these, never catalogue_.
    const FileEntry entry = catalogue_.entries[static_cast<std::size_t>(row)];
    const std::string archivePath = catalogue_.path;
    PreviewContent content;
    PreviewWindow* window = nullptr;
    main_.runLong({
        .work =
            [&](GuiProgress& progress) {
                EntryBytes read;
                // While edits are shown, the row indexes the edited catalogue, so the editor
                // supplies the bytes; otherwise the archive file on disk is opened afresh for this
                // one read.
                if (edited_ && edited_->showsEdits()) {
                    read = edited_->readEdited(row, kPreviewCap, progress);
                } else {
                    InputFile archive(archivePath);
                    read = read_entry_bytes(archive, entry, kPreviewCap, progress);
                }
                content.bytes = QByteArray(reinterpret_cast<const char*>(read.bytes.data()),
                                           static_cast<qsizetype>(read.bytes.size()));
                content.cut = read.cut;
            },
        .onError =
            [&](const std::exception& error) {
                // Shown in the preview window instead of the contents, worded as an error box.
                content.error = main_.errorText(error);
                return true;
            },
        .after =
            [&](LongResult result) {
                main_.setGauge(Gauge::Entry, 0, 0);
                // A failed decode still opens a window, showing the error text that onError stored
                // in content; a stopped or refused operation opens none.
                if (result != LongResult::Done && result != LongResult::Failed) return;
                if (main_.exitRequested()) return;
                window = new PreviewWindow(main_.window(), fromCp1250(entry.name), content,
                                           [this](const char* tag) { return main_.lenientText(tag); });
                window->show();
            },
        .stoppable = true,
    });
    // Null unless the after step opened a window.
    return window;
}

}  // namespace dravik::ui
