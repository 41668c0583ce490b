#include "mount/file_content.h"

#include "common/descriptor_io.h"
#include "common/durable_files.h"
#include "common/error.h"
#include "common/file_io.h"
#include "format/format.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <vector>

namespace dravik::mount {
namespace {

constexpr std::uint64_t kFileLimit = fs::kSizeLimit;
constexpr std::size_t kCopyChunk = 1 << 20;

// Writes what the fault seam lets through of `n` bytes at `offset`; the errno that stopped it
// short is the disk's, or the seam's for what it held back.
Transfer write_data(int fd, const std::string& path, const void* data, std::size_t n, std::uint64_t offset) {
    int refused = 0;
    const std::size_t allowed = fault_write_room(path, offset, n, refused);
    Transfer t = write_fully_at(fd, data, allowed, offset);
    if (t.done == allowed && allowed < n) t.error = refused;
    return t;
}

// The fault seam's answer to a truncation that grows a data file from `from` to `to` bytes:
// the bytes it adds are written, as far as the disk is concerned.
int growth_refused(const std::string& path, std::uint64_t from, std::uint64_t to) {
    FaultHook* hook = fault_hook();
    return hook && to > from ? hook->on_write(path, from, static_cast<std::size_t>(to - from)) : 0;
}

}  // namespace

ContentStore::ContentStore(const BaseSource& base, std::string data_folder, bool read_only, ArchiveBudget& budget,
                           std::mutex& names, std::function<int()> save_list)
    : base_(base), data_folder_(std::move(data_folder)), read_only_(read_only), budget_(budget), names_(names),
      save_list_(std::move(save_list)) {}

std::string ContentStore::data_path(std::uint64_t number) const { return data_folder_ + "/" + std::to_string(number); }

// A new empty data file, its name made durable; 0 or -errno.
int ContentStore::new_data_file(std::uint64_t number, UniqueFd& fd) const {
    const std::string path = data_path(number);
    if (FaultHook* hook = fault_hook())
        if (int err = hook->on_open_write(path)) return -err;
    fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) return -errno;
    if (int err = sync_folder(data_folder_)) {
        fd.reset();
        remove_file_quietly(path);
        return -err;
    }
    return 0;
}

// ---- making contents

std::shared_ptr<FileContent> ContentStore::archive_file(const BaseSource::File& file, struct timespec mtime) {
    auto content = std::make_shared<FileContent>();
    content->state = file.refused ? ContentState::Refused : ContentState::InArchive;
    content->base_id = file.id;
    content->size = content->bounded = file.size;
    content->mtime = mtime;
    return content;
}

