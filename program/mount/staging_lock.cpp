#include "mount/staging_lock.h"

#include "common/descriptor_io.h"
#include "common/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace dravik::mount {
namespace {

constexpr int kAttempts = 10;
constexpr auto kPause = std::chrono::milliseconds(2);
constexpr std::size_t kLongestHolder = 4096;

std::string lock_path(const std::string& staging_folder) { return staging_folder + ".lock"; }

// The holder's line, as far as it was written.
std::string holder_in(int fd) {
    std::string text(kLongestHolder, '\0');
    text.resize(read_fully_at(fd, text.data(), text.size(), 0).done);
    return text.substr(0, text.find('\n'));
}

// Whether `fd` still is the file named `path` (its last owner may have removed it after we
// opened it and before we locked it).
bool still_named(int fd, const std::string& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

StagingLock::Held::Held(const std::string& staging_folder, std::string holder)
    : Error(ErrorKind::Other, staging_folder, "in use by " + (holder.empty() ? std::string("another program") : holder)),
      holder_(std::move(holder)) {}

StagingLock StagingLock::acquire(const std::string& staging_folder, const std::string& holder) {
    const std::string path = lock_path(staging_folder);
    for (int attempt = 1;; ++attempt) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) throw_errno(ErrorKind::CannotWrite, path, "cannot make the lock", errno);
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) throw_errno(ErrorKind::CannotWrite, path, "cannot lock", errno);
            if (attempt >= kAttempts) throw Held(staging_folder, holder_in(fd.get()));
            std::this_thread::sleep_for(kPause);
            continue;
        }
        if (!still_named(fd.get(), path)) continue;
        StagingLock lock(path, std::move(fd));
        lock.describe(holder);
        return lock;
    }
}

std::optional<std::string> StagingLock::holder_of(const std::string& staging_folder) {
    const UniqueFd fd(::open(lock_path(staging_folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return std::nullopt;
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return std::nullopt;
    return holder_in(fd.get());
}

StagingLock::~StagingLock() {
    // Removed while still locked: whoever opens the name next makes a new file.
    if (fd_) remove_file_quietly(path_);
}

void StagingLock::describe(const std::string& holder) {
    const std::string line = holder + "\n";
    if (write_fully_at(fd_.get(), line.data(), line.size(), 0).error != 0) return;
    if (::ftruncate(fd_.get(), static_cast<off_t>(line.size())) != 0) {
        // An older, longer line's end stays past the new line, where no reader looks.
    }
}

}  // namespace dravik::mount
