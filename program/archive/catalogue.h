// The Catalogue: the in-memory model of an open archive (filled by open_archive, open_archive.h).
//
// Opening checks every count, size and offset of the header against the file before it reads
// a byte of the tables, so a malformed archive is refused with an ArchiveError and never
// read outside its bounds. The tables grow with the archive (no fixed capacities).
#pragma once

#include "format/format.h"
#include "common/error.h"
#include "common/progress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// The 24-byte header followed by the trailer value, as stored.
struct ArchiveHeader {
    std::int32_t header_block_size = 0;
    std::int32_t game_constant = 0;
    std::int32_t dir_table_size = 0;
    std::int32_t dir_count = 0;
    std::int32_t name_table_size = 0;
    std::int32_t file_count = 0;
    std::int32_t header_offset = 0;
};

struct FileEntry {
    std::string name;  // DirNames[dir_index] + "\" + bare name; archive bytes (Windows-1250)
    std::int32_t offset = 0;
    std::int32_t packed_size = 0;
    std::int32_t unpacked_size = 0;
    std::uint32_t dir_index = 0;  // always < the catalogue's dir_names.size()
    std::uint8_t version = 0;  // 1, 2 or 3 (VersionCode 0, 2, 3)
};

// The name the file list shows for an entry: the text after the last backslash or colon of its
// name (archive bytes), the whole name when it holds neither; empty when the name ends in one.
inline std::string_view display_name(const FileEntry& e) {
    const std::size_t cut = e.name.find_last_of("\\:");
    return cut == std::string::npos ? std::string_view(e.name) : std::string_view(e.name).substr(cut + 1);
}

struct Catalogue {
    std::string path;                 // the archive as opened
    std::uint64_t file_size = 0;      // its length in bytes
    ArchiveHeader header;
    fs::Game game = fs::Game::Unknown;  // Unknown only for an archive without files
    std::vector<std::string> dir_names;  // archive bytes
    std::vector<FileEntry> entries;      // in archive order; list item i is entries[i]
    std::int64_t needed_space = 0;       // sum of unpacked sizes (a negative size counts as 0)
    int record_length = 0;               // 20 (Battle Isle) or 16 (Chaser); 0 without files
    // Set when the archive opened but the user should be told something about it (an
    // archive without files has no game type); English, complete, names the file.
    std::string notice;

    std::int32_t dir_count() const { return header.dir_count; }
    std::int32_t file_count() const { return header.file_count; }
};

// The file list lets its lines be selected and ticked only up to this many files; a larger
// archive is still listed in full, with the list disabled.
inline constexpr std::int64_t kSelectableFileListLimit = 7000;
inline constexpr bool file_list_selectable(std::int64_t file_count) { return file_count <= kSelectableFileListLimit; }

// Why an archive (or an entry's data) was refused: an Error whose kind() is one of
// NotAnArchive, UnknownArchiveType (value() holds the record length), ArchiveTooShort,
// ArchiveHeader, ArchiveNames, ArchiveRecords, ArchiveVersionCode (value() holds the code) or
// EntryDamaged. `what()` is a complete English message naming the file; beside it the refusal
// may carry the header that the opening read.
class ArchiveError : public Error {
public:
    // The message is "FILE: REASON".
    ArchiveError(ErrorKind kind, const std::string& file, const std::string& reason, std::int64_t value = 0)
        : Error(kind, value, file, reason) {}

    // The header as read and the file's length, for a refusal made after the header was read
    // (every UnknownArchiveType, and one found in the header's fields, the tables or the
    // records), so a face can show them without opening the file again. Empty for a refusal
    // before that (NotAnArchive, a file too short, a trailer outside the file) and for a
    // refusal of one entry's data.
    const std::optional<ArchiveHeader>& header() const { return header_; }
    std::uint64_t file_size() const { return file_size_; }  // 0 when header() is empty
    void attach_header(const ArchiveHeader& header, std::uint64_t file_size) {
        header_ = header;
        file_size_ = file_size;
    }

private:
    std::optional<ArchiveHeader> header_;
    std::uint64_t file_size_ = 0;
};

}  // namespace dravik
