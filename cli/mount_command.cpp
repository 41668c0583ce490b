// dravik-cli mount ARCHIVE MOUNTPOINT [--read-only] [--foreground]
// dravik-cli unmount MOUNTPOINT
//
// A mount keeps its staged changes in $XDG_STATE_HOME/dravik/mounts/<id>/ (<id>: a hash of the
// archive's real path and its file name) and two small files beside that folder:
//  * <id>.mount: the serving process, the mountpoint, the archive and "ro" or "rw", one per
//    line, while the mount lives; `unmount` finds the mount by it;
//  * <id>.status: the exit status and the one-line outcome of the write-back, written by the
//    mount process after the folder was unmounted (the staging folder itself is removed when
//    the write-back succeeds, so the outcome cannot live inside it).
#include "commands.h"
#include "fuse_filesystem.h"
#include "printable.h"

#include "common/error.h"
#include "common/file_io.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <optional>
#include <ostream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dravik::cli {
namespace {

using namespace std::chrono_literals;

// ---- where a mount keeps its state

std::string state_home() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw Error("cannot find a folder for the staged changes: neither XDG_STATE_HOME nor HOME is set");
    return std::string(home) + "/.local/state";
}

std::string mounts_folder() { return state_home() + "/dravik/mounts"; }

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The same archive always gets the same id; two archives of one name in different folders do not.
std::string mount_id(const std::string& real_archive) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : real_archive) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    std::string name;
    for (char c : base_name(real_archive)) name += (c == '/' || c == '\n') ? '_' : c;
    return std::string(hex) + "-" + name;
}

std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) throw_errno(ErrorKind::CannotOpen, path, "cannot find", errno);
    return buf;
}

// The real path of a mountpoint, also of one whose FUSE process died (it cannot be examined
// then): its folder's real path and its own name.
std::string mountpoint_path(const std::string& given) {
    char buf[PATH_MAX];
    if (::realpath(given.c_str(), buf)) return buf;
    std::string path = given;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return join_path(real_path(folder), path.substr(slash == std::string::npos ? 0 : slash + 1));
}

struct MountRecord {
    pid_t pid = 0;
    std::string mountpoint, archive;
    bool read_only = false;
    std::string id;  // the file names' stem
};

std::string record_file(const std::string& id) { return mounts_folder() + "/" + id + ".mount"; }
std::string status_file(const std::string& id) { return mounts_folder() + "/" + id + ".status"; }
std::string staging_folder(const std::string& id) { return mounts_folder() + "/" + id; }

