#define FUSE_USE_VERSION 31

#include "fuse_filesystem.h"

#include "common/error.h"

#include <fuse.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace dravik::cli {

std::vector<mount::BaseSource::File> ViewSource::files() const {
    std::vector<File> out;
    out.reserve(view_.files().size());
    for (const mount::ViewFile& f : view_.files()) out.push_back({f.path, f.entry, f.size});
    return out;
}

namespace {

// What every call needs: the tree, and who owns the files.
struct Served {
    mount::MountTree* tree;
    const mount::ArchiveView* view;
    bool read_only;
    uid_t uid;
    gid_t gid;
};

Served& served() { return *static_cast<Served*>(fuse_get_context()->private_data); }

// The format's own limit on an archive: offsets are signed 32-bit numbers.
constexpr std::uint64_t kArchiveLimit = 0x7FFFFFFFull;
constexpr std::uint64_t kBlock = 4096;

void* on_init(struct fuse_conn_info*, struct fuse_config* cfg) {
    // An unlinked open file stays in the tree's care; no ".fuse_hidden" names are made.
    cfg->hard_remove = 1;
    cfg->use_ino = 0;
    return fuse_get_context()->private_data;
}

int on_getattr(const char* path, struct stat* st, struct fuse_file_info*) {
    Served& s = served();
    mount::NodeInfo info;
    const int r = s.tree->getattr(path, info);
    if (r < 0) return r;
    std::memset(st, 0, sizeof *st);
    const mode_t writable = s.read_only ? 0 : 0200;
    st->st_mode = info.folder ? (S_IFDIR | 0555 | writable) : (S_IFREG | 0444 | writable);
    st->st_nlink = info.folder ? 2 : 1;
    st->st_uid = s.uid;
    st->st_gid = s.gid;
    st->st_size = static_cast<off_t>(info.size);
    st->st_blksize = kBlock;
    st->st_blocks = static_cast<blkcnt_t>((info.size + 511) / 512);
    st->st_mtim = st->st_ctim = st->st_atim = info.mtime;
    return 0;
}

int on_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
               enum fuse_readdir_flags) {
    std::vector<std::string> names;
    const int r = served().tree->readdir(path, names);
    if (r < 0) return r;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const std::string& n : names) fill(buf, n.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int on_open(const char* path, struct fuse_file_info* fi) {
    std::uint64_t handle = 0;
    const int r = served().tree->open(path, fi->flags, handle);
    if (r < 0) return r;
    fi->fh = handle;
    return 0;
}

int on_create(const char* path, mode_t mode, struct fuse_file_info* fi) {
    std::uint64_t handle = 0;
    const int r = served().tree->create(path, mode, handle);
    if (r < 0) return r;
    fi->fh = handle;
    return 0;
}

int on_read(const char*, char* buf, size_t n, off_t offset, struct fuse_file_info* fi) {
    return served().tree->read(fi->fh, static_cast<std::uint64_t>(offset), buf, n);
}

int on_write(const char*, const char* buf, size_t n, off_t offset, struct fuse_file_info* fi) {
    return served().tree->write(fi->fh, static_cast<std::uint64_t>(offset), buf, n);
}

int on_truncate(const char* path, off_t size, struct fuse_file_info* fi) {
    if (size < 0) return -EINVAL;
    if (fi) return served().tree->ftruncate(fi->fh, static_cast<std::uint64_t>(size));
    return served().tree->truncate(path, static_cast<std::uint64_t>(size));
}

int on_fsync(const char*, int, struct fuse_file_info* fi) { return served().tree->fsync(fi->fh); }
int on_flush(const char*, struct fuse_file_info* fi) { return served().tree->flush(fi->fh); }
int on_release(const char*, struct fuse_file_info* fi) { return served().tree->release(fi->fh); }
int on_mkdir(const char* path, mode_t) { return served().tree->mkdir(path); }
int on_rmdir(const char* path) { return served().tree->rmdir(path); }
int on_unlink(const char* path) { return served().tree->unlink(path); }
int on_rename(const char* from, const char* to, unsigned flags) { return served().tree->rename(from, to, flags); }
int on_utimens(const char* path, const struct timespec tv[2], struct fuse_file_info*) {
    return served().tree->utimens(path, tv);
}
int on_mknod(const char* path, mode_t, dev_t) { return served().tree->refuse_special(path); }
int on_symlink(const char*, const char* path) { return served().tree->refuse_special(path); }
int on_link(const char*, const char* path) { return served().tree->refuse_special(path); }

// An archive keeps no modes or owners. Tools that copy them (cp -p, rsync, editors saving a
// file) must still succeed, so a change of mode is taken and has no effect, as is a change
// to the owner that the files already show; handing files to someone else is refused.
int on_chmod(const char* path, mode_t, struct fuse_file_info*) {
    Served& s = served();
    mount::NodeInfo info;
    const int r = s.tree->getattr(path, info);
    if (r < 0) return r;
    return s.read_only ? -EROFS : 0;
}

int on_chown(const char* path, uid_t uid, gid_t gid, struct fuse_file_info*) {
    Served& s = served();
    mount::NodeInfo info;
    const int r = s.tree->getattr(path, info);
    if (r < 0) return r;
    if (s.read_only) return -EROFS;
    const bool same_uid = uid == static_cast<uid_t>(-1) || uid == s.uid;
    const bool same_gid = gid == static_cast<gid_t>(-1) || gid == s.gid;
    return same_uid && same_gid ? 0 : -EPERM;
}

// The room is what an archive may still grow by: the format ends at 2 GiB.
int on_statfs(const char*, struct statvfs* st) {
    Served& s = served();
    std::memset(st, 0, sizeof *st);
    const std::uint64_t used = std::min(s.view->identity().size, kArchiveLimit);
    st->f_bsize = kBlock;
    st->f_frsize = kBlock;
    st->f_blocks = kArchiveLimit / kBlock;
    st->f_bfree = st->f_bavail = s.read_only ? 0 : (kArchiveLimit - used) / kBlock;
    st->f_files = s.view->files().size() + s.view->folders().size();
    st->f_ffree = st->f_favail = s.read_only ? 0 : 65535;
    st->f_namemax = 255;
    if (s.read_only) st->f_flag |= ST_RDONLY;
    return 0;
}

fuse_operations operations() {
    fuse_operations ops{};
    ops.init = on_init;
    ops.getattr = on_getattr;
    ops.readdir = on_readdir;
    ops.open = on_open;
    ops.create = on_create;
    ops.read = on_read;
    ops.write = on_write;
    ops.truncate = on_truncate;
    ops.fsync = on_fsync;
    ops.flush = on_flush;
    ops.release = on_release;
    ops.mkdir = on_mkdir;
    ops.rmdir = on_rmdir;
    ops.unlink = on_unlink;
    ops.rename = on_rename;
    ops.utimens = on_utimens;
    ops.mknod = on_mknod;
    ops.symlink = on_symlink;
    ops.link = on_link;
    ops.chmod = on_chmod;
    ops.chown = on_chown;
    ops.statfs = on_statfs;
    return ops;
}

// Goes into the background once the folder answers: the starting process waits until the
// detached one has recorded itself, then exits 0, so a script may use the folder (and
// unmount it) as soon as the command returns.
void detach(const FuseMount& m) {
    int ready[2];
    if (::pipe(ready) != 0) throw_errno(ErrorKind::Other, m.mountpoint, "cannot detach", errno);
    const pid_t child = ::fork();
    if (child < 0) throw_errno(ErrorKind::Other, m.mountpoint, "cannot detach", errno);
    if (child > 0) {
        ::close(ready[1]);
        char ok = 0;
        const ssize_t got = ::read(ready[0], &ok, 1);
        ::_exit(got == 1 && ok == 'k' ? 0 : 1);
    }
    ::close(ready[0]);
    ::setsid();
    if (m.on_ready) m.on_ready(m.context);
    if (::chdir("/") != 0) {
        // Nothing depends on the working folder; every path in use is absolute.
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) ::close(null);
    }
    const char ok = 'k';
    if (::write(ready[1], &ok, 1) != 1) {
        // The starting process is gone; serving goes on regardless.
    }
    ::close(ready[1]);
}

}  // namespace

