// The mount speaks libfuse's low-level protocol: the kernel names nodes by number, and the
// tree keeps those numbers for unlinked and renamed-over files, so every call on an open file
// (fstat included, which the kernel sends without its handle) is served through the file's own
// node, as a plain file system serves it. A path-based face cannot do that: once a name is
// gone, libfuse has no path to give.
#define FUSE_USE_VERSION 312

#include "fuse_filesystem.h"

#include "common/error.h"
#include "format/format.h"

#include <fuse_lowlevel.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace dravik::cli {

namespace {

// What every call needs: the tree, and who owns the files.
struct Served {
    mount::MountTree* tree;
    const mount::ArchiveView* view;
    bool read_only;
    uid_t uid;
    gid_t gid;
};

Served& served(fuse_req_t req) { return *static_cast<Served*>(fuse_req_userdata(req)); }

constexpr std::uint64_t kBlock = 4096;
// Every change goes through the tree, so what the kernel caches cannot go stale behind it;
// the timeout only bounds how long a changed archive view could be served from the cache.
constexpr double kCacheSeconds = 1.0;

struct stat stat_of(const Served& s, const mount::NodeInfo& info) {
    struct stat st {};
    const mode_t writable = s.read_only ? 0 : 0200;
    st.st_ino = static_cast<ino_t>(info.id);
    st.st_mode = info.folder ? (S_IFDIR | 0555 | writable) : (S_IFREG | 0444 | writable);
    st.st_nlink = info.folder ? 2 : (info.linked ? 1 : 0);
    st.st_uid = s.uid;
    st.st_gid = s.gid;
    st.st_size = static_cast<off_t>(info.size);
    st.st_blksize = kBlock;
    st.st_blocks = static_cast<blkcnt_t>((info.size + 511) / 512);
    st.st_mtim = st.st_ctim = st.st_atim = info.mtime;
    return st;
}

fuse_entry_param entry_of(const Served& s, const mount::NodeInfo& info) {
    fuse_entry_param e{};
    e.ino = info.id;
    e.attr = stat_of(s, info);
    e.attr_timeout = kCacheSeconds;
    e.entry_timeout = kCacheSeconds;
    return e;
}

// Answers a call that made the kernel learn a node; a reply the kernel never got counts no lookup.
void reply_entry(fuse_req_t req, const mount::NodeInfo& info) {
    Served& s = served(req);
    const fuse_entry_param e = entry_of(s, info);
    if (fuse_reply_entry(req, &e) != 0) s.tree->forget(info.id, 1);
}

void reply_attr(fuse_req_t req, fuse_ino_t ino) {
    Served& s = served(req);
    mount::NodeInfo info;
    if (int r = s.tree->getattr(ino, info); r < 0) {
        fuse_reply_err(req, -r);
        return;
    }
    const struct stat st = stat_of(s, info);
    fuse_reply_attr(req, &st, kCacheSeconds);
}

void on_init(void*, fuse_conn_info* conn) {
    // A truncating open comes with O_TRUNC, so replacing a file whose archive copy is damaged
    // never needs its old bytes.
    if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC) conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
    conn->want &= ~static_cast<unsigned>(FUSE_CAP_WRITEBACK_CACHE);
}

void on_lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    mount::NodeInfo info;
    if (int r = served(req).tree->lookup(parent, name, info); r < 0) {
        fuse_reply_err(req, -r);
        return;
    }
    reply_entry(req, info);
}

void on_forget(fuse_req_t req, fuse_ino_t ino, uint64_t lookups) {
    served(req).tree->forget(ino, lookups);
    fuse_reply_none(req);
}

void on_forget_multi(fuse_req_t req, size_t count, fuse_forget_data* forgets) {
    for (size_t i = 0; i < count; ++i) served(req).tree->forget(forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
}

void on_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) { reply_attr(req, ino); }

// An archive keeps no modes or owners. Tools that copy them (cp -p, rsync, editors saving a
// file) must still succeed, so a change of mode is taken and has no effect, as is a change
// to the owner that the files already show; handing files to someone else is refused.
void on_setattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int to_set, fuse_file_info* fi) {
    Served& s = served(req);
    mount::NodeInfo info;
    if (int r = s.tree->getattr(ino, info); r < 0) {
        fuse_reply_err(req, -r);
        return;
    }
    if (s.read_only) {
        fuse_reply_err(req, EROFS);
        return;
    }
    const bool other_uid = (to_set & FUSE_SET_ATTR_UID) && attr->st_uid != s.uid;
    const bool other_gid = (to_set & FUSE_SET_ATTR_GID) && attr->st_gid != s.gid;
    if (other_uid || other_gid) {
        fuse_reply_err(req, EPERM);
        return;
    }
    if (to_set & FUSE_SET_ATTR_SIZE) {
        if (attr->st_size < 0) {
            fuse_reply_err(req, EINVAL);
            return;
        }
        const auto size = static_cast<std::uint64_t>(attr->st_size);
        const int r = fi ? s.tree->ftruncate(fi->fh, size) : s.tree->truncate(ino, size);
        if (r < 0) {
            fuse_reply_err(req, -r);
            return;
        }
    }
    if (to_set & (FUSE_SET_ATTR_MTIME | FUSE_SET_ATTR_MTIME_NOW)) {
        struct timespec times[2] = {{0, UTIME_OMIT}, attr->st_mtim};
        if (to_set & FUSE_SET_ATTR_MTIME_NOW) times[1] = {0, UTIME_NOW};
        if (int r = s.tree->utimens(ino, times); r < 0) {
            fuse_reply_err(req, -r);
            return;
        }
    }
    reply_attr(req, ino);
}

