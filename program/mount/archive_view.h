// An archive seen as a folder tree that can be read in place: the read side of `dravik-cli mount`.
//
// Opening: the archive is opened once, with every check of opening (a malformed archive throws
// the same ArchiveError that `info` reports), and stays open for the life of the view.
//
// The tree:
//  * every folder of the archive's DirTable is a folder (empty ones included), with the parents
//    its path implies; every shown entry is a file in its folder;
//  * names are shown in UTF-8, converted from Windows-1250 component by component exactly as
//    extraction converts them (extract/output_paths.h);
//  * an entry whose name extraction would refuse is not shown; hidden_names() lists them so the
//    mount can say so once;
//  * of two entries whose paths are equal once ASCII case is folded, the later in catalogue
//    order is shown, as extraction leaves it on the games' own (case-blind) systems;
//  * an entry whose path is also a folder's is not shown (extraction could not write it); it is
//    listed with the hidden names.
//
// Sizes: the size of a file is exactly the number of bytes reading it returns, including for
// entries whose decoded size differs from the declared one. It is found at open time by a
// length-only pass over each piece's stream (units are counted, nothing is decoded into
// memory), capped by entry_output_limit, so listing a folder decodes nothing. An entry that
// the length pass finds damaged stays visible; reading it fails.
//
// What records declare costs nothing: records whose EntryData is the same (Offset, PackedSize
// and Version) share one walk of its piece table, each cutting it at its own output limit, and a
// stored stream that many slots name is counted once. Opening reads each such EntryData once, so
// its time and memory follow the archive's bytes, not the sizes its records declare nor how many
// records point at the same bytes (EntryData that only overlap are walked apart). Records
// sharing a table also share its decoded pieces.
//
// Reads: read() decodes only the pieces that cover the requested range, keeps a small cache of
// decoded pieces, and never decodes a whole entry to serve a small read. Any number of threads
// may call read() at once.
#pragma once

#include "archive/catalogue.h"
#include "common/file_io.h"
#include "common/progress.h"
#include "mount/file_identity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dravik::mount {

struct ViewFile {
    std::string path;        // UTF-8, '/' between components, relative to the mount's top
    std::size_t entry = 0;   // index into the catalogue's entries
    std::uint64_t size = 0;  // exactly the bytes read() returns in all
    bool refused = false;    // extraction refuses the entry: every read() of it throws
};

class ArchiveView {
public:
    // Opens and checks `archive_path` and runs the length pass (reporting Gauge::Overall, checking for a stop
    // after every entry). Throws ArchiveError / Error naming the file, Cancelled when asked to stop.
    static std::unique_ptr<ArchiveView> open(const std::string& archive_path,
                                             Progress& progress = silent_progress());

    const Catalogue& catalogue() const;
    FileIdentity identity() const;  // as opened

    // Every folder, parents before children, UTF-8 relative paths ("A", "A/B").
    const std::vector<std::string>& folders() const;
    // Every shown file, in catalogue order.
    const std::vector<ViewFile>& files() const;
    // Archive names (converted to UTF-8 where possible, for messages) that are not shown.
    const std::vector<std::string>& hidden_names() const;

    // Why a build would not reproduce this archive's own tree (two entries with one name, a
    // first-level folder X inside X, a hidden name, a folder whose name begins with ".", no
    // files and so no game): one English line naming the archive; empty when it would.
    // The mount is then read-only and prints this once.
    std::string not_rebuildable_reason() const;

    // Copies up to `n` bytes of catalogue entry `entry` from `offset` into `buffer`; returns the
    // bytes copied (fewer only at the end of the file, 0 at or past it). Throws Error (the FUSE
    // face answers EIO) for every read of an entry that opening found damaged (a record or
    // slot outside its data, a piece expanding past 16384 bytes, or the entry past its output
    // limit: whatever extraction refuses), and when the archive file can no longer be read or
    // a piece no longer expands as it did (truncated or rewritten behind the view's back).
    // Thread-safe.
    std::size_t read(std::size_t entry, std::uint64_t offset, void* buffer, std::size_t n) const;

    ~ArchiveView();

private:
    ArchiveView();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace dravik::mount
