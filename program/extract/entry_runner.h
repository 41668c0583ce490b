// Runs ExtractEntry over a list of entries, in order or on several threads.
//
// With several threads the entries are tasks of a WorkerPool (common/worker_pool.h): each
// worker owns a MemoryPieces (its own codec context) and takes whole entries; at most a few
// entries per thread run ahead of the one being reported, so memory stays flat whatever the
// archive's size. Reports are made on the calling thread in list order, so what a face shows
// does not depend on the timing: the entry gauge follows the entry being reported (its worker
// publishes where it stands), and the caller checks for a stop while it waits for that entry. On a failure (or a stop request) the workers are stopped and
// joined before the error passes on; an entry stopped half-way leaves no file. Entries after
// the failed one that a worker had already finished stay on disk: they are complete.
//
// Order of jobs that write one file: a job's pool key is its target with ASCII letters folded
// to one case (so that a case-insensitive output folder is covered too), and the pool starts a
// job that repeats a key only after every job before it has been reported in full (its `after`
// report returned). Whatever the number of threads, the file left at such a target, the sizes
// reported and the point where a failure stops the command are then those of one thread: the
// later entry replaces the earlier one, an earlier failure stops the list before the later
// entry is written, and the clean-up of a failed entry can never remove a later entry's
// finished file. Jobs without a target (verification) have no key.
#pragma once

#include "archive/catalogue.h"
#include "common/file_io.h"
#include "common/progress.h"
#include "pieces/entry_pieces.h"

#include <cstdint>
#include <functional>
#include <span>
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

// `shared` is used on the calling thread when `threads` <= 1 (any EntryPieces; it receives
// the entry gauge); with more threads it is not used and each worker decodes in memory.
// `complete` (when given) is set, also when a failure or a stop passes on, to the number of
// jobs whose target is complete on disk: those reported, and those a worker finished ahead.
void run_entries(const InputFile& archive, const Catalogue& catalogue, std::span<const EntryJob> jobs,
                 EntryPieces& shared, unsigned threads, Progress& progress, const EntryReports& reports,
                 std::size_t* complete = nullptr);

}  // namespace dravik
