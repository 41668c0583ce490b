// Running the real dravik-cli against FUSE mounts: a fixture whose state folder is private to
// the case and whose guard never leaves a mount behind, and the helpers the mount's end-to-end
// tests share (running a command, reading and comparing trees, building archives).
#pragma once

#include "format/format.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dravik::test {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;

inline const std::string kCli = std::string(DRAVIK_BUILD_DIR) + "/dravik-cli";

struct Ran {
    int code = -1;
    std::string out, err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `words` (no shell) with stdout and stderr caught in files; killed after `limit`.
inline Ran run(const std::vector<std::string>& words, const TempDir& tmp, std::chrono::seconds limit = 60s) {
    const std::string out = tmp.file("run.out"), err = tmp.file("run.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    Ran r;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << words[1] << " did not finish in " << limit.count() << " s";
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

inline bool is_mounted(const std::string& mountpoint) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.find(" " + mountpoint + " ") != std::string::npos) return true;
    return false;
}

inline std::string why_fuse_cannot_run() {
    const int fd = ::open("/dev/fuse", O_RDWR);
    if (fd < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
    ::close(fd);
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin", "/usr/sbin", "/sbin"})
        if (::access((std::string(dir) + "/fusermount3").c_str(), X_OK) == 0) return {};
    return "fusermount3 is not installed (package fuse3)";
}

#define SKIP_WITHOUT_FUSE()                                          \
    do {                                                             \
        const std::string why = why_fuse_cannot_run();               \
        if (!why.empty()) GTEST_SKIP() << "FUSE cannot be used: " << why; \
    } while (0)

inline void put(const std::string& path, const Bytes& bytes) {
    fsys::create_directories(fsys::path(path).parent_path());
    write_bytes(path, bytes);
}

inline Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every regular file below `root`, by relative path.
inline std::map<std::string, Bytes> tree_of(const std::string& root) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fsys::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fsys::relative(e.path(), root).string()] = read_all(e.path().string());
    return out;
}

// A source tree of mixed files for both games' builders.
inline void make_source(const std::string& root) {
    put(root + "/MAPS/A.MAP", noise(70000, 1));
    put(root + "/MAPS/EMPTY.DAT", {});
    put(root + "/MAPS/SUB/PIECE.DAT", repetitive(16384));
    put(root + "/MAPS/SUB/PIECE1.DAT", noise(32769, 2));
    put(root + "/GFX/ŽLUŤ.PCX", repetitive(50001));
    put(root + "/GFX/one.txt", bytes_of("x"));
    fsys::create_directories(root + "/NOTHING");
}

inline const char* game_word(fs::Game g) { return g == fs::Game::Chaser ? "chaser" : "bi"; }

// One test's folders, its state folder as XDG_STATE_HOME, and the guard that never leaves a
// mount behind.
class FuseMountTest : public ::testing::Test {
protected:
    void SetUp() override {
        state_ = tmp_.file("state");
        fsys::create_directories(state_);
        ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
        mountpoint_ = tmp_.file("mnt");
        fsys::create_directories(mountpoint_);
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            // A case that hangs on the mount is unblocked: its calls then fail with ENOTCONN.
            if (!done_cv_.wait_for(lock, 90s, [this] { return done_; })) {
                ADD_FAILURE() << "the case took longer than 90 s; unmounting it";
                clear_mount();
            }
        });
    }

    void TearDown() override {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        watchdog_.join();
        clear_mount();
        ::unsetenv("XDG_STATE_HOME");
    }

    // Unmounts whatever is still mounted and ends the mount process this case started.
    void clear_mount() {
        if (is_mounted(mountpoint_)) {
            pid_t pid = mount_pid();
            run({"fusermount3", "-u", "-z", mountpoint_}, tmp_, 20s);
            if (pid > 0) ::kill(pid, SIGKILL);
        }
    }

    // The serving process as the mount recorded it; 0 when there is none.
    pid_t mount_pid() const {
        const std::string folder = state_ + "/dravik/mounts";
        if (!fsys::exists(folder)) return 0;
        for (const auto& e : fsys::directory_iterator(folder))
            if (e.path().extension() == ".mount") return static_cast<pid_t>(std::atol(slurp(e.path().string()).c_str()));
        return 0;
    }

    Ran cli(std::vector<std::string> words) {
        words.insert(words.begin(), kCli);
        return run(words, tmp_);
    }

    // Builds an archive of `game` from `source` at `archive` with the project's builder.
    void build(fs::Game game, const std::string& source, const std::string& archive) {
        const Ran r = cli({"build", "--game", game_word(game), source, archive});
        ASSERT_EQ(r.code, 0) << r.err;
    }

    std::map<std::string, Bytes> extracted(const std::string& archive) {
        const std::string out = tmp_.file("extracted");
        fsys::remove_all(out);
        fsys::create_directories(out);
        const Ran r = cli({"extract", archive, out});
        EXPECT_EQ(r.code, 0) << r.err;
        return tree_of(out);
    }

    TempDir tmp_;
    std::string state_, mountpoint_;

private:
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
};

}  // namespace dravik::test