std::shared_ptr<FileContent> ContentStore::listed_data_file(std::uint64_t number, const std::string& shown_path) const {
    struct stat st {};
    if (::stat(data_path(number).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Error(ErrorKind::CannotOpen, data_path(number), "the staged contents of " + shown_path + " are missing");
    auto content = std::make_shared<FileContent>();
    content->state = ContentState::Staged;
    content->data_no = number;
    content->size = content->bounded = static_cast<std::uint64_t>(st.st_size);
    content->mtime = st.st_mtim;
    return content;
}

void ContentStore::resume_numbers(std::uint64_t next, const std::unordered_set<std::uint64_t>& listed, bool tidy) {
    for (std::uint64_t number : listed) next = std::max(next, number + 1);
    next_number_ = next;
    if (!tidy) return;
    DIR* dir = ::opendir(data_folder_.c_str());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // A data file is named by its number; any other name (one too long for a number
        // included) is not one of ours to keep.
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        const bool numeric = error == std::errc() && end == name.data() + name.size();
        if (!numeric || !listed.count(number)) remove_file_quietly(data_folder_ + "/" + name);
    }
    ::closedir(dir);
}

int ContentStore::new_file(std::shared_ptr<FileContent>& made) {
    const std::uint64_t number = next_number_.fetch_add(1);
    UniqueFd fd;
    if (int err = new_data_file(number, fd)) return err;
    made = std::make_shared<FileContent>();
    made->state = ContentState::Staged;
    made->data_no = number;
    made->mtime = change_time();
    made->fd = std::move(fd);
    made->opens = 1;
    return 0;
}

void ContentStore::discard_new(FileContent& content) {
    content.fd.reset();
    remove_file_quietly(data_path(content.data_no));
}

// ---- the parts of a change

// Turns an archive file into a staged data file holding its first `keep` bytes, and lists it.
// Under c.io, which the caller holds.
int ContentStore::copy_up(FileContent& c, std::uint64_t keep) {
    std::uint64_t base_id, size;
    ContentState before;
    {
        std::lock_guard meta(c.meta);
        if (c.bytes_in() == ContentState::Staged) return 0;
        before = c.state;
        base_id = c.base_id;
        size = c.size;
    }
    const std::uint64_t number = next_number_.fetch_add(1);
    const std::string path = data_path(number);
    UniqueFd fd;
    if (int err = new_data_file(number, fd)) return err;
    auto fail = [&](int err) {
        fd.reset();
        remove_file_quietly(path);
        return err;
    };
    const std::uint64_t copy = std::min(keep, size);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(copy, kCopyChunk)));
    std::uint64_t done = 0;
    while (done < copy) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), copy - done));
        std::size_t got = 0;
        try {
            got = base_.read(base_id, done, chunk.data(), n);
        } catch (const std::exception&) {
            return fail(-EIO);
        }
        if (got == 0) break;
        const Transfer t = write_data(fd.get(), path, chunk.data(), got, done);
        if (t.done != got) return fail(-t.error);
        done += got;
    }
    if (::fsync(fd.get()) != 0) return fail(-errno);
    std::lock_guard lock(names_);
    bool gone;
    {
        std::lock_guard meta(c.meta);
        gone = c.state == ContentState::Gone;
        if (gone)
            c.left_as = ContentState::Staged;
        else
            c.state = ContentState::Staged;
        c.data_no = number;
        c.size = done;
        c.fd = std::move(fd);
        c.mtime = change_time();
    }
    if (gone) {
        remove_file_quietly(path);
        return 0;
    }
    if (int err = save_list_()) {
        std::lock_guard meta(c.meta);
        c.state = before;
        c.size = size;
        fd = std::move(c.fd);
        return fail(err);
    }
    return 0;
}

// Sets the size counted for `c` to `size` (its bound in the estimate); false when that would
// pass the archive's limit. Under c.meta.
bool ContentStore::account(FileContent& c, std::uint64_t size) {
    if (c.state == ContentState::Gone) return true;
    if (!budget_.grow(budget_.entry_bound(size) - budget_.entry_bound(c.bounded))) return false;
    c.bounded = size;
    return true;
}

// Opens the data file of a staged content if it is not open. Under c.meta.
int ContentStore::ensure_fd(FileContent& c) const {
    if (c.bytes_in() != ContentState::Staged || c.fd) return 0;
    c.fd.reset(::open(data_path(c.data_no).c_str(), O_RDWR | O_CLOEXEC));
    return c.fd ? 0 : -errno;
}

// Closes the data file's descriptor once nothing uses it. Under c.meta.
void ContentStore::close_if_unused(FileContent& c) {
    if (c.opens == 0) c.fd.reset();
}

// ---- calls on a content

int ContentStore::open(FileContent& c, int flags) {
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    if (writing && read_only_) return -EROFS;
    const bool replacing = writing && (flags & O_TRUNC);
    {
        std::lock_guard meta(c.meta);
        // Its bytes cannot be read; only replacing it whole needs none of them.
        if (c.bytes_in() == ContentState::Refused && !replacing) return -EIO;
        if (int err = ensure_fd(c)) return err;
        ++c.opens;
    }
    if (replacing) {
        if (int err = truncate(c, 0)) {
            std::lock_guard meta(c.meta);
            --c.opens;
            close_if_unused(c);
            return err;
        }
    }
    return 0;
}

void ContentStore::close(FileContent& c) {
    // A writer of this file still inside its change keeps the descriptor until it is done.
    std::lock_guard io(c.io);
    std::lock_guard meta(c.meta);
    --c.opens;
    close_if_unused(c);
}

int ContentStore::read(FileContent& c, std::uint64_t offset, void* buffer, std::size_t n) {
    ContentState bytes;
    int fd;
    std::uint64_t id, size;
    {
        std::lock_guard meta(c.meta);
        bytes = c.bytes_in();
        if (bytes == ContentState::Refused) return -EIO;
        fd = c.fd.get();
        id = c.base_id;
        size = c.size;
    }
    if (offset >= size) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>({n, size - offset, static_cast<std::uint64_t>(INT_MAX)}));
    if (bytes == ContentState::InArchive) {
        try {
            return static_cast<int>(base_.read(id, offset, buffer, n));
        } catch (const std::exception&) {
            return -EIO;
        }
    }
    const Transfer t = read_fully_at(fd, buffer, n, offset);
    if (t.error != 0) return -t.error;
    return static_cast<int>(t.done);
}

