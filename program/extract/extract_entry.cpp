#include "extract/extract_entry.h"

#include "format/format.h"
#include "archive/piece_table.h"
#include "common/text_encoding.h"

#include <algorithm>
#include <vector>

namespace dravik {

namespace {

[[noreturn]] void refuse(const std::string& archive, const FileEntry& entry, const std::string& reason) {
    throw ArchiveError(ErrorKind::EntryDamaged, archive, "entry " + cp1250_to_utf8(entry.name) + ": " + reason);
}

[[noreturn]] void refuse_too_large(const std::string& archive, const FileEntry& entry) {
    refuse(archive, entry, "it would expand to more than " + std::to_string(entry_output_limit(entry.unpacked_size)) +
                               " bytes, the most that its declared size of " + std::to_string(entry.unpacked_size) +
                               " bytes allows");
}

bool is_empty_entry(const FileEntry& e) { return e.packed_size == 0 && e.unpacked_size == 0; }

std::uint64_t gauge_total(const FileEntry& e) { return e.unpacked_size > 0 ? static_cast<std::uint64_t>(e.unpacked_size) : 0; }

void report_entry_gauge(Progress& progress, const FileEntry& e, std::uint64_t done) {
    std::uint64_t total = gauge_total(e);
    progress.gauge(Gauge::Entry, std::min(done, total), total);
}

// Walks the piece table of a Version 2 or 3 entry (archive/piece_table.h), each slot checked
// before its piece is written. Returns the plain bytes appended.
std::uint64_t extract_pieces(const std::string& archive, const FileEntry& entry, EntryPieces& pieces,
                             Progress& progress) {
    const std::uint8_t xor_value = fs::version_format(entry.version)->xor_value;
    std::uint64_t done = 0;
    try {
        walk_piece_table(
            entry, [&](std::uint64_t pos, void* buffer, std::size_t n) { pieces.read(pos, buffer, n); },
            [&](const TablePiece& piece) {
                done += pieces.add_piece(piece.index, piece.pos, piece.length, piece.encoded, xor_value);
                report_entry_gauge(progress, entry, done);
                progress.checkpoint();
            });
    } catch (const OutputLimitReached&) {
        refuse_too_large(archive, entry);
    } catch (const DamagedPiece& e) {
        refuse(archive, entry, e.what());
    }
    return done;
}

// An empty file owns no bytes of the archive; its record's Offset and Version mean nothing.
std::uint64_t write_empty(const EntryTarget& target) {
    if (!target.empty()) {
        target.folder->remove(target.name);
        OutputFile(*target.folder, target.name, OutputFile::Mode::Truncate).close();
    }
    return 0;
}

}  // namespace

void check_entry_bounds(const std::string& archive_path, std::uint64_t archive_size, const FileEntry& entry) {
    if (is_empty_entry(entry)) return;
    if (entry.packed_size < 0) refuse(archive_path, entry, "its packed size " + std::to_string(entry.packed_size) + " is negative");
    if (entry.offset < 0 || static_cast<std::uint64_t>(entry.offset) > archive_size ||
        static_cast<std::uint64_t>(entry.packed_size) > archive_size - static_cast<std::uint64_t>(entry.offset))
        refuse(archive_path, entry, "its data (" + std::to_string(entry.packed_size) + " bytes at offset " +
                                        std::to_string(entry.offset) + ") lies outside the archive (" +
                                        std::to_string(archive_size) + " bytes)");
    if (!fs::version_format(entry.version))
        refuse(archive_path, entry, "unknown storage version " + std::to_string(entry.version));
    // A stored entry writes its whole EntryData: its record alone shows whether that is too much.
    if (!fs::version_format(entry.version)->pieces &&
        static_cast<std::uint64_t>(entry.packed_size) > entry_output_limit(entry.unpacked_size))
        refuse_too_large(archive_path, entry);
}

std::uint64_t ExtractEntry(const InputFile& archive, const FileEntry& entry, const EntryTarget& target,
                           EntryPieces& pieces, Progress& progress) {
    progress.gauge(Gauge::Entry, 0, gauge_total(entry));
    if (is_empty_entry(entry)) return write_empty(target);
    check_entry_bounds(archive.path(), archive.size(), entry);

    pieces.begin(archive, static_cast<std::uint64_t>(entry.offset), static_cast<std::uint64_t>(entry.packed_size),
                  progress);
    if (!target.empty()) target.folder->remove(target.name);
    pieces.open_target(target, entry_output_limit(entry.unpacked_size));
    try {
        std::uint64_t size;
        const fs::VersionFormat& layout = *fs::version_format(entry.version);
        if (!layout.pieces) {
            pieces.store_whole(progress);
            size = pieces.finish(layout.xor_value);
            report_entry_gauge(progress, entry, gauge_total(entry));
        } else {
            extract_pieces(archive.path(), entry, pieces, progress);
            size = pieces.finish(layout.xor_value);
        }
        return size;
    } catch (...) {
        pieces.abandon();
        throw;
    }
}

}  // namespace dravik
