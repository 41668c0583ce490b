/*
 * Opens an FS archive into a Catalogue in a fixed order. open_archive checks the lead byte, and
 * read_archive_header follows the trailer to the header. check_archive_header then bounds the
 * counts and table sizes against the file, and read_tables reads the tables and records in one
 * block. Each name's terminator is searched for only inside its table, the record length is
 * derived from what follows the tables, and each record's code and directory are checked before
 * use. Any ArchiveError raised after the header was read carries that header.
 */
#include "archive/open_archive.h"

#include "common/text_encoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dravik {
namespace {

// Progress is reported, and the face may check for a stop, once per this many items.
constexpr std::uint64_t kReportEvery = 256;

[[noreturn]] void malformed(ErrorKind which, const std::string& path, const std::string& reason, int value = 0) {
    throw ArchiveError(which, path, reason, value);
}

// Reports item `done` of `total` to the overall gauge at the throttle, and at the end.
void tick(Progress& progress, std::uint64_t done, std::uint64_t total) {
    // Reporting on every 256th item and on the last keeps gauge updates and stop checks cheap:
    // with 600 names it reports at 256, 512 and 600.
    if (done % kReportEvery == 0 || done == total) {
        progress.gauge(Gauge::Overall, done, total);
        progress.checkpoint();
    }
}

// Resets the overall gauge to 0 of the new total and checkpoints, so every phase starts with a
// chance to stop.
void begin_phase(Progress& progress, Phase phase, std::uint64_t total) {
    progress.phase(phase);
    progress.gauge(Gauge::Overall, 0, total);
    progress.checkpoint();
}

// Reads `count` names, each ended by 0x00, from block[pos, limit). Returns them and moves
// `pos` past the last terminator.
std::vector<std::string> scan_names(const std::vector<std::uint8_t>& block, std::size_t& pos, std::size_t limit,
                                    std::int32_t count, Progress& progress, const std::string& path,
                                    const char* what, const char* table, std::int64_t table_size) {
    // The reserve is bounded, because check_archive_header already required each count to be at
    // most its table's byte size, and the tables lie inside the file.
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    const auto total = static_cast<std::uint64_t>(count);
    for (std::uint64_t i = 0; i < total; ++i) {
        const auto* start = block.data() + pos;
        // The search never passes limit, so a name cannot run on into the next table or into the
        // records; when pos has reached limit, memchr is skipped and the name is refused.
        const auto* zero = pos < limit ? static_cast<const std::uint8_t*>(std::memchr(start, 0, limit - pos)) : nullptr;
        if (!zero)
            malformed(ErrorKind::ArchiveNames, path, std::string(what) + " " + std::to_string(i + 1) + " of " + std::to_string(count) +
                                " has no terminating zero byte inside the " + table + " (" +
                                std::to_string(table_size) + " bytes)");
        names.emplace_back(reinterpret_cast<const char*>(start), static_cast<std::size_t>(zero - start));
        // The next name starts right after this zero. After the last directory name, pos is where
        // the file names begin, which may be before dir_table_size.
        pos = static_cast<std::size_t>(zero - block.data()) + 1;
        tick(progress, i + 1, total);
    }
    return names;
}

std::string entry_label(std::size_t index, const std::string& bare_name) {
    return "entry " + std::to_string(index) + " (" + cp1250_to_utf8(bare_name) + ")";
}

}  // namespace

