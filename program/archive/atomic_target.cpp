/*
 * Writes a file under a hidden temporary name beside its target and makes it appear under the
 * target's name only when commit() renames it over. The constructor picks a name of the form
 * .NAME.XXXXXX.part, with six random letters or digits, and creates it exclusively. Unless
 * commit() got as far as its rename, the destructor closes and removes that temporary. commit()
 * comes after all writes: it closes and flushes the file, renames it, then flushes the folder.
 * is_temporary_name recognises the same name pattern.
 */
#include "archive/atomic_target.h"

#include "common/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace dravik {
namespace {

constexpr const char* kSuffix = ".part";
constexpr std::size_t kRandomLength = 6;

std::string random_text() {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string s;
    // sizeof chars counts the terminating NUL, so subtracting one keeps every index among the 62
    // letters and digits.
    for (std::size_t i = 0; i < kRandomLength; ++i) s += chars[rd() % (sizeof chars - 1)];
    return s;
}

OutputFile create_temporary(const std::string& target, std::string& temp) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw Error(target + ": is a folder, not a file");
    std::string folder = folder_of(target);
    if (::stat(folder.c_str(), &st) != 0) throw_errno(ErrorKind::CannotWrite, target, "cannot write into its folder", errno);
    if (!S_ISDIR(st.st_mode)) throw Error(target + ": its folder is not a folder");
    // A bare "a.arc" gives the prefix ".a.arc." with no folder, while "out/a.arc" gives
    // "out/.a.arc.".
    std::string prefix = (folder == "." && target.find('/') == std::string::npos ? std::string() : folder + "/") + "." +
                         bare_name_of(target) + ".";
    for (int attempt = 0;; ++attempt) {
        temp = prefix + random_text() + kSuffix;
        // A name that already exists, even as a dangling link, is skipped without opening; a
        // failed exclusive create is retried until attempt reaches 20, then rethrown.
        if (::lstat(temp.c_str(), &st) == 0) continue;
        try {
            return OutputFile(temp, OutputFile::Mode::CreateNew);
        } catch (const Error&) {
            if (attempt >= 20) throw;
        }
    }
}

void sync_path(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw_errno(ErrorKind::CannotWrite, path, "cannot flush to disk", errno);
    int rc = ::fsync(fd);
    int e = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the data itself was synced already.
    if (rc != 0 && !(flags & O_DIRECTORY && (e == EINVAL || e == EROFS))) throw_errno(ErrorKind::CannotWrite, path, "cannot flush to disk", e);
}

}  // namespace

std::string folder_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    // "/x" yields "/", and "x" yields ".".
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string bare_name_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

AtomicTarget::AtomicTarget(const std::string& target) : target_(target), file_(create_temporary(target, temp_)) {}

AtomicTarget::~AtomicTarget() {
    if (!committed_) {
        try {
            file_.close();
        } catch (...) {
        }
        remove_file_quietly(temp_);
    }
}

void AtomicTarget::commit() {
    file_.close();
    sync_path(temp_, O_RDONLY);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) throw_errno(ErrorKind::CannotWrite, target_, "cannot replace it with the new archive", errno);
    // Set right after the rename, so the destructor never deletes what is now the target, even
    // when the folder flush below throws.
    committed_ = true;
    sync_path(folder_of(target_), O_RDONLY | O_DIRECTORY);
}

bool AtomicTarget::is_temporary_name(const std::string& bare_name, const std::string& target_bare_name) {
    std::string prefix = "." + target_bare_name + ".";
    std::string suffix = kSuffix;
    // The exact length requires exactly six characters between prefix and suffix, so
    // ".a.arc.abc.part" does not match.
    return bare_name.size() == prefix.size() + kRandomLength + suffix.size() && bare_name.starts_with(prefix) &&
           bare_name.ends_with(suffix);
}

}  // namespace dravik
