#include "extract/entry_bytes.h"

#include "extract/extract_entry.h"
#include "pieces/entry_pieces.h"

namespace dravik {

EntryBytes read_entry_bytes(const InputFile& archive, const FileEntry& entry, std::size_t cap, Progress& progress) {
    BufferPieces pieces(cap);
    EntryBytes result;
    try {
        ExtractEntry(archive, entry, EntryTarget(), pieces, progress);
    } catch (const BufferFull&) {
        result.cut = true;
    }
    result.bytes = std::move(pieces.bytes());
    return result;
}

}  // namespace dravik
