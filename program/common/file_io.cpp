/*
 * Wraps descriptors for the core's file work. InputFile opens only regular files and reads by
 * position or in sequence, and OutputFile opens or creates a regular file and writes whole
 * buffers. OutputFolder keeps an O_PATH handle through which names are made and opened without
 * following links. Failures to open, read or write are thrown as Errors that name the disk path,
 * while the system call gets the name relative to the folder's descriptor. A FaultHook, when one
 * is set, is asked first and may answer with an errno to throw.
 */
#include "common/file_io.h"

#include "common/descriptor_io.h"
#include "common/error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace dravik {
namespace {

// One pointer for the whole process, read without a lock; while it is null, every hook check below
// does nothing.
FaultHook* g_hook = nullptr;

// A non-zero answer is an errno that the caller throws as if the open had failed with it; 0 lets
// the open go ahead.
int hook_open_read(const std::string& p) { return g_hook ? g_hook->on_open_read(p) : 0; }
int hook_open_write(const std::string& p) { return g_hook ? g_hook->on_open_write(p) : 0; }

}  // namespace

void set_fault_hook(FaultHook* hook) { g_hook = hook; }
FaultHook* fault_hook() { return g_hook; }

// When the hook refuses the whole write, it is asked again block by block, each step running to
// the next 4096-byte boundary. Example: position 4000 and n 200 ask for 96 bytes at 4000, then 104
// at 4096; if only the second is refused, 96 is returned and refused keeps the hook's first
// answer.
std::size_t fault_write_room(const std::string& path, std::uint64_t position, std::size_t n, int& refused) {
    refused = g_hook ? g_hook->on_write(path, position, n) : 0;
    if (refused == 0) return n;
    constexpr std::uint64_t kBlock = 4096;
    std::size_t room = 0;
    while (room < n) {
        const std::uint64_t at = position + room;
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock - at % kBlock, n - room));
        if (g_hook->on_write(path, at, step) != 0) break;
        room += step;
    }
    // When every block passes on its own, the write counts as allowed after all.
    if (room == n) refused = 0;
    return room;
}

// ---- InputFile

InputFile::InputFile(const std::string& path) : path_(path) { open_at(AT_FDCWD, path, 0); }

// O_NOFOLLOW is used only here, so a symbolic link at a name inside a folder is not opened.
InputFile::InputFile(const OutputFolder& folder, const std::string& name) : path_(folder.path_of(name)) {
    open_at(folder.fd(), name, O_NOFOLLOW);
}

void InputFile::open_at(int dir_fd, const std::string& name, int extra_flags) {
    if (int e = hook_open_read(path_)) throw_errno(ErrorKind::CannotOpen, path_, "cannot open", e);
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come; a
    // regular file reads the same either way, and anything else is refused below.
    fd_.reset(::openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extra_flags));
    if (!fd_) throw_errno(ErrorKind::CannotOpen, path_, "cannot open", errno);
    struct stat st{};
    // errno is saved before fd_.reset(), and the descriptor is dropped, so nothing stays open when
    // the constructor throws.
    if (::fstat(fd_.get(), &st) != 0) {
        int e = errno;
        fd_.reset();
        throw_errno(ErrorKind::CannotRead, path_, "cannot read its size", e);
    }
    if (!S_ISREG(st.st_mode)) {
        fd_.reset();
        throw Error(ErrorKind::CannotOpen, path_, "not a regular file");
    }
    // The size is taken once, at open; read_at checks its bounds against it, so a file that
    // shrinks later shows up as a short read.
    size_ = static_cast<std::uint64_t>(st.st_size);
}

