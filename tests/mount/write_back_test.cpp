#include "tree_fixture.h"

#include "archive/archive_builder.h"
#include "archive/source_scan.h"
#include "common/file_io.h"
#include "hook_guard.h"
#include "mount/file_identity.h"
#include "mount/mount_tree.h"
#include "mount/staged_archive.h"
#include "mount/write_back.h"
#include "mount/staging_manifest.h"
#include "progress_log.h"
#include "temp_dir.h"
#include "tmpfs_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace dravik::test {
namespace {

namespace fsys = std::filesystem;
using mount::MountTree;
using mount::WriteBackResult;
using Outcome = WriteBackResult::Outcome;

// A tree on disk: folders (ending in '/') and files with their contents.
using Tree = std::map<std::string, Bytes>;

void write_tree(const std::string& folder, const Tree& tree) {
    fsys::create_directories(folder);
    for (const auto& [path, bytes] : tree) {
        if (path.back() == '/') {
            fsys::create_directories(folder + "/" + path);
            continue;
        }
        fsys::create_directories(fsys::path(folder + "/" + path).parent_path());
        write_bytes(folder + "/" + path, bytes);
    }
}

// The archive that `dravik-cli build --game GAME TREE TARGET` makes of `tree` (a fresh target).
// Pieces taken from `reuse` are the bytes the encoder would write, so it only saves time.
Bytes built_from(const std::string& folder, const Tree& tree, fs::Game game, const std::string& reuse = {}) {
    write_tree(folder + "/tree", tree);
    BuildRequest r;
    r.source_folder = folder + "/tree";
    r.dirs = scan_source_folder(r.source_folder);
    r.game = game;
    r.target = folder + "/built.fs";
    if (!reuse.empty()) r.reuse_from = {reuse};
    build_archive_in_memory(r, 2);
    return read_bytes(r.target);
}

// Asks to stop once the packing has written its first file.
struct StopsWhilePacking : ProgressLog {
    bool packed_one = false;
    void item_done(Position overall) override {
        ProgressLog::item_done(overall);
        packed_one = true;
    }
    bool stop_requested() override { return packed_one; }
};

struct FailWrites : FaultHook {
    std::string prefix;
    int on_write(const std::string& path, std::uint64_t, std::size_t) override {
        return path.rfind(prefix, 0) == 0 ? ENOSPC : 0;
    }
};

class WriteBackTest : public ::testing::TestWithParam<fs::Game> {
protected:
    void SetUp() override {
        original = {{"MAPS/", {}},
                    {"MAPS/a.map", noise(40000, 3)},
                    {"MAPS/exact.bin", noise(fs::kPieceSize, 5)},  // exactly one piece
                    {"MAPS/SUB/b.dat", repetitive(20000)},
                    {"TEXT/readme.txt", bytes_of("hello")},
                    {"TEXT/empty.txt", {}}};
        archive_folder = tmp.file("games");
        archive = archive_folder + "/game.fs";
        fsys::create_directories(archive_folder);
        const Bytes built = built_from(tmp.file("first"), original, GetParam());
        write_bytes(archive, built);
        before = read_bytes(archive);
        identity = mount::identity_of(archive);
        base.game_ = GetParam();
        for (const auto& [path, bytes] : original) {
            if (path.back() == '/')
                base.folder(path.substr(0, path.size() - 1));
            else
                base.file(path, bytes);
        }
        tree = std::make_unique<MountTree>(base, staging(), false, identity);
    }
    std::string staging() const { return tmp.file("state/dravik/game"); }
    WriteBackResult write_back(Progress& progress = silent_progress()) {
        return mount::write_back(*tree, archive, identity, GetParam(), staging(), 2, progress);
    }

    // Edits of every kind, and the tree they leave.
    Tree edit() {
        std::uint64_t h = 0;
        EXPECT_EQ(tree->open("/MAPS/a.map", O_RDWR, h), 0);
        EXPECT_EQ(tree->write(h, 20000, "EDIT", 4), 4);
        EXPECT_EQ(tree->release(h), 0);
        put(*tree, "/TEXT/new.txt", repetitive(50000));
        EXPECT_EQ(tree->unlink("/TEXT/readme.txt"), 0);
        EXPECT_EQ(tree->rename("/MAPS/SUB/b.dat", "/MAPS/b2.dat", 0), 0);
        EXPECT_EQ(tree->mkdir("/NEW"), 0);
        EXPECT_EQ(tree->mkdir("/NEW/HOLLOW"), 0);
        put(*tree, "/NEW/\xC5\xA1" "koda.txt", bytes_of("Czech"));  // a name in Windows-1250
        Tree expected = original;
        std::copy_n("EDIT", 4, expected["MAPS/a.map"].begin() + 20000);
        expected["TEXT/new.txt"] = repetitive(50000);
        expected.erase("TEXT/readme.txt");
        expected["MAPS/b2.dat"] = expected["MAPS/SUB/b.dat"];
        expected.erase("MAPS/SUB/b.dat");
        expected["MAPS/SUB/"] = {};
        expected["NEW/HOLLOW/"] = {};
        expected["NEW/\xC5\xA1" "koda.txt"] = bytes_of("Czech");
        return expected;
    }

