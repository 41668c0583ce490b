// How a long operation (opening, extracting, building, scanning) talks to the face that
// started it. The core only says what it is doing: which phase, which item, how far. It never
// names a window text; the GUI turns the events into its title, status panels and gauges,
// the CLI into its progress line.
#pragma once

#include "common/error.h"

#include <cstdint>
#include <string>

namespace dravik {

// Which of the gauges a report is for: the entry at hand, or the whole operation.
enum class Gauge { Entry, Overall };

// The steps of the long operations, in the order each operation goes through them.
enum class Phase {
    // Opening an archive.
    ReadingInfo,
    ReadingDirectories,
    ReadingFileNames,
    CountingSpace,  // also the first step of a build, which sizes the source
    ReadingList,
    // Collecting the folders of a source tree; ListingFolder carries each folder's bare name.
    ListingFolders,
    ListingFolder,
    // Building (after CountingSpace).
    PreparingRecords,
    MakingHeader,
    AddingNames,
    Packing,  // carries the target's file name as it is on disk (UTF-8)
    // Extracting (and verifying, which extracts into nothing).
    MakingFolders,
    ExtractingAll,
    ExtractingSelected,
};

// A position: `done` out of `total` (total 0 means nothing to do).
struct Position {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

class Progress {
public:
    virtual ~Progress() = default;

    // A new phase begins. `item` is empty except where the phase above says what it carries;
    // names from an archive are archive bytes (Windows-1250).
    virtual void phase(Phase /*which*/, const std::string& /*item*/ = {}) {}

    // A position on one of the gauges.
    virtual void gauge(Gauge /*which*/, std::uint64_t /*done*/, std::uint64_t /*total*/) {}

    // Extracting or packing: the entry `name` (archive bytes) begins; `overall` is how far the
    // whole operation was before it (bytes, never more than the total).
    virtual void item(const std::string& /*name*/, Position /*overall*/) {}

    // The entry begun last is done; `overall` is how far the whole operation is now.
    virtual void item_done(Position /*overall*/) {}

    // The operation stopped (failed, cancelled, or paused between steps): the face shows its
    // resting title again but keeps its status texts.
    virtual void idle() {}

    // The operation completed: the face shows its resting title and its resting status.
    virtual void finished() { idle(); }

    // Called often (after every entry, piece or directory): the face may let pending events
    // run. Returns true when the operation must stop. The core calls checkpoint() instead.
    virtual bool stop_requested() { return false; }

    // Lets the face check for a stop and throws Cancelled when it asks to stop.
    void checkpoint() {
        if (stop_requested()) throw Cancelled();
    }
};

// A Progress that shows nothing and never stops.
inline Progress& silent_progress() {
    static Progress p;
    return p;
}

}  // namespace dravik