void InputFile::read_at(std::uint64_t offset, void* buffer, std::size_t n) const {
    // Testing n > size_ - offset keeps offset + n from overflowing, and the first test keeps the
    // subtraction from wrapping. Example: size 100, offset 90 and n 20 fail because 20 > 10.
    if (offset > size_ || n > size_ - offset)
        throw Error(path_ + ": read of " + std::to_string(n) + " bytes at offset " + std::to_string(offset) +
                    " lies outside the file (" + std::to_string(size_) + " bytes)");
    if (g_hook) {
        if (int e = g_hook->on_read(path_, offset, n)) throw_errno(ErrorKind::CannotRead, path_, "cannot read", e);
    }
    const Transfer t = read_fully_at(fd_.get(), buffer, n, offset);
    if (t.error != 0) throw_errno(ErrorKind::CannotRead, path_, "cannot read", t.error);
    // No error but fewer bytes means pread met the end of a file that is now shorter than when it
    // was opened.
    if (t.done < n) throw Error(ErrorKind::CannotRead, path_, "the file became shorter while it was being read");
}

std::vector<std::uint8_t> InputFile::read_at(std::uint64_t offset, std::size_t n) const {
    std::vector<std::uint8_t> out(n);
    read_at(offset, out.data(), n);
    return out;
}

std::size_t InputFile::read_some(void* buffer, std::size_t n) {
    if (g_hook) {
        // The descriptor's offset is not tracked, so the hook is told offset 0 for each sequential
        // read.
        if (int e = g_hook->on_read(path_, 0, n)) throw_errno(ErrorKind::CannotRead, path_, "cannot read", e);
    }
    const ssize_t got = retry_interrupted([&] { return ::read(fd_.get(), buffer, n); });
    if (got < 0) throw_errno(ErrorKind::CannotRead, path_, "cannot read", errno);
    return static_cast<std::size_t>(got);
}

std::string read_whole_file(const std::string& path) {
    // The system's words for what is there instead, as InputFile would only say "not a
    // regular file": the window shows them when a language file cannot serve.
    struct stat st{};
    // stat follows links, so a link to a folder reports EISDIR and any other non-regular file
    // EINVAL; when stat fails, InputFile below reports why.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw_errno(ErrorKind::CannotOpen, path, "cannot open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    InputFile in(path);
    // Reading until read returns 0 also takes in a file that grew. Example: size 10 gives 11 bytes
    // of room; a 15-byte file fills all 11, the room doubles to 22, 4 more bytes come, then 0, and
    // the string is cut to 15.
    std::string bytes(static_cast<std::size_t>(in.size()) + 1, '\0');  // one spare byte shows the end
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(bytes.size() * 2);
        const std::size_t got = in.read_some(bytes.data() + have, bytes.size() - have);
        if (got == 0) break;
        have += got;
    }
    bytes.resize(have);
    return bytes;
}

