// Where an entry's data lies and how it is stored, worked out once from its record and the
// archive's size. Extraction, the piece-table walk, piece reuse and the mount's length pass all
// take the layout from here instead of looking the record's Version up again.
#pragma once

#include "archive/catalogue.h"
#include "common/error.h"
#include "format/format.h"

#include <cstdint>
#include <string>

namespace dravik {

struct EntryLayout {
    std::uint64_t offset = 0;                   // where the EntryData begins in the archive
    std::uint64_t packed = 0;                   // EntryData bytes
    const fs::VersionFormat* format = nullptr;  // null only for an empty entry
    std::uint64_t output_limit = 0;             // entry_output_limit(UnpackedSize)

    // An empty file (both sizes 0): it owns no bytes of the archive, whatever its Offset and
    // Version say.
    bool empty() const { return format == nullptr; }
};

// The layout of `entry` in an archive of `archive_size` bytes. Cheap: reads nothing.
// Refused with an ArchiveError of kind EntryDamaged naming the archive, the entry and the
// reason: a negative PackedSize, data past the end of the archive, an unknown Version, and a
// stored (Version 1) entry whose EntryData is more than its output limit.
EntryLayout check_entry_bounds(const std::string& archive_path, std::uint64_t archive_size, const FileEntry& entry);

// The error for a damaged `entry` of `archive`, for the readers that find the damage later.
ArchiveError entry_damaged(const std::string& archive, const FileEntry& entry, const std::string& reason);

// The error for an entry that would expand past its output limit.
ArchiveError entry_too_large(const std::string& archive, const FileEntry& entry);

}  // namespace dravik
