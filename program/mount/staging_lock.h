// One live owner of a staging folder at a time: a mount for as long as it serves, a window
// while it edits the archive, a command clearing what a dead mount left. Owning is holding an
// exclusive flock(2) on the file `<staging folder>.lock` beside the folder:
//  * the lock belongs to one open file description, opened close-on-exec: programs the owner
//    starts do not hold it, while a child made by fork() shares it, so a mount that detaches
//    keeps it in the serving child even after the starting process has left with _exit();
//  * the system drops it when the owner's last descriptor closes, however the process ends
//    (killed included), so a dead owner never holds a folder;
//  * a second owner is refused even within the same process (another open file description);
//  * the file holds one line saying who holds it ("dravik-cli mount at /mnt (pid 42)"), which
//    a refused owner is told;
//  * the owner removes the file as it lets go; an owner that locked a file that was removed
//    meanwhile notices and locks the new one instead, so two owners never hold two files of
//    one name. Removing the file behind a live owner's back is not guarded against.
//
// Threads: acquire() and holder_of() may run anywhere at once; one StagingLock object is used
// by one thread at a time.
#pragma once

#include "common/error.h"
#include "common/unique_fd.h"

#include <optional>
#include <string>

namespace dravik::mount {

class StagingLock {
public:
    // The refusal of a folder another owner holds: "FOLDER: in use by HOLDER".
    class Held : public Error {
    public:
        Held(const std::string& staging_folder, std::string holder);
        // What the holder says of itself ("" when it said nothing yet).
        const std::string& holder() const { return holder_; }

    private:
        std::string holder_;
    };

    // Takes the lock of `staging_folder` (which need not exist; its parent must) for `holder`,
    // a line saying who holds it. Throws Held when another owner holds it (after waiting a few
    // milliseconds, as holder_of() holds it for a moment), and Error naming the lock file when
    // it cannot be made or locked.
    static StagingLock acquire(const std::string& staging_folder, const std::string& holder);

    // What the owner of `staging_folder`'s lock says of itself; nothing when no one owns it.
    // It looks by taking a shared lock for a moment, so an acquire() at that very moment waits.
    static std::optional<std::string> holder_of(const std::string& staging_folder);

    StagingLock(StagingLock&& other) noexcept = default;
    StagingLock& operator=(StagingLock&& other) = delete;
    // Removes the lock file and lets go.
    ~StagingLock();

    // Says anew who holds it (a mount that detached says its serving pid). A line that cannot
    // be written leaves the old one; the lock holds regardless.
    void describe(const std::string& holder);

    const std::string& path() const { return path_; }

private:
    StagingLock(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    std::string path_;
    UniqueFd fd_;
};

}  // namespace dravik::mount
