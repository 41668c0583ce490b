#include "extract/entry_bytes.h"

#include "extract/extract_entry.h"
#include "pieces/entry_pieces.h"

namespace dravik {

namespace {
// Thrown by the sink once the bytes wanted are in and the entry has more. No Error, so
// ExtractEntry abandons the entry (which writes nothing here) and passes it on untouched.
struct BufferFull {};
}  // namespace

EntryBytes read_entry_bytes(const InputFile& archive, const FileEntry& entry, std::size_t cap, Progress& progress) {
    EntryBytes result;
    MemoryPieces pieces([&](const std::uint8_t* bytes, std::size_t n) {
        const std::size_t room = cap - result.bytes.size();
        result.bytes.insert(result.bytes.end(), bytes, bytes + std::min(n, room));
        if (n > room) throw BufferFull{};
    });
    try {
        ExtractEntry(archive, entry, EntryTarget(), pieces, progress);
    } catch (const BufferFull&) {
        result.cut = true;
    }
    return result;
}

}  // namespace dravik
