// What the extraction tab asks of the archive editor, so that its list, extraction, preview
// and drag-out follow the edits not yet saved, and so that opening another archive never drops
// them without a word. The tab holds one at most (ExtractTab::setEditedSource); without one it
// works on the archive alone.
#pragma once

#include "extract/entry_bytes.h"
#include "extract/extract_commands.h"

#include <cstddef>
#include <string>
#include <vector>

namespace dravik::ui {

class EditedSource {
public:
    virtual ~EditedSource() = default;
    // Edits are pending: the list shows the edited tree (row i is its entry i) and the reads
    // below serve it.
    virtual bool showsEdits() const = 0;
    // Extract All (`all`) or the `checked` rows of the edited tree, as the extraction commands do.
    virtual ExtractResult extractEdited(const std::vector<bool>& checked, bool all, const ExtractSettings& settings,
                                        Progress& progress) = 0;
    // The first bytes of row `row` of the edited tree, as read_entry_bytes gives an entry's.
    virtual EntryBytes readEdited(int row, std::size_t cap, Progress& progress) = 0;
    // Row `row`'s path below an output folder (UTF-8, '/'-joined).
    virtual std::string editedPath(int row) const = 0;
    // Asked before another archive is opened: false keeps the current one (the user cancelled).
    virtual bool mayLeaveArchive() = 0;
    // An archive was opened (`path`), or an opening failed (empty: no archive is open).
    virtual void archiveOpened(const std::string& path) = 0;
};

}  // namespace dravik::ui
