// What changed between two archives, judged by what extraction would leave on disk.
//
// Entries are matched by name as extraction maps names to output paths: ASCII letters folded to
// one case, every other byte as it is. Of several entries of one archive with one such name the
// later in catalogue order is the one extraction leaves, so it alone is looked at; the earlier
// ones are neither decoded nor reported. A matched pair is "changed" when the decoded files
// differ (in any byte or in length) and is not reported when they are equal, whatever the game,
// storage version, piece layout or record fields of either side: two archives of different
// games, or built by different tools, compare by what they hold.
//
// Every entry that is looked at (matched, added or removed) is decoded in full, with the checks
// and the expansion bound of extraction (entry_output_limit), so the result and the errors do
// not depend on where the first difference lies. Decoding is streamed: a pair is compared a
// piece at a time while both sides are expanded (the second on a worker of a WorkerPool, a few
// pieces ahead), and no entry's plain bytes are ever held whole. Nothing is written to disk.
#pragma once

#include "common/progress.h"

#include <string>
#include <vector>

namespace dravik {

enum class DiffStatus {
    Added,    // only in the second archive
    Removed,  // only in the first archive
    Changed,  // in both, with other decoded contents
};

struct DiffLine {
    // The entry's name as stored (archive bytes, Windows-1250, '\' between components): the
    // second archive's for Added and Changed, the first archive's for Removed.
    std::string name;
    DiffStatus status = DiffStatus::Changed;
};

// Compares the archives at `first` and `second` and returns the differing entries sorted by
// name: byte by byte with ASCII letters folded to upper case (the program's listing order);
// empty when both hold the same files. Throws Error naming the file when an archive cannot be
// opened or is refused (ArchiveError), and ArchiveError naming the archive and the entry when
// an entry that is looked at cannot be decoded or would pass its expansion bound; std::bad_alloc
// when no codec context can be had. Progress: the entry gauge of the entry at hand, stop_requested()
// after every piece of the first archive's side, and of a matched pair also after every piece
// of the second side that is decoded past the first side's end or its first difference.
// Cancelled is thrown when stop_requested() returns true; both sides then stop at their next piece.
std::vector<DiffLine> diff_archives(const std::string& first, const std::string& second,
                                    Progress& progress = silent_progress());

}  // namespace dravik
