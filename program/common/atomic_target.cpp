#include "common/atomic_target.h"

#include "common/descriptor_io.h"
#include "common/durable_files.h"
#include "common/error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>
#include <utility>

namespace dravik {
namespace {

constexpr const char* kSuffix = ".part";
constexpr std::size_t kRandomLength = 6;
constexpr int kAttempts = 20;
constexpr long kCreatorGrace = 60;  // seconds

std::string random_text() {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string s;
    for (std::size_t i = 0; i < kRandomLength; ++i) s += chars[rd() % (sizeof chars - 1)];
    return s;
}

[[noreturn]] void refuse_folder(const std::string& target, const std::string& reason) {
    throw Error(ErrorKind::CannotWrite, target, reason, target + ": cannot write into its folder: " + reason);
}

// The owner of a temporary holds its lock through a duplicate of the written descriptor:
// one open file description, so the lock outlives closing the written file and lasts until
// the duplicate is closed too. Holds nothing when the temporary was unlinked before the lock
// was had (a cleaner whose clock took it for old), so that another name is tried.
UniqueFd lock_temporary(const OutputFile& file, const std::string& target) {
    UniqueFd fd(::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0));
    if (!fd) {
        int e = errno;
        remove_file_quietly(file.path());
        throw_errno(ErrorKind::CannotWrite, target, "cannot write into its folder", e);
    }
    // Blocking: a cleaner holds the lock of a file it inspects only for a moment. Where the
    // file system cannot lock, no cleaner can take the lock either, so none removes ours.
    retry_interrupted([&] { return ::flock(fd.get(), LOCK_EX); });
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && st.st_nlink == 0) fd.reset();
    return fd;
}

OutputFile create_temporary(const std::string& target, std::string& temp, UniqueFd& lock) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw Error(target + ": is a folder, not a file");
    std::string folder = folder_of(target);
    if (::stat(folder.c_str(), &st) != 0) throw_errno(ErrorKind::CannotWrite, target, "cannot write into its folder", errno);
    if (!S_ISDIR(st.st_mode)) throw Error(target + ": its folder is not a folder");
    std::string prefix = (folder == "." && target.find('/') == std::string::npos ? std::string() : folder + "/") + "." +
                         bare_name_of(target) + ".";
    for (int attempt = 1;; ++attempt) {
        temp = prefix + random_text() + kSuffix;
        std::optional<OutputFile> file;
        try {
            file.emplace(temp, OutputFile::Mode::CreateNew);
        } catch (const Error& e) {
            // A name taken meanwhile is worth another try; anything else is the folder's
            // refusal, and the user knows the target, not the name of its temporary.
            if (::lstat(temp.c_str(), &st) == 0 && attempt < kAttempts) continue;
            refuse_folder(target, e.reason());
        }
        lock = lock_temporary(*file, target);
        if (lock) return std::move(*file);
        if (attempt >= kAttempts) refuse_folder(target, "its temporary files keep vanishing");
    }
}

// An empty temporary that changed within the grace period may belong to a writer that has
// created it but not yet locked it. A change time ahead of our clock counts as recent.
bool maybe_unlocked_yet(const struct stat& st) {
    if (st.st_size != 0) return false;
    struct timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return true;
    return now.tv_sec - st.st_ctim.tv_sec < kCreatorGrace;
}

void remove_if_stale(int dir_fd, const char* name) {
    struct stat named {};
    // Only a regular file is opened at all: opening a device can have effects of its own.
    if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
    // Closing drops our lock only after the name is gone, so a writer never gets a removed file.
    const UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return;
    struct stat held {};
    if (::fstat(fd.get(), &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstat(fd.get(), &held) == 0 && !maybe_unlocked_yet(held) &&
        ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        ::unlinkat(dir_fd, name, 0);
}

// Temporaries of `target` left by killed writers; `own` is the one just made.
void remove_stale_temporaries(const std::string& target, const std::string& own) noexcept {
    DIR* dir = ::opendir(folder_of(target).c_str());
    if (!dir) return;
    try {
        const std::string bare = bare_name_of(target);
        const std::string own_bare = bare_name_of(own);
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name == own_bare || !AtomicTarget::is_temporary_name(entry->d_name, bare)) continue;
            remove_if_stale(::dirfd(dir), entry->d_name);
        }
    } catch (...) {
    }
    ::closedir(dir);
}

void sync_file(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw_errno(ErrorKind::CannotWrite, path, "cannot flush to disk", errno);
    if (::fsync(fd.get()) != 0) throw_errno(ErrorKind::CannotWrite, path, "cannot flush to disk", errno);
}

}  // namespace

AtomicTarget::AtomicTarget(const std::string& target)
    : target_(target), file_(create_temporary(target, temp_, lock_)) {
    remove_stale_temporaries(target_, temp_);
}

AtomicTarget::~AtomicTarget() {
    if (!committed_) {
        try {
            file_.close();
        } catch (...) {
        }
        remove_file_quietly(temp_);
    }
    unlock();
}

void AtomicTarget::unlock() noexcept { lock_.reset(); }

void AtomicTarget::commit(const std::function<void(const std::string& temporary)>& before_rename) {
    file_.close();
    sync_file(temp_);
    if (before_rename) before_rename(temp_);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) throw_errno(ErrorKind::CannotWrite, target_, "cannot replace it with the new archive", errno);
    committed_ = true;
    // Only now: an unlocked temporary that still had its name could be taken for stale.
    unlock();
    // Some file systems cannot sync a folder; the data itself was synced already.
    if (int e = sync_folder(folder_of(target_)); e != 0 && e != EINVAL && e != EROFS)
        throw_errno(ErrorKind::CannotWrite, folder_of(target_), "cannot flush to disk", e);
}

bool AtomicTarget::is_temporary_name(const std::string& bare_name, const std::string& target_bare_name) {
    std::string prefix = "." + target_bare_name + ".";
    std::string suffix = kSuffix;
    return bare_name.size() == prefix.size() + kRandomLength + suffix.size() && bare_name.starts_with(prefix) &&
           bare_name.ends_with(suffix);
}

}  // namespace dravik
