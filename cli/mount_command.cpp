// dravik-cli mount ARCHIVE MOUNTPOINT [--read-only] [--foreground]
// dravik-cli unmount MOUNTPOINT
//
// A mount keeps its staged changes in $XDG_STATE_HOME/dravik/mounts/<id>/ (mount/staging_place.h:
// <id> is a hash of the archive's real path and its file name) and small files beside it:
//  * <id>.mount: the serving process, the mountpoint, the archive and "ro" or "rw", one per
//    line, while the mount lives; `unmount` finds the mount by it;
//  * <id>.status: the exit status, the one-line outcome of the write-back and the mountpoint,
//    written by the mount process after the folder was unmounted (the staging folder itself is
//    removed when the write-back succeeds, so the outcome cannot live inside it). It is made at
//    mount time at full size, so that the outcome still fits when the state disk has filled up
//    meanwhile. `unmount` reports it even when something else unmounted the folder;
//  * <id>.discard: left by `unmount --discard` before it unmounts: the mount process then drops
//    the staged changes instead of writing them back;
//  * <id>.lock: whoever owns the staging folder (mount/staging_lock.h): the serving process for
//    as long as the mount lives, or an `unmount` clearing what a dead mount left. Whether a mount
//    lives is decided by this lock alone; its pid in <id>.mount is only reported.
#include "commands.h"
#include "fuse_filesystem.h"
#include "printable.h"

#include "common/descriptor_io.h"
#include "common/durable_files.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/unique_fd.h"
#include "mount/staged_archive.h"
#include "mount/staging_lock.h"
#include "mount/staging_manifest.h"
#include "mount/staging_place.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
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

using mount::mounts_folder;
using mount::staging_folder;

