// Runs ExtractEntry over a list of entries, in order or on several threads.
//
// With several threads each worker owns a MemoryPieces (its own codec context) and takes
// whole entries; at most a few entries per thread are in flight ahead of the one being
// reported, so memory stays flat whatever the archive's size. Reports are made on the
// calling thread in list order, so what a face shows does not depend on the timing.
// On a failure (or a stop request) the workers are stopped and joined before the error
// passes on; an entry stopped half-way leaves no file. Entries after the failed one that a
// worker had already finished stay on disk: they are complete.
#pragma once

#include "archive/catalogue.h"
#include "common/file_io.h"
#include "common/progress.h"
#include "extract/piece_codec.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dravik {

struct EntryJob {
    std::size_t index = 0;  // into the catalogue's entries
    std::string target;     // the full path; empty: decode and count only
    // Set: the target is `relative` below `root`, its folders opened one component at a time
    // from `root` when the entry is written, never through a symbolic link. Null: the target
    // is opened by its path.
    const OutputFolder* root = nullptr;
    std::string relative;
};

struct EntryReports {
    // Before entry `job` is reported done (on the calling thread, in list order).
    std::function<void(std::size_t job)> before;
    // After it, with the size written.
    std::function<void(std::size_t job, std::uint64_t size)> after;
};

// `shared` is used on the calling thread when `threads` <= 1 (any PieceCodec; it receives
// the entry gauge); with more threads it is not used and each worker decodes in memory.
void run_entries(const InputFile& archive, const Catalogue& catalogue, const std::vector<EntryJob>& jobs,
                 PieceCodec& shared, unsigned threads, Progress& progress, const EntryReports& reports);

}  // namespace dravik
