// A model-based random test of the mount, in the manner of fsx: one seeded stream of operations
// goes to the mount and to a plain folder on an ordinary file system (the model), and their
// answers and trees are compared. Between operations the mount is written back cleanly or
// killed; after each write-back the archive must be byte for byte a fresh build of the model.
//
// The harness is an operation generator (ModelRun) over two drivers: the model, and a Subject
// (the system under test) that also knows how to be written back, started and killed. Two
// subjects exist: the real `dravik-cli mount` through FUSE, and a MountTree driven in process
// (more operations for the time; its "kill" drops the tree without releasing anything and
// resumes a new one over the same staging folder). A further face of the same tree joins by
// implementing Subject and adding a case at the end of the file.
//
// Names the archive cannot hold go to the subject alone, which must refuse them; the plain
// folder would take them, so the model is left as it is.
//
// Running and replaying:
//   DRAVIK_MODEL_SEEDS=N   runs seeds 1..N of each game (default: a few, so the test stays short)
//   DRAVIK_MODEL_SEED=S    runs seed S alone
//   DRAVIK_MODEL_STEPS=K   operations per seed (the FUSE fixture gives a case 90 s at most, so
//                          long runs take more seeds rather than more steps)
//   DRAVIK_MODEL_LOG=1     prints every operation as it is done
// A failure names the game, the seed and the step, and lists the operations before it; the
// same seed replays the same operations, e.g.
//   DRAVIK_MODEL_SEED=7 build/test_mount --gtest_filter='*Model*chaser*'
#include "fuse_fixture.h"

#include "archive/archive_builder.h"
#include "archive/source_scan.h"
#include "mount/archive_view.h"
#include "mount/file_identity.h"
#include "mount/mount_tree.h"
#include "mount/write_back.h"
#include "mount/view_source.h"

#include <dirent.h>

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <set>

