#include "extract/extract_entry.h"

#include "archive/format.h"
#include "common/text_encoding.h"

#include <algorithm>
#include <vector>

namespace dravik {

namespace {

constexpr std::int64_t kMaxStoredLength = 65535;  // the largest StoredLength one slot may give

[[noreturn]] void refuse(const std::string& archive, const FileEntry& entry, const std::string& reason) {
    throw ArchiveError(ArchiveError::Kind::Malformed, ErrorKind::EntryDamaged, archive,
                       "entry " + cp1250_to_utf8(entry.name) + ": " + reason);
}

[[noreturn]] void refuse_too_large(const std::string& archive, const FileEntry& entry) {
    refuse(archive, entry, "it would write more than " + std::to_string(entry_output_limit(entry.unpacked_size)) +
                               " bytes, the most that its declared size of " + std::to_string(entry.unpacked_size) +
                               " bytes allows");
}

bool is_empty_entry(const FileEntry& e) { return e.packed_size == 0 && e.unpacked_size == 0; }

std::uint64_t gauge_total(const FileEntry& e) { return e.unpacked_size > 0 ? static_cast<std::uint64_t>(e.unpacked_size) : 0; }

void report_entry_gauge(Progress& progress, const FileEntry& e, std::uint64_t done) {
    std::uint64_t total = gauge_total(e);
    progress.meter(Gauge::Entry, std::min(done, total), total);
}

// Walks the piece table of a Version 2 or 3 entry, checking each slot before its piece is
// written. Returns the plain bytes appended.
std::uint64_t extract_pieces(const std::string& archive, const FileEntry& entry, EntryPieces& pieces,
                             Progress& progress) {
    const std::uint64_t packed = static_cast<std::uint64_t>(entry.packed_size);
    const fs::VersionFormat& layout = *fs::version_format(entry.version);
    if (packed < 4) refuse(archive, entry, "its data (" + std::to_string(packed) + " bytes) is too short for a piece table");
    std::uint8_t first[4];
    pieces.read(0, first, 4);
    const std::int32_t table_size = fs::get_i32(first);
    if (table_size < 0 || static_cast<std::uint64_t>(table_size) > packed)
        refuse(archive, entry, "its piece table (" + std::to_string(table_size) + " bytes) does not fit its data (" +
                                   std::to_string(packed) + " bytes)");
    const std::size_t slots = static_cast<std::size_t>(table_size) / fs::kSlotSize;
    if (slots == 0) refuse(archive, entry, "its piece table holds no pieces");

    std::uint64_t done = 0;
    // The table is read a block of slots at a time: one read per 512 pieces, and no buffer
    // that grows with a table however large it claims to be.
    constexpr std::size_t kSlotsPerRead = 512;
    std::vector<std::uint8_t> table;
    for (std::size_t k = 0; k < slots; ++k) {
        if (k % kSlotsPerRead == 0) {
            table.resize(std::min(kSlotsPerRead, slots - k) * fs::kSlotSize);
            pieces.read(k * fs::kSlotSize, table.data(), table.size());
        }
        const fs::PieceSlot slot = fs::read_slot(layout, &table[(k % kSlotsPerRead) * fs::kSlotSize]);
        const std::int32_t piece_offset = slot.piece_offset;
        const std::int64_t stored_length = slot.stored_length;
        if (piece_offset < 0 || static_cast<std::uint64_t>(piece_offset) > packed)
            refuse(archive, entry, "piece " + std::to_string(k) + " starts at " + std::to_string(piece_offset) +
                                       ", outside its data (" + std::to_string(packed) + " bytes)");
        if (stored_length < 0 || stored_length > kMaxStoredLength)
            refuse(archive, entry, "piece " + std::to_string(k) + " has an impossible stored length " +
                                       std::to_string(stored_length));
        const std::uint64_t pos = static_cast<std::uint64_t>(piece_offset);
        const bool encoded = stored_length > 0;
        std::size_t length;
        if (encoded) {
            if (static_cast<std::uint64_t>(stored_length) > packed - pos)
                refuse(archive, entry, "piece " + std::to_string(k) + " (" + std::to_string(stored_length) +
                                           " bytes at " + std::to_string(pos) + ") reaches past its data (" +
                                           std::to_string(packed) + " bytes)");
            length = static_cast<std::size_t>(stored_length);
        } else {
            // A raw piece is a whole piece, or what is left of the EntryData.
            length = static_cast<std::size_t>(std::min<std::uint64_t>(fs::kPieceSize, packed - pos));
        }
        try {
            done += pieces.add_piece(k, pos, length, encoded, layout.xor_value);
        } catch (const OutputLimitReached&) {
            refuse_too_large(archive, entry);
        } catch (const DamagedPiece& e) {
            refuse(archive, entry, e.what());
        }
        report_entry_gauge(progress, entry, done);
        progress.checkpoint();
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
    progress.meter(Gauge::Entry, 0, gauge_total(entry));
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
