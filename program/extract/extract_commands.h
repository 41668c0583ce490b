// The two extraction commands, "Extract All" and "Extract Selected", and the verification
// that dravik-cli offers on the same walk. The faces (GUI, CLI) only choose the folder, the
// entries and the way through the codec, and show the Progress reports.
//
// Order of a command: the output folder must exist (ExtractError DirectoryNotFound), the bytes
// to write must not exceed the space available there (NotEnoughSpace; equal passes, an unknown
// space (-1) refuses), and every name the command would write must be safe (UnsafeName, see
// output_paths.h) as must every entry's record (ArchiveError Malformed). Only then is anything
// written: the work folder is emptied (work folder way), the folders are made, the entries are
// written in catalogue order. A failure part-way stops the command with the error; the entry
// being written is removed, those before it stay.
//
// Progress: the phases MakingFolders, then ExtractingAll (Extract All, verification) or
// ExtractingSelected (Extract Selected); item() before and item_done() after every entry, with
// the overall position in bytes (never more than the total); finished() at the end, rest() after
// a failure or stop. The Overall meter follows the bytes (the folders while Extract All makes
// them), the Entry meter the entry at hand. A checkpoint after every entry and piece; a stop
// request ends the command with Cancelled.
//
// A size that differs from the catalogue's is not an error: it is returned (and logged when a
// log folder is given), except for names whose last three characters are "JPG" in any case.
#pragma once

#include "archive/catalogue.h"
#include "common/progress.h"
#include "extract/extract_error.h"
#include "common/free_space.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dravik {

enum class PieceWay {
    WorkDir,   // the desktop program: scratch files and `odkoduj` in the work folder, one thread
    InMemory,  // dravik-cli: rp_context per thread
};

struct ExtractSettings {
    std::string output_folder;  // must exist; with or without a trailing '/'
    PieceWay way = PieceWay::InMemory;
    std::string work_dir;        // for PieceWay::WorkDir, ending in '/'
    unsigned jobs = 1;           // threads for PieceWay::InMemory
    std::string error_log_folder;  // where "error_log.txt" grows, ending in '/'; empty: no log
    // The space available below a folder; replaced by tests.
    std::function<std::int64_t(const std::string&)> free_space = available_space;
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
