// The two extraction commands, "Extract All" and "Extract Selected", and the verification
// that dravik-cli offers on the same walk. The faces (GUI, CLI) only choose the folder, the
// entries and the number of threads, and show the Progress reports.
//
// Order of a command, each refusal an Error of the kind named: the output folder must exist
// (DirectoryNotFound), the bytes to write must not exceed the space available there
// (NotEnoughSpace; equal passes, an unknown space (-1) refuses), and every name the command
// would write must be safe (UnsafeName, see output_paths.h) as must every entry's record (an
// ArchiveError EntryDamaged); then, when files it would replace exist, the face may decline
// (ReplaceDeclined). what() is a complete English message naming the folder or the entry for
// every kind. Only then is anything written: the folders are made, the entries are written in
// catalogue order (decoded on `jobs` threads, reported on the calling thread in that order). A
// failure part-way stops the command with the error; the entry being written is removed, those
// before it stay.
//
// Progress: the phases MakingFolders, then ExtractingAll (Extract All, verification) or
// ExtractingSelected (Extract Selected); item() before and item_done() after every entry, with
// the overall position in bytes (never more than the total); finished() at the end, idle() after
// a failure or stop. The Overall gauge follows the bytes (the folders while Extract All makes
// them), the Entry gauge the entry at hand. A checkpoint after every entry and piece; a stop
// request ends the command with ExtractionStopped (a Cancelled) while entries are written, with
// plain Cancelled before.
//
// A size that differs from the catalogue's is not an error: it is returned (and logged when a
// log folder is given), except for names whose last three characters are "JPG" in any case.
#pragma once

#include "archive/catalogue.h"
#include "common/error.h"
#include "common/free_space.h"
#include "common/progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dravik {

struct ExtractSettings {
    std::string output_folder;  // must exist; with or without a trailing '/'
    unsigned jobs = 1;           // threads that decode (each with its own codec context)
    std::string error_log_folder;  // where "error_log.txt" grows, ending in '/'; empty: no log
    // The space available below a folder; replaced by tests.
    std::function<std::int64_t(const std::string&)> free_space = available_space;
    // Asked once, after every check and before anything is written, when files that the
    // command would replace already exist (their number is given); false ends the command
    // with an Error ReplaceDeclined and nothing written. Empty: existing files are replaced.
    std::function<bool(std::size_t existing)> confirm_replace{};
};

// How a stop request ends an extraction command: the entry in hand was removed, and
// files_written() entries are complete on disk and stay (those reported done, and any that a
// worker had finished ahead of them).
class ExtractionStopped : public Cancelled {
public:
    explicit ExtractionStopped(std::size_t files_written) : files_written_(files_written) {}
    std::size_t files_written() const { return files_written_; }

private:
    std::size_t files_written_;
};

struct SizeMismatch {
    std::size_t index = 0;          // into the catalogue's entries
    std::string name;               // archive bytes
    std::int32_t expected = 0;      // UnpackedSize
    std::uint64_t written = 0;      // size of the file written
};

struct ExtractResult {
    std::size_t entries = 0;        // entries written (or verified)
    std::uint64_t bytes = 0;        // their total size
    std::vector<SizeMismatch> mismatches;  // JPG names excepted, in catalogue order
};

// Every entry; every DirNames folder is made, also one without files.
ExtractResult extract_all(const Catalogue& catalogue, const ExtractSettings& settings, Progress& progress);

// The entries whose `checked` flag is set (missing flags count as unchecked); only their
// folders are made. None checked: nothing is written and the result is empty.
ExtractResult extract_selected(const Catalogue& catalogue, const std::vector<bool>& checked,
                               const ExtractSettings& settings, Progress& progress);

// Decodes every entry in memory without writing anything and returns the size mismatches.
// Damaged entries raise their error as extraction would.
ExtractResult verify_entries(const Catalogue& catalogue, unsigned jobs, Progress& progress);

// Whether a name escapes the size check: its last three characters (the whole name when
// shorter), upper-cased for a-z only, are "JPG".
bool size_check_exempt(const std::string& name);

// Appends the record of one mismatch to `folder` + "error_log.txt" (created when missing):
// "File:", name, "Real Size:", expected, "Size:", written, 40 hyphens, each line ending CR LF.
void append_error_log(const std::string& folder, const SizeMismatch& mismatch);

}  // namespace dravik