    TempDir tmp;
    Tree original;
    std::string archive_folder, archive;
    Bytes before;
    mount::FileIdentity identity;
    MemoryBase base;
    std::unique_ptr<MountTree> tree;
};

TEST_P(WriteBackTest, WritesTheSameBytesAsABuildOfTheShownTree) {
    const Tree expected = edit();
    const WriteBackResult r = write_back();
    ASSERT_EQ(r.outcome, Outcome::Written) << r.message;
    EXPECT_NE(r.message.find(archive), std::string::npos) << r.message;
    EXPECT_EQ(read_bytes(archive), built_from(tmp.file("expected"), expected, GetParam()));
    EXPECT_FALSE(fsys::exists(staging()));
}

// Folders renamed and deleted, a file replaced by a rename over it, and new files that are
// empty or exactly one piece long: the archive is still the build of the tree it shows.
TEST_P(WriteBackTest, EveryKindOfChangeGivesTheBytesOfABuild) {
    ASSERT_EQ(tree->rename("/TEXT", "/DOCS", 0), 0);
    put(*tree, "/MAPS/c.dat", repetitive(30000));
    ASSERT_EQ(tree->rename("/MAPS/c.dat", "/MAPS/a.map", 0), 0);
    ASSERT_EQ(tree->unlink("/MAPS/SUB/b.dat"), 0);
    ASSERT_EQ(tree->rmdir("/MAPS/SUB"), 0);
    ASSERT_EQ(tree->mkdir("/NEW"), 0);
    put(*tree, "/NEW/empty", {});
    put(*tree, "/NEW/exact", noise(fs::kPieceSize, 9));
    ASSERT_EQ(tree->truncate("/DOCS/readme.txt", fs::kPieceSize), 0);  // grown to one piece
    Bytes grown = bytes_of("hello");
    grown.resize(fs::kPieceSize);
    const Tree expected = {{"MAPS/", {}},
                           {"MAPS/a.map", repetitive(30000)},
                           {"MAPS/exact.bin", noise(fs::kPieceSize, 5)},
                           {"DOCS/readme.txt", grown},
                           {"DOCS/empty.txt", {}},
                           {"NEW/empty", {}},
                           {"NEW/exact", noise(fs::kPieceSize, 9)}};
    const WriteBackResult r = write_back();
    ASSERT_EQ(r.outcome, Outcome::Written) << r.message;
    EXPECT_EQ(read_bytes(archive), built_from(tmp.file("expected"), expected, GetParam()));
    EXPECT_FALSE(fsys::exists(staging()));
}

// Only the staged changes take room in the state folder: a one-line edit of an archive four
// times larger than that folder's disk goes in, reading the rest in place.
TEST_P(WriteBackTest, AnEditOfALargeArchiveNeedsRoomOnlyForTheChange) {
    TmpfsFolder state("5m");
    if (!state.why().empty()) GTEST_SKIP() << state.why();
    Bytes notes;
    for (int i = 0; i < 2000; ++i) {
        const Bytes line = bytes_of("line " + std::to_string(i) + " of the notes\n");
        notes.insert(notes.end(), line.begin(), line.end());
    }
    Tree large = {{"DATA/one.bin", noise(10 << 20, 11)},
                  {"DATA/two.bin", noise(10 << 20, 12)},
                  {"TEXT/notes.txt", notes}};
    const std::string big = archive_folder + "/large.fs";
    write_bytes(big, built_from(tmp.file("large"), large, GetParam()));
    ASSERT_GT(fsys::file_size(big), 20u << 20);
    const std::string staging_folder = state.file("large");
    {
        mount::StagedArchive staged(mount::ArchiveView::open(big), big, staging_folder, false);
        std::uint64_t h = 0;
        ASSERT_EQ(staged.tree().open("/TEXT/notes.txt", O_RDWR, h), 0);
        ASSERT_EQ(staged.tree().write(h, 0, "LINE", 4), 4);
        ASSERT_EQ(staged.tree().release(h), 0);
        std::copy_n("LINE", 4, large["TEXT/notes.txt"].begin());
        const Bytes expected = built_from(tmp.file("expected"), large, GetParam(), big);
        const WriteBackResult r = staged.write_back(2);
        ASSERT_EQ(r.outcome, Outcome::Written) << r.message;
        EXPECT_EQ(read_bytes(big), expected);
    }
    EXPECT_FALSE(fsys::exists(staging_folder));
}

// The archive replaced by another program while the write-back builds is not overwritten.
TEST_P(WriteBackTest, AnArchiveReplacedDuringTheBuildIsKept) {
    edit();
    const Bytes other = built_from(tmp.file("other"), {{"X/x.dat", bytes_of("x")}}, GetParam());
    struct ReplacesWhenPacking : ProgressLog {
        std::function<void()> replace;
        void phase(Phase which, const std::string& item) override {
            ProgressLog::phase(which, item);
            if (which == Phase::Packing) replace();
        }
    } progress;
    progress.replace = [&] {
        write_bytes(archive + ".other", other);
        fsys::rename(archive + ".other", archive);
    };
    const WriteBackResult r = write_back(progress);
    EXPECT_EQ(r.outcome, Outcome::ArchiveChanged) << r.message;
    EXPECT_NE(r.message.find(staging()), std::string::npos) << r.message;
    EXPECT_EQ(read_bytes(archive), other);
    EXPECT_TRUE(fsys::exists(staging() + "/manifest"));
    for (const auto& e : fsys::directory_iterator(archive_folder))
        EXPECT_EQ(e.path().string(), archive) << "a temporary was left";
    // Once the mount is made again over the archive as it now is, nothing else is lost.
    EXPECT_EQ(mount::inspect_staging(staging(), identity), mount::StagingState::Resumable);
}

TEST_P(WriteBackTest, LeavesTheArchiveUntouchedWhenNothingChanged) {
    put(*tree, "/TEXT/gone.txt", bytes_of("gone"));
    ASSERT_EQ(tree->unlink("/TEXT/gone.txt"), 0);
    ASSERT_EQ(tree->rename("/MAPS/a.map", "/TEXT/a.map", 0), 0);
    ASSERT_EQ(tree->rename("/TEXT/a.map", "/MAPS/a.map", 0), 0);
    const WriteBackResult r = write_back();
    EXPECT_EQ(r.outcome, Outcome::Unchanged) << r.message;
    EXPECT_TRUE(mount::identity_of(archive) == identity);  // same inode, size and time
    EXPECT_EQ(read_bytes(archive), before);
    EXPECT_FALSE(fsys::exists(staging()));
}

TEST_P(WriteBackTest, KeepsTheChangesWhenTheArchiveWasReplacedMeanwhile) {
    edit();
    const Bytes other = built_from(tmp.file("other"), {{"X/x.dat", bytes_of("x")}}, GetParam());
    write_bytes(archive + ".new", other);
    fsys::rename(archive + ".new", archive);
    const WriteBackResult r = write_back();
    EXPECT_EQ(r.outcome, Outcome::ArchiveChanged) << r.message;
    EXPECT_NE(r.message.find(staging()), std::string::npos) << r.message;
    EXPECT_EQ(read_bytes(archive), other);
    EXPECT_TRUE(fsys::exists(staging() + "/manifest"));
    EXPECT_FALSE(fsys::exists(staging() + "/tree"));
}

// Each row makes the write-back fail; the archive stays, the staged changes stay and are
// named, and once the cause is gone a second write-back succeeds.
TEST_P(WriteBackTest, AFailedWriteBackKeepsTheArchiveAndTheChanges) {
    struct Row {
        const char* what;
        std::function<void()> before, after;
    };
    FailWrites full_disk;
    std::unique_ptr<HookGuard> hook;
    const std::string moved = tmp.file("moved");
    StopsWhilePacking stopping;
    Progress* progress = &silent_progress();
    const Row rows[] = {
        {"a stop while packing", [&] { progress = &stopping; }, [&] { progress = &silent_progress(); }},
        {"a full disk under the archive",
         [&] {
             full_disk.prefix = archive_folder;
             hook = std::make_unique<HookGuard>(&full_disk);
         },
         [&] { hook.reset(); }},
        {"the archive's folder gone", [&] { fsys::rename(archive_folder, moved); },
         [&] { fsys::rename(moved, archive_folder); }},
    };
    const Tree expected = edit();
    for (const auto& row : rows) {
        row.before();
        const WriteBackResult r = write_back(*progress);
        row.after();
        EXPECT_EQ(r.outcome, Outcome::Failed) << row.what << ": " << r.message;
        EXPECT_NE(r.message.find(staging()), std::string::npos) << row.what << ": " << r.message;
        EXPECT_EQ(read_bytes(archive), before) << row.what;
        EXPECT_TRUE(mount::identity_of(archive) == identity) << row.what;
        EXPECT_TRUE(fsys::exists(staging() + "/manifest")) << row.what;
        EXPECT_FALSE(fsys::exists(staging() + "/tree")) << row.what;
        for (const auto& e : fsys::directory_iterator(archive_folder))
            EXPECT_EQ(e.path().string(), archive) << row.what << ": a temporary was left";
    }
    // The staged changes survive a restart of the mount, and then go in.
    tree.reset();
    tree = std::make_unique<MountTree>(base, staging(), false, identity);
    EXPECT_TRUE(tree->resumed());
    const WriteBackResult r = write_back();
    ASSERT_EQ(r.outcome, Outcome::Written) << r.message;
    EXPECT_EQ(read_bytes(archive), built_from(tmp.file("expected"), expected, GetParam()));
}

TEST_P(WriteBackTest, ABuildThatRefusesTheTreeLeavesTheArchive) {
    // Without any file there is nothing to pack for either game.
    for (const char* path : {"/MAPS/a.map", "/MAPS/exact.bin", "/MAPS/SUB/b.dat", "/TEXT/readme.txt", "/TEXT/empty.txt"})
        ASSERT_EQ(tree->unlink(path), 0) << path;
    for (const char* path : {"/MAPS/SUB", "/MAPS", "/TEXT"}) ASSERT_EQ(tree->rmdir(path), 0) << path;
    const WriteBackResult r = write_back();
    EXPECT_EQ(r.outcome, Outcome::Failed) << r.message;
    EXPECT_NE(r.message.find(staging()), std::string::npos) << r.message;
    EXPECT_EQ(read_bytes(archive), before);
    EXPECT_TRUE(fsys::exists(staging() + "/manifest"));
}

// A process killed right after the new archive took the old one's place, before it removed
// its staging folder: the folder itself tells whoever finds it next that its work is done.
TEST_P(WriteBackTest, ACrashAfterTheArchiveWasReplacedIsRecognisedAsDone) {
    using mount::StagingState;
    const Tree expected = edit();
    struct DiesAfterTheRename : ProgressLog {
        void finished() override { throw std::runtime_error("killed"); }
    } dying;
    const WriteBackResult r = mount::write_back(*tree, archive, identity, GetParam(), staging(), 2, dying);
    EXPECT_EQ(r.outcome, Outcome::Failed) << r.message;
    EXPECT_EQ(read_bytes(archive), built_from(tmp.file("expected"), expected, GetParam()));
    ASSERT_TRUE(fsys::exists(staging() + "/manifest"));
    EXPECT_EQ(mount::inspect_staging(staging(), mount::identity_of(archive)), StagingState::AlreadyWritten);
    // The other two cases: the archive as the changes found it, and any other archive.
    EXPECT_EQ(mount::inspect_staging(staging(), identity), StagingState::Resumable);
    mount::FileIdentity other = mount::identity_of(archive);
    other.size += 1;
    EXPECT_EQ(mount::inspect_staging(staging(), other), StagingState::OfAnotherArchive);
    // A record cut short is no proof.
    const std::string record = read_text(staging() + "/committed");
    write_text(staging() + "/committed", record.substr(0, record.size() - 3));
    EXPECT_EQ(mount::inspect_staging(staging(), mount::identity_of(archive)), StagingState::OfAnotherArchive);
    EXPECT_EQ(mount::inspect_staging(tmp.file("nowhere"), identity), StagingState::Empty);
}

INSTANTIATE_TEST_SUITE_P(Games, WriteBackTest, ::testing::Values(fs::Game::BattleIsle, fs::Game::Chaser),
                         [](const auto& info) { return info.param == fs::Game::Chaser ? "Chaser" : "BattleIsle"; });

}  // namespace
}  // namespace dravik::test
