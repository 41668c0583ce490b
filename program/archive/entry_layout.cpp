/*
 * Works out where an entry's data lies and how it is stored, from its record and the archive's
 * size alone, and builds the errors for a damaged entry. check_entry_bounds refuses, in this
 * order, a negative packed size, data reaching past the archive's end, an unknown Version and an
 * oversized stored entry, all before any of the data is read. entry_damaged puts the entry's name,
 * converted from Windows-1250 to UTF-8, in front of the reason so the message can be shown as it
 * is.
 */
#include "archive/entry_layout.h"

#include "common/text_encoding.h"

namespace dravik {

ArchiveError entry_damaged(const std::string& archive, const FileEntry& entry, const std::string& reason) {
    return ArchiveError(ErrorKind::EntryDamaged, archive, "entry " + cp1250_to_utf8(entry.name) + ": " + reason);
}

ArchiveError entry_too_large(const std::string& archive, const FileEntry& entry) {
    return entry_damaged(archive, entry,
                         "it would expand to more than " + std::to_string(entry_output_limit(entry.unpacked_size)) +
                             " bytes, the most that its declared size of " + std::to_string(entry.unpacked_size) +
                             " bytes allows");
}

EntryLayout check_entry_bounds(const std::string& archive_path, std::uint64_t archive_size, const FileEntry& entry) {
    EntryLayout layout;
    layout.output_limit = entry_output_limit(entry.unpacked_size);
    // Both sizes zero returns before any other check, so format stays null and empty() is true
    // even when the Offset or Version is garbage.
    if (entry.packed_size == 0 && entry.unpacked_size == 0) return layout;
    if (entry.packed_size < 0)
        throw entry_damaged(archive_path, entry, "its packed size " + std::to_string(entry.packed_size) + " is negative");
    // The subtraction runs only once offset <= archive_size is known, so it cannot wrap: offset 90
    // and packed 20 in a 100-byte archive gives 20 > 10, which is refused.
    if (entry.offset < 0 || static_cast<std::uint64_t>(entry.offset) > archive_size ||
        static_cast<std::uint64_t>(entry.packed_size) > archive_size - static_cast<std::uint64_t>(entry.offset))
        throw entry_damaged(archive_path, entry,
                            "its data (" + std::to_string(entry.packed_size) + " bytes at offset " +
                                std::to_string(entry.offset) + ") lies outside the archive (" +
                                std::to_string(archive_size) + " bytes)");
    layout.format = fs::version_format(entry.version);
    if (!layout.format) throw entry_damaged(archive_path, entry, "unknown storage version " + std::to_string(entry.version));
    layout.offset = static_cast<std::uint64_t>(entry.offset);
    layout.packed = static_cast<std::uint64_t>(entry.packed_size);
    // A stored entry writes its whole EntryData: its record alone shows whether that is too much.
    if (!layout.format->pieces && layout.packed > layout.output_limit) throw entry_too_large(archive_path, entry);
    return layout;
}

}  // namespace dravik