int ContentStore::write(FileContent& c, bool append, std::uint64_t offset, const void* buffer, std::size_t n) {
    std::lock_guard io(c.io);
    if (append) {
        std::lock_guard meta(c.meta);
        offset = c.size;
    }
    if (offset + n > kFileLimit) return -EFBIG;
    if (int err = copy_up(c, UINT64_MAX)) return err;
    int fd;
    std::string path;
    {
        std::lock_guard meta(c.meta);
        if (int err = ensure_fd(c)) return err;
        if (!account(c, std::max(c.size, offset + n))) {
            account(c, c.size);
            return -ENOSPC;
        }
        fd = c.fd.get();
        path = data_path(c.data_no);
    }
    const Transfer t = write_data(fd, path, buffer, n, offset);
    std::lock_guard meta(c.meta);
    if (t.done > 0) {
        c.size = std::max(c.size, offset + t.done);
        c.mtime = change_time();
    }
    account(c, c.size);
    // A write cut short by a full disk reports what it stored, as write(2) does; the caller
    // learns of the failure from its next write.
    if (t.done == 0 && t.error != 0) return -t.error;
    return static_cast<int>(t.done);
}

int ContentStore::truncate(FileContent& c, std::uint64_t size) {
    if (read_only_) return -EROFS;
    if (size > kFileLimit) return -EFBIG;
    std::lock_guard io(c.io);
    bool staged;
    {
        std::lock_guard meta(c.meta);
        staged = c.bytes_in() == ContentState::Staged;
        // A refused file is staged even so: emptying it is how it gets mended.
        if (c.bytes_in() == ContentState::InArchive && c.size == size) return 0;
    }
    if (!staged)
        if (int err = copy_up(c, size)) return err;
    std::lock_guard meta(c.meta);
    if (int err = ensure_fd(c)) return err;
    int result = 0;
    if (!account(c, std::max(size, c.size))) {
        result = -ENOSPC;
    } else if (int refused = growth_refused(data_path(c.data_no), c.size, size)) {
        result = -refused;
    } else if (::ftruncate(c.fd.get(), static_cast<off_t>(size)) != 0) {
        result = -errno;
    } else {
        c.size = size;
        c.mtime = change_time();
    }
    account(c, c.size);
    close_if_unused(c);
    return result;
}

int ContentStore::sync(FileContent& c) {
    int fd;
    {
        std::lock_guard meta(c.meta);
        fd = c.bytes_in() == ContentState::Staged ? c.fd.get() : -1;
    }
    if (fd >= 0 && ::fsync(fd) != 0) return -errno;
    return 0;
}

int ContentStore::set_time(FileContent& c, struct timespec time, bool listed) {
    std::unique_lock meta(c.meta);
    if (c.bytes_in() == ContentState::Staged) {
        if (c.state != ContentState::Gone) {
            struct timespec both[2] = {{0, UTIME_OMIT}, time};
            if (::utimensat(AT_FDCWD, data_path(c.data_no).c_str(), both, 0) != 0) return -errno;
        }
        c.mtime = time;
        return 0;
    }
    const struct timespec old = c.mtime;
    c.mtime = time;
    const bool gone = c.state == ContentState::Gone;
    meta.unlock();
    if (!listed || gone) return 0;
    if (int err = save_list_()) {
        meta.lock();
        c.mtime = old;
        return err;
    }
    return 0;
}

std::int64_t ContentStore::leave_tree(FileContent& c) {
    std::lock_guard meta(c.meta);
    const std::int64_t released = budget_.entry_bound(c.bounded);
    c.left_as = c.state;
    c.state = ContentState::Gone;
    if (c.left_as == ContentState::Staged) remove_file_quietly(data_path(c.data_no));
    return released;
}

void ContentStore::describe(FileContent& c, NodeId id, NodeInfo& info) {
    std::lock_guard meta(c.meta);
    info.folder = false;
    info.id = id;
    info.linked = c.state != ContentState::Gone;
    info.size = c.size;
    info.mtime = c.mtime;
}

}  // namespace dravik::mount