std::optional<std::string> read_whole_file_if_there(const std::string& path) {
    try {
        return read_whole_file(path);
    } catch (const Error& e) {
        // Only a name that does not resolve (ENOENT, a dangling link included) gives nullopt; any
        // other failure to open is rethrown.
        if (e.kind() == ErrorKind::CannotOpen && ::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return std::nullopt;
        throw;
    }
}

// ---- OutputFile

OutputFile::OutputFile(const std::string& path, Mode mode) : path_(path) { open_at(AT_FDCWD, path, mode); }

OutputFile::OutputFile(const OutputFolder& folder, const std::string& name, Mode mode) : path_(folder.path_of(name)) {
    open_at(folder.fd(), name, mode);
}

void OutputFile::open_at(int dir_fd, const std::string& name, Mode mode) {
    if (int e = hook_open_write(path_)) throw_errno(ErrorKind::CannotWrite, path_, "cannot create", e);
    // O_NOFOLLOW applies in every mode, so a symbolic link at the final name is refused rather
    // than written through.
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
    // Update needs an existing file; CreateNew fails with EEXIST when the name is taken; Truncate
    // empties the file; Append sends each write to the end.
    if (mode != Mode::Update) flags |= O_CREAT;
    if (mode == Mode::Truncate) flags |= O_TRUNC;
    if (mode == Mode::Append) flags |= O_APPEND;
    if (mode == Mode::CreateNew) flags |= O_EXCL;
    // O_NONBLOCK keeps a named pipe in the file's place from stopping us until a reader comes;
    // whatever is not a regular file (a pipe, a device) is then refused rather than written to.
    fd_.reset(::openat(dir_fd, name.c_str(), flags | O_NONBLOCK, 0666));
    // ENXIO: a pipe nobody reads, or a device that is not there.
    if (!fd_ && errno == ENXIO) throw Error(ErrorKind::CannotWrite, path_, "not a regular file; refusing to write to it");
    if (!fd_) throw_errno(ErrorKind::CannotWrite, path_, "cannot create", errno);
    struct stat st{};
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd_.reset();
        throw Error(ErrorKind::CannotWrite, path_, "not a regular file; refusing to write to it");
    }
    ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
    // In Append mode position_ starts at the end, which is what the hook is told; if lseek fails,
    // it starts at 0.
    if (mode == Mode::Append) {
        off_t end = ::lseek(fd_.get(), 0, SEEK_END);
        position_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
}

void OutputFile::write(const void* data, std::size_t n) {
    // position_ moves only after write_all returns, so a throw leaves it unchanged even if part of
    // the data was stored.
    write_all(data, n, position_, false);
    position_ += n;
}

void OutputFile::write_at(std::uint64_t offset, const void* data, std::size_t n) { write_all(data, n, offset, true); }

// Writes all of `data`, at `offset` (positional) or at the file's current position. A write that
// stores nothing is a full disk: the kernel reports ENOSPC only on the next call.
void OutputFile::write_all(const void* data, std::size_t n, std::uint64_t offset, bool positional) {
    // After close() fd_ is empty, and a later write becomes an Error instead of a write to a
    // closed descriptor.
    if (!fd_) throw Error(path_ + ": write after close");
    if (g_hook) {
        if (int e = g_hook->on_write(path_, offset, n)) throw_errno(ErrorKind::CannotWrite, path_, "cannot write", e);
    }
    const Transfer t = positional ? write_fully_at(fd_.get(), data, n, offset) : write_fully(fd_.get(), data, n);
    if (t.error != 0) throw_errno(ErrorKind::CannotWrite, path_, "cannot write", t.error);
}

void OutputFile::close() {
    if (!fd_) return;
    // release() empties fd_ before close runs, so a failed close is reported once and a second
    // close() returns at once.
    if (::close(fd_.release()) != 0) throw_errno(ErrorKind::CannotWrite, path_, "cannot finish writing", errno);
}

// ---- directories

namespace {

// Why `name` in `dir_fd` could not be made or opened as a folder: a link or a non-folder
// there is named as such, anything else by its errno.
[[noreturn]] void refuse_folder(int dir_fd, const std::string& name, const std::string& path, ErrorKind kind,
                                const char* what, int e) {
    struct stat st{};
    // AT_SYMLINK_NOFOLLOW describes the link itself; when the name cannot be examined at all, e is
    // reported under kind.
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) throw Error(ErrorKind::CannotCreateFolder, path, "is a symbolic link, not a folder; refusing to write through it");
        if (!S_ISDIR(st.st_mode)) throw Error(ErrorKind::CannotCreateFolder, path, "exists and is not a folder");
    }
    throw_errno(kind, path, what, e);
}

// O_PATH: only a handle to reach what is below; it needs no read permission on the folder.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

}  // namespace

OutputFolder::OutputFolder(const std::string& path) : path_(path) {
    fd_.reset(::open(path.empty() ? "." : path.c_str(), kFolderFlags));
    if (!fd_) throw_errno(ErrorKind::CannotOpen, path, "cannot open folder", errno);
}

std::string OutputFolder::path_of(const std::string& name) const {
    if (path_.empty()) return name;
    return path_.back() == '/' ? path_ + name : path_ + "/" + name;
}