void serve_fuse(mount::MountTree& tree, const mount::ArchiveView& view, const FuseMount& m) {
    Served s{&tree, &view, m.read_only, ::getuid(), ::getgid()};
    const fuse_operations ops = operations();
    std::string options = "fsname=" + m.fs_name + ",subtype=dravik";
    if (m.read_only) options += ",ro";
    // fsname may hold commas; libfuse takes "\," as a literal one.
    std::string escaped;
    for (char c : options.substr(0, options.find(",subtype"))) {
        if (c == ',' || c == '\\') escaped += '\\';
        escaped += c;
    }
    options = escaped + options.substr(options.find(",subtype"));
    std::vector<std::string> words = {"dravik-cli", "-o", options};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    struct fuse* fuse = fuse_new(&args, &ops, sizeof ops, &s);
    if (!fuse) throw Error(ErrorKind::Other, m.mountpoint, "cannot set up the FUSE file system");
    if (fuse_mount(fuse, m.mountpoint.c_str()) != 0) {
        fuse_destroy(fuse);
        throw Error(ErrorKind::Other, m.mountpoint,
                    "cannot mount here (is /dev/fuse usable and fusermount3 installed, and is the folder empty?)");
    }
    if (!m.foreground) {
        try {
            detach(m);
        } catch (...) {
            fuse_unmount(fuse);
            fuse_destroy(fuse);
            throw;
        }
    } else if (m.on_ready) {
        m.on_ready(m.context);
    }
    struct fuse_session* session = fuse_get_session(fuse);
    fuse_set_signal_handlers(session);
    fuse_loop_mt(fuse, 0);
    fuse_remove_signal_handlers(session);
    fuse_unmount(fuse);
    fuse_destroy(fuse);
}

}  // namespace dravik::cli
