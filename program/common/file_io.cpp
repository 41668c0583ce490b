#include "common/file_io.h"

#include "common/error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace dravik {
namespace {

FaultHook* g_hook = nullptr;

int hook_open_read(const std::string& p) { return g_hook ? g_hook->on_open_read(p) : 0; }
int hook_open_write(const std::string& p) { return g_hook ? g_hook->on_open_write(p) : 0; }

}  // namespace

void set_fault_hook(FaultHook* hook) { g_hook = hook; }
FaultHook* fault_hook() { return g_hook; }

// ---- InputFile

InputFile::InputFile(const std::string& path) : path_(path) {
    if (int e = hook_open_read(path)) throw_errno(path, "cannot open", e);
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come; a
    // regular file reads the same either way, and anything else is refused below.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw_errno(path, "cannot open", errno);
    struct stat st{};
    if (::fstat(fd_, &st) != 0) {
        int e = errno;
        ::close(fd_);
        fd_ = -1;
        throw_errno(path, "cannot read its size", e);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw Error(path + ": not a regular file");
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

InputFile::InputFile(InputFile&& o) noexcept
    : path_(std::move(o.path_)), fd_(std::exchange(o.fd_, -1)), size_(o.size_) {}

InputFile& InputFile::operator=(InputFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(o.path_);
        fd_ = std::exchange(o.fd_, -1);
        size_ = o.size_;
    }
    return *this;
}

void InputFile::read_at(std::uint64_t offset, void* buffer, std::size_t n) const {
    if (offset > size_ || n > size_ - offset)
        throw Error(path_ + ": read of " + std::to_string(n) + " bytes at offset " + std::to_string(offset) +
                    " lies outside the file (" + std::to_string(size_) + " bytes)");
    if (g_hook) {
        if (int e = g_hook->on_read(path_, offset, n)) throw_errno(path_, "cannot read", e);
    }
    auto* p = static_cast<char*>(buffer);
    while (n > 0) {
        ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw_errno(path_, "cannot read", errno);
        }
        if (got == 0) throw Error(path_ + ": the file became shorter while it was being read");
        p += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
}

std::vector<std::uint8_t> InputFile::read_at(std::uint64_t offset, std::size_t n) const {
    std::vector<std::uint8_t> out(n);
    read_at(offset, out.data(), n);
    return out;
}

std::size_t InputFile::read_some(void* buffer, std::size_t n) {
    if (g_hook) {
        if (int e = g_hook->on_read(path_, 0, n)) throw_errno(path_, "cannot read", e);
    }
    for (;;) {
        ssize_t got = ::read(fd_, buffer, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw_errno(path_, "cannot read", errno);
    }
}

// ---- OutputFile

OutputFile::OutputFile(const std::string& path, Mode mode) : path_(path) {
    if (int e = hook_open_write(path)) throw_errno(path, "cannot create", e);
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
    if (mode != Mode::Update) flags |= O_CREAT;
    if (mode == Mode::Truncate) flags |= O_TRUNC;
    if (mode == Mode::Append) flags |= O_APPEND;
    if (mode == Mode::CreateNew) flags |= O_EXCL;
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) throw_errno(path, "cannot create", errno);
    if (mode == Mode::Append) {
        off_t end = ::lseek(fd_, 0, SEEK_END);
        position_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
}

OutputFile::OutputFile(OutputFile&& o) noexcept
    : path_(std::move(o.path_)), fd_(std::exchange(o.fd_, -1)), position_(o.position_) {}

OutputFile& OutputFile::operator=(OutputFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        path_ = std::move(o.path_);
        fd_ = std::exchange(o.fd_, -1);
        position_ = o.position_;
    }
    return *this;
}

void OutputFile::write(const void* data, std::size_t n) {
    write_all(data, n, position_, false);
    position_ += n;
}

void OutputFile::write_at(std::uint64_t offset, const void* data, std::size_t n) { write_all(data, n, offset, true); }

// Writes all of `data`, at `offset` (positional) or at the file's current position. A write that
// stores nothing is a full disk: the kernel reports ENOSPC only on the next call.
void OutputFile::write_all(const void* data, std::size_t n, std::uint64_t offset, bool positional) {
    if (fd_ < 0) throw Error(path_ + ": write after close");
    if (g_hook) {
        if (int e = g_hook->on_write(path_, offset, n)) throw_errno(path_, "cannot write", e);
    }
    auto* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t put = positional ? ::pwrite(fd_, p, n, static_cast<off_t>(offset)) : ::write(fd_, p, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            throw_errno(path_, "cannot write", errno);
        }
        if (put == 0) throw_errno(path_, "cannot write", ENOSPC);
        p += put;
        n -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
}

void OutputFile::close() {
    if (fd_ < 0) return;
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) throw_errno(path_, "cannot finish writing", errno);
}

// ---- directories

void make_directory(const std::string& path) {
    if (g_hook) {
        if (int e = g_hook->on_make_directory(path)) throw_errno(path, "cannot create folder", e);
    }
    if (::mkdir(path.c_str(), 0777) == 0) return;
    int e = errno;
    struct stat st{};
    if (e == EEXIST && ::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return;
        if (S_ISLNK(st.st_mode)) throw Error(path + ": is a symbolic link, not a folder; refusing to write through it");
        throw Error(path + ": exists and is not a folder");
    }
    throw_errno(path, "cannot create folder", e);
}

void remove_file_quietly(const std::string& path) noexcept { ::unlink(path.c_str()); }

}  // namespace dravik
