/*
 * Decodes every entry of a catalogue in memory and reports damaged entries as faults instead of
 * stopping at the first one. First each record gets a bounds check. Entries that pass become jobs;
 * the others become faults at once. Then run_entries walks the jobs. When an entry turns out
 * damaged, the walk starts again just after it, using the position the `before` report last
 * recorded. Sizes that differ from the catalogue are added by the `after` report, and all faults
 * are sorted by index at the end.
 */
#include "extract/archive_soundness.h"

#include "archive/entry_layout.h"
#include "common/file_io.h"
#include "common/text_encoding.h"
#include "extract/entry_runner.h"
#include "extract/extract_commands.h"
#include "pieces/entry_pieces.h"

#include <algorithm>
#include <span>

namespace dravik {

namespace {

// The reason names the entry for a face that shows it alone; the test lists it beside the entry.
EntryFault damage_of(const Catalogue& catalogue, std::size_t index, const Error& error) {
    EntryFault fault;
    fault.index = index;
    fault.kind = error.kind();
    fault.reason = error.reason().empty() ? std::string(error.what()) : error.reason();
    const std::string named = "entry " + cp1250_to_utf8(catalogue.entries[index].name) + ": ";
    // The prefix is removed only when the reason starts with it: for example, "entry A.DAT: bad
    // piece" becomes "bad piece" for an entry named A.DAT.
    if (fault.reason.rfind(named, 0) == 0) fault.reason.erase(0, named.size());
    return fault;
}

}  // namespace

SoundnessResult test_archive_entries(const Catalogue& catalogue, unsigned jobs, Progress& progress) {
    SoundnessResult result;
    std::vector<EntryFault> faults;
    // The record check that verification makes of every entry before decoding any.
    std::vector<EntryJob> sound;
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
        try {
            check_entry_bounds(catalogue.path, catalogue.file_size, catalogue.entries[i]);
            sound.push_back({i, std::string(), nullptr, std::string()});
        } catch (const Error& error) {
            // Only EntryDamaged becomes a fault; a read error or a stop ends the test.
            if (error.kind() != ErrorKind::EntryDamaged) throw;  // a stop included
            faults.push_back(damage_of(catalogue, i, error));
        }
    }

    // A negative needed space gives a gauge of 0 rather than a huge unsigned total.
    const std::uint64_t total = catalogue.needed_space > 0 ? static_cast<std::uint64_t>(catalogue.needed_space) : 0;
    progress.phase(Phase::ExtractingAll);
    progress.gauge(Gauge::Overall, 0, total);
    InputFile archive(catalogue.path);
    MemoryPieces codec;
    std::uint64_t bytes = 0;
    // A damaged entry stops the walk there; it goes on after it, with the entries not yet tested.
    std::size_t start = 0;
    while (start < sound.size()) {
        const std::span<const EntryJob> rest = std::span<const EntryJob>(sound).subspan(start);
        std::size_t at = 0;
        EntryReports reports;
        reports.before = [&](std::size_t j) {
            // This records which job of `rest` is being reported, so that a damaged-entry error is
            // charged to it and the restart skips past it.
            at = j;
            progress.item(catalogue.entries[rest[j].index].name, {std::min(bytes, total), total});
        };
        reports.after = [&](std::size_t j, std::uint64_t size) {
            const FileEntry& e = catalogue.entries[rest[j].index];
            bytes += size;
            // The size is compared as signed because unpacked_size is signed; exempt names are
            // never flagged.
            if (!size_check_exempt(e.name) && static_cast<std::int64_t>(size) != e.unpacked_size) {
                EntryFault fault;
                fault.index = rest[j].index;
                fault.size_differs = true;
                fault.decoded = size;
                faults.push_back(fault);
            }
            progress.item_done({std::min(bytes, total), total});
            progress.checkpoint();
        };
        try {
            run_entries(archive, catalogue, rest, codec, std::max(1u, jobs), progress, reports);
            break;
        } catch (const Error& error) {
            if (error.kind() != ErrorKind::EntryDamaged) throw;  // a stop included
            faults.push_back(damage_of(catalogue, rest[at].index, error));
            // For example, with start 0 and a failure at job 3 of `rest`, the next walk begins at
            // job 4 of `sound`.
            start += at + 1;
        }
    }
    result.entries = catalogue.entries.size();
    // Faults from the record pass and from the walks are merged into catalogue order.
    std::stable_sort(faults.begin(), faults.end(),
                     [](const EntryFault& a, const EntryFault& b) { return a.index < b.index; });
    result.faults = std::move(faults);
    progress.finished();
    progress.gauge(Gauge::Overall, 0, 0);
    progress.gauge(Gauge::Entry, 0, 0);
    return result;
}

}  // namespace dravik