// Bounds the trailer's offset only far enough for the 24 header bytes to be read; the header's
// fields are left to check_archive_header.
ArchiveHeader read_archive_header(const InputFile& file) {
    const std::uint64_t size = file.size();
    // The smallest archive is the lead byte, the header and the trailer: 1 + 24 + 4 = 29 bytes.
    // This also keeps size - 4 from wrapping below.
    constexpr std::uint64_t kEmptyArchive = 1 + fs::kHeaderSize + fs::kTrailerSize;
    if (size < kEmptyArchive)
        malformed(ErrorKind::ArchiveTooShort, file.path(), "too short to be an FS archive (" + std::to_string(size) + " bytes; an empty one has " +
                                   std::to_string(kEmptyArchive) + ")");
    std::uint8_t trailer[fs::kTrailerSize];
    file.read_at(size - fs::kTrailerSize, trailer, sizeof trailer);
    ArchiveHeader h;
    h.header_offset = fs::get_i32(trailer);
    // The header lies after the lead byte and must leave room for itself and the trailer.
    if (h.header_offset < 1 ||
        static_cast<std::uint64_t>(h.header_offset) > size - fs::kHeaderSize - fs::kTrailerSize)
        malformed(ErrorKind::ArchiveHeader, file.path(), "the header offset " + std::to_string(h.header_offset) + " in the last 4 bytes lies outside the file (" +
                                   std::to_string(size) + " bytes)");
    std::uint8_t raw[fs::kHeaderSize];
    file.read_at(static_cast<std::uint64_t>(h.header_offset), raw, sizeof raw);
    h.header_block_size = fs::get_i32(raw);
    h.game_constant = fs::get_i32(raw + 4);
    h.dir_table_size = fs::get_i32(raw + 8);
    h.dir_count = fs::get_i32(raw + 12);
    h.name_table_size = fs::get_i32(raw + 16);
    h.file_count = fs::get_i32(raw + 20);
    return h;
}

// Checks run in order: no negative field, then both tables fit before the trailer, then each count
// is at most its table's size, since every name needs at least its zero byte.
void check_archive_header(const ArchiveHeader& h, std::uint64_t file_size, const std::string& path) {
    const struct {
        const char* name;
        std::int32_t value;
    } fields[] = {{"directory table size", h.dir_table_size},
                  {"directory count", h.dir_count},
                  {"name table size", h.name_table_size},
                  {"file count", h.file_count}};
    for (const auto& f : fields)
        if (f.value < 0) malformed(ErrorKind::ArchiveHeader, path, std::string("the header gives a negative ") + f.name + " (" + std::to_string(f.value) + ")");
    if (h.header_offset < 1) malformed(ErrorKind::ArchiveHeader, path, "the header offset " + std::to_string(h.header_offset) + " lies outside the file");
    // Summed in 64 bits from non-negative int32 values, so it cannot overflow. A header at 1000
    // with tables of 100 and 200 bytes ends at 1324, which must be at most file_size - 4.
    const std::uint64_t tables_end = static_cast<std::uint64_t>(h.header_offset) + fs::kHeaderSize +
                                     static_cast<std::uint64_t>(h.dir_table_size) +
                                     static_cast<std::uint64_t>(h.name_table_size);
    if (file_size < fs::kTrailerSize || tables_end > file_size - fs::kTrailerSize)
        malformed(ErrorKind::ArchiveHeader, path, "the directory table (" + std::to_string(h.dir_table_size) + " bytes) and name table (" +
                            std::to_string(h.name_table_size) + " bytes) run past the end of the file (" +
                            std::to_string(file_size) + " bytes)");
    if (h.dir_count > h.dir_table_size)
        malformed(ErrorKind::ArchiveHeader, path, "the header counts " + std::to_string(h.dir_count) + " directory names in a table of " +
                            std::to_string(h.dir_table_size) + " bytes");
    if (h.file_count > h.name_table_size)
        malformed(ErrorKind::ArchiveHeader, path, "the header counts " + std::to_string(h.file_count) + " file names in a table of " +
                            std::to_string(h.name_table_size) + " bytes");
}

