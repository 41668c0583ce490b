// Opening an FS archive into a Catalogue.
//
// The opening reads the first byte, the trailer and the header, checks every header field
// against the file's length, and then reads the directory table, the name table and the
// records in one block. It never reads outside the file: an archive that contradicts itself
// is refused with an ArchiveError whose message names the file and the reason.
//
// Refusals (ArchiveError, by kind()):
//   NotAnArchive         the first byte is not 0x00 (tested before any table is read)
//   UnknownArchiveType   the record length worked out from the header is neither 20 nor 16;
//                        value() holds it (18, ...)
//   ArchiveTooShort      an empty file, or one shorter than an empty archive
//   ArchiveHeader        a trailer pointing outside the file; a negative size or count; tables
//                        that overrun the trailer; more names than their table has bytes
//   ArchiveNames         a name without its terminator inside its table
//   ArchiveRecords       records that overrun the trailer; a DirIndex with no directory
//   ArchiveVersionCode   a VersionCode the game does not use (Battle Isle 0, 2, 3; Chaser 0,
//                        2); value() holds the code
// A file that cannot be opened or read gives a plain Error naming it. A refusal made once the
// header was read (its fields' checks and everything after) carries that header and the
// file's length (ArchiveError::header(), file_size()).
//
// The tables are read in sequence as the games' own reader does: the directory names from
// the start of the directory table, the file names from where the directory names ended,
// and the records from where the file names ended. Each scan must find its terminators
// inside the tables as declared (the directory names inside DirTableSize, the file names
// before the end of DirTableSize + NameTableSize).
//
// An archive with FileCount 0 opens as an empty catalogue with game Unknown, record length
// 0 and a `notice` saying it holds no files.
#pragma once

#include "archive/catalogue.h"
#include "common/file_io.h"
#include "common/progress.h"

#include <cstdint>
#include <string>

namespace dravik {

// Opens `path` and returns its Catalogue. Progress: the phases ReadingInfo, ReadingDirectories,
// ReadingFileNames, CountingSpace, ReadingList and finally idle() (also after a refusal once
// the first phase began); the Overall gauge within each phase; regular checkpoints (Cancelled
// when the face asks to stop). It writes no file; the desktop program leaves its opening lists
// afterwards (opening_lists.h).
Catalogue open_archive(const std::string& path, Progress& progress = silent_progress());

// The trailer value and the six header fields at it. Throws ArchiveError ArchiveTooShort when
// the file is shorter than an empty archive (29 bytes), ArchiveHeader when the trailer points
// where no 24-byte header fits between the first byte and the trailer. The fields themselves
// are not checked.
ArchiveHeader read_archive_header(const InputFile& file);

// Throws ArchiveError ArchiveHeader naming `path` when a field of `header` contradicts a file
// of `file_size` bytes: negative sizes or counts, tables that overrun the trailer, or more names
// than their table has bytes (each name needs at least its terminator).
void check_archive_header(const ArchiveHeader& header, std::uint64_t file_size, const std::string& path);

// The record length told from the header: (file_size - HeaderOffset - 28 - DirTableSize -
// NameTableSize) / FileCount in signed 32-bit arithmetic, truncated toward zero, low 8 bits
// kept (a quotient of 276 gives 20, 272 gives 16). 0 when FileCount is 0.
std::uint8_t compute_record_length(std::uint64_t file_size, const ArchiveHeader& header);

}  // namespace dravik