// Written whole under a temporary name and renamed, so a reader never sees half of it.
void write_small_file(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".new";
    {
        OutputFile out(temporary, OutputFile::Mode::Truncate);
        out.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        out.close();
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw_errno(ErrorKind::CannotWrite, path, "cannot write", errno);
}

std::optional<std::string> read_small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<MountRecord> read_record(const std::string& id) {
    auto text = read_small_file(record_file(id));
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    MountRecord r;
    std::string pid, mode;
    if (!std::getline(in, pid) || !std::getline(in, r.mountpoint) || !std::getline(in, r.archive) ||
        !std::getline(in, mode))
        return std::nullopt;
    r.read_only = mode != "rw";
    r.pid = static_cast<pid_t>(std::atol(pid.c_str()));
    r.id = id;
    return r;
}

std::vector<MountRecord> all_records() {
    std::vector<MountRecord> out;
    DIR* dir = ::opendir(mounts_folder().c_str());
    if (!dir) return out;
    while (dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        const std::string ending = ".mount";
        if (name.size() <= ending.size() || name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
            continue;
        if (auto r = read_record(name.substr(0, name.size() - ending.size()))) out.push_back(*r);
    }
    ::closedir(dir);
    return out;
}

// Whether `pid` still is a dravik-cli process (a pid may be reused once its process is gone).
bool serving(pid_t pid) {
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
    auto cmdline = read_small_file("/proc/" + std::to_string(pid) + "/cmdline");
    if (!cmdline) return true;  // no /proc: trust the pid
    const std::string first = cmdline->substr(0, cmdline->find('\0'));
    if (base_name(first) != "dravik-cli") return false;
    // A zombie keeps its pid until it is reaped; it serves nothing.
    auto stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat) {
        const std::size_t paren = stat->rfind(')');
        if (paren != std::string::npos && paren + 2 < stat->size() && (*stat)[paren + 2] == 'Z') return false;
    }
    return true;
}

// ---- the outcome of a write-back, as the status file keeps it

struct Outcome {
    int status = 0;
    std::string message;
};

std::string outcome_text(const Outcome& o) { return std::to_string(o.status) + "\n" + o.message + "\n"; }

std::optional<Outcome> parse_outcome(const std::string& text) {
    std::istringstream in(text);
    std::string status;
    Outcome o;
    if (!std::getline(in, status) || !std::getline(in, o.message)) return std::nullopt;
    o.status = std::atoi(status.c_str());
    return o;
}

Outcome write_back_outcome(const mount::MountTree& tree, const std::string& archive,
                           const mount::FileIdentity& identity, fs::Game game, const std::string& staging) {
    if (tree.read_only()) {
        if (tree.resumed())
            return {0, archive + ": mounted read-only; the staged changes stay in " + staging};
        return {0, archive + ": unmounted; nothing changed"};
    }
    const mount::WriteBackResult r = mount::write_back(tree, archive, identity, game, staging, default_jobs());
    using O = mount::WriteBackResult::Outcome;
    return {r.outcome == O::Unchanged || r.outcome == O::Written ? 0 : 1, r.message};
}

// ---- mount

struct MountArgs {
    std::string archive, mountpoint;
    bool read_only = false, foreground = false;
};

struct ServingState {
    std::string id, mountpoint, archive;
    bool read_only;
};

void record_mount(void* context) {
    auto* s = static_cast<ServingState*>(context);
    write_small_file(record_file(s->id),
                     std::to_string(::getpid()) + "\n" + s->mountpoint + "\n" + s->archive + "\n" +
                         (s->read_only ? "ro" : "rw") + "\n");
}

void run_mount(const MountArgs& a, Console& console) {
    const std::string archive = real_path(a.archive);
    const std::string mountpoint = real_path(a.mountpoint);
    if (archive.find('\n') != std::string::npos || mountpoint.find('\n') != std::string::npos)
        throw Error(a.archive + ": paths with line breaks cannot be mounted");
    struct stat st {};
    if (::stat(mountpoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Error(a.mountpoint + ": the mountpoint is not a folder");

    auto view = mount::ArchiveView::open(archive);
    const std::string id = mount_id(archive);
    if (auto old = read_record(id)) {
        if (serving(old->pid)) throw Error(archive + ": already mounted at " + old->mountpoint);
        throw Error(archive + ": its mount at " + old->mountpoint +
                    " ended without being unmounted; run `dravik-cli unmount " + old->mountpoint + "` first");
    }
    for (const MountRecord& r : all_records())
        if (r.mountpoint == mountpoint && serving(r.pid))
            throw Error(mountpoint + ": " + r.archive + " is already mounted here");

    if (!view->hidden_names().empty()) {
        std::string names;
        for (const std::string& n : view->hidden_names()) names += (names.empty() ? "" : ", ") + n;
        console.err << "dravik-cli: not shown, as extraction would refuse to write them: " << printable(names)
                    << std::endl;
    }
    bool read_only = a.read_only;
    if (const std::string why = view->not_rebuildable_reason(); !why.empty()) {
        console.err << "dravik-cli: " << printable(why) << "; mounting it read-only" << std::endl;
        read_only = true;
    }

    std::string failed;
    if (int err = make_folder_path(mounts_folder(), 0700, &failed))
        throw_errno(ErrorKind::CannotCreateFolder, failed, "cannot create the folder", err);
    const std::string staging = staging_folder(id);
    ViewSource source(*view);
    mount::MountTree tree(source, staging, read_only, view->identity());
    if (tree.resumed()) console.err << "dravik-cli: resuming staged changes in " << printable(staging) << std::endl;
    remove_file_quietly(status_file(id));

    ServingState state{id, mountpoint, archive, read_only};
    FuseMount m;
    m.mountpoint = mountpoint;
    m.fs_name = archive;
    m.read_only = read_only;
    m.foreground = a.foreground;
    m.on_ready = record_mount;
    m.context = &state;
    console.err.flush();
    console.out.flush();
    serve_fuse(tree, *view, m);

    // Unmounted: the changes go back into the archive, and `unmount` learns how that went.
    const Outcome o = write_back_outcome(tree, archive, view->identity(), view->catalogue().game, staging);
    try {
        write_small_file(status_file(id), outcome_text(o));
    } catch (const Error&) {
        // The outcome still reaches a foreground caller below.
    }
    remove_file_quietly(record_file(id));
    if (o.status != 0) throw Error(o.message);
    console.out << printable(o.message) << std::endl;
}

// ---- unmount

// Runs `argv` (never through a shell) and returns its exit status; -1 when it could not run.
int run_program(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A mount whose process died: the kernel still holds the folder (it answers ENOTCONN).
// It is cleared, and its staged changes are written back here.
Outcome clear_dead_mount(const MountRecord& r, Console& console) {
    run_program({"fusermount3", "-u", "-z", r.mountpoint});
    const std::string staging = staging_folder(r.id);
    console.err << "dravik-cli: the mount process of " << printable(r.archive) << " had ended; writing back from "
                << printable(staging) << std::endl;
    try {
        auto view = mount::ArchiveView::open(r.archive);
        ViewSource source(*view);
        mount::MountTree tree(source, staging, r.read_only, view->identity());
        return write_back_outcome(tree, r.archive, view->identity(), view->catalogue().game, staging);
    } catch (const Error& e) {
        return {1, std::string(e.what()) + "; the staged changes stay in " + staging};
    }
}

void run_unmount(const std::string& given, Console& console) {
    const std::string mountpoint = mountpoint_path(given);
    std::optional<MountRecord> found;
    for (const MountRecord& r : all_records())
        if (r.mountpoint == mountpoint) found = r;
    if (!found) throw Error(given + ": not a mount of dravik-cli (no mount of an archive is recorded there)");
    const MountRecord& r = *found;

    Outcome outcome;
    if (!serving(r.pid)) {
        if (auto status = read_small_file(status_file(r.id)); status && parse_outcome(*status)) {
            outcome = *parse_outcome(*status);  // unmounted by other means; the outcome is there
        } else {
            outcome = clear_dead_mount(r, console);
        }
    } else {
        const int unmounted = run_program({"fusermount3", "-u", r.mountpoint});
        if (unmounted == -1) throw Error(given + ": cannot run fusermount3 (is the fuse3 package installed?)");
        if (unmounted != 0) throw Error(given + ": fusermount3 could not unmount it (is a program still using it?)");
        // The mount process writes back and then ends; a large archive takes a while.
        const auto give_up = std::chrono::steady_clock::now() + 6h;
        while (serving(r.pid)) {
            if (std::chrono::steady_clock::now() > give_up)
                throw Error(given + ": unmounted, but the mount process " + std::to_string(r.pid) +
                            " has not finished writing back after 6 hours; its staged changes are in " +
                            staging_folder(r.id));
            std::this_thread::sleep_for(20ms);
        }
        auto status = read_small_file(status_file(r.id));
        if (!status || !parse_outcome(*status))
            throw Error(given + ": the mount process ended without saying how the write-back went; the staged "
                                "changes, if any, are in " + staging_folder(r.id));
        outcome = *parse_outcome(*status);
    }
    remove_file_quietly(status_file(r.id));
    remove_file_quietly(record_file(r.id));
    if (outcome.status != 0) throw Error(outcome.message);
    console.out << printable(outcome.message) << std::endl;
}

}  // namespace

void add_mount_commands(CLI::App& app, Console& console) {
    auto args = std::make_shared<MountArgs>();
    auto* mount = app.add_subcommand("mount", "Shows ARCHIVE as a folder at MOUNTPOINT; changes made there go back into "
                                              "the archive when it is unmounted.");
    mount->add_option("ARCHIVE", args->archive, "the archive to mount")->required();
    mount->add_option("MOUNTPOINT", args->mountpoint, "an empty folder")->required();
    mount->add_flag("--read-only", args->read_only, "refuse every change");
    mount->add_flag("--foreground", args->foreground, "stay attached; Ctrl+C unmounts");
    mount->callback([args, &console] { run_mount(*args, console); });

    auto point = std::make_shared<std::string>();
    auto* unmount = app.add_subcommand("unmount", "Unmounts MOUNTPOINT, waits until the archive has been written "
                                                  "back and says how that went.");
    unmount->add_option("MOUNTPOINT", *point, "the folder the archive is mounted at")->required();
    unmount->callback([point, &console] { run_unmount(*point, console); });
}

}  // namespace dravik::cli