namespace dravik::test {
namespace {

// ---- what a tree holds, as a driver sees it

struct Snapshot {
    // Paths relative to the top, such as "A/b". The top itself is never listed.
    std::set<std::string> folders;
    std::map<std::string, Bytes> files;
    // Filled in before a file is opened, so a file that cannot be opened still appears here;
    // compare() uses this to avoid reporting such a file as missing as well.
    std::map<std::string, std::uint64_t> sizes;  // as stat (getattr) gives them
    // Each entry is a finished message, already carrying the path and the errno name.
    std::vector<std::string> trouble;            // what could not be listed or read
};

// A path shown in a message: control bytes escaped, very long names shortened.
std::string shown(const std::string& path) {
    // Long names are cut so a failure message stays readable. Example: a component of 300 'a'
    // keeps its first 39 bytes, then at the 40th byte appends "...(300 bytes)", because end - i +
    // run - 1 = 300 - 39 + 40 - 1.
    std::string out;
    std::size_t run = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        // `run` counts the bytes of the current path component and is reset at each slash, so
        // every component is judged on its own length.
        run = c == '/' ? 0 : run + 1;
        // The cut waits for a byte that starts a UTF-8 character. The count in the message still
        // comes out as the whole component's length, because `run` already includes the bytes
        // kept.
        if (run >= 40 && (c & 0xC0) != 0x80) {  // not inside a UTF-8 character
            std::size_t end = path.find('/', i);
            if (end == std::string::npos) end = path.size();
            out += "...(" + std::to_string(end - i + run - 1) + " bytes)";
            // Jumps to just before the next slash or the end. The loop's ++i then lands on that
            // slash, which is copied and resets `run`.
            i = end - 1;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return "\"" + out + "\"";
}

// Gives the errno names the harness expects from either driver; any other value is printed as a
// number. Zero reads as "0", so messages say "answered 0" for success.
std::string errno_name(int e) {
    switch (e) {
        case 0: return "0";
        case EPERM: return "EPERM";
        case ENOENT: return "ENOENT";
        case EIO: return "EIO";
        case EBADF: return "EBADF";
        case EEXIST: return "EEXIST";
        case ENOTDIR: return "ENOTDIR";
        case EISDIR: return "EISDIR";
        case EINVAL: return "EINVAL";
        case ENOSPC: return "ENOSPC";
        case ENAMETOOLONG: return "ENAMETOOLONG";
        case ENOTEMPTY: return "ENOTEMPTY";
        case ENOTCONN: return "ENOTCONN";
        case EROFS: return "EROFS";
        case ENOSYS: return "ENOSYS";
        case ECONNABORTED: return "ECONNABORTED";
        case ESTALE: return "ESTALE";
        default: return "errno " + std::to_string(e);
    }
}

// ---- drivers

// One way of reaching a tree of files. Paths are relative to the top ("A/b"); every call
// answers 0 or a positive errno, as a program sees it. Handles are the driver's own numbers.
class Driver {
public:
    virtual ~Driver() = default;
    // Each call mirrors one system call. The model and the subject get the same arguments, and
    // their answers are compared as they are.
    virtual int mkdir(const std::string& rel) = 0;
    virtual int rmdir(const std::string& rel) = 0;
    virtual int unlink(const std::string& rel) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int truncate(const std::string& rel, std::uint64_t size) = 0;
    // As open(O_WRONLY | O_CREAT | O_TRUNC), one write, close.
    virtual int put(const std::string& rel, const Bytes& content) = 0;
    // Opens without O_CREAT, so a missing file answers ENOENT. An offset past the end leaves a
    // hole of zeros.
    virtual int write_at(const std::string& rel, std::uint64_t offset, const Bytes& data) = 0;
    virtual int append(const std::string& rel, const Bytes& data) = 0;

    // Stores a handle number that later calls name; the number means nothing to the other driver.
    virtual int open(const std::string& rel, int& handle) = 0;  // O_RDWR
    // Reads up to n bytes. At or past the end of the file it answers 0 with fewer bytes, possibly
    // none.
    virtual int read(int handle, std::uint64_t offset, std::size_t n, Bytes& out) = 0;
    virtual int write(int handle, std::uint64_t offset, const Bytes& data) = 0;
    virtual int ftruncate(int handle, std::uint64_t size) = 0;
    virtual int fstat_size(int handle, std::uint64_t& size) = 0;
    virtual int close(int handle) = 0;

    // Walks the whole tree and reads every file, so it is costly. ModelRun calls it only at
    // checks.
    virtual Snapshot snapshot() = 0;
};

// The system under test: a driver whose tree lives in an archive. The lifecycle calls answer
// an empty string or what went wrong.
class Subject : public Driver {
public:
    // ModelRun skips op_handle_fstat when this answers false; both subjects here keep the default.
    virtual bool has_fstat() const { return true; }
    // Writes the tree back into the archive and stops; the harness closed every handle before.
    virtual std::string finish() = 0;
    // Called after every write-back or kill that wrote back, and once at the beginning; it answers
    // an empty string when the tree is ready for calls.
    virtual std::string start() = 0;
    // Dies between two calls; every handle is dead afterwards and forgotten. `wrote_back` tells
    // whether the staged tree then went into the archive (the subject is stopped and start()
    // follows) or the subject resumed it in place.
    virtual std::string crash(bool& wrote_back) = 0;
};

// The calls of a program on a folder: the model, and the FUSE mount's face.
template <class Base>
class PosixOps : public Base {
public:
    // `Base` is either Driver (the model) or Subject (the FUSE face), so both reach their folder
    // through the same POSIX calls and differ only in the folder's root.
    explicit PosixOps(std::string root) : root_(std::move(root)) {}
    // Closes any kept descriptors, so a failed run does not leak them into the next case.
    ~PosixOps() override { drop_handles(); }

    // answer() turns the -1 of a failed call into the errno at that moment, so a successful call
    // answers exactly 0.
    int mkdir(const std::string& rel) override { return answer(::mkdir(at(rel).c_str(), 0755)); }
    int rmdir(const std::string& rel) override { return answer(::rmdir(at(rel).c_str())); }
    int unlink(const std::string& rel) override { return answer(::unlink(at(rel).c_str())); }
    int rename(const std::string& from, const std::string& to) override {
        return answer(::rename(at(from).c_str(), at(to).c_str()));
    }
    int truncate(const std::string& rel, std::uint64_t size) override {
        return answer(::truncate(at(rel).c_str(), static_cast<off_t>(size)));
    }
    int put(const std::string& rel, const Bytes& content) override {
        // whole() passes mode 0644, which only counts when O_CREAT makes the file; O_TRUNC empties
        // an existing one before the write.
        return whole(rel, O_WRONLY | O_CREAT | O_TRUNC, [&](int fd) { return pwrite_all(fd, 0, content); });
    }
    int write_at(const std::string& rel, std::uint64_t offset, const Bytes& data) override {
        return whole(rel, O_WRONLY, [&](int fd) { return pwrite_all(fd, offset, data); });
    }
    int append(const std::string& rel, const Bytes& data) override {
        // Uses write() rather than pwrite(), so each piece goes to the end of the file as O_APPEND
        // places it. The loop carries on after a short write.
        return whole(rel, O_WRONLY | O_APPEND, [&](int fd) {
            for (std::size_t done = 0; done < data.size();) {
                const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
                if (w < 0) return errno;
                done += static_cast<std::size_t>(w);
            }
            return 0;
        });
    }

    int open(const std::string& rel, int& handle) override {
        // O_CLOEXEC keeps these descriptors out of the dravik-cli processes the FUSE subject
        // starts.
        const int fd = ::open(at(rel).c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return errno;
        // Handle numbers count up from 1 and are never reused within one driver, so a stale number
        // cannot reach a newer descriptor.
        handle = next_++;
        fds_[handle] = fd;
        return 0;
    }
    // Loops on pread until n bytes arrive or a read answers 0 (end of file), then shrinks `out` to
    // the bytes actually read.
    int read(int handle, std::uint64_t offset, std::size_t n, Bytes& out) override {
        out.assign(n, 0);
        std::size_t done = 0;
        while (done < n) {
            // fds_.at() throws std::out_of_range for an unknown handle; ModelRun::run turns that
            // exception into a test failure.
            const ssize_t r = ::pread(fds_.at(handle), out.data() + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0) return errno;
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
        out.resize(done);
        return 0;
    }
    int write(int handle, std::uint64_t offset, const Bytes& data) override {
        return pwrite_all(fds_.at(handle), offset, data);
    }
    int ftruncate(int handle, std::uint64_t size) override {
        // Resizes through the descriptor, so it still works after the file was renamed or unlinked
        // in the tree.
        return answer(::ftruncate(fds_.at(handle), static_cast<off_t>(size)));
    }
    int fstat_size(int handle, std::uint64_t& size) override {
        struct stat st {};
        // The size comes from the descriptor's own file, which may no longer have a name in the
        // tree.
        if (::fstat(fds_.at(handle), &st) != 0) return errno;
        size = static_cast<std::uint64_t>(st.st_size);
        return 0;
    }
    int close(int handle) override {
        // The handle is forgotten before the close, so a failing close still leaves no entry
        // behind.
        const int fd = fds_.at(handle);
        fds_.erase(handle);
        return answer(::close(fd));
    }

    Snapshot snapshot() override {
        // Walks from the root (the empty relative path).
        Snapshot s;
        walk("", s);
        return s;
    }

    // Closes every handle without asking how that went (the mount behind them may be dead).
    void drop_handles() {
        // The answers of close() are ignored, since a killed mount may make them fail.
        for (const auto& [handle, fd] : fds_) ::close(fd);
        fds_.clear();
    }
    // ModelRun fstat's the model's descriptor directly to learn its inode and link count, which
    // tie a kept handle to a path in the index.
    int fd_of(int handle) const { return fds_.at(handle); }
    const std::string& root() const { return root_; }

protected:
    // An empty relative path means the root folder itself.
    std::string at(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }
    // Only for calls that answer 0 or -1. Calls that answer a count go through their own loops.
    static int answer(int r) { return r == 0 ? 0 : errno; }

    // Keeps writing after short writes. Empty data writes nothing and answers 0, so put() with no
    // bytes still leaves an empty file.
    static int pwrite_all(int fd, std::uint64_t offset, const Bytes& data) {
        for (std::size_t done = 0; done < data.size();) {
            const ssize_t w = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
            if (w < 0) return errno;
            done += static_cast<std::size_t>(w);
        }
        return 0;
    }

    // Opens `rel`, does `work` and closes it; the first failure is the answer.
    template <typename Work>
    int whole(const std::string& rel, int flags, const Work& work) {
        // The mode is only used when `flags` holds O_CREAT.
        const int fd = ::open(at(rel).c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0) return errno;
        const int err = work(fd);
        const int closed = answer(::close(fd));
        // The work's error wins over the close's.
        return err ? err : closed;
    }

    void walk(const std::string& rel, Snapshot& s) {
        // One level is listed and closed before recursing, so at most one DIR stream is open at a
        // time. Directory order does not matter, since Snapshot keeps sets and maps.
        DIR* dir = ::opendir(at(rel).c_str());
        if (!dir) {
            s.trouble.push_back("cannot list " + shown(rel) + ": " + errno_name(errno));
            return;
        }
        std::vector<std::string> names;
        while (dirent* d = ::readdir(dir)) {
            const std::string n = d->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(dir);
        for (const std::string& n : names) {
            const std::string path = rel.empty() ? n : rel + "/" + n;
            struct stat st {};
            // lstat does not follow links. Anything that is not a folder is read as a file.
            if (::lstat(at(path).c_str(), &st) != 0) {
                s.trouble.push_back("cannot examine " + shown(path) + ": " + errno_name(errno));
            } else if (S_ISDIR(st.st_mode)) {
                s.folders.insert(path);
                walk(path, s);
            } else {
                // The stat size is recorded apart from the bytes read; compare() checks that the
                // two agree.
                s.sizes[path] = static_cast<std::uint64_t>(st.st_size);
                int handle = 0;
                Bytes bytes;
                // Opens O_RDWR through this driver's own open(), so the walk reaches files the
                // same way operations do.
                if (int err = open(path, handle)) {
                    s.trouble.push_back("cannot open " + shown(path) + ": " + errno_name(err));
                    continue;
                }
                // Asks for 64 KiB more than the stat size, so any bytes past the reported size are
                // read and show up as a size mismatch in compare().
                if (int err = read(handle, 0, static_cast<std::size_t>(st.st_size) + 65536, bytes))
                    s.trouble.push_back("cannot read " + shown(path) + ": " + errno_name(err));
                // The close answer is not checked here; a failed read has already been recorded.
                close(handle);
                s.files[path] = std::move(bytes);
            }
        }
    }

    // The folder every relative path is joined to: the model folder, or the mountpoint for
    // FuseSubject.
    std::string root_;
    // Handle number to descriptor, for handles that are still open.
    std::map<int, int> fds_;
    // The next handle number to give out.
    int next_ = 1;
};

using Model = PosixOps<Driver>;

// `dravik-cli mount` as a user runs it, killed with SIGKILL when asked.
class FuseSubject final : public PosixOps<Subject> {
public:
    using Cli = std::function<Ran(std::vector<std::string>)>;
    // Its root is the mountpoint. `state` is the state folder in which the mount keeps its
    // records, and `cli` runs dravik-cli with the given words.
    FuseSubject(std::string mountpoint, std::string archive, std::string state, Cli cli)
        : PosixOps(std::move(mountpoint)), archive_(std::move(archive)), state_(std::move(state)), cli_(std::move(cli)) {}

    std::string start() override {
        // After a zero exit code the folder must actually be mounted, or start() fails.
        const Ran r = cli_({"mount", archive_, root_});
        if (r.code != 0) return "dravik-cli mount answered " + std::to_string(r.code) + ": " + r.err;
        if (!is_mounted(root_)) return "dravik-cli mount returned but nothing is mounted";
        return {};
    }

    std::string finish() override {
        // Unmounting is what writes the tree back into the archive; afterwards no record may be
        // left in the state folder.
        const Ran r = cli_({"unmount", root_});
        if (r.code != 0) return "dravik-cli unmount answered " + std::to_string(r.code) + ": " + r.err;
        if (is_mounted(root_)) return "dravik-cli unmount returned but the folder is still mounted";
        return left_behind();
    }

    std::string crash(bool& wrote_back) override {
        // This subject always writes back after a kill, by unmounting the dead mount. `wrote_back`
        // is set only once that has gone through, so a failed kill reports false.
        wrote_back = false;
        // The pid comes from the mount's record in the state folder; 0 means none was found.
        const pid_t pid = serving_pid();
        if (pid <= 0) return "no mount process is recorded";
        if (::kill(pid, SIGKILL) != 0) return "cannot kill the mount process " + std::to_string(pid);
        if (!wait_dead(pid)) return "the mount process " + std::to_string(pid) + " outlived SIGKILL for 10 s";
        // The descriptors were on the dead mount, so they are closed without looking at the
        // answers.
        drop_handles();
        // Only the first kill of a subject checks that mounting over the dead mount is refused;
        // later kills go straight to unmount.
        if (!tried_remount_) {
            // A dead mount must be cleared by unmount before the archive is mounted again.
            tried_remount_ = true;
            const Ran again = cli_({"mount", archive_, root_});
            if (again.code == 0) return "mounting again over a dead mount was not refused";
        }
        // Unmounting the dead mount must clear it and write back what it had staged. The harness
        // then checks that the archive matches a fresh build of the model.
        const Ran r = cli_({"unmount", root_});
        if (r.code != 0) return "dravik-cli unmount of the dead mount answered " + std::to_string(r.code) + ": " + r.err;
        if (is_mounted(root_)) return "the dead mount is still mounted after dravik-cli unmount";
        wrote_back = true;
        return left_behind();
    }

private:
    // A mount written back leaves no record, status or staged change behind.
    std::string left_behind() const {
        // Lives under XDG_STATE_HOME, which FuseModelTest points at its own state folder. A
        // missing folder or an empty one both count as clean.
        const std::string folder = state_ + "/dravik/mounts";
        if (!fsys::exists(folder)) return {};
        // The first entry found is enough to fail; its path is named in the message.
        for (const auto& e : fsys::directory_iterator(folder))
            return "the write-back left " + e.path().string() + " behind";
        return {};
    }

    pid_t serving_pid() const {
        const std::string folder = state_ + "/dravik/mounts";
        if (!fsys::exists(folder)) return 0;
        for (const auto& e : fsys::directory_iterator(folder))
            if (e.path().extension() == ".mount") return static_cast<pid_t>(std::atol(slurp(e.path().string()).c_str()));
        return 0;
    }

    // Gone, or a zombie nobody reaped yet (its files, the FUSE connection among them, are closed).
    static bool wait_dead(pid_t pid) {
        // 2000 tries of 5 ms give the 10 s named in crash()'s message.
        for (int k = 0; k < 2000; ++k) {
            // kill with signal 0 only checks whether the process exists; a failure means it is
            // gone.
            if (::kill(pid, 0) != 0) return true;
            const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
            // The state letter comes two characters after the last ')'. rfind is used because the
            // command name inside the parentheses may itself hold ')'.
            const std::size_t paren = stat.rfind(')');
            if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z') return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    std::string archive_, state_;
    Cli cli_;
    bool tried_remount_ = false;
};


// A MountTree called as the FUSE face calls it. The few answers the kernel gives before a
// file system is asked are given here: opening with O_CREAT looks the name up first, and a
// rename onto a folder above the source is refused.
class TreeSubject final : public Subject {
public:
    // `staging` is the folder where the tree keeps its changes between write-backs; crash()
    // resumes from it.
    TreeSubject(std::string archive, std::string staging) : archive_(std::move(archive)), staging_(std::move(staging)) {}
    // Tears down the tree, source and view in order, even when a run ends early.
    ~TreeSubject() override { stop(); }

    std::string start() override {
        // The view must outlive base_ and tree_, which are built on it; stop() releases them in
        // the reverse order.
        view_ = mount::ArchiveView::open(archive_);
        base_ = std::make_unique<mount::ViewSource>(*view_);
        // Built over the same staging folder every time, so a tree made after crash() sees what
        // the previous one staged.
        tree_ = std::make_unique<mount::MountTree>(*base_, staging_, false, view_->identity());
        // A read-only tree could not take the operations, so it counts as a failed start.
        if (tree_->read_only()) return "the tree is read-only";
        return {};
    }

    std::string finish() override {
        // Handles are forgotten without release, since the harness has already closed every one.
        handles_.clear();
        const mount::WriteBackResult r =
            mount::write_back(*tree_, archive_, view_->identity(), view_->catalogue().game, staging_, 2);
        // The tree and the view are dropped before the checks, so the next start() opens the
        // rewritten archive afresh.
        stop();
        using O = mount::WriteBackResult::Outcome;
        // Unchanged is accepted as well as Written, for cycles in which nothing was changed.
        if (r.outcome != O::Written && r.outcome != O::Unchanged) return "write_back failed: " + r.message;
        if (fsys::exists(staging_)) return "write_back left the staging folder behind";
        return {};
    }

    std::string crash(bool& wrote_back) override {
        // Nothing goes into the archive here; the harness compares the resumed tree with the model
        // instead of checking the archive.
        wrote_back = false;
        // Tree handles are dropped without flush or release, as a killed process would leave them.
        handles_.clear();
        tree_.reset();  // nothing released, nothing flushed
        // base_ and view_ are kept, since the archive itself was not touched.
        tree_ = std::make_unique<mount::MountTree>(*base_, staging_, false, view_->identity());
        return {};
    }

    // MountTree answers 0 or a negative errno; negation gives the driver's positive errno.
    int mkdir(const std::string& rel) override { return -tree_->mkdir(at(rel)); }
    int rmdir(const std::string& rel) override { return -tree_->rmdir(at(rel)); }
    int unlink(const std::string& rel) override { return -tree_->unlink(at(rel)); }
    int rename(const std::string& from, const std::string& to) override {
        // A target that is the top ("") or an ancestor of the source is answered here with
        // ENOTEMPTY, matching rename_error(). Example: from "A/b", to "A" → "A/b" starts with "A/"
        // → ENOTEMPTY.
        if (to.empty() || from.rfind(to + "/", 0) == 0) return ENOTEMPTY;  // the kernel's answer to a target above the source
        // Flags 0: a plain rename that may replace its target.
        return -tree_->rename(at(from), at(to), 0);
    }
    int truncate(const std::string& rel, std::uint64_t size) override { return -tree_->truncate(at(rel), size); }
    // Acts out O_CREAT | O_TRUNC as the kernel does it: look up first, answer EISDIR for a folder,
    // open and truncate an existing file, create only on ENOENT, and pass on any other lookup
    // error.
    int put(const std::string& rel, const Bytes& content) override {
        mount::NodeInfo info;
        std::uint64_t h = 0;
        int r = tree_->getattr(at(rel), info);
        if (r == 0)
            r = info.folder ? -EISDIR : tree_->open(at(rel), O_WRONLY | O_TRUNC, h);
        else if (r == -ENOENT)
            r = tree_->create(at(rel), 0644, h);
        // No handle was made on this path, so there is nothing to release.
        if (r < 0) return -r;
        // finish_whole flushes and releases even when the write failed, so no handle stays open in
        // the tree.
        return finish_whole(h, write_all(h, 0, content));
    }
    int write_at(const std::string& rel, std::uint64_t offset, const Bytes& data) override {
        std::uint64_t h = 0;
        // Opens without create, so a missing file answers ENOENT as the model does.
        if (int r = tree_->open(at(rel), O_WRONLY, h)) return -r;
        return finish_whole(h, write_all(h, offset, data));
    }
    int append(const std::string& rel, const Bytes& data) override {
        std::uint64_t h = 0;
        if (int r = tree_->open(at(rel), O_WRONLY | O_APPEND, h)) return -r;
        // Writes at offset 0 through a handle opened with O_APPEND. The model's answer and tree
        // show where the bytes should land.
        return finish_whole(h, write_all(h, 0, data));
    }

    // A tree handle (64-bit) is kept behind a small driver number, like the descriptors in
    // PosixOps.
    int open(const std::string& rel, int& handle) override {
        std::uint64_t h = 0;
        if (int r = tree_->open(at(rel), O_RDWR, h)) return -r;
        handle = next_++;
        handles_[handle] = h;
        return 0;
    }
    // Same loop as the POSIX read: stop at n bytes or at a read of 0, then shrink `out`.
    int read(int handle, std::uint64_t offset, std::size_t n, Bytes& out) override {
        out.assign(n, 0);
        std::size_t done = 0;
        while (done < n) {
            const int r = tree_->read(handles_.at(handle), offset + done, out.data() + done, n - done);
            if (r < 0) return -r;
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
        out.resize(done);
        return 0;
    }
    int write(int handle, std::uint64_t offset, const Bytes& data) override {
        return write_all(handles_.at(handle), offset, data);
    }
    // handles_.at() throws for an unknown handle, which run() reports as a failure.
    int ftruncate(int handle, std::uint64_t size) override { return -tree_->ftruncate(handles_.at(handle), size); }
    int fstat_size(int handle, std::uint64_t& size) override {
        mount::NodeInfo info;
        // fgetattr reads the size through the handle, so it works for a file renamed or unlinked
        // since the open.
        if (int r = tree_->fgetattr(handles_.at(handle), info)) return -r;
        size = info.size;
        return 0;
    }
    // The handle is forgotten first; then flush and release are both called. A flush error wins
    // over a release error.
    int close(int handle) override {
        const std::uint64_t h = handles_.at(handle);
        handles_.erase(handle);
        const int flushed = tree_->flush(h);
        const int released = tree_->release(h);
        return flushed ? -flushed : -released;
    }

    Snapshot snapshot() override {
        // Walks from "/" through the same calls a file system user would make.
        Snapshot s;
        walk("", s);
        return s;
    }

private:
    // Tree paths are absolute: "" becomes "/", "A/b" becomes "/A/b".
    static std::string at(const std::string& rel) { return "/" + rel; }

    // As the kernel passes a long write: in pieces of at most 128 KiB.
    int write_all(std::uint64_t h, std::uint64_t offset, const Bytes& data) {
        for (std::size_t done = 0; done < data.size();) {
            const std::size_t n = std::min<std::size_t>(data.size() - done, 128 * 1024);
            const int w = tree_->write(h, offset + done, data.data() + done, n);
            if (w < 0) return -w;
            done += static_cast<std::size_t>(w);
        }
        return 0;
    }

    // Release always follows flush. The work's error wins, then flush's, then release's.
    int finish_whole(std::uint64_t h, int err) {
        const int flushed = tree_->flush(h);
        const int released = tree_->release(h);
        if (err) return err;
        return flushed ? -flushed : -released;
    }

    void walk(const std::string& rel, Snapshot& s) {
        std::vector<std::string> names;
        // A listing failure is recorded as trouble and this branch is skipped, like a failed
        // opendir in the POSIX walk.
        if (int r = tree_->readdir(at(rel), names)) {
            s.trouble.push_back("cannot list " + shown(rel) + ": " + errno_name(-r));
            return;
        }
        for (const std::string& n : names) {
            const std::string path = rel.empty() ? n : rel + "/" + n;
            mount::NodeInfo info;
            // getattr takes the place of lstat; `folder` decides whether to recurse.
            if (int r = tree_->getattr(at(path), info)) {
                s.trouble.push_back("cannot examine " + shown(path) + ": " + errno_name(-r));
            } else if (info.folder) {
                s.folders.insert(path);
                walk(path, s);
            } else {
                s.sizes[path] = info.size;
                int handle = 0;
                Bytes bytes;
                if (int err = open(path, handle)) {
                    s.trouble.push_back("cannot open " + shown(path) + ": " + errno_name(err));
                    continue;
                }
                // Reads 64 KiB past the reported size, so extra bytes show as a size mismatch in
                // compare().
                if (int err = read(handle, 0, static_cast<std::size_t>(info.size) + 65536, bytes))
                    s.trouble.push_back("cannot read " + shown(path) + ": " + errno_name(err));
                // The close answer is not checked here.
                close(handle);
                s.files[path] = std::move(bytes);
            }
        }
    }

    // Released in reverse order of building: the tree uses the source, which reads the view.
    void stop() {
        handles_.clear();
        tree_.reset();
        base_.reset();
        view_.reset();
    }

    // The archive file and the staging folder; both stay the same across starts and crashes.
    std::string archive_, staging_;
    std::unique_ptr<mount::ArchiveView> view_;
    std::unique_ptr<mount::ViewSource> base_;
    std::unique_ptr<mount::MountTree> tree_;
    // Driver handle number to tree handle, for handles still open.
    std::map<int, std::uint64_t> handles_;
    // The next driver handle number to give out.
    int next_ = 1;
};

// ---- names, and which of them an archive can hold

std::string fold(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// "A/b/c" → "A/b"; "A" → "" (the top).
std::string parent_of(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// join("", "A") → "A"; join("A", "b") → "A/b".
std::string join(const std::string& parent, const std::string& name) { return parent.empty() ? name : parent + "/" + name; }

// True for a folder directly in the top: "A" is, "A/b" and "" are not.
bool first_level(const std::string& rel) { return !rel.empty() && rel.find('/') == std::string::npos; }

// Strictly below: "A/b" is inside "A", but "AB" and "A" itself are not.
bool inside(const std::string& path, const std::string& folder) { return path.rfind(folder + "/", 0) == 0; }

// Three bytes of one UTF-8 character; op_refused_name inserts it and archive_refusal looks for it.
const std::string kNoCp1250 = "\xE6\x97\xA5";  // a CJK character: no Windows-1250 form

// Counts bytes below 0x20 and 0x7F; bytes of multibyte UTF-8 characters, all at or above 0x80, do
// not count.
bool has_control_byte(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Masking 0x20 turns an ASCII lower-case letter into upper case. Example: "c:foo" gives 'C' then
// ':' → true; "C" alone is too short; "1:" masks to 0x11, not a letter.
bool drive_like(const std::string& name) {
    const char c = name.empty() ? 0 : static_cast<char>(name[0] & ~0x20);
    return name.size() >= 2 && c >= 'A' && c <= 'Z' && name[1] == ':';
}

// The model's tree as the generator chooses from it.
struct Index {
    struct Entry {
        bool folder = false;
        // The size stat reported when the index was built.
        std::uint64_t size = 0;
        // Lets a_file() find the present path of a file that a kept handle points at, after
        // renames.
        ino_t inode = 0;
    };
    // Keyed by relative path; the top ("") has no entry.
    std::map<std::string, Entry> entries;  // every folder and file below the top
    std::vector<std::string> folders;      // "" (the top) first
    std::vector<std::string> subfolders;   // every folder but the top
    std::vector<std::string> files;

    bool exists(const std::string& p) const { return entries.count(p) > 0; }
    // The top counts as a folder even though it has no entry.
    bool is_folder(const std::string& p) const {
        auto it = entries.find(p);
        return p.empty() || (it != entries.end() && it->second.folder);
    }
    // Scans every entry, so it grows with the tree. Example: with "A", "A/b" and "A/b/c",
    // children("A") is {"b"}.
    std::vector<std::string> children(const std::string& folder) const {
        std::vector<std::string> out;
        for (const auto& [path, e] : entries)
            if (parent_of(path) == folder) out.push_back(path.substr(folder.empty() ? 0 : folder.size() + 1));
        return out;
    }
    // True when a file lies anywhere below `folder`, at any depth.
    bool holds_file(const std::string& folder) const {
        return std::any_of(files.begin(), files.end(), [&](const std::string& f) { return inside(f, folder); });
    }
};

// Sorting makes the lists the same for the same model whatever order the directory walk gives, so
// a seed replays the same choices.
Index index_of(const std::string& root) {
    Index ix;
    ix.folders.push_back("");
    for (const auto& e : fsys::recursive_directory_iterator(root)) {
        // Strips the root and its slash to get the relative path.
        const std::string rel = e.path().string().substr(root.size() + 1);
        struct stat st {};
        if (::lstat(e.path().c_str(), &st) != 0) throw std::runtime_error("cannot examine the model's " + rel);
        Index::Entry entry{S_ISDIR(st.st_mode), static_cast<std::uint64_t>(st.st_size), st.st_ino};
        ix.entries[rel] = entry;
        (entry.folder ? ix.subfolders : ix.files).push_back(rel);
        if (entry.folder) ix.folders.push_back(rel);
    }
    std::sort(ix.subfolders.begin(), ix.subfolders.end());
    // "" sorts before every other path, so the top stays first.
    std::sort(ix.folders.begin(), ix.folders.end());
    std::sort(ix.files.begin(), ix.files.end());
    return ix;
}

// The answer a mount owes when `name` in `parent` is to become a file or a folder (`moving`:
// the path being renamed, empty for a new node); 0 when the archive can hold it. The kinds
// of refusal are separate, and names are made with one fault each, so their order does not
// matter.
int archive_refusal(const Index& ix, const std::string& parent, const std::string& name, bool folder,
                    const std::string& moving) {
    // These three faults answer EINVAL wherever the name is, for files and folders alike.
    if (has_control_byte(name) || name.find('\\') != std::string::npos || name.find(kNoCp1250) != std::string::npos)
        return EINVAL;
    // Bytes, not characters: 127 Ž and one 'a' make 255 and pass; 128 Ž make 256 and are refused.
    if (name.size() > 255) return ENAMETOOLONG;
    if (folder) {
        // A name like "C:" is refused only for a folder directly in the top.
        if (parent.empty() && drive_like(name)) return EINVAL;
        // Folder names beginning with "." are refused anywhere; files may begin with one.
        if (name[0] == '.') return EPERM;
        // Example: making "A" inside the first-level "A" is refused; "B" inside "A/B" is not,
        // because "A/B" is not first-level.
        if (first_level(parent) && parent == name) return EPERM;
        // Moving a folder to the top as N, when it holds a folder N, would make a first-level N
        // holding N. Example: moving "A/B" to "C" while "A/B/C" is a folder → EPERM.
        if (parent.empty() && !moving.empty() && ix.is_folder(join(moving, name))) return EPERM;
    } else if (parent.empty()) {
        // Files directly in the top are refused.
        return EPERM;
    }
    for (const std::string& sibling : ix.children(parent))
        if (join(parent, sibling) != moving && sibling != name && fold(sibling) == fold(name)) return EEXIST;
    return 0;
}

// What a plain folder answers to rename(from, to) when the names are fine.
int rename_error(const Index& ix, const std::string& from, const std::string& to) {
    const bool folder = ix.is_folder(from);
    if (from == to) return 0;
    if (inside(from, to)) return ENOTEMPTY;  // Linux answers so for a target above the source
    if (folder && inside(to, from)) return EINVAL;
    auto target = ix.entries.find(to);
    if (target == ix.entries.end()) return 0;
    if (!folder && target->second.folder) return EISDIR;
    if (folder && !target->second.folder) return ENOTDIR;
    if (folder && !ix.children(to).empty()) return ENOTEMPTY;
    return 0;
}

// ---- the harness

struct RunSetup {
    // Both tests set the game and seed from the test parameter.
    fs::Game game = fs::Game::BattleIsle;
    std::uint32_t seed = 1;
    // Operations in one run; the tests take this from DRAVIK_MODEL_STEPS.
    int steps = 300;
    std::string model;    // the plain folder
    std::string archive;  // the subject's archive
    // fresh.fs is built here for every archive check.
    std::string scratch;  // room for fresh builds
    // Builds `folder` for the game into `target` as a fresh archive, reusing nothing.
    std::function<void(const std::string& folder, const std::string& target)> build;
};

// One seeded run of one game against one subject. begin() makes the first tree and archive, loop()
// runs the operations with checks and lifecycles between them, and a last write-back ends it.
class ModelRun {
public:
    ModelRun(Subject& subject, Model& model, RunSetup setup)
        : subject_(subject), model_(model), setup_(std::move(setup)),
          rng_(setup_.seed ^ (setup_.game == fs::Game::Chaser ? 0x9E3779B9u : 0u)),  // each game its own stream
          logging_(std::getenv("DRAVIK_MODEL_LOG") != nullptr) {}

    // Exceptions, such as a build that throws or an unknown handle, are reported through fail()
    // with the same trail of operations.
    void run() {
        try {
            begin();
            if (!failed_) loop();
        } catch (const std::exception& e) {
            fail(std::string("exception: ") + e.what());
        }
        if (logging_) {
            // The summary reads the model's final tree, whatever state the run ended in.
            index_ = index_of(setup_.model);
            std::uint64_t bytes = 0;
            for (const std::string& f : index_.files) bytes += size_of(f);
            std::printf("[model %s seed %u] at the end: %zu folders, %zu files, %llu bytes\n", game_word(setup_.game),
                        setup_.seed, index_.subfolders.size(), index_.files.size(), static_cast<unsigned long long>(bytes));
            for (const auto& [what, n] : tally_) std::printf("    %5d %s\n", n, what.c_str());
        }
    }

private:
    struct Kept {
        // The handle numbers of the same open file in the model and in the subject.
        int model = 0, subject = 0;
        // The path at open time. The file may since have been renamed or unlinked, so this is only
        // for messages.
        std::string opened_as;
    };
    using Change = std::function<int(Driver&)>;

    // ---- running

    void begin() {
        // The first tree is written straight into the model folder and built into the archive; no
        // driver call is made.
        current_ = "making the first tree";
        fsys::create_directories(setup_.model);
        make_first_tree();
        // The archive starts as a fresh build of the model.
        setup_.build(setup_.model, setup_.archive);
        // false: no archive check, but for Chaser the model loses the file-less folders the build
        // dropped, so it matches the archive the subject mounts.
        after_write_back(false);
        if (failed_) return;
        if (std::string why = subject_.start(); !why.empty()) return fail("cannot start: " + why);
        compare("after the first start");
    }

    void loop() {
        using Op = void (ModelRun::*)();
        struct Weighted {
            int weight;
            Op op;
        };
        // Weights add up to 86. Example: a roll of 20 passes put (10) and write_at (8) and lands
        // in append, since 2 < 5.
        static const Weighted ops[] = {
            {10, &ModelRun::op_put},         {8, &ModelRun::op_write_at},      {5, &ModelRun::op_append},
            {5, &ModelRun::op_truncate},     {5, &ModelRun::op_unlink},        {7, &ModelRun::op_rename_file},
            {5, &ModelRun::op_mkdir},        {4, &ModelRun::op_rmdir},         {3, &ModelRun::op_rename_folder},
            {6, &ModelRun::op_open},         {5, &ModelRun::op_handle_read},   {4, &ModelRun::op_handle_write},
            {3, &ModelRun::op_handle_truncate}, {3, &ModelRun::op_handle_fstat}, {3, &ModelRun::op_handle_read_to_end},
            {3, &ModelRun::op_close},        {7, &ModelRun::op_refused_name},
        };
        int total = 0;
        for (const Weighted& w : ops) total += w.weight;
        // A full compare every 15 to 25 steps, and a write-back or kill every 40 to 80.
        int to_compare = 15 + pick(11), to_cycle = 40 + pick(41);
        for (step_ = 1; step_ <= setup_.steps && !failed_; ++step_) {
            // The index is rebuilt only after a step that may have changed the model.
            if (stale_) index_ = index_of(setup_.model);
            stale_ = false;
            done_ = false;
            // An operation with nothing to work on returns without calling doing(), so up to 20
            // draws are made. If none works, the step passes idle.
            for (int tries = 0; !done_ && tries < 20; ++tries) {
                int roll = pick(total);
                for (const Weighted& w : ops) {
                    if (roll < w.weight) {
                        (this->*w.op)();
                        break;
                    }
                    roll -= w.weight;
                }
            }
            if (failed_) break;
            if (--to_compare == 0) {
                compare("at the regular check");
                to_compare = 15 + pick(11);
            }
            if (!failed_ && --to_cycle == 0) {
                lifecycle();
                to_cycle = 40 + pick(41);
            }
        }
        if (failed_) return;
        current_ = "the last write-back";
        // Every handle is closed through both drivers before the last write-back, as finish()
        // requires.
        close_all();
        // The build refuses a tree without files.
        ensure_a_file();
        if (failed_) return;
        if (std::string why = subject_.finish(); !why.empty()) return fail("the last write-back: " + why);
        // true: the written-back archive must match a fresh build of the model byte for byte.
        after_write_back(true);
    }

    // Names what is being done now; every operation starts here.
    void doing(const std::string& what) {
        // Also marks the step as done, which ends the retry loop in loop().
        current_ = what;
        done_ = true;
        log_.push_back("step " + std::to_string(step_) + ": " + what);
        // Only the last 30 lines are kept for the failure message.
        if (log_.size() > 30) log_.pop_front();
        if (logging_) std::printf("[model %s seed %u] step %d: %s\n", game_word(setup_.game), setup_.seed, step_, what.c_str());
    }

    void fail(const std::string& what) {
        // Only the first failure is reported; failed_ also stops the loop and later checks.
        if (failed_) return;
        failed_ = true;
        std::string trail;
        for (const std::string& line : log_) trail += "\n    " + line;
        ADD_FAILURE() << game_word(setup_.game) << " seed " << setup_.seed << ", step " << step_ << " (" << current_
                      << "): " << what << "\n  the operations before it (replay: DRAVIK_MODEL_SEED=" << setup_.seed
                      << "):" << trail;
    }

    // Both take the change and must answer alike.
    void same(const Change& change) {
        // The model goes first. If the subject then answers differently the run stops, so the two
        // trees are never compared after such a split.
        const int m = change(model_), s = change(subject_);
        ++tally_[m == 0 ? "taken" : "refused alike: " + errno_name(m)];
        // The index goes stale only when the model took the change.
        stale_ = stale_ || m == 0;
        if (m != s) fail("the model answered " + errno_name(m) + ", the subject " + errno_name(s));
    }

    // A change giving `name` in `parent` to a file or a folder: one the archive cannot hold must
    // be refused by the subject (with the archive's answer, or `plain`, the answer a plain folder
    // gives anyway) and the model stays as it is; any other is taken by both alike.
    void naming(const std::string& parent, const std::string& name, bool folder, const std::string& moving, int plain,
                const Change& change) {
        // Predicted from the index before anything is changed, so the model's current tree
        // decides.
        const int refusal = archive_refusal(index_, parent, name, folder, moving);
        // Names the archive can hold go to both drivers and must be answered alike.
        if (refusal == 0) return same(change);
        // The model is not touched, since a plain folder would take the name.
        const int got = change(subject_);
        ++tally_["not for an archive: " + errno_name(refusal)];
        // Example: renaming a file onto a folder whose name folds like a sibling's: the archive's
        // answer is EEXIST, the plain answer EISDIR, and either is accepted.
        if (got != refusal && (plain == 0 || got != plain))
            fail("the subject answered " + errno_name(got) + " where the archive cannot hold the name (" +
                 errno_name(refusal) + (plain ? " or " + errno_name(plain) : "") + " expected)");
    }

    // ---- choices

    int pick(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    // Example: chance(35) is true when a draw from 0..99 is below 35.
    bool chance(int percent) { return pick(100) < percent; }
    template <typename T>
    const T& one_of(const std::vector<T>& v) {
        // Consumes one draw for the index.
        return v[static_cast<std::size_t>(pick(static_cast<int>(v.size())))];
    }

    std::string letter() {
        // Repeated entries weight the draw toward "a" and "b". The upper-case and two-byte letters
        // bring case twins and multibyte names.
        static const char* const letters[] = {"a", "a", "a", "b", "b", "c", "A", "B", "1",
                                              "\xC5\xBD" /* Ž */, "\xC5\xA1" /* š */, "\xC5\xA0" /* Š */,
                                              "\xC5\xA5" /* ť */, "\xC3\xA9" /* é */};
        // The count of entries is taken from the array, so adding a letter needs no other change.
        return letters[pick(sizeof letters / sizeof *letters)];
    }

    // A name the archive can hold; `short_only` leaves out the longest ones, for names that get
    // a fault of their own added.
    std::string new_name(bool folder, bool short_only = false) {
        // The 1% case gives exactly 255 bytes: 255 times 'b' or 'B', or 127 Ž (254 bytes) and "a".
        std::string name;
        if (!short_only && chance(1)) {  // as long as a name may be: 255 bytes
            if (chance(50)) return std::string(255, chance(50) ? 'b' : 'B');
            for (int k = 0; k < 127; ++k) name += "\xC5\xBD";  // Ž
            return name + "a";
        }
        // Otherwise 1 to 3 letters, at most 6 bytes.
        for (int n = 1 + pick(3); n > 0; --n) name += letter();
        if (!folder && chance(30)) name += chance(50) ? ".d" : ".DAT";
        // Only files get a leading ".", which the archive allows for files.
        if (!folder && chance(4)) name = "." + name;
        return name;
    }

    // ASCII letters in the other case.
    static std::string other_case(std::string name) {
        // `c | 0x20` is lower case for ASCII letters; flipping 0x20 swaps the case. Example:
        // "aB1.d" → "Ab1.D". Bytes at or above 0x80 are left alone.
        for (char& c : name)
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') c ^= 0x20;
        return name;
    }

    // Half of the draws take 0 to 100000. The rest are exactly 0, 16384 or 32768, one byte either
    // side of 16384, or 1 to 200.
    std::size_t new_size() {
        switch (pick(10)) {
            case 0: return 0;
            case 1: return 16384;
            case 2: return 32768;
            case 3: return static_cast<std::size_t>(16383 + pick(3));
            case 4: return static_cast<std::size_t>(1 + pick(200));
            default: return static_cast<std::size_t>(pick(100001));
        }
    }

    Bytes content(std::size_t n) {
        // Zero-filled at first; every case below overwrites all n bytes.
        Bytes b(n);
        switch (pick(4)) {
            case 0:  // noise
                // Each draw gives four bytes, low byte first; the last word is cut at n.
                for (std::size_t i = 0; i < n; i += 4) {
                    const std::uint32_t x = rng_();
                    for (std::size_t k = 0; k < 4 && i + k < n; ++k) b[i + k] = static_cast<std::uint8_t>(x >> (8 * k));
                }
                break;
            case 1: {  // a short pattern over and over
                Bytes pattern(static_cast<std::size_t>(1 + pick(40)));
                for (auto& v : pattern) v = static_cast<std::uint8_t>(rng_());
                // Example: a 3-byte pattern over 7 bytes gives p0 p1 p2 p0 p1 p2 p0.
                for (std::size_t i = 0; i < n; ++i) b[i] = pattern[i % pattern.size()];
                break;
            }
            case 2:  // one byte value
                std::fill(b.begin(), b.end(), static_cast<std::uint8_t>(chance(50) ? 0 : rng_()));
                break;
            default: {  // words, with a little noise between
                static const char* const words[] = {"unit ", "map ", "hex ", "Chaser ", "Battle Isle ", "\n", "0123 "};
                std::size_t i = 0;
                while (i < n) {
                    // A 5% chance of one random byte in place of the next word.
                    if (chance(5)) {
                        b[i++] = static_cast<std::uint8_t>(rng_());
                        continue;
                    }
                    // A word is cut off when n is reached.
                    for (const char* w = words[pick(7)]; *w && i < n; ++w) b[i++] = static_cast<std::uint8_t>(*w);
                }
            }
        }
        return b;
    }

    // A file with an open handle, when `percent` says so and there is one; else any file.
    std::string a_file(int kept_percent = 0) {
        if (chance(kept_percent)) {
            std::vector<std::string> open;
            for (const Kept& k : kept_) {
                struct stat st {};
                // Skips handles whose file has no link left (unlinked). It matches the rest by
                // inode, so a file renamed since the open is found under its new path.
                if (::fstat(model_.fd_of(k.model), &st) != 0 || st.st_nlink == 0) continue;
                for (const std::string& f : index_.files)
                    if (index_.entries.at(f).inode == st.st_ino) open.push_back(f);
            }
            if (!open.empty()) return one_of(open);
        }
        return one_of(index_.files);
    }

    // The size from the index, as it stood when the index was built.
    std::uint64_t size_of(const std::string& file) const { return index_.entries.at(file).size; }

    std::uint64_t new_length(std::uint64_t size) {
        // One of: 0, half, anywhere up to the size, 1 to 40000 past the end, or 0, 16384, 32768 or
        // 49152.
        switch (pick(5)) {
            case 0: return 0;
            case 1: return size / 2;
            case 2: return static_cast<std::uint64_t>(pick(static_cast<int>(size) + 1));
            case 3: return size + static_cast<std::uint64_t>(1 + pick(40000));
            default: return 16384ull * static_cast<std::uint64_t>(pick(4));
        }
    }

    std::uint64_t an_offset(std::uint64_t size) {
        // Cases 3 and 4 both land within the file, so offsets inside it come 40% of the time.
        switch (pick(5)) {
            case 0: return 0;
            case 1: return size;
            case 2: return size + static_cast<std::uint64_t>(1 + pick(30000));  // leaves a hole
            default: return static_cast<std::uint64_t>(pick(static_cast<int>(size) + 1));
        }
    }

    // Never 0. 20% of the time 1 to 16 bytes, else up to 40000.
    std::size_t a_length() { return static_cast<std::size_t>(chance(20) ? 1 + pick(16) : 1 + pick(40000)); }

    // ---- operations on names

    void op_put() {
        // A subfolder is needed because files are refused directly in the top.
        if (index_.subfolders.empty()) return;
        std::string path;
        if (!index_.files.empty() && chance(35)) {
            path = a_file(30);
        } else {
            // A new name in a random subfolder; it may still clash in case with a sibling, which
            // naming() catches.
            path = join(one_of(index_.subfolders), new_name(false));
        }
        const std::size_t size = new_size();
        const Bytes data = content(size);
        doing("write " + shown(path) + " anew with " + std::to_string(size) + " bytes");
        const Change change = [&](Driver& d) { return d.put(path, data); };
        // An existing path, file or folder, is answered alike by both: a folder with EISDIR, a
        // file by being rewritten.
        if (index_.exists(path)) return same(change);
        naming(parent_of(path), path.substr(path.rfind('/') + 1), false, "", 0, change);
    }

    void op_write_at() {
        if (index_.files.empty()) return;
        const std::string path = a_file(30);
        // The offset may lie past the end, leaving a hole that both must read back as zeros.
        const std::uint64_t at = an_offset(size_of(path));
        const Bytes data = content(a_length());
        doing("write " + std::to_string(data.size()) + " bytes into " + shown(path) + " at " + std::to_string(at));
        // The file exists in the model, so both must take the write or refuse it alike.
        same([&](Driver& d) { return d.write_at(path, at, data); });
    }

    void op_append() {
        if (index_.files.empty()) return;
        const std::string path = a_file(30);
        const Bytes data = content(a_length());
        doing("append " + std::to_string(data.size()) + " bytes to " + shown(path));
        same([&](Driver& d) { return d.append(path, data); });
    }

    void op_truncate() {
        if (index_.files.empty()) return;
        const std::string path = a_file(30);
        const std::uint64_t length = new_length(size_of(path));
        doing("truncate " + shown(path) + " to " + std::to_string(length));
        // new_length may grow the file as well as shrink it.
        same([&](Driver& d) { return d.truncate(path, length); });
    }

    void op_unlink() {
        // 8% of the time a folder is unlinked, which a plain folder refuses; the subject must
        // refuse it with the same errno.
        if (chance(8) && !index_.subfolders.empty()) {
            const std::string folder = one_of(index_.subfolders);
            doing("unlink the folder " + shown(folder));
            return same([&](Driver& d) { return d.unlink(folder); });
        }
        if (index_.files.empty()) return;
        // Prefers, half the time, a file that a kept handle still points at, so reads through the
        // handle then meet an unlinked file.
        const std::string path = a_file(50);
        doing("unlink " + shown(path));
        same([&](Driver& d) { return d.unlink(path); });
    }

    void op_rename_file() {
        if (index_.files.empty()) return;
        const std::string from = a_file(30);
        std::string to;
        switch (pick(5)) {
            case 0: to = join(parent_of(from), new_name(false)); break;
            case 1: to = join(one_of(index_.subfolders), new_name(false)); break;
            // Replaces an existing file, possibly `from` itself.
            case 2: to = a_file(50); break;  // over an existing file
            case 3: {                        // the same name in another case
                // Same folder, the name's ASCII letters in the other case. A name with no ASCII
                // letter comes out unchanged.
                to = join(parent_of(from), other_case(from.substr(from.rfind('/') + 1)));
                break;
            }
            // The parent may be the top, where the archive refuses files.
            default: to = join(one_of(index_.folders), new_name(false)); break;  // the top among them
        }
        doing("rename " + shown(from) + " to " + shown(to));
        const Change change = [&](Driver& d) { return d.rename(from, to); };
        // A rename onto itself answers 0 on both and changes nothing.
        if (from == to) return same(change);
        // The plain folder's own answer is passed, and either it or the archive's refusal is
        // accepted from the subject.
        naming(parent_of(to), to.substr(to.rfind('/') + 1), false, from, rename_error(index_, from, to), change);
    }

    void op_mkdir() {
        // 30% of new folders go directly into the top, where drive-like and nested-twin rules
        // apply.
        const std::string parent = chance(30) ? std::string() : one_of(index_.folders);
        const std::string path = join(parent, new_name(true));
        doing("mkdir " + shown(path));
        const Change change = [&](Driver& d) { return d.mkdir(path); };
        // An existing path answers EEXIST on both.
        if (index_.exists(path)) return same(change);
        naming(parent, path.substr(parent.empty() ? 0 : parent.size() + 1), true, "", 0, change);
    }

    void op_rmdir() {
        // 8% of the time a file is given to rmdir, which both must refuse alike.
        if (chance(8) && !index_.files.empty()) {
            const std::string file = a_file();
            doing("rmdir the file " + shown(file));
            return same([&](Driver& d) { return d.rmdir(file); });
        }
        if (index_.subfolders.empty()) return;
        // Mostly an empty one, so that folders come and go.
        std::vector<std::string> empty;
        for (const std::string& f : index_.subfolders)
            if (index_.children(f).empty()) empty.push_back(f);
        // 70% of the time an empty folder when there is one; a non-empty one must be refused alike
        // with ENOTEMPTY.
        const std::string folder = !empty.empty() && chance(70) ? one_of(empty) : one_of(index_.subfolders);
        doing("rmdir " + shown(folder));
        same([&](Driver& d) { return d.rmdir(folder); });
    }

    void op_rename_folder() {
        if (index_.subfolders.empty()) return;
        const std::string from = one_of(index_.subfolders);
        std::string to;
        if (chance(25)) {
            // May be `from` itself or a folder inside it; rename_error predicts the answer.
            to = one_of(index_.subfolders);  // over a folder, maybe itself or its own child
        } else if (chance(15)) {
            const std::size_t slash = from.rfind('/');
            to = join(parent_of(from), other_case(from.substr(slash == std::string::npos ? 0 : slash + 1)));
        } else {
            // A fresh name, in the top 30% of the time.
            to = join(chance(30) ? std::string() : one_of(index_.folders), new_name(true));
        }
        doing("rename the folder " + shown(from) + " to " + shown(to));
        const Change change = [&](Driver& d) { return d.rename(from, to); };
        if (from == to) return same(change);
        const std::string parent = parent_of(to);
        // As for files, the subject may answer the archive's refusal or the plain folder's answer.
        naming(parent, to.substr(parent.empty() ? 0 : parent.size() + 1), true, from, rename_error(index_, from, to),
               change);
    }

    // ---- names the archive cannot hold

    void op_refused_name() {
        // Kinds 0 to 8; 7 and 8 share the last case. Kinds 1, 4 and 5 are always folders, kind 3
        // always a file, and the rest folders 40% of the time.
        const int kind = pick(9);
        const bool as_folder = kind == 1 || kind == 4 || kind == 5 || (kind != 3 && chance(40));
        std::string parent;
        std::string name;
        std::string moving;  // renamed instead of made, when set
        // Files need a subfolder parent: in the top they would carry a second fault, the top
        // refusal, besides the one being tested.
        auto some_subfolder = [&]() -> bool {
            if (index_.subfolders.empty()) return false;
            parent = one_of(index_.subfolders);
            return true;
        };
        switch (kind) {
            case 0: {  // a control byte
                if (!as_folder && !some_subfolder()) return;
                if (as_folder) parent = chance(50) ? std::string() : one_of(index_.folders);
                static const unsigned char controls[] = {0x09, 0x01, 0x0A, 0x1B, 0x1F, 0x7F};
                // A short name, so that one more byte keeps it under 255 and the control byte is
                // its only fault.
                name = new_name(as_folder, true);
                // Half the time one of the listed bytes, else any byte from 1 to 31.
                const unsigned char c = chance(50) ? controls[pick(6)] : static_cast<unsigned char>(1 + pick(31));
                name.insert(static_cast<std::size_t>(pick(static_cast<int>(name.size()) + 1)), 1, static_cast<char>(c));
                break;
            }
            case 1: {  // a first-level folder named like a drive
                static const char* const drives[] = {"C:", "c:foo", "Z:", "d:\xC5\xA1"};
                // `parent` stays empty, so each is a folder directly in the top.
                name = drives[pick(4)];
                break;
            }
            case 2: {  // a name over 255 bytes, in ASCII or in 2-byte characters
                if (!as_folder && !some_subfolder()) return;
                if (as_folder) parent = one_of(index_.folders);
                // 256 to 300 bytes. The two-byte form adds an 'a' when the count is odd, so it
                // holds exactly `bytes` bytes.
                const int bytes = 256 + pick(45);
                if (chance(50)) {
                    name.assign(static_cast<std::size_t>(bytes), 'a');
                } else {
                    for (int k = 0; k < bytes / 2; ++k) name += "\xC5\xBD";  // Ž
                    if (bytes % 2) name += "a";
                }
                break;
            }
            case 3:  // a file directly in the top folder
                // A file with the top as its parent; its only fault is its place.
                name = new_name(false, true);
                break;
            case 4:  // a folder beginning with "."
                parent = one_of(index_.folders);
                // The name after the "." is short, so the dot is its only fault.
                name = "." + new_name(true, true);
                break;
            case 5: {  // a first-level folder X holding a folder X
                std::vector<std::string> firsts;
                for (const std::string& f : index_.subfolders)
                    if (first_level(f)) firsts.push_back(f);
                // A folder holding a folder C whose name is free in the top: moving the holder to
                // the top as C gives a first-level C holding C. A folder may be listed once for
                // each such child.
                std::vector<std::string> movable;  // folders holding a folder whose name is free at the top
                for (const std::string& f : index_.subfolders)
                    for (const std::string& c : index_.children(f))
                        if (index_.is_folder(join(f, c)) && !index_.exists(c)) movable.push_back(f);
                if (!movable.empty() && chance(30)) {
                    moving = one_of(movable);
                    std::vector<std::string> inner;
                    for (const std::string& c : index_.children(moving))
                        if (index_.is_folder(join(moving, c)) && !index_.exists(c)) inner.push_back(c);
                    // `parent` stays empty: the holder is renamed into the top.
                    name = one_of(inner);
                    break;
                }
                if (firsts.empty()) return;
                parent = one_of(firsts);
                // Otherwise a folder named like its first-level parent is made inside that parent.
                name = parent;
                if (index_.exists(join(parent, name))) return;
                break;
            }
            case 6: {  // a twin of a sibling once ASCII case is folded
                std::vector<std::string> twins;
                for (const auto& [path, e] : index_.entries) {
                    if (e.folder != as_folder) continue;
                    const std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
                    const std::string twin = other_case(base);
                    // Only twins of the same kind (file or folder) whose path is still free are
                    // taken.
                    if (twin != base && !index_.exists(join(parent_of(path), twin))) twins.push_back(join(parent_of(path), twin));
                }
                if (twins.empty()) return;
                const std::string twin = one_of(twins);
                parent = parent_of(twin);
                name = twin.substr(parent.empty() ? 0 : parent.size() + 1);
                break;
            }
            case 7:  // no Windows-1250 form
            default: {  // or a backslash
                if (!as_folder && !some_subfolder()) return;
                if (as_folder) parent = one_of(index_.folders);
                name = new_name(as_folder, true);
                // Inserted anywhere in a short name, even first or last.
                name.insert(static_cast<std::size_t>(pick(static_cast<int>(name.size()) + 1)), kind == 7 ? kNoCp1250 : "\\");
                break;
            }
        }
        // A path that already exists would be answered for the existing node, not for its name.
        if (index_.exists(join(parent, name))) return;
        const std::string path = join(parent, name);
        if (moving.empty() && chance(35)) {  // as the target of a rename
            const std::vector<std::string>& from = as_folder ? index_.subfolders : index_.files;
            if (!from.empty()) {
                moving = one_of(from);
                // A folder cannot move into itself or below itself; that would answer EINVAL
                // before any name rule, so it is made instead.
                if (as_folder && (path == moving || inside(path, moving))) moving.clear();
            }
        }
        const int refusal = archive_refusal(index_, parent, name, as_folder, moving);
        // Example: the twin "A/AB" with "A/ab" as the node being moved is a plain change of case,
        // so nothing is sent.
        if (refusal == 0) return;  // the state made it harmless after all
        Change change;
        if (!moving.empty()) {
            doing("rename " + shown(moving) + " to the name the archive cannot hold " + shown(path));
            change = [&](Driver& d) { return d.rename(moving, path); };
        } else if (as_folder) {
            doing("mkdir the name the archive cannot hold " + shown(path));
            change = [&](Driver& d) { return d.mkdir(path); };
        } else {
            doing("create the name the archive cannot hold " + shown(path));
            change = [&](Driver& d) { return d.put(path, Bytes{'x'}); };
        }
        // Only the subject gets it, and its answer must be exactly the archive's refusal.
        const int got = change(subject_);
        ++tally_["made not for an archive: " + errno_name(refusal)];
        if (got != refusal) fail("the subject answered " + errno_name(got) + ", not " + errno_name(refusal));
    }

    // ---- handles

    void op_open() {
        // At most 8 handles are kept at once.
        if (index_.files.empty() || kept_.size() >= 8) return;
        const std::string path = a_file();
        doing("open " + shown(path) + " and keep it");
        Kept k;
        k.opened_as = path;
        // Both opens are made even if one fails. A mismatch stops the run before a half-open pair
        // could be kept.
        const int m = model_.open(path, k.model), s = subject_.open(path, k.subject);
        if (m != s) return fail("the model answered " + errno_name(m) + ", the subject " + errno_name(s));
        if (m == 0) kept_.push_back(k);
        ++tally_[m == 0 ? "taken" : "refused alike: " + errno_name(m)];
    }

    // A kept handle, chosen before the details of what is done through it.
    Kept* a_handle() {
        if (kept_.empty()) return nullptr;
        // A pointer into kept_. The callers use it before any handle is added or removed.
        Kept* k = &kept_[static_cast<std::size_t>(pick(static_cast<int>(kept_.size())))];
        return k;
    }

    void doing_through(const Kept& k, const std::string& what) {
        struct stat st {};
        ::fstat(model_.fd_of(k.model), &st);
        doing(what + " through the handle opened as " + shown(k.opened_as) +
              (st.st_nlink == 0 ? " (its file is gone from the tree)" : ""));
    }

    std::uint64_t handle_size(const Kept& k) {
        std::uint64_t size = 0;
        // The model's size through its descriptor; the error is ignored, and the size stays 0.
        model_.fstat_size(k.model, size);
        return size;
    }

    // Reads through both; the bytes the model read.
    std::size_t compare_reads(const Kept& k, std::uint64_t at, std::size_t n) {
        Bytes m, s;
        const int rm = model_.read(k.model, at, n, m), rs = subject_.read(k.subject, at, n, s);
        const std::string where = "reading " + std::to_string(n) + " at " + std::to_string(at) + ": ";
        if (rm != rs) fail(where + "the model answered " + errno_name(rm) + ", the subject " + errno_name(rs));
        else if (m != s)
            fail(where + "the model read " + std::to_string(m.size()) + " bytes, the subject " + std::to_string(s.size()) +
                 (m.size() == s.size() ? " (other bytes)" : ""));
        return m.size();
    }

    void op_handle_read() {
        Kept* k = a_handle();
        if (!k) return;
        const std::uint64_t at = an_offset(handle_size(*k));
        const std::size_t n = a_length();
        doing_through(*k, "read " + std::to_string(n) + " at " + std::to_string(at));
        compare_reads(*k, at, n);
    }

    void op_handle_read_to_end() {
        Kept* k = a_handle();
        if (!k) return;
        // Starts half the time at 0, else anywhere up to the model's size.
        std::uint64_t at = chance(50) ? 0 : static_cast<std::uint64_t>(pick(static_cast<int>(handle_size(*k)) + 1));
        const std::size_t chunk = chance(50) ? 4096 : 65536;
        doing_through(*k, "read to the end from " + std::to_string(at) + " in pieces of " + std::to_string(chunk));
        // Stops at the first empty read. The guard caps one operation at 1000 pieces.
        for (int guard = 0; guard < 1000 && !failed_; ++guard) {
            const std::size_t got = compare_reads(*k, at, chunk);
            if (got == 0) break;
            at += got;
        }
    }

    void op_handle_write() {
        Kept* k = a_handle();
        if (!k) return;
        const std::uint64_t at = an_offset(handle_size(*k));
        const Bytes data = content(a_length());
        doing_through(*k, "write " + std::to_string(data.size()) + " bytes at " + std::to_string(at));
        const int m = model_.write(k->model, at, data), s = subject_.write(k->subject, at, data);
        // Set whatever the answers, since a write through a handle may change a file the index
        // describes.
        stale_ = true;
        if (m != s) fail("the model answered " + errno_name(m) + ", the subject " + errno_name(s));
    }

    void op_handle_truncate() {
        Kept* k = a_handle();
        if (!k) return;
        const std::uint64_t length = new_length(handle_size(*k));
        doing_through(*k, "ftruncate to " + std::to_string(length));
        const int m = model_.ftruncate(k->model, length), s = subject_.ftruncate(k->subject, length);
        stale_ = true;
        if (m != s) fail("the model answered " + errno_name(m) + ", the subject " + errno_name(s));
    }

    void op_handle_fstat() {
        Kept* k = a_handle();
        // Skipped when the subject cannot answer fstat.
        if (!k || !subject_.has_fstat()) return;
        doing_through(*k, "fstat");
        std::uint64_t ms = 0, ss = 0;
        const int m = model_.fstat_size(k->model, ms), s = subject_.fstat_size(k->subject, ss);
        if (m != s) return fail("the model answered " + errno_name(m) + ", the subject " + errno_name(s));
        // The model's size is the one expected.
        if (ms != ss) fail("the model's size is " + std::to_string(ms) + ", the subject's " + std::to_string(ss));
    }

    void op_close() {
        if (kept_.empty()) return;
        const std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(kept_.size())));
        doing("close the handle opened as " + shown(kept_[i].opened_as));
        // Copied and erased before closing, so the handle is gone from kept_ whatever the closes
        // answer.
        const Kept k = kept_[i];
        kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(i));
        const int m = model_.close(k.model), s = subject_.close(k.subject);
        if (m != s) fail("the model answered " + errno_name(m) + ", the subject " + errno_name(s));
    }

    void close_all() {
        // Closes from the back and stops at the first mismatch; the failure already ends the run.
        while (!kept_.empty() && !failed_) {
            const Kept k = kept_.back();
            kept_.pop_back();
            const int m = model_.close(k.model), s = subject_.close(k.subject);
            if (m != s) fail("closing the handle opened as " + shown(k.opened_as) + ": the model answered " +
                             errno_name(m) + ", the subject " + errno_name(s));
        }
    }

    // ---- the tree, the archive, and the lifecycle

    void make_first_tree() {
        // 2 or 3 folders first, then 4 to 8 files in subfolders. Each candidate is drawn afresh
        // until it neither exists nor is refused by the archive.
        for (int n = 2 + pick(2), made = 0; made < n;) {
            // The index is rebuilt on every try, so clash checks see what earlier tries made.
            index_ = index_of(setup_.model);
            // The first folder is always made in the top, so the file loop has a subfolder to
            // choose from.
            const std::string parent = made == 0 || chance(50) ? std::string() : one_of(index_.folders);
            const std::string name = new_name(true);
            if (index_.exists(join(parent, name)) || archive_refusal(index_, parent, name, true, "")) continue;
            fsys::create_directories(setup_.model + "/" + join(parent, name));
            ++made;
        }
        for (int n = 4 + pick(5), made = 0; made < n;) {
            index_ = index_of(setup_.model);
            const std::string parent = one_of(index_.subfolders);
            const std::string name = new_name(false);
            if (index_.exists(join(parent, name)) || archive_refusal(index_, parent, name, false, "")) continue;
            // Written straight into the model folder; the subject sees it only through the first
            // build.
            write_bytes(setup_.model + "/" + join(parent, name), content(new_size()));
            ++made;
        }
    }

    // A build refuses a tree without files (there would be no folder to write), so one is
    // made before every write-back that needs it.
    void ensure_a_file() {
        index_ = index_of(setup_.model);
        if (!index_.files.empty()) return;
        std::string folder;
        for (const std::string& f : index_.subfolders)
            if (archive_refusal(index_, f, "keep.dat", false, "") == 0) folder = f;
        if (folder.empty()) {
            // When no subfolder will do, "keep9" is made in the top through both drivers, so the
            // subject gets it too.
            folder = "keep9";
            doing("mkdir " + shown(folder) + " to hold a file");
            same([&](Driver& d) { return d.mkdir(folder); });
        }
        const std::string path = folder + "/keep.dat";
        const Bytes data = content(new_size());
        doing("write " + shown(path) + " so that the tree holds a file");
        // Through both drivers, so the file is in the subject's tree before the write-back.
        same([&](Driver& d) { return d.put(path, data); });
    }

    void compare(const std::string& when) {
        if (failed_) return;
        current_ = "comparing the trees " + when;
        // Both whole trees are walked; the subject is walked through its own calls.
        const Snapshot m = model_.snapshot(), s = subject_.snapshot();
        std::vector<std::string> diffs;
        for (const std::string& t : s.trouble) diffs.push_back("subject: " + t);
        for (const std::string& t : m.trouble) diffs.push_back("model: " + t);
        for (const std::string& f : m.folders)
            if (!s.folders.count(f)) diffs.push_back("folder " + shown(f) + " missing from the subject");
        for (const std::string& f : s.folders)
            if (!m.folders.count(f)) diffs.push_back("folder " + shown(f) + " only in the subject");
        for (const auto& [path, bytes] : m.files) {
            auto it = s.files.find(path);
            if (it == s.files.end()) {
                // A subject file that could not be opened has a size but no bytes, and its trouble
                // is already listed, so it is not also reported as missing.
                if (!s.sizes.count(path)) diffs.push_back("file " + shown(path) + " missing from the subject");
                continue;
            }
            if (it->second != bytes) {
                std::size_t at = 0;
                while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
                diffs.push_back("file " + shown(path) + ": the model holds " + std::to_string(bytes.size()) +
                                " bytes, the subject " + std::to_string(it->second.size()) + ", first difference at " +
                                std::to_string(at));
            }
        }
        for (const auto& [path, bytes] : s.files) {
            if (!m.files.count(path)) diffs.push_back("file " + shown(path) + " only in the subject");
            // The subject's stat size must match what could be read, since the walk asked for 64
            // KiB more than the size.
            if (s.sizes.at(path) != bytes.size())
                diffs.push_back("file " + shown(path) + ": its size says " + std::to_string(s.sizes.at(path)) +
                                " but " + std::to_string(bytes.size()) + " bytes are read");
        }
        if (diffs.empty()) return;
        std::string text = "the trees differ:";
        // At most 12 differences are shown, then a count of the rest.
        for (std::size_t i = 0; i < diffs.size() && i < 12; ++i) text += "\n    " + diffs[i];
        if (diffs.size() > 12) text += "\n    ... and " + std::to_string(diffs.size() - 12) + " more";
        fail(text);
    }

    // After a write-back: Chaser builds drop folders with no file below them, and the archive
    // must be exactly what a fresh build of the model writes (the write-back takes its
    // unchanged pieces from the old archive, which this encoder wrote).
    void after_write_back(bool check) {
        if (setup_.game == fs::Game::Chaser) {
            // The subfolder list is sorted, so a parent comes before its children. The exists
            // check skips children that went with a removed parent.
            index_ = index_of(setup_.model);
            for (const std::string& f : index_.subfolders)
                if (!index_.holds_file(f) && fsys::exists(setup_.model + "/" + f)) fsys::remove_all(setup_.model + "/" + f);
        }
        if (!check) return;
        current_ = "comparing the archive with a fresh build of the model";
        const std::string fresh = setup_.scratch + "/fresh.fs";
        // A fresh.fs from an earlier check is removed before the build writes a new one.
        fsys::remove(fresh);
        setup_.build(setup_.model, fresh);
        // Both files are compared whole, byte for byte.
        const Bytes want = read_bytes(fresh), got = read_bytes(setup_.archive);
        if (want == got) return;
        fail("the written-back archive (" + std::to_string(got.size()) + " bytes) differs from a fresh build of the model (" +
             std::to_string(want.size()) + " bytes): " + archive_difference(setup_.archive, fresh));
    }

    // How two archives differ, as trees, for the message.
    static std::string archive_difference(const std::string& a, const std::string& b) {
        // Folders are stored with a trailing "/", so a folder never collides with a file of the
        // same path.
        auto tree = [](const std::string& path) {
            std::map<std::string, Bytes> out;
            auto view = mount::ArchiveView::open(path);
            for (const std::string& f : view->folders()) out[f + "/"] = {};
            for (const mount::ViewFile& f : view->files()) {
                Bytes bytes(static_cast<std::size_t>(f.size));
                // Each file is read whole from offset 0.
                view->read(f.entry, 0, bytes.data(), bytes.size());
                out[f.path] = std::move(bytes);
            }
            return out;
        };
        try {
            const auto ta = tree(a), tb = tree(b);
            std::string text;
            for (const auto& [path, bytes] : ta) {
                auto it = tb.find(path);
                if (it == tb.end()) text += " " + shown(path) + " only in the written-back one;";
                else if (it->second != bytes) text += " " + shown(path) + " holds other bytes;";
            }
            for (const auto& [path, bytes] : tb)
                if (!ta.count(path)) text += " " + shown(path) + " only in the fresh build;";
            // Equal trees with unequal bytes mean the files are arranged differently in the
            // archive.
            return text.empty() ? "the same trees, laid out differently" : text;
        } catch (const std::exception& e) {
            return std::string("and one does not open: ") + e.what();
        }
    }

    void lifecycle() {
        // After a write-back or kill the model may have lost folders (Chaser), so the index is
        // rebuilt next step.
        stale_ = true;
        const bool kill = chance(50);
        // Done before either branch, because a kill of the FUSE subject also ends in a write-back,
        // and a build refuses a tree without files.
        ensure_a_file();
        if (failed_) return;
        if (kill) {
            current_ = "killing the subject";
            ++tally_["lifecycle: kill"];
            log_.push_back("step " + std::to_string(step_) + ": kill");
            bool wrote_back = false;
            const std::string why = subject_.crash(wrote_back);
            // Every handle died with it; the model forgets them too.
            for (const Kept& k : kept_) model_.close(k.model);
            kept_.clear();
            if (!why.empty()) return fail("killing: " + why);
            // A subject that resumed in place is compared as it stands; it is not started again.
            if (!wrote_back) return compare("after the tree resumed");
        } else {
            current_ = "closing every handle";
            ++tally_["lifecycle: write back"];
            log_.push_back("step " + std::to_string(step_) + ": write back");
            close_all();
            if (failed_) return;
            if (std::string why = subject_.finish(); !why.empty()) return fail("the write-back: " + why);
        }
        // Reached after a clean write-back or a kill that wrote back; the archive must match a
        // fresh build.
        after_write_back(true);
        if (failed_) return;
        current_ = "starting again";
        // The subject is started again on the rewritten archive and compared with the model.
        if (std::string why = subject_.start(); !why.empty()) return fail("cannot start again: " + why);
        compare("after starting again");
    }

    Subject& subject_;
    Model& model_;
    RunSetup setup_;
    // Seeded in the constructor; every choice in a run draws from it.
    std::mt19937 rng_;
    const bool logging_;
    // The model's tree as of the last rebuild; valid only while stale_ is false.
    Index index_;
    // Handles open on both drivers at once, at most 8.
    std::vector<Kept> kept_;
    std::deque<std::string> log_;
    // Keys are answers such as "taken" or "refused alike: EEXIST".
    std::map<std::string, int> tally_;  // what the answers were, for DRAVIK_MODEL_LOG
    // Names the operation or check in progress, for fail().
    std::string current_;
    int step_ = 0;
    // Set by doing(); ends the draws of the current step.
    bool done_ = false;
    bool stale_ = true;  // the index no longer shows the model
    bool failed_ = false;
};

// ---- the cases: every game with a few seeds, more when asked

// The run's folders (model, archive, staging) live on a memory file system when there is one:
// the mount fsyncs its list of changes after every change and builds fsync the archive, which
// on a disk takes most of a run and proves nothing here (a killed process loses nothing that
// reached the kernel).
class Room {
public:
    Room() {
        std::string pattern = "/dev/shm/dravik-model-XXXXXX";
        // mkdtemp fills in the XXXXXX of `pattern` in place. When /dev/shm is not writable, or
        // mkdtemp fails, a TempDir on disk is used instead.
        if (::access("/dev/shm", W_OK) != 0 || !::mkdtemp(pattern.data())) {
            disk_ = std::make_unique<TempDir>();
            path_ = disk_->path();
        } else {
            path_ = pattern;
        }
    }
    ~Room() {
        std::error_code ec;
        // Only the memory folder is removed here; a TempDir is left to its own destructor. Errors
        // are ignored through `ec`.
        if (!disk_) fsys::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    // A path inside the room; the folder itself is made by whoever uses it.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::unique_ptr<TempDir> disk_;
    std::string path_;
};

struct Case {
    fs::Game game;
    std::uint32_t seed;
};

int from_environment(const char* name, int fallback) {
    // An unset or empty variable gives the fallback. atoi gives 0 for text that is not a number.
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::vector<Case> cases(int default_seeds) {
    std::vector<std::uint32_t> seeds;
    // A single seed above zero overrides the seed count.
    if (const int one = from_environment("DRAVIK_MODEL_SEED", 0); one > 0) {
        seeds.push_back(static_cast<std::uint32_t>(one));
    } else {
        for (int s = 1; s <= from_environment("DRAVIK_MODEL_SEEDS", default_seeds); ++s)
            seeds.push_back(static_cast<std::uint32_t>(s));
    }
    std::vector<Case> out;
    // Each seed is run for both games. Example: DRAVIK_MODEL_SEEDS=3 gives six cases, three per
    // game.
    for (fs::Game game : {fs::Game::BattleIsle, fs::Game::Chaser})
        for (std::uint32_t seed : seeds) out.push_back({game, seed});
    return out;
}

// Lets gtest print a Case as its game and seed rather than as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << game_word(c.game) << " seed " << c.seed; }

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    // A case name is the game word, "_seed" and the seed number; the --gtest_filter in the header
    // matches on it.
    return std::string(game_word(info.param.game)) + "_seed" + std::to_string(info.param.seed);
}

class FuseModelTest : public FuseMountTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        FuseMountTest::SetUp();
        state_ = room_.file("state");
        fsys::create_directories(state_);
        ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
    }
    Room room_;
};

TEST_P(FuseModelTest, TheMountAnswersAsAPlainFolderThroughWriteBacksAndKills) {
    // Without FUSE the case is skipped, not failed.
    SKIP_WITHOUT_FUSE();
    RunSetup setup;
    setup.game = GetParam().game;
    setup.seed = GetParam().seed;
    setup.steps = from_environment("DRAVIK_MODEL_STEPS", 300);
    setup.model = room_.file("model");
    setup.archive = room_.file("game.fs");
    setup.scratch = room_.path();
    // --no-reuse makes the build lay out a fresh archive, the byte-for-byte standard the
    // write-back is held to. A failed build throws, and run() reports it.
    setup.build = [this, game = setup.game](const std::string& folder, const std::string& target) {
        const Ran r = cli({"build", "--game", game_word(game), "--no-reuse", folder, target});
        if (r.code != 0) throw std::runtime_error("dravik-cli build of the model failed: " + r.err);
    };
    Model model(setup.model);
    // The mountpoint comes from the fixture.
    FuseSubject subject(mountpoint_, setup.archive, state_, [this](std::vector<std::string> words) { return cli(words); });
    ModelRun(subject, model, setup).run();
}

// Two seeds per game unless the environment asks otherwise.
INSTANTIATE_TEST_SUITE_P(Seeds, FuseModelTest, ::testing::ValuesIn(cases(2)), case_name);

class TreeModelTest : public ::testing::TestWithParam<Case> {
protected:
    Room room_;
};

TEST_P(TreeModelTest, TheTreeAnswersAsAPlainFolderThroughWriteBacksAndCrashes) {
    RunSetup setup;
    setup.game = GetParam().game;
    setup.seed = GetParam().seed;
    // More steps by default than the FUSE case, since in-process calls are cheaper.
    setup.steps = from_environment("DRAVIK_MODEL_STEPS", 1500);
    setup.model = room_.file("model");
    setup.archive = room_.file("game.fs");
    setup.scratch = room_.path();
    // The same fresh build, done in process: the model folder is scanned and built into `target`.
    setup.build = [game = setup.game](const std::string& folder, const std::string& target) {
        BuildRequest r;
        r.source_folder = folder;
        r.dirs = scan_source_folder(folder);
        r.game = game;
        r.target = target;
        build_archive_in_memory(r, 2);
    };
    Model model(setup.model);
    // The staging folder sits in the same room as the model and the archive.
    TreeSubject subject(setup.archive, room_.file("staging"));
    ModelRun(subject, model, setup).run();
}

// Three seeds per game unless the environment asks otherwise.
INSTANTIATE_TEST_SUITE_P(Seeds, TreeModelTest, ::testing::ValuesIn(cases(3)), case_name);

}  // namespace
}  // namespace dravik::test
