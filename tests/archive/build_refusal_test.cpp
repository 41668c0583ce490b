// Builds that must not happen or must stop: each leaves an earlier archive untouched and no
// temporary file behind.
#include "build_support.h"

#include "archive/archive_builder.h"
#include "common/error.h"
#include "common/file_io.h"
#include "hook_guard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

namespace dravik::test {
namespace {

// Fails the operation named by `what` on any path ending in `suffix`.
struct FailOn : FaultHook {
    // These fields say which operation fails, on which path ending, and with which error number.
    enum What { OpenRead, Read, Write } what;
    std::string suffix;
    int err;
    FailOn(What w, std::string s, int e) : what(w), suffix(std::move(s)), err(e) {}
    // A path matches when it ends in the suffix. "/D/f2" picks the source file f2, and ".part"
    // picks the build's temporary.
    bool hit(const std::string& p) const { return p.size() >= suffix.size() && p.ends_with(suffix); }
    // Each hook returns err only for its own operation on a matching path, and 0 otherwise.
    int on_open_read(const std::string& p) override { return what == OpenRead && hit(p) ? err : 0; }
    int on_read(const std::string& p, std::uint64_t, std::size_t) override { return what == Read && hit(p) ? err : 0; }
    int on_write(const std::string& p, std::uint64_t, std::size_t) override { return what == Write && hit(p) ? err : 0; }
};


// The outcomes a case can expect. The catch blocks below map each thrown error onto one of them.
enum class Expect { NoDirectory, NotEnoughSpace, Unwritable, AnyError, Cancelled };

// A codec that gives up on every piece, as one that runs out of memory would.
struct RefusingEncoder : PieceCodec {
    // Throws on the first piece it is given, so the build stops during packing.
    void encode(const std::uint8_t*, std::size_t n, std::vector<std::uint8_t>&) override {
        throw Error("codec: could not encode a piece of " + std::to_string(n) + " bytes");
    }
    std::size_t decode(std::size_t, const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t) override { return 0; }
};

struct Case {
    const char* name;
    fs::Game game;
    Way way;
    Expect expect;
    // Prepares the tree and the request.
    std::function<void(const TempDir& src, BuildRequest& r)> setup;
    // Installed through a HookGuard for the duration of the build only.
    std::optional<FailOn> fault = std::nullopt;
    // Handed to the progress log as the check at which a stop is asked. It is -1 for the cases
    // that end in an error.
    int stop_at = -1;
    PieceCodec* codec = nullptr;  // encodes on the calling thread instead of the build's own
};

// Makes a file of size bytes without writing them. A failed ASSERT returns from this helper only.
void make_sparse(const std::string& path, std::uint64_t size) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

TEST(BuildRefusal, EachLeavesTheOldArchiveAndNoTemporary) {
    const auto nothing = [](const TempDir&, BuildRequest&) {};
    RefusingEncoder refusing;
    Case cases[] = {
        {"no folder to pack", fs::Game::BattleIsle, Way::Memory1, Expect::NoDirectory,
         [](const TempDir& s, BuildRequest& r) {
             // With D and E gone, only a top-level file is left. The folders are scanned again
             // because the request was filled before this setup ran.
             fsys::remove_all(s.file("D"));
             fsys::remove_all(s.file("E"));
             put_file(s, "top", bytes_of("x"));
             r.dirs = scan_source_folder(s.path());
         }},
        {"too little space", fs::Game::Chaser, Way::Memory1, Expect::NotEnoughSpace,
         [](const TempDir&, BuildRequest& r) { r.free_space = [](const std::string&) { return 40000; }; }},
        {"unknown free space", fs::Game::BattleIsle, Way::Memory1, Expect::NotEnoughSpace,
         [](const TempDir&, BuildRequest& r) { r.free_space = [](const std::string&) { return -1; }; }},
        {"65536 Chaser folders", fs::Game::Chaser, Way::Memory1, Expect::Unwritable,
         [](const TempDir&, BuildRequest& r) {
             r.dirs.clear();
             // 65536 folder entries, one more than the Chaser limit of 65535.
             for (int i = 0; i < 65536; ++i) r.dirs.push_back({"D" + std::to_string(i), "D"});
         }},
        {"a 2 GiB file", fs::Game::BattleIsle, Way::Memory1, Expect::Unwritable,
         [](const TempDir& s, BuildRequest&) { make_sparse(s.file("D/huge"), 1ull << 31); }},
        {"a name without Windows-1250 form", fs::Game::Chaser, Way::Memory1, Expect::AnyError,
         [](const TempDir& s, BuildRequest&) { put_file(s, "D/\xE4\xB8\xAD", bytes_of("x")); }},
        {"the codec fails", fs::Game::BattleIsle, Way::Memory1, Expect::AnyError, nothing, std::nullopt, -1, &refusing},
        {"a file vanished, Battle Isle", fs::Game::BattleIsle, Way::Memory1, Expect::AnyError, nothing,
         FailOn(FailOn::OpenRead, "/D/f2", ENOENT)},
        {"a file vanished, Chaser", fs::Game::Chaser, Way::Memory3, Expect::AnyError, nothing,
         FailOn(FailOn::OpenRead, "/D/f2", ENOENT)},
        {"a file cannot be read", fs::Game::Chaser, Way::Memory3, Expect::AnyError, nothing,
         FailOn(FailOn::Read, "/D/f2", EIO)},
        {"the disk fills up", fs::Game::BattleIsle, Way::Memory3, Expect::AnyError, nothing,
         FailOn(FailOn::Write, ".part", ENOSPC)},
        {"stopped while listing", fs::Game::Chaser, Way::Memory1, Expect::Cancelled, nothing, std::nullopt, 2},
        {"stopped while packing", fs::Game::BattleIsle, Way::Memory1, Expect::Cancelled, nothing, std::nullopt, 8},
        {"stopped after a file", fs::Game::Chaser, Way::Memory3, Expect::Cancelled, nothing, std::nullopt, 12},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir src, out;
        // The three files hold 60005 bytes, more than the 40000 the space case reports as free.
        put_file(src, "D/f1", repetitive(20000));
        put_file(src, "D/f2", noise(40000));
        put_file(src, "E/f3", bytes_of("three"));
        const std::string target = out.file("old.fs");
        // The earlier archive that every case must leave as it was.
        write_text(target, "the earlier archive");
        BuildRequest r{src.path(), scan_source_folder(src.path()), c.game, target, {}};
        // Setup runs after the scan, so it can change the request or the tree the request points
        // at.
        c.setup(src, r);
        ProgressLog log;
        log.stop_at = c.stop_at;
        std::optional<HookGuard> guard;
        if (c.fault) guard.emplace(&*c.fault);
        try {
            // A case with its own codec builds through build_archive. The rest build in memory on
            // one or three threads.
            if (c.codec)
                build_archive(r, *c.codec, log);
            else
                build_archive_in_memory(r, c.way == Way::Memory1 ? 1 : 3, log);
            // Reached only when no exception came out of the build.
            ADD_FAILURE() << "the build went through";
        } catch (const Cancelled&) {
            // Cancelled is caught before any Error.
            EXPECT_EQ(c.expect, Expect::Cancelled);
        } catch (const Error& e) {
            // The build's own refusals have kinds of their own; any other failure passes on.
            Expect seen = Expect::AnyError;
            if (e.kind() == ErrorKind::NoDirectory) seen = Expect::NoDirectory;
            if (e.kind() == ErrorKind::NotEnoughSpace) seen = Expect::NotEnoughSpace;
            if (e.kind() == ErrorKind::Unwritable) seen = Expect::Unwritable;
            EXPECT_EQ(c.expect, seen) << e.what();
            // Every refusal carries a message.
            EXPECT_NE(std::string(e.what()), "");
        }
        // The hook is removed before the target and the folder are read back, so those reads
        // cannot be made to fail.
        guard.reset();
        EXPECT_EQ(read_text(target), "the earlier archive");
        // No temporary is left beside the target.
        EXPECT_EQ(folder_listing(out.path()), std::vector<std::string>{"old.fs"});
    }
}

TEST(BuildRefusal, ATargetInsideTheSourceTreeIsNotPackedIntoItself) {
    TempDir src;
    put_file(src, "D/data", bytes_of("data"));
    // One temporary of another build still running (it holds the lock), which stays...
    put_file(src, "D/.pack.fs.Ab3xY9.part", bytes_of("written by a build still running"));
    HeldLock owner(src.file("D/.pack.fs.Ab3xY9.part"));
    ASSERT_TRUE(owner.locked());
    put_file(src, "D/pack.fs", bytes_of("an earlier archive"));
    for (auto way : {Way::Memory1, Way::Memory3}) {
        // ...and one left by an interrupted build, which goes; neither is packed.
        put_file(src, "D/.pack.fs.Zq7Kd2.part", bytes_of("left by an interrupted build"));
        auto s = build_tree(src.path(), src.file("D/pack.fs"), fs::Game::BattleIsle, way);
        // Only D/data is packed, not the earlier pack.fs and not either temporary.
        EXPECT_EQ(s.file_count, 1);
        auto p = parse(src.file("D/pack.fs"), fs::Game::BattleIsle);
        EXPECT_EQ(p.file_count, 1);
        // The name table holds "data" and its terminating zero, 5 bytes.
        EXPECT_EQ(p.name_size, 5);  // "data\0"
        // The locked temporary remains, the stale one is gone, and pack.fs has been replaced.
        EXPECT_EQ(folder_listing(src.file("D")), (std::vector<std::string>{".pack.fs.Ab3xY9.part", "data", "pack.fs"}));
    }
}

}  // namespace
}  // namespace dravik::test
