// Building an archive for either game from what a build reads (build_source.h): the
// directories collected by scan_source_folder in a folder on disk, or another source.
//
// One builder for the desktop program and dravik-cli: build_archive_in_memory encodes pieces
// ahead on `jobs` threads of a WorkerPool, each with its own codec context, and writes them in
// packing order on the calling thread, which reports the progress (and, for the window, lets
// events through). It writes the same bytes for the same tree whatever the number of threads.
// Only the calling thread reports and checks for a stop; the workers only encode and check pieces.
//
// The archive: LeadByte, the EntryData of every file back to back in packing order
// (directories in list order, files by name within each), then the header, DirTable,
// NameTable, records and trailer. Battle Isle: every non-empty piece XORed with 212 and
// stored encoded, VersionCode 3, 20-byte records, GameConstant 4096, directories without
// files kept. Chaser: a piece is stored encoded only when that shrinks it (or turns 1 byte
// into 2), VersionCode 2, 16-byte records, GameConstant 8192, directories without files
// dropped. An empty file gets Offset 1, both sizes 0 and VersionCode 2.
//
// Safety: every limit of the format (Chaser's 65535 directories, files of 2 GiB or more,
// int32 counts and table sizes) and every name is checked before anything is written. The
// archive is written under a temporary name beside the target and renamed over it only when
// complete: a refused, failed or cancelled build leaves an earlier target untouched and no
// temporary behind. The target itself (and a temporary left by an interrupted build) is
// never packed, even when it lies inside the source tree. A file that vanishes, shrinks or
// cannot be read stops the build with an Error naming it; a failing codec call stops it too.
// Whatever the source, the same checks apply, and a file is read a piece (16384 bytes) at a
// time, never whole.
//
// Progress: the phases CountingSpace, PreparingRecords, MakingHeader, AddingNames, then idle()
// for one stop check and Packing with the target's file name; per file item() with its relative
// path (archive bytes) and item_done() with the bytes packed of the bytes needed, the Overall
// gauge in bytes; finished() at the end, idle() when the free space refuses the build. A
// checkpoint after every directory, piece and file (Cancelled when the face asks to stop).
#pragma once

#include "format/format.h"
#include "archive/build_source.h"
#include "archive/source_scan.h"
#include "common/error.h"
#include "common/progress.h"
#include "pieces/piece_codec.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dravik {

struct BuildRequest {
    std::string source_folder;      // the chosen folder
    std::vector<SourceDir> dirs;    // scan_source_folder(source_folder), in list order
    fs::Game game = fs::Game::BattleIsle;
    std::string target;             // the archive to write; an existing file is replaced
    // Free bytes for the user in a folder, -1 when unknown. Empty: available_space.
    std::function<std::int64_t(const std::string& folder)> free_space;
    // Pieces are taken from these archives instead of being encoded where their stored bytes
    // hold exactly the piece's encoder input (archive/piece_reuse.h). Each must open as an
    // archive, or the build is refused with an Error naming it before anything is written.
    std::vector<std::string> reuse_from{};
    // Also take pieces from the existing target, when it opens as an archive (a target that
    // does not is replaced as ever). The old target stays readable until the new one is
    // renamed over it.
    bool reuse_target = false;
    // Called with the temporary's path once the new archive is complete and flushed under it,
    // just before it is renamed over the target (a write-back records the new archive's
    // identity here). What it throws abandons the build; the target stays as it was.
    std::function<void(const std::string& temporary)> before_commit{};
    // What the build reads instead of source_folder and dirs (which are then not looked at),
    // e.g. a mount's tree; it must outlive the build. Null: the folder (folder_source.h).
    const BuildSource* source = nullptr;
};

struct BuildSummary {
    // The directories in the DirTable, in list order: the request's dirs, less those without
    // files in a Chaser build (files as the build listed them, without its own target).
    std::vector<SourceDir> dirs;
    std::int32_t dir_count = 0;   // dirs.size()
    std::int32_t file_count = 0;  // files packed
    std::int64_t bytes = 0;       // their plain bytes
    std::uint64_t archive_size = 0;
    std::uint64_t pieces_reused = 0;   // stored bytes taken from an earlier archive
    std::uint64_t pieces_encoded = 0;  // pieces that went through the encoder
    // What the build's own listing left out, beside what the scan counted (source_scan.h): the
    // file listing's share of every collected directory, the target and temporaries of it
    // found in the tree (OwnTarget) and, in a Chaser build, the directories dropped for having
    // no file (EmptyFolder). Paths begin with the source's folder(): the request's source_folder.
    ScanSkips skips;
};

// A build refused before anything was written throws an Error of kind NoDirectory (the
// source has no directory to pack), NotEnoughSpace (free space below the needed space, or
// unknown), NameNotStorable or EntryDamaged (from the source's listing) or Unwritable (a
// count or size that the archive format cannot hold); what() is a complete English message
// for every kind.
BuildSummary build_archive_in_memory(const BuildRequest& request, unsigned jobs,
                                     Progress& progress = silent_progress());
// The builder with any piece codec, encoding on the calling thread (tests make a codec fail).
BuildSummary build_archive(const BuildRequest& request, PieceCodec& codec, Progress& progress = silent_progress());

// ---- the steps, for the faces and for tests

// ListedDir and FileToPack: build_source.h.

// Drops every directory without files (Chaser), keeping the others' order.
void RemoveEmptyDirs(std::vector<ListedDir>& dirs);
// Every file of every directory, directory by directory in list order, by name within one;
// `source_folder` begins each disk_path.
std::vector<FileToPack> CollectFiles(const std::string& source_folder, const std::vector<ListedDir>& dirs);

}  // namespace dravik
