// One entry decoded into memory, for a look at its contents without extracting it.
//
// The entry goes through ExtractEntry with MemoryPieces and a sink (pieces/entry_pieces.h), so it is
// checked exactly as an extraction checks it: an entry that extraction refuses (data outside
// the archive, a damaged piece table or piece, more bytes than entry_output_limit allows) is
// refused here with the same ArchiveError, unless the bytes wanted were all read before the
// fault. Nothing is written: no work file, no target.
#pragma once

#include "archive/catalogue.h"
#include "common/file_io.h"
#include "common/progress.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dravik {

struct EntryBytes {
    std::vector<std::uint8_t> bytes;  // the first min(size, cap) plain bytes of the entry
    bool cut = false;                 // the entry holds more than `cap` bytes
};

// Decodes `entry` of the open `archive`, keeping at most `cap` bytes; reading stops at the
// first piece that goes past them. Reports the entry's gauge and checks for a stop after every piece
// as ExtractEntry does; throws Cancelled when stop_requested() asks to stop, ArchiveError for a
// damaged entry, Error when the archive cannot be read, std::bad_alloc when no codec context
// or buffer can be had.
EntryBytes read_entry_bytes(const InputFile& archive, const FileEntry& entry, std::size_t cap, Progress& progress);

}  // namespace dravik