// Divides what follows the tables by the file count: (file_size - header_offset - 28 -
// dir_table_size - name_table_size) / file_count, where 28 is the header and trailer.
std::uint8_t compute_record_length(std::uint64_t file_size, const ArchiveHeader& h) {
    if (h.file_count == 0) return 0;
    // The games work in signed 32-bit arithmetic: take the difference modulo 2^32 as an
    // int32, divide in 64 bits (no overflow even for INT32_MIN / -1), keep the low 8 bits.
    const std::uint64_t diff = file_size - static_cast<std::uint64_t>(static_cast<std::int64_t>(h.header_offset)) - 28u -
                               static_cast<std::uint64_t>(static_cast<std::int64_t>(h.dir_table_size)) -
                               static_cast<std::uint64_t>(static_cast<std::int64_t>(h.name_table_size));
    const auto numerator = static_cast<std::int32_t>(static_cast<std::uint32_t>(diff));
    // With file_size 1528, header_offset 1000, tables of 100 and 200 bytes and 10 files, the
    // difference is 200 and the length is 20 (Battle Isle); a remainder is dropped. file_count is
    // above zero here.
    const std::int64_t quotient = static_cast<std::int64_t>(numerator) / static_cast<std::int64_t>(h.file_count);
    // Only the low 8 bits are kept, so a quotient of 276 reads as 20.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(quotient));
}