// A folder's listing is taken once at opendir, so paging through it sees one state.
struct Listing {
    fuse_ino_t self = 0;
    std::vector<mount::DirEntry> entries;
};

void on_opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    auto listing = std::make_unique<Listing>();
    listing->self = ino;
    if (int r = served(req).tree->readdir(ino, listing->entries); r < 0) {
        fuse_reply_err(req, -r);
        return;
    }
    fi->fh = reinterpret_cast<std::uint64_t>(listing.get());
    if (fuse_reply_open(req, fi) == 0) listing.release();
}

void on_readdir(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
    const auto* listing = reinterpret_cast<const Listing*>(fi->fh);
    std::vector<char> buffer(size);
    std::size_t used = 0;
    // Offsets: 1 and 2 follow "." and "..", then one per entry.
    const std::size_t total = listing->entries.size() + 2;
    for (std::size_t at = static_cast<std::size_t>(std::max<off_t>(offset, 0)); at < total; ++at) {
        struct stat st {};
        const char* name;
        if (at < 2) {
            name = at == 0 ? "." : "..";
            st.st_ino = at == 0 ? listing->self : mount::kTopNode;
            st.st_mode = S_IFDIR;
        } else {
            const mount::DirEntry& e = listing->entries[at - 2];
            name = e.name.c_str();
            st.st_ino = static_cast<ino_t>(e.id);
            st.st_mode = e.folder ? S_IFDIR : S_IFREG;
        }
        const std::size_t need = fuse_add_direntry(req, buffer.data() + used, size - used, name, &st,
                                                   static_cast<off_t>(at + 1));
        if (need > size - used) break;
        used += need;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void on_releasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    delete reinterpret_cast<Listing*>(fi->fh);
    fuse_reply_err(req, 0);
}

void on_open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    Served& s = served(req);
    std::uint64_t handle = 0;
    if (int r = s.tree->open(ino, fi->flags, handle); r < 0) {
        fuse_reply_err(req, -r);
        return;
    }
    fi->fh = handle;
    if (fuse_reply_open(req, fi) != 0) s.tree->release(handle);
}

void on_create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi) {
    Served& s = served(req);
    mount::NodeInfo info;
    std::uint64_t handle = 0;
    if (int r = s.tree->create(parent, name, mode, info, handle); r < 0) {
        fuse_reply_err(req, -r);
        return;
    }
    fi->fh = handle;
    const fuse_entry_param e = entry_of(s, info);
    if (fuse_reply_create(req, &e, fi) != 0) {
        s.tree->release(handle);
        s.tree->forget(info.id, 1);
    }
}

void on_read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
    if (offset < 0) {
        fuse_reply_err(req, EINVAL);
        return;
    }
    std::vector<char> buffer(size);
    const int r = served(req).tree->read(fi->fh, static_cast<std::uint64_t>(offset), buffer.data(), size);
    if (r < 0)
        fuse_reply_err(req, -r);
    else
        fuse_reply_buf(req, buffer.data(), static_cast<size_t>(r));
}

void on_write(fuse_req_t req, fuse_ino_t, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    if (offset < 0) {
        fuse_reply_err(req, EINVAL);
        return;
    }
    const int r = served(req).tree->write(fi->fh, static_cast<std::uint64_t>(offset), buf, size);
    if (r < 0)
        fuse_reply_err(req, -r);
    else
        fuse_reply_write(req, static_cast<size_t>(r));
}

void on_flush(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) { fuse_reply_err(req, -served(req).tree->flush(fi->fh)); }
void on_fsync(fuse_req_t req, fuse_ino_t, int, fuse_file_info* fi) {
    fuse_reply_err(req, -served(req).tree->fsync(fi->fh));
}
void on_release(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    fuse_reply_err(req, -served(req).tree->release(fi->fh));
}

