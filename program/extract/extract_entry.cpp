/*
 * Writes one catalogue entry to its target: the record is checked first, and an empty entry only
 * truncates the target. Otherwise EntryPieces reads the packed bytes and opens the target under
 * the output limit; the data is then stored whole or fed piece by piece from the piece table, and
 * finish() gives the size written.
 */
#include "extract/extract_entry.h"

#include "format/format.h"
#include "archive/entry_layout.h"
#include "archive/piece_table.h"

#include <algorithm>
#include <vector>

namespace dravik {

namespace {

std::uint64_t gauge_total(const FileEntry& e) { return e.unpacked_size > 0 ? static_cast<std::uint64_t>(e.unpacked_size) : 0; }

// Clamped so that a piece overshooting UnpackedSize shows a full gauge; a negative UnpackedSize
// gives a total of 0.
void report_entry_gauge(Progress& progress, const FileEntry& e, std::uint64_t done) {
    std::uint64_t total = gauge_total(e);
    progress.gauge(Gauge::Entry, std::min(done, total), total);
}

// Walks the piece table of a Version 2 or 3 entry (archive/piece_table.h), each slot checked
// before its piece is written. Returns the plain bytes appended.
std::uint64_t extract_pieces(const std::string& archive, const FileEntry& entry, const EntryLayout& layout,
                             EntryPieces& pieces, Progress& progress) {
    const std::uint8_t xor_value = layout.format->xor_value;
    std::uint64_t done = 0;
    try {
        walk_piece_table(
            layout, [&](std::uint64_t pos, void* buffer, std::size_t n) { pieces.read(pos, buffer, n); },
            [&](const TablePiece& piece) {
                done += pieces.add_piece(piece.index, piece.pos, piece.length, piece.encoded, xor_value);
                report_entry_gauge(progress, entry, done);
                progress.checkpoint();
            });
    } catch (const OutputLimitReached&) {
        throw entry_too_large(archive, entry);
    } catch (const DamagedPiece& e) {
        throw entry_damaged(archive, entry, e.what());
    }
    return done;
}

// An empty file owns no bytes of the archive; its record's Offset and Version mean nothing.
std::uint64_t write_empty(const EntryTarget& target) {
    if (!target.empty()) {
        // Removed first so that a link at the target is replaced rather than followed by the
        // truncating open.
        target.folder->remove(target.name);
        OutputFile(*target.folder, target.name, OutputFile::Mode::Truncate).close();
    }
    return 0;
}

}  // namespace

std::uint64_t ExtractEntry(const InputFile& archive, const FileEntry& entry, const EntryTarget& target,
                           EntryPieces& pieces, Progress& progress) {
    progress.gauge(Gauge::Entry, 0, gauge_total(entry));
    // Checked before the target is touched, so a refusal by the record leaves any earlier file in
    // place.
    const EntryLayout layout = check_entry_bounds(archive.path(), archive.size(), entry);
    if (layout.empty()) return write_empty(target);

    pieces.begin(archive, layout.offset, layout.packed, progress);
    if (!target.empty()) target.folder->remove(target.name);
    pieces.open_target(target, layout.output_limit);
    try {
        std::uint64_t size;
        if (!layout.format->pieces) {
            pieces.store_whole(progress);
            size = pieces.finish(layout.format->xor_value);
            // A whole-file entry reports no pieces, so the gauge jumps straight to its total.
            report_entry_gauge(progress, entry, gauge_total(entry));
        } else {
            extract_pieces(archive.path(), entry, layout, pieces, progress);
            // finish() gives the size; the count returned by extract_pieces is not used.
            size = pieces.finish(layout.format->xor_value);
        }
        return size;
    } catch (...) {
        // Every failure after the target is opened goes through abandon() before it is rethrown.
        pieces.abandon();
        throw;
    }
}

}  // namespace dravik