namespace {

// The directory table, the name table and the records of an archive whose header passed its
// checks, into `cat`; then progress.idle(), also when refused or stopped.
void read_tables(const InputFile& file, Catalogue& cat, Progress& progress) {
    const std::string& path = cat.path;
    const ArchiveHeader& h = cat.header;
    try {
        begin_phase(progress, Phase::ReadingInfo, 0);

        // The tables and the records in one read. The checks above keep it inside the file, and
        // it is never longer than the tables plus the widest records, so a file padded with
        // gigabytes after its tables costs no more memory than a sound one.
        const std::uint64_t tables_begin = static_cast<std::uint64_t>(h.header_offset) + fs::kHeaderSize;
        const std::uint64_t widest = static_cast<std::uint64_t>(h.dir_table_size) +
                                     static_cast<std::uint64_t>(h.name_table_size) +
                                     static_cast<std::uint64_t>(h.file_count) *
                                         static_cast<std::uint64_t>(fs::kBattleIsleFormat.record_length);
        // Since 20 is the longest record length, the block also holds a Chaser archive's 16-byte
        // records whenever the file has them.
        const std::vector<std::uint8_t> block = file.read_at(
            tables_begin, static_cast<std::size_t>(std::min(cat.file_size - fs::kTrailerSize - tables_begin, widest)));
        std::size_t pos = 0;

        const auto dirs = static_cast<std::uint64_t>(h.dir_count);
        begin_phase(progress, Phase::ReadingDirectories, dirs);
        cat.dir_names = scan_names(block, pos, static_cast<std::size_t>(h.dir_table_size), h.dir_count, progress, path,
                                   "directory name", "directory table", h.dir_table_size);

        const auto files = static_cast<std::uint64_t>(h.file_count);
        begin_phase(progress, Phase::ReadingFileNames, files);
        // The file names are bounded by the end of both tables together, to match a scan that
        // starts wherever the directory names stopped.
        const std::size_t names_limit =
            static_cast<std::size_t>(h.dir_table_size) + static_cast<std::size_t>(h.name_table_size);
        std::vector<std::string> bare = scan_names(block, pos, names_limit, h.file_count, progress, path, "file name",
                                                   "directory and name tables", static_cast<std::int64_t>(names_limit));

        // With no files there are no records to size: game stays Unknown and record_length stays
        // 0, and a notice is set instead of an error.
        if (files != 0) {
            const std::uint8_t rl = compute_record_length(cat.file_size, h);
            if (fs::game_of_record_length(rl) == fs::Game::Unknown)
                throw ArchiveError(ErrorKind::UnknownArchiveType, path,
                                   "an unknown kind of archive (its records would be " + std::to_string(rl) +
                                       " bytes long; Battle Isle uses 20, Chaser 16)",
                                   rl);
            cat.record_length = rl;
            cat.game = fs::game_of_record_length(rl);
            const std::uint64_t records_size = files * rl;
            // Records are taken from pos, straight after the last file name. If the block leaves
            // fewer bytes there than the records need, the archive is refused before any record is
            // read.
            if (records_size > block.size() - pos)
                malformed(ErrorKind::ArchiveRecords, path, "the " + std::to_string(files) + " records of " + std::to_string(static_cast<int>(rl)) +
                                    " bytes starting at offset " + std::to_string(tables_begin + pos) +
                                    " run past the end of the file (" + std::to_string(cat.file_size) + " bytes)");
        } else {
            cat.notice = path + ": the archive holds no files, so its game cannot be told";
        }

        begin_phase(progress, Phase::CountingSpace, files);
        const fs::GameFormat& format = fs::game_format(cat.game);
        cat.entries.resize(static_cast<std::size_t>(files));
        for (std::size_t i = 0; i < cat.entries.size(); ++i) {
            const fs::Record r =
                fs::read_record(format, block.data() + pos + i * static_cast<std::size_t>(cat.record_length));
            FileEntry& e = cat.entries[i];
            e.offset = r.offset;
            e.packed_size = r.packed_size;
            e.unpacked_size = r.unpacked_size;
            // Both stay in 64 bits as read, so a Battle Isle int32 and a Chaser uint16 are
            // compared without narrowing.
            const std::int64_t dir = r.dir_index, code = r.version_code;
            // Codes are checked against the game that the record length chose, so a code 3 in a
            // Chaser archive is refused.
            if (!format.accepts(code))
                malformed(ErrorKind::ArchiveVersionCode, path, entry_label(i, bare[i]) + " has the storage code " + std::to_string(code) + ", which " +
                                    format.name + " archives do not use",
                          static_cast<int>(code));
            // dir_count equals dir_names.size() after scan_names, so a passing index can be used
            // directly in the join below.
            if (dir < 0 || dir >= h.dir_count)
                malformed(ErrorKind::ArchiveRecords, path, entry_label(i, bare[i]) + " names directory " + std::to_string(dir) + ", but the archive has " +
                                    std::to_string(h.dir_count) + " directories");
            e.dir_index = static_cast<std::uint32_t>(dir);
            e.version = static_cast<std::uint8_t>(fs::version_from_code(static_cast<std::int32_t>(code)));
            // A negative UnpackedSize adds nothing, so a damaged record cannot lower the total.
            cat.needed_space += std::max<std::int64_t>(0, e.unpacked_size);
            tick(progress, i + 1, files);
        }

        // The names are joined only after every record has passed its checks, so an unchecked
        // dir_index is never used to index dir_names.
        begin_phase(progress, Phase::ReadingList, files);
        for (std::size_t i = 0; i < cat.entries.size(); ++i) {
            FileEntry& e = cat.entries[i];
            const std::string& dir = cat.dir_names[e.dir_index];
            e.name.reserve(dir.size() + 1 + bare[i].size());
            e.name = dir;
            e.name += '\\';
            e.name += bare[i];
            tick(progress, i + 1, files);
        }

        // idle() is reached here on success and in the handler on any exception.
        progress.idle();
    } catch (...) {
        progress.idle();
        throw;
    }
}

}  // namespace

Catalogue open_archive(const std::string& path, Progress& progress) {
    InputFile file(path);
    Catalogue cat;
    cat.path = path;
    cat.file_size = file.size();
    if (cat.file_size == 0) malformed(ErrorKind::ArchiveTooShort, path, "the file is empty, not an FS archive");
    std::uint8_t lead = 0;
    file.read_at(0, &lead, 1);
    if (lead != 0x00) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", lead);
        throw ArchiveError(ErrorKind::NotAnArchive, path,
                           std::string("not an FS archive (its first byte is ") + hex + ", not 0x00)");
    }
    // Called outside the try: its refusals (file too short, trailer out of range) carry no header,
    // since none was read.
    cat.header = read_archive_header(file);
    try {
        check_archive_header(cat.header, cat.file_size, path);
        read_tables(file, cat, progress);
    } catch (ArchiveError& refusal) {
        // Each ArchiveError from the checks or the tables gets the header and file size attached
        // before it is rethrown; other exceptions pass through unchanged.
        refusal.attach_header(cat.header, cat.file_size);
        throw;
    }
    return cat;
}

}  // namespace dravik