void on_mkdir(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t) {
    mount::NodeInfo info;
    if (int r = served(req).tree->mkdir(parent, name, info); r < 0) {
        fuse_reply_err(req, -r);
        return;
    }
    reply_entry(req, info);
}

void on_rmdir(fuse_req_t req, fuse_ino_t parent, const char* name) {
    fuse_reply_err(req, -served(req).tree->rmdir(parent, name));
}
void on_unlink(fuse_req_t req, fuse_ino_t parent, const char* name) {
    fuse_reply_err(req, -served(req).tree->unlink(parent, name));
}
void on_rename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t new_parent, const char* new_name,
               unsigned flags) {
    fuse_reply_err(req, -served(req).tree->rename(parent, name, new_parent, new_name, flags));
}
void on_mknod(fuse_req_t req, fuse_ino_t parent, const char*, mode_t, dev_t) {
    fuse_reply_err(req, -served(req).tree->refuse_special(parent));
}
void on_symlink(fuse_req_t req, const char*, fuse_ino_t parent, const char*) {
    fuse_reply_err(req, -served(req).tree->refuse_special(parent));
}
void on_link(fuse_req_t req, fuse_ino_t, fuse_ino_t new_parent, const char*) {
    fuse_reply_err(req, -served(req).tree->refuse_special(new_parent));
}

// The room is what an archive may still grow by: the format ends at 2 GiB.
void on_statfs(fuse_req_t req, fuse_ino_t) {
    Served& s = served(req);
    struct statvfs st {};
    const std::uint64_t used = std::min(s.view->identity().size, fs::kSizeLimit);
    st.f_bsize = kBlock;
    st.f_frsize = kBlock;
    st.f_blocks = fs::kSizeLimit / kBlock;
    st.f_bfree = st.f_bavail = s.read_only ? 0 : (fs::kSizeLimit - used) / kBlock;
    st.f_files = s.view->files().size() + s.view->folders().size();
    st.f_ffree = st.f_favail = s.read_only ? 0 : 65535;
    st.f_namemax = 255;
    if (s.read_only) st.f_flag |= ST_RDONLY;
    fuse_reply_statfs(req, &st);
}

fuse_lowlevel_ops operations() {
    fuse_lowlevel_ops ops{};
    ops.init = on_init;
    ops.lookup = on_lookup;
    ops.forget = on_forget;
    ops.forget_multi = on_forget_multi;
    ops.getattr = on_getattr;
    ops.setattr = on_setattr;
    ops.opendir = on_opendir;
    ops.readdir = on_readdir;
    ops.releasedir = on_releasedir;
    ops.open = on_open;
    ops.create = on_create;
    ops.read = on_read;
    ops.write = on_write;
    ops.flush = on_flush;
    ops.fsync = on_fsync;
    ops.release = on_release;
    ops.mkdir = on_mkdir;
    ops.rmdir = on_rmdir;
    ops.unlink = on_unlink;
    ops.rename = on_rename;
    ops.mknod = on_mknod;
    ops.symlink = on_symlink;
    ops.link = on_link;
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

// The "-o" value for the mount: libfuse takes "\," as a literal comma in the archive's path.
std::string mount_options(const FuseMount& m) {
    std::string options = "fsname=";
    for (char c : m.fs_name) {
        if (c == ',' || c == '\\') options += '\\';
        options += c;
    }
    options += ",subtype=dravik";
    if (m.read_only) options += ",ro";
    return options;
}

}  // namespace

void serve_fuse(mount::MountTree& tree, const mount::ArchiveView& view, const FuseMount& m) {
    Served s{&tree, &view, m.read_only, ::getuid(), ::getgid()};
    const fuse_lowlevel_ops ops = operations();
    std::vector<std::string> words = {"dravik-cli", "-o", mount_options(m)};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
    fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &s);
    // Parsing may have copied the list; nothing reads it after the session is made.
    fuse_opt_free_args(&args);
    if (!session) throw Error(ErrorKind::Other, m.mountpoint, "cannot set up the FUSE file system");
    if (fuse_session_mount(session, m.mountpoint.c_str()) != 0) {
        fuse_session_destroy(session);
        throw Error(ErrorKind::Other, m.mountpoint,
                    "cannot mount here (is /dev/fuse usable and fusermount3 installed, and is the folder empty?)");
    }
    if (!m.foreground) {
        try {
            detach(m);
        } catch (...) {
            fuse_session_unmount(session);
            fuse_session_destroy(session);
            throw;
        }
    } else if (m.on_ready) {
        m.on_ready(m.context);
    }
    fuse_set_signal_handlers(session);
    fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_session_loop_mt(session, config);
    fuse_loop_cfg_destroy(config);
    fuse_remove_signal_handlers(session);
    fuse_session_unmount(session);
    fuse_session_destroy(session);
}

}  // namespace dravik::cli
