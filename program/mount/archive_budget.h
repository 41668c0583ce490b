// What the archive a mount's tree would build may still take: a conservative estimate of its
// size, held under the format's 2 GiB, and the count of folders a build writes, held under the
// game's limit. A change that would cross either is refused when it is made (ENOSPC), never
// dropped at write-back.
//
// The estimate is the archive's fixed bytes (lead byte, header, trailer), a DirTable line for
// each folder, each file's name, terminator and record, and the most each file's pieces may
// take stored (fs::stored_size_bound of its size). Only growth is ever refused, so a tree whose
// estimate is already past the limit still takes every change that does not grow it.
// Chaser builds drop folders without files, so Chaser counts only folders holding files.
//
// Threads: grow() may be called from several threads at once (writes of distinct files run in
// parallel); the folder count is changed only under the tree's lock of names.
#pragma once

#include "format/format.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dravik::mount {

class ArchiveBudget {
public:
    // Lead byte, header and trailer of every archive.
    static constexpr std::int64_t kFixedBytes = 1 + static_cast<std::int64_t>(fs::kHeaderSize + fs::kTrailerSize);

    explicit ArchiveBudget(const fs::GameFormat& format) : format_(format) {}

    // ---- what the parts of a tree cost in the archive

    // A file's name with its terminator, and its record.
    std::int64_t file_cost(std::size_t name_bytes) const {
        return static_cast<std::int64_t>(name_bytes) + 1 + format_.record_length;
    }
    // The most a file of `size` bytes may take stored.
    std::int64_t entry_bound(std::uint64_t size) const {
        return static_cast<std::int64_t>(fs::stored_size_bound(format_, size));
    }
    // A folder's DirTable line: its path (archive_path_bytes) and a terminator.
    static std::int64_t folder_cost(std::int64_t path_bytes) { return path_bytes + 1; }
    // Whether a build writes a folder (below the top) that holds `files` files.
    bool kept(std::size_t files) const { return format_.keeps_empty_folders || files > 0; }
    bool keeps_empty_folders() const { return format_.keeps_empty_folders; }

    // ---- the estimate

    // Adds `delta` unless that grows the estimate past the archive's limit (then false, and
    // nothing is added). A delta of 0 or less is always taken.
    bool grow(std::int64_t delta);
    // Starts again from a whole count of the tree.
    void reset(std::int64_t estimate, std::uint64_t kept_folders) {
        estimate_ = estimate;
        kept_folders_ = kept_folders;
    }

    // ---- the folders a build writes

    // Whether `delta` more kept folders stay within the game's limit (a delta of 0 or less
    // always does).
    bool folders_allow(std::int64_t delta) const {
        return delta <= 0 || kept_folders_ + static_cast<std::uint64_t>(delta) <= format_.folder_limit;
    }
    void add_kept_folders(std::int64_t delta) {
        kept_folders_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(kept_folders_) + delta);
    }

private:
    const fs::GameFormat& format_;
    std::atomic<std::int64_t> estimate_{kFixedBytes};
    std::uint64_t kept_folders_ = 0;
};

}  // namespace dravik::mount