OutputFolder OutputFolder::make_subfolder(const std::string& name) const {
    const std::string path = path_of(name);
    if (g_hook) {
        if (int e = g_hook->on_make_directory(path)) throw_errno(ErrorKind::CannotCreateFolder, path, "cannot create folder", e);
    }
    // An existing name is accepted here, and open_subfolder then refuses it unless it is a real
    // folder rather than a link to one.
    if (::mkdirat(fd_.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
        refuse_folder(fd_.get(), name, path, ErrorKind::CannotCreateFolder, "cannot create folder", errno);
    return open_subfolder(name);
}

OutputFolder OutputFolder::open_subfolder(const std::string& name) const {
    const std::string path = path_of(name);
    UniqueFd fd(::openat(fd_.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (!fd) refuse_folder(fd_.get(), name, path, ErrorKind::CannotOpen, "cannot open folder", errno);
    // O_PATH with O_NOFOLLOW opens a link itself rather than failing: check what was opened.
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fd.reset();
        refuse_folder(fd_.get(), name, path, ErrorKind::CannotOpen, "cannot open folder", ENOTDIR);
    }
    return OutputFolder(path, fd.release());
}

OutputFolder OutputFolder::open_below(const std::string& relative) const {
    // A fresh descriptor for this folder, so the walk down replaces only that copy and this folder
    // stays usable.
    OutputFolder at(path_, ::openat(fd_.get(), ".", kFolderFlags));
    if (!at.fd_) throw_errno(ErrorKind::CannotOpen, path_, "cannot open folder", errno);
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        // Empty pieces from a leading, doubled or trailing slash are skipped: "a//b/" opens a,
        // then b. Each piece goes through open_subfolder, so no link is followed at any level.
        if (slash > start) at = at.open_subfolder(relative.substr(start, slash - start));
        start = slash + 1;
    }
    return at;
}

// Flag 0 removes only entries that are not folders, and a failure is ignored.
void OutputFolder::remove(const std::string& name) const noexcept { ::unlinkat(fd_.get(), name.c_str(), 0); }

void make_directory(const std::string& path) {
    if (g_hook) {
        if (int e = g_hook->on_make_directory(path)) throw_errno(ErrorKind::CannotCreateFolder, path, "cannot create folder", e);
    }
    // EEXIST alone is not success: lstat decides, so a link is refused even when it points to a
    // folder. If lstat fails, the EEXIST itself is reported.
    if (::mkdir(path.c_str(), 0777) == 0) return;
    int e = errno;
    struct stat st{};
    if (e == EEXIST && ::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return;
        if (S_ISLNK(st.st_mode)) throw Error(ErrorKind::CannotCreateFolder, path, "is a symbolic link, not a folder; refusing to write through it");
        throw Error(ErrorKind::CannotCreateFolder, path, "exists and is not a folder");
    }
    throw_errno(ErrorKind::CannotCreateFolder, path, "cannot create folder", e);
}

int make_folder_path(const std::string& dir, unsigned mode, std::string* failed) {
    // Makes each prefix that ends before a slash, then the whole path; the search starts at 1, so
    // a lone leading "/" is never tried. Example: "/a/b" makes "/a", then "/a/b" once substr(0,
    // npos) gives the whole path, and an empty dir returns 0 without making anything.
    for (std::size_t pos = dir.find('/', 1);; pos = dir.find('/', pos + 1)) {
        const std::string prefix = dir.substr(0, pos);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
            const int e = errno;
            if (failed) *failed = prefix;
            return e;
        }
        if (pos == std::string::npos) return 0;
    }
}

std::string folder_of(const std::string& path) {
    // "a/b" gives "a", "/x" gives "/", "a/" gives "a", and a name without a slash gives ".".
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string bare_name_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    // realpath follows every link and needs the path to exist, so a missing file is a CannotOpen
    // "cannot find".
    if (!::realpath(path.c_str(), buf)) throw_errno(ErrorKind::CannotOpen, path, "cannot find", errno);
    return buf;
}

std::string join_path(const std::string& folder, const std::string& relative) {
    if (folder.empty()) return relative;
    if (relative.empty()) return folder;
    return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

// The unlink result is ignored, so a missing file is not reported.
void remove_file_quietly(const std::string& path) noexcept { ::unlink(path.c_str()); }

}  // namespace dravik
