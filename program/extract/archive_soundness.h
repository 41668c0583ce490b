// Testing an archive: every entry decoded in memory as `dravik-cli verify` decodes it (the same
// record check, the same walk of its pieces on the worker pool, the same size check with JPG
// names excepted), but a damaged entry does not end the test: it is noted with its reason and
// the test goes on with the next one, so the face can list every damaged entry at once.
//
// Progress as verification reports it (phase ExtractingAll, item() and item_done() per entry
// with the overall position in bytes, the entry gauge); a stop request ends the test with
// Cancelled. Nothing is written anywhere.
//
// What may run at once: the call runs on the caller's thread and uses the worker pool for the
// decoding; `catalogue` must not change meanwhile.
#pragma once

#include "archive/catalogue.h"
#include "common/error.h"
#include "common/progress.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

struct EntryFault {
    std::size_t index = 0;  // into the catalogue's entries
    // A damaged record or piece: its kind and the English reason (without the entry's name,
    // which the face shows beside it). A size that differs from the
    // catalogue's: kind Other, `decoded` the size written and `reason` empty.
    ErrorKind kind = ErrorKind::Other;
    std::string reason;
    bool size_differs = false;
    std::uint64_t decoded = 0;
};

struct SoundnessResult {
    std::size_t entries = 0;          // entries tested
    std::vector<EntryFault> faults;   // in catalogue order; empty: every entry is sound
};

// Tests every entry of `catalogue` on `jobs` threads. Throws Cancelled when asked to stop, and
// Error when the archive itself cannot be opened or read (a fault of the disk, not of an
// entry); an entry that extraction refuses (EntryDamaged) becomes a fault.
SoundnessResult test_archive_entries(const Catalogue& catalogue, unsigned jobs, Progress& progress);

}  // namespace dravik
