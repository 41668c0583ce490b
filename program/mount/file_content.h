// The bytes of one file a mount shows, and the data files of the staging folder that hold the
// staged ones (`data/N`).
//
// A file's content is always in exactly one of these states:
//  * InArchive: in the tree and unchanged: its bytes are the archive file's (base_id), read
//    through the BaseSource; nothing is on disk for it.
//  * Refused: in the tree and unchanged, but extraction refuses the archive file: none of its
//    bytes can be read (EIO), so it opens only to be replaced whole (O_TRUNC); it can be
//    deleted and renamed.
//  * Staged: in the tree, its bytes in the data file data/N (data_no), which the staged-changes
//    list names; its size and time are the data file's own.
//  * Gone: out of the tree (unlinked, or renamed over), kept while a handle is open on it or
//    the kernel still knows its number: reads, writes, truncation and getattr go on, but
//    nothing of it is counted, listed or written back. Its bytes stay where they were when it
//    left, which `left_as` says (InArchive, Refused or Staged); a Staged one's data file lost
//    its name then, and the open descriptor keeps the bytes.
// How it changes:
//  * InArchive -> Staged: the first write or truncation that changes it copies the archive's
//    bytes that are kept into a new data file (copy-up); opening with O_TRUNC copies none.
//  * Refused -> Staged: truncation to 0, which is what opening with O_TRUNC does; any other
//    truncation, and any write, would need its bytes and fail with EIO.
//  * InArchive, Refused or Staged -> Gone: leave_tree().
//  * Gone, left as InArchive or Refused -> Gone, left as Staged: a copy-up after it left; the
//    new data file loses its name at once.
// A copy-up that fails leaves the state as it was and no data file behind.
//
// Locks of one content: `io` serialises the changes of its bytes (write, truncation, copy-up)
// and is taken before the tree's lock of names; `meta` guards every field below it and is taken
// last, and briefly. Reads copy their bytes under neither. Distinct files change in parallel.
//
// Every write to a data file (making it, copy-up, writes, truncation that grows it) passes the
// fault seam (common/file_io.h, FaultHook) with the data file's path, so tests can fill the disk.
#pragma once

#include "common/unique_fd.h"
#include "mount/archive_budget.h"
#include "mount/base_source.h"
#include "mount/node_info.h"

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

namespace dravik::mount {

enum class ContentState { InArchive, Refused, Staged, Gone };

struct FileContent {
    std::mutex io;
    std::mutex meta;
    ContentState state = ContentState::InArchive;
    ContentState left_as = ContentState::InArchive;  // Gone only: the state it left the tree in
    std::uint64_t base_id = 0;  // InArchive, Refused: the archive file
    std::uint64_t data_no = 0;  // Staged: the data file's number
    std::uint64_t size = 0;
    std::uint64_t bounded = 0;  // the size counted in the archive estimate
    struct timespec mtime {};
    UniqueFd fd;    // the data file while handles are open (or during a change)
    int opens = 0;  // handles open on it

    // Where the bytes are: the state itself, or for Gone the state it left in.
    ContentState bytes_in() const { return state == ContentState::Gone ? left_as : state; }
};

// The contents of one mount and the data files behind them.
//
// Answers follow the file system calls: 0 or a byte count on success, a negative errno on
// refusal. Every function may be called from several threads at once, each taking the locks of
// the content it is given as described above, unless it says that the caller holds the tree's
// lock of names.
class ContentStore {
public:
    // Data files go to `data_folder`. `names` is the tree's lock of names; `save_list` writes the
    // staged-changes list of the tree as it is now (0 or -errno) and is called with `names` held,
    // when a copy-up lists its file. A read-only store answers EROFS to every change.
    ContentStore(const BaseSource& base, std::string data_folder, bool read_only, ArchiveBudget& budget,
                 std::mutex& names, std::function<int()> save_list);

    std::string data_path(std::uint64_t number) const;
    // The first number not handed out yet (the list keeps it).
    std::uint64_t next_number() const { return next_number_.load(); }

    // ---- making contents

    // An archive file in the tree: InArchive, or Refused when extraction refuses it.
    static std::shared_ptr<FileContent> archive_file(const BaseSource::File& file, struct timespec mtime);
    // The data file `number` that a resumed list names for `shown_path`, Staged with its size and
    // time. Throws Error naming the data file when it is missing.
    std::shared_ptr<FileContent> listed_data_file(std::uint64_t number, const std::string& shown_path) const;
    // After a resume: numbers from `next` on are free, and so are those above every data file
    // that `listed` holds. With `tidy`, data files that no listed number names are removed
    // (left by a crash between making one and listing it, or by files deleted since).
    void resume_numbers(std::uint64_t next, const std::unordered_set<std::uint64_t>& listed, bool tidy);
    // A new empty Staged content with a data file of its own, made and named durably and open,
    // counted as opened once; or -errno with nothing made.
    int new_file(std::shared_ptr<FileContent>& made);
    // Undoes new_file for a content that never made it into the tree.
    void discard_new(FileContent& content);

    // ---- calls on a content

    // Counts one more open with open(2)'s `flags` (O_ACCMODE, O_TRUNC): a Refused file opens
    // only with O_TRUNC for writing (EIO), and O_TRUNC empties it first.
    int open(FileContent& content, int flags);
    // The end of an open: its descriptor closes once nothing else uses it.
    void close(FileContent& content);
    int read(FileContent& content, std::uint64_t offset, void* buffer, std::size_t n);
    // A write that stored some of its bytes returns that count; the file then holds exactly
    // those. EFBIG at 2 GiB; ENOSPC when the archive estimate would pass its limit.
    int write(FileContent& content, bool append, std::uint64_t offset, const void* buffer, std::size_t n);
    int truncate(FileContent& content, std::uint64_t size);
    // Flushes a staged file's data to disk.
    int sync(FileContent& content);
    // Sets its modification time; an archive file's time is kept in the list, so with `listed`
    // (the caller holds the lock of names and the file is in the tree) the list is written.
    int set_time(FileContent& content, struct timespec time, bool listed);
    // The file left the tree (Gone); a Staged one's data file loses its name. Returns the
    // estimate it no longer takes. The caller holds the lock of names.
    std::int64_t leave_tree(FileContent& content);

    // What getattr gives for the file numbered `id` (takes `meta`).
    static void describe(FileContent& content, NodeId id, NodeInfo& info);

private:
    int new_data_file(std::uint64_t number, UniqueFd& fd) const;
    int copy_up(FileContent& c, std::uint64_t keep);
    bool account(FileContent& c, std::uint64_t size);
    int ensure_fd(FileContent& c) const;
    static void close_if_unused(FileContent& c);

    const BaseSource& base_;
    const std::string data_folder_;
    const bool read_only_;
    ArchiveBudget& budget_;
    std::mutex& names_;
    const std::function<int()> save_list_;
    std::atomic<std::uint64_t> next_number_{0};
};

}  // namespace dravik::mount
