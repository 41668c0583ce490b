// Writing a file so that it appears complete or not at all: the data goes to a temporary
// file beside the target (".NAME.XXXXXX.part", created exclusively), which is flushed to
// disk and renamed over the target only by commit(). A failed or abandoned write removes the
// temporary and leaves any earlier file of the target's name untouched.
//
// A process that is killed cannot remove its temporary, so the next AtomicTarget of the same
// target removes the ones no live writer owns. Ownership is an exclusive flock(2) that a
// writer takes on its temporary right after creating it and holds until after the rename (on
// a descriptor of its own, so closing the written file does not drop it). The cleanup:
// - looks only at names in the target's folder that is_temporary_name(name,
//   bare_name_of(target)) accepts: never another file, nor another target's temporaries;
// - opens each without following a link, and passes over whatever is not a regular file;
// - keeps one whose lock it cannot take (a live writer, or a file system without flock);
// - keeps an empty one changed less than a minute ago, whose creator may not have locked it
//   yet (a writer locks before its first byte, so an unlocked temporary with data is stale);
// - removes the rest while holding their lock, once it has checked that the name still
//   refers to the file it locked;
// - ignores its own failures: it is housekeeping, and the write goes on regardless.
// Temporaries of a program that writes without the lock look stale to it.
#pragma once

#include "common/file_io.h"
#include "common/unique_fd.h"

#include <functional>
#include <string>

namespace dravik {

class AtomicTarget {
public:
    // Creates and locks the temporary in the target's folder, then removes the stale
    // temporaries of the same target (see above). Throws Error naming the target, never the
    // temporary, when the folder does not exist or cannot be written ("TARGET: cannot write
    // into its folder: REASON", the reason being the system's), or the target is a folder.
    explicit AtomicTarget(const std::string& target);
    ~AtomicTarget();  // not committed: closes and removes the temporary, then drops its lock
    AtomicTarget(const AtomicTarget&) = delete;
    AtomicTarget& operator=(const AtomicTarget&) = delete;

    OutputFile& file() { return file_; }
    const std::string& temp_path() const { return temp_; }
    const std::string& target_path() const { return target_; }

    // Flushes the temporary to disk, renames it over the target, drops the lock and flushes
    // the folder. Throws Error (and removes the temporary) when any step fails.
    // `before_rename`, when given, is called with the temporary's path once it is complete and
    // flushed, just before the rename: what it throws abandons the write, target untouched.
    void commit(const std::function<void(const std::string& temporary)>& before_rename = nullptr);

    // Whether `bare_name` looks like a temporary of a target named `target_bare_name`, so
    // that a temporary left by an interrupted build is never packed as a source file.
    static bool is_temporary_name(const std::string& bare_name, const std::string& target_bare_name);

private:
    void unlock() noexcept;

    std::string target_;
    std::string temp_;
    UniqueFd lock_;  // set while file_ is made, so it is declared before it
    OutputFile file_;
    bool committed_ = false;
};

}  // namespace dravik