// The real path of a mountpoint, also of one whose FUSE process died (it cannot be examined
// then): its folder's real path and its own name.
std::string mountpoint_path(const std::string& given) {
    try {
        return real_path(given);
    } catch (const Error&) {
    }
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

std::string record_file(const std::string& id) { return staging_folder(id) + ".mount"; }
std::string status_file(const std::string& id) { return staging_folder(id) + ".status"; }
std::string discard_file(const std::string& id) { return staging_folder(id) + ".discard"; }

// The ids of the files in the mounts folder whose names end in `ending`.
std::vector<std::string> ids_with(const std::string& ending) {
    std::vector<std::string> ids;
    DIR* dir = ::opendir(mounts_folder().c_str());
    if (!dir) return ids;
    while (dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            ids.push_back(name.substr(0, name.size() - ending.size()));
    }
    ::closedir(dir);
    return ids;
}

// Who owns a staging folder, as its lock tells the refused: "dravik-cli mount at /mnt (pid 42)".
std::string holder(const std::string& what, const std::string& mountpoint) {
    return "dravik-cli " + what + " " + mountpoint + " (pid " + std::to_string(::getpid()) + ")";
}

// The lock of `staging` when no live owner holds it.
std::optional<mount::StagingLock> free_lock(const std::string& staging, const std::string& who) {
    try {
        return mount::StagingLock::acquire(staging, who);
    } catch (const mount::StagingLock::Held&) {
        return std::nullopt;
    }
}

std::optional<std::string> read_small_file(const std::string& path) {
    try {
        return read_whole_file(path);
    } catch (const Error&) {
        return std::nullopt;
    }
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
    for (const std::string& id : ids_with(".mount"))
        if (auto r = read_record(id)) out.push_back(*r);
    return out;
}

// ---- the outcome of a write-back, as the status file keeps it

struct Outcome {
    int status = 0;
    std::string message;
    std::string mountpoint;  // where the archive was mounted
};

// Room for the outcome, taken when the mount starts: the outcome is written when the state
// disk may have filled up, and then overwrites this in place instead of needing new blocks.
constexpr std::size_t kStatusRoom = 16384;

std::string outcome_text(const Outcome& o) {
    return std::to_string(o.status) + "\n" + o.message + "\n" + o.mountpoint + "\n";
}

std::optional<Outcome> parse_outcome(const std::string& text) {
    std::istringstream in(text);
    std::string status;
    Outcome o;
    if (!std::getline(in, status) || !std::getline(in, o.message) || !std::getline(in, o.mountpoint)) return std::nullopt;
    if (status != "0" && status != "1") return std::nullopt;  // still the placeholder: no outcome yet
    o.status = std::atoi(status.c_str());
    return o;
}

std::optional<Outcome> read_outcome(const std::string& id) {
    auto text = read_small_file(status_file(id));
    return text ? parse_outcome(*text) : std::nullopt;
}

// Takes the status file's room when the mount starts.
void prepare_status(const std::string& id) {
    std::string placeholder = "pending\n";
    placeholder.resize(kStatusRoom, '\n');
    write_file_durably(status_file(id), placeholder);
}

// Writes the outcome atomically where the disk allows it, else over the room taken at mount.
void write_outcome(const std::string& id, Outcome o) {
    try {
        write_file_durably(status_file(id), outcome_text(o));
        return;
    } catch (const Error&) {
    }
    if (outcome_text(o).size() > kStatusRoom) o.message.resize(kStatusRoom / 2);
    const std::string text = outcome_text(o);
    const UniqueFd fd(::open(status_file(id).c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd) return;
    if (write_fully_at(fd.get(), text.data(), text.size(), 0).error == 0) {
        if (::ftruncate(fd.get(), static_cast<off_t>(text.size())) == 0) ::fsync(fd.get());
    }
}

// A status file left by a mount of `mountpoint` whose unmount nobody has reported yet.
std::optional<std::pair<std::string, Outcome>> outcome_for(const std::string& mountpoint) {
    std::optional<std::pair<std::string, Outcome>> found;
    for (const std::string& id : ids_with(".status"))
        if (auto o = read_outcome(id); o && o->mountpoint == mountpoint) found.emplace(id, *o);
    return found;
}

// What to tell a user whose changes were kept: how to drop them and move on.
std::string discard_hint(const std::string& archive, const std::string& mountpoint) {
    return "; `dravik-cli mount --discard-changes " + archive + " " + mountpoint + "` drops them and mounts it again";
}

Outcome write_back_outcome(const mount::StagedArchive& staged, const std::string& mountpoint) {
    const std::string& archive = staged.archive();
    if (staged.tree().read_only()) {
        if (staged.tree().resumed())
            return {0, archive + ": mounted read-only; the staged changes stay in " + staged.staging_folder(), mountpoint};
        return {0, archive + ": unmounted; nothing changed", mountpoint};
    }
    const mount::WriteBackResult r = staged.write_back(default_jobs());
    using O = mount::WriteBackResult::Outcome;
    if (r.outcome == O::Unchanged || r.outcome == O::Written) return {0, r.message, mountpoint};
    return {1, r.message + discard_hint(archive, mountpoint), mountpoint};
}

std::string remove_staging(const std::string& staging) {
    std::error_code ec;
    std::filesystem::remove_all(staging, ec);
    return ec ? staging + ": cannot remove it: " + ec.message() : std::string();
}

// ---- mount

struct MountArgs {
    std::string archive, mountpoint;
    bool read_only = false, foreground = false, discard_changes = false;
};

struct ServingState {
    std::string id, mountpoint, archive;
    bool read_only;
    mount::StagingLock* lock;
};

// Runs in the process that serves (the detached one, unless in the foreground), which now holds
// the lock and says so with its own pid.
void record_mount(void* context) {
    auto* s = static_cast<ServingState*>(context);
    s->lock->describe(holder("mount at", s->mountpoint));
    write_file_durably(record_file(s->id), std::to_string(::getpid()) + "\n" + s->mountpoint + "\n" + s->archive +
                                               "\n" + (s->read_only ? "ro" : "rw") + "\n");
}

// Readies the staging folder of `archive` for a mount: drops it when asked to, clears one whose
// changes are already in the archive, and refuses one that belongs to another archive.
void settle_staging(const std::string& staging, const std::string& archive, const std::string& mountpoint,
                    const mount::FileIdentity& identity, bool discard, Console& console) {
    if (!std::filesystem::exists(staging)) return;
    if (discard) {
        if (const std::string failed = remove_staging(staging); !failed.empty()) throw Error(failed);
        console.err << "dravik-cli: dropped the staged changes in " << printable(staging) << std::endl;
        return;
    }
    switch (mount::inspect_staging(staging, identity)) {
        case mount::StagingState::Empty:
        case mount::StagingState::Resumable: return;
        case mount::StagingState::AlreadyWritten:
            if (const std::string failed = remove_staging(staging); !failed.empty()) throw Error(failed);
            console.err << "dravik-cli: the changes staged in " << printable(staging)
                        << " had been written back already; the folder was removed" << std::endl;
            return;
        case mount::StagingState::OfAnotherArchive:
            throw Error(staging + ": the staged changes here belong to another archive, or to this one before it was "
                                  "changed; they are left as they are and not applied" +
                        discard_hint(archive, mountpoint));
    }
}

void run_mount(const MountArgs& a, Console& console) {
    const std::string archive = real_path(a.archive);
    const std::string id = mount::mount_id(archive);
    const std::string mountpoint = mountpoint_path(a.mountpoint);
    std::string failed;
    if (int err = make_folder_path(mounts_folder(), 0700, &failed))
        throw_errno(ErrorKind::CannotCreateFolder, failed, "cannot create the folder", err);
    const std::string staging = staging_folder(id);
    // Held from here until the write-back is done, by the serving process once it detached.
    std::optional<mount::StagingLock> lock;
    try {
        lock.emplace(mount::StagingLock::acquire(staging, holder("mount at", mountpoint)));
    } catch (const mount::StagingLock::Held& held) {
        throw Error(ErrorKind::Other, archive, held.reason());
    }
    if (auto old = read_record(id))
        throw Error(archive + ": its mount at " + old->mountpoint + " ended without being unmounted; run `dravik-cli unmount " +
                    old->mountpoint + "` first (with --discard to drop its changes)");
    if (archive.find('\n') != std::string::npos || mountpoint.find('\n') != std::string::npos)
        throw Error(a.archive + ": paths with line breaks cannot be mounted");
    struct stat st {};
    if (::stat(mountpoint.c_str(), &st) != 0 && errno == ENOTCONN)
        throw Error(a.mountpoint + ": a mount whose process ended is still here; run `dravik-cli unmount " + mountpoint +
                    "` first (with --discard to drop its changes)");
    if (::stat(mountpoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Error(a.mountpoint + ": the mountpoint is not a folder");

    auto view = mount::ArchiveView::open(archive);
    for (const MountRecord& r : all_records())
        if (r.mountpoint == mountpoint && mount::StagingLock::holder_of(staging_folder(r.id)))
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

    settle_staging(staging, archive, mountpoint, view->identity(), a.discard_changes, console);
    mount::StagedArchive staged(std::move(view), archive, staging, read_only);
    if (staged.tree().resumed())
        console.err << "dravik-cli: resuming staged changes in " << printable(staging) << std::endl;
    remove_file_quietly(discard_file(id));
    prepare_status(id);

    ServingState state{id, mountpoint, archive, read_only, &*lock};
    FuseMount m;
    m.mountpoint = mountpoint;
    m.fs_name = archive;
    m.read_only = read_only;
    m.foreground = a.foreground;
    m.on_ready = record_mount;
    m.context = &state;
    console.err.flush();
    console.out.flush();
    try {
        serve_fuse(staged.tree(), staged.view(), m);
    } catch (...) {
        remove_file_quietly(status_file(id));
        throw;
    }

    // Unmounted: the changes go back into the archive (or are dropped when `unmount --discard`
    // asked for it), and `unmount` learns how that went.
    Outcome o;
    if (::access(discard_file(id).c_str(), F_OK) == 0) {
        const std::string failed_removal = remove_staging(staging);
        o = failed_removal.empty() ? Outcome{0, archive + ": unmounted; the staged changes were dropped", mountpoint}
                                   : Outcome{1, failed_removal, mountpoint};
        remove_file_quietly(discard_file(id));
    } else {
        o = write_back_outcome(staged, mountpoint);
    }
    write_outcome(id, o);
    remove_file_quietly(record_file(id));
    if (o.status != 0) throw Error(o.message);
    console.out << printable(o.message) << std::endl;
}

// ---- unmount

// Runs `argv` (never through a shell) and returns its exit status; -1 when it could not run.
// What it prints on stderr is kept in `said`, so that a tool's complaint is shown only when
// it matters.
int run_program(const std::vector<std::string>& words, std::string& said) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    const UniqueFd from_program(pipe_fds[0]);
    UniqueFd to_us(pipe_fds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_us.get(), STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    to_us.reset();
    if (spawned != 0) return -1;
    char buffer[512];
    for (;;) {
        const ssize_t n = retry_interrupted([&] { return ::read(from_program.get(), buffer, sizeof buffer); });
        if (n <= 0) break;
        said.append(buffer, static_cast<std::size_t>(n));
    }
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    int status = 0;
    if (retry_interrupted([&] { return ::waitpid(pid, &status, 0); }) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the kernel still holds a mount at `mountpoint` (also one whose process died).
bool is_mounted(const std::string& mountpoint) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // The fifth field is the mount point, with space, tab, newline and backslash as \ooo.
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        std::string point;
        for (std::size_t i = 0; i < field.size(); ++i) {
            if (field[i] == '\\' && i + 3 < field.size()) {
                point += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                point += field[i];
            }
        }
        if (point == mountpoint) return true;
    }
    return false;
}

// Unmounts `mountpoint` if the kernel still holds it; `lazy` for a mount whose process died.
void release_mountpoint(const std::string& given, const std::string& mountpoint, bool lazy) {
    if (!is_mounted(mountpoint)) return;
    std::string said;
    std::vector<std::string> words = {"fusermount3", "-u"};
    if (lazy) words.push_back("-z");
    words.push_back(mountpoint);
    const int unmounted = run_program(words, said);
    if (unmounted == -1) throw Error(given + ": cannot run fusermount3 (is the fuse3 package installed?)");
    // Something else may have unmounted it meanwhile; only a mount that stays is a refusal.
    if (unmounted != 0 && is_mounted(mountpoint))
        throw Error(given + ": fusermount3 could not unmount it (is a program still using it?)" +
                    (said.empty() ? std::string() : ": " + said));
}

// A mount whose process died: the kernel still holds the folder (it answers ENOTCONN).
// It is cleared, and its staged changes are written back here (or dropped). The caller holds
// the staging folder's lock.
Outcome clear_dead_mount(const std::string& given, const MountRecord& r, bool discard, Console& console) {
    release_mountpoint(given, r.mountpoint, true);
    const std::string staging = staging_folder(r.id);
    if (discard) {
        if (const std::string failed = remove_staging(staging); !failed.empty()) return {1, failed, r.mountpoint};
        return {0, r.archive + ": the mount process had ended; its staged changes were dropped", r.mountpoint};
    }
    try {
        auto view = mount::ArchiveView::open(r.archive);
        switch (std::filesystem::exists(staging) ? mount::inspect_staging(staging, view->identity())
                                                 : mount::StagingState::Empty) {
            case mount::StagingState::AlreadyWritten: {
                const std::string failed = remove_staging(staging);
                return {failed.empty() ? 0 : 1,
                        r.archive + ": the mount process had ended after writing the archive back; " +
                            (failed.empty() ? "its staging folder was removed" : failed),
                        r.mountpoint};
            }
            case mount::StagingState::OfAnotherArchive:
                return {1,
                        staging + ": the staged changes here belong to another archive, or to " + r.archive +
                            " before it was changed; they are left as they are and not applied" +
                            discard_hint(r.archive, r.mountpoint),
                        r.mountpoint};
            case mount::StagingState::Empty:
            case mount::StagingState::Resumable: break;
        }
        console.err << "dravik-cli: the mount process of " << printable(r.archive) << " had ended; writing back from "
                    << printable(staging) << std::endl;
        const mount::StagedArchive staged(std::move(view), r.archive, staging, r.read_only);
        return write_back_outcome(staged, r.mountpoint);
    } catch (const Error& e) {
        return {1, std::string(e.what()) + "; the staged changes stay in " + staging + discard_hint(r.archive, r.mountpoint),
                r.mountpoint};
    }
}

void report(const Outcome& outcome, Console& console) {
    if (outcome.status != 0) throw Error(outcome.message);
    console.out << printable(outcome.message) << std::endl;
}

void run_unmount(const std::string& given, bool discard, Console& console) {
    const std::string mountpoint = mountpoint_path(given);
    std::optional<MountRecord> found;
    for (const MountRecord& r : all_records())
        if (r.mountpoint == mountpoint) found = r;
    if (!found) {
        // Unmounted by other means (fusermount3 -u, a signal to the mount process, or an
        // unmount that was itself stopped): the write-back happened and left its outcome.
        if (auto left = outcome_for(mountpoint)) {
            remove_file_quietly(status_file(left->first));
            report(left->second, console);
            return;
        }
        throw Error(given + ": not a mount of dravik-cli (no mount of an archive is recorded there)");
    }
    const MountRecord& r = *found;
    const std::string staging = staging_folder(r.id);
    const std::string me = holder("unmount of", r.mountpoint);

    // Held from here on, so that nothing else takes the folder while its changes are settled.
    std::optional<mount::StagingLock> lock = free_lock(staging, me);
    Outcome outcome;
    if (!lock) {
        if (discard) write_file_durably(discard_file(r.id), "drop the staged changes\n");
        try {
            release_mountpoint(given, r.mountpoint, false);
        } catch (...) {
            remove_file_quietly(discard_file(r.id));
            throw;
        }
        // The mount process writes back and then lets go of the folder; a large archive takes
        // a while.
        const auto give_up = std::chrono::steady_clock::now() + 6h;
        for (;;) {
            if (auto taken = free_lock(staging, me)) {
                lock.emplace(std::move(*taken));
                break;
            }
            if (std::chrono::steady_clock::now() > give_up)
                throw Error(given + ": unmounted, but the mount process " + std::to_string(r.pid) +
                            " has not finished writing back after 6 hours; its staged changes are in " +
                            staging_folder(r.id));
            std::this_thread::sleep_for(20ms);
        }
        auto status = read_outcome(r.id);
        if (!status)
            throw Error(given + ": the mount process ended without saying how the write-back went; the staged "
                                "changes, if any, are in " + staging_folder(r.id) + discard_hint(r.archive, r.mountpoint));
        outcome = *status;
    } else if (auto status = read_outcome(r.id)) {
        outcome = *status;  // it ended after writing its outcome, before it could clear its record
    } else {
        outcome = clear_dead_mount(given, r, discard, console);
    }
    remove_file_quietly(status_file(r.id));
    remove_file_quietly(record_file(r.id));
    remove_file_quietly(discard_file(r.id));
    report(outcome, console);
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
    mount->add_flag("--discard-changes", args->discard_changes,
                    "drop changes of ARCHIVE kept from an earlier mount before mounting");
    mount->callback([args, &console] { run_mount(*args, console); });

    auto point = std::make_shared<std::string>();
    auto discard = std::make_shared<bool>(false);
    auto* unmount = app.add_subcommand("unmount", "Unmounts MOUNTPOINT, waits until the archive has been written "
                                                  "back and says how that went.");
    unmount->add_option("MOUNTPOINT", *point, "the folder the archive is mounted at")->required();
    unmount->add_flag("--discard", *discard, "drop the staged changes instead of writing them back");
    unmount->callback([point, discard, &console] { run_unmount(*point, *discard, console); });
}

}  // namespace dravik::cli
