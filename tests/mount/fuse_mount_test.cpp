// `dravik-cli mount` and `unmount` as a user runs them: the real program mounts archives made
// by the project's builder in temporary folders. Every case unmounts in all paths (a guard that
// also unblocks a hung case after a minute) and never leaves a mount behind.
#include "fuse_fixture.h"
#include "mount/archive_view.h"
#include "mount/mount_tree.h"
#include "mount/write_back.h"
#include "mount/view_source.h"
#include "tmpfs_folder.h"

#include <functional>
#include <random>

namespace dravik::test {
namespace {

// Identity of an archive file on disk: its inode, its modification time to the nanosecond and its
// whole contents. Two stamps compare equal only when all three match, so both a rewrite in place
// and a replacement by rename count as a change.
struct Stamp {
    ino_t inode;
    struct timespec mtime;
    Bytes bytes;
    bool operator==(const Stamp& o) const {
        return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && bytes == o.bytes;
    }
};

// The stat result is not checked. For a missing file the value-initialised struct gives inode 0
// and time 0, and read_all gives an empty byte string, because a failed ifstream yields no
// characters.
Stamp stamp(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return {st.st_ino, st.st_mtim, read_all(path)};
}

// For each game, a built archive is mounted and the mounted tree must equal what `extract` writes.
// Each file's attributes and 200 random reads are then checked, and an unmount with no edits must
// leave the archive's stamp untouched.
TEST_F(FuseMountTest, EveryFileReadsAsExtractionWritesItAndAnUnchangedArchiveIsLeftAlone) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    // Both games run in one fixture on the same mountpoint, so each pass must unmount at its end
    // before the next pass mounts.
    for (fs::Game game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        SCOPED_TRACE(game_word(game));
        const std::string archive = tmp_.file(std::string("a-") + game_word(game) + ".fs");
        build(game, tmp_.file("src"), archive);
        // The mount is judged against the project's own extraction rather than against the source
        // folder.
        const auto expected = extracted(archive);
        // Taken before mounting. Its mtime is also the second that every mounted file must report
        // as its own time.
        const Stamp before = stamp(archive);

        const Ran mounted = cli({"mount", archive, mountpoint_});
        ASSERT_EQ(mounted.code, 0) << mounted.err;
        // is_mounted looks for the mountpoint as a space-delimited field of /proc/self/mountinfo.
        ASSERT_TRUE(is_mounted(mountpoint_));
        EXPECT_EQ(tree_of(mountpoint_), expected);
        for (const auto& [rel, bytes] : expected) {
            struct stat st {};
            ASSERT_EQ(::stat((mountpoint_ + "/" + rel).c_str(), &st), 0);
            // Each file shows its real size, the running user as owner, mode 0644 once the type
            // bits are masked off, and the archive's modification second.
            EXPECT_EQ(static_cast<std::size_t>(st.st_size), bytes.size()) << rel;
            EXPECT_EQ(st.st_uid, ::getuid());
            EXPECT_EQ(st.st_mode & 07777, 0644u);
            EXPECT_EQ(st.st_mtim.tv_sec, before.mtime.tv_sec);
        }
        // Random reads at odd offsets of the largest file.
        const int fd = ::open((mountpoint_ + "/MAPS/A.MAP").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const Bytes& a = expected.at("MAPS/A.MAP");
        // The fixed seed 5 gives the same offsets and lengths on every run, so a failing read can
        // be repeated.
        std::mt19937 rng(5);
        for (int k = 0; k < 200; ++k) {
            // Offsets run up to 99 bytes past the end and lengths from 1 to 9000, so some reads
            // start at or beyond end of file. For a 70000-byte file, `at` lies in 0..70099.
            const std::size_t at = rng() % (a.size() + 100), n = 1 + rng() % 9000;
            Bytes got(n);
            const ssize_t r = ::pread(fd, got.data(), n, static_cast<off_t>(at));
            // From the end onward a read returns 0; otherwise it returns the shorter of `n` and
            // what is left. For example, at 69995 with n 100 it returns 5 bytes.
            const std::size_t want = at >= a.size() ? 0 : std::min(n, a.size() - at);
            ASSERT_EQ(r, static_cast<ssize_t>(want));
            // Only the first `want` bytes are compared. Clamping the start with min(at, size)
            // keeps the iterator inside `a` when `want` is 0.
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(want),
                                   a.begin() + static_cast<std::ptrdiff_t>(std::min(at, a.size()))));
        }
        ::close(fd);
        // Chaser builds drop empty folders; Battle Isle keeps them, and the mount shows them.
        EXPECT_EQ(fsys::exists(mountpoint_ + "/NOTHING"), game == fs::Game::BattleIsle);

        // An unmount with no edits must say "nothing changed" on stdout. The archive must keep its
        // inode, time and bytes, so it was neither rewritten nor replaced.
        const Ran unmounted = cli({"unmount", mountpoint_});
        EXPECT_EQ(unmounted.code, 0) << unmounted.err;
        EXPECT_NE(unmounted.out.find("nothing changed"), std::string::npos) << unmounted.out;
        EXPECT_FALSE(is_mounted(mountpoint_));
        EXPECT_TRUE(stamp(archive) == before);
    }
}

// The same edits are made through the mount and on a plain copy of the source. After unmount, the
// archive must be byte-identical to a fresh build of the edited copy.
TEST_F(FuseMountTest, EditsGoBackAsABuildOfTheEditedTreeOverTheOldArchive) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    for (fs::Game game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        SCOPED_TRACE(game_word(game));
        const std::string archive = tmp_.file(std::string("e-") + game_word(game) + ".fs");
        build(game, tmp_.file("src"), archive);
        // This copy is only a target path: the rebuild below writes over it, so the comparison
        // sets the write-back against a build made into a file that already exists.
        const std::string old_copy = tmp_.file("old-copy.fs");
        fsys::copy_file(archive, old_copy, fsys::copy_options::overwrite_existing);
        ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);

        // The same edits through the mount and on a plain tree beside it.
        const std::string plain = tmp_.file("plain");
        fsys::remove_all(plain);
        fsys::copy(tmp_.file("src"), plain, fsys::copy_options::recursive);
        // Both roots get the same five edits: bytes overwritten inside A.MAP, a new file two new
        // folders deep, a move across folders, a deletion, and a truncation to 100 bytes.
        for (const std::string& root : {mountpoint_, plain}) {
            {
                // Opening with in|out does not truncate, so the 16 bytes replace bytes
                // 20000..20015 and the other bytes of A.MAP stay as they were.
                std::fstream f(root + "/MAPS/A.MAP", std::ios::in | std::ios::out | std::ios::binary);
                f.seekp(20000);
                f.write("changed in place", 16);
            }
            put(root + "/NEWDIR/DEEP/NEW.DAT", noise(40000, 9));
            fsys::rename(root + "/GFX/one.txt", root + "/MAPS/moved.txt");
            fsys::remove(root + "/MAPS/SUB/PIECE.DAT");
            fsys::resize_file(root + "/MAPS/SUB/PIECE1.DAT", 100);
        }
        const Ran unmounted = cli({"unmount", mountpoint_});
        ASSERT_EQ(unmounted.code, 0) << unmounted.err;
        EXPECT_FALSE(is_mounted(mountpoint_));

        const Ran rebuilt = cli({"build", "--game", game_word(game), plain, old_copy});
        ASSERT_EQ(rebuilt.code, 0) << rebuilt.err;
        EXPECT_TRUE(read_all(archive) == read_all(old_copy)) << "the written-back archive differs from a build";
        // After a write-back nothing is left in the state folder's mounts folder; an absent folder
        // passes as well.
        EXPECT_FALSE(fsys::exists(state_ + "/dravik/mounts") && !fsys::is_empty(state_ + "/dravik/mounts"));
    }
}

// Entries that extraction refuses, each damaged before its first byte or within it: none reads
// as a file (EIO at open and read), the others read on, and each can be mended through the mount.
TEST_F(FuseMountTest, EntriesThatExtractionRefusesFailWithEIOAndCanBeMended) {
    // The archive is written by TestArchive, not by the builder, so it can hold entries the
    // builder never makes.
    SKIP_WITHOUT_FUSE();
    // Two piece streams are altered after they are made, one in its first 32-bit field and one in
    // its second. They are stored unchanged as TABLE.DAT and SLOT.DAT.
    Bytes bad_table = make_piece_data(noise(20000, 5), fs::kVersionPiecesXor);
    fs::put_i32(bad_table.data(), -8);
    Bytes long_slot = make_piece_data(noise(20000, 6), fs::kVersionPiecesXor);
    fs::put_i32(long_slot.data() + 4, 70000);
    TestArchive a;
    a.dirs = {"D"};
    // GOOD.DAT comes before the five damaged entries and LAST.DAT after them. Both must still read
    // in full, so a refused entry does not stop the entries that follow it.
    a.entries = {entry("GOOD.DAT", noise(30000, 3)),
                 entry("BOMB.DAT").stored(one_piece_in_every_slot(fs::Game::BattleIsle, 40)),
                 entry("STORED.DAT", noise(70000, 4)).code(fs::kVersionPlain).record(-1, -1, 100),
                 entry("OUTSIDE.DAT", noise(100, 7)).record(1 << 30, 100, 100),
                 entry("TABLE.DAT").stored(bad_table),
                 entry("SLOT.DAT").stored(long_slot),
                 entry("LAST.DAT", repetitive(5000))};
    // The stored entry's record: where its data lies, but a declared size far below it.
    TestArchive::Built built = a.build();
    // The first build only yields offsets. Entry 2's record is then pointed at its own data with a
    // packed size of 70000 before the archive is written.
    a.entries[2].offset = built.offsets[2];
    a.entries[2].packed_size = 70000;
    const std::string archive = a.write(tmp_.file("damaged.fs"));
    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
    // These five must be listed by stat and yet refuse every open.
    const std::vector<std::string> refused = {"BOMB.DAT", "STORED.DAT", "OUTSIDE.DAT", "TABLE.DAT", "SLOT.DAT"};
    // Two rounds, so that a second open of the same entry fails the same way as the first.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& name : refused) {
            SCOPED_TRACE(name);
            const std::string path = mountpoint_ + "/D/" + name;
            struct stat st {};
            EXPECT_EQ(::stat(path.c_str(), &st), 0);  // listed, so it can be mended
            // errno is cleared before each call, so a value left over from an earlier call cannot
            // satisfy the check.
            errno = 0;
            EXPECT_EQ(::open(path.c_str(), O_RDONLY), -1);
            EXPECT_EQ(errno, EIO);
            errno = 0;
            // A read-write open is refused as well, so a damaged entry cannot be patched in place;
            // it can only be replaced, removed or renamed.
            EXPECT_EQ(::open(path.c_str(), O_RDWR), -1);
            EXPECT_EQ(errno, EIO);
        }
        // The intact entries still read in full, in both rounds.
        EXPECT_EQ(read_all(mountpoint_ + "/D/GOOD.DAT"), noise(30000, 3));
        EXPECT_EQ(read_all(mountpoint_ + "/D/LAST.DAT"), repetitive(5000));
    }
    // Mended: one replaced whole, one deleted, one renamed and then emptied, the rest deleted.
    put(mountpoint_ + "/D/BOMB.DAT", bytes_of("replaced"));
    fsys::remove(mountpoint_ + "/D/STORED.DAT");
    // A rename followed by truncation to 0 must leave an empty file under the new name.
    fsys::rename(mountpoint_ + "/D/OUTSIDE.DAT", mountpoint_ + "/D/MOVED.DAT");
    fsys::resize_file(mountpoint_ + "/D/MOVED.DAT", 0);
    fsys::remove(mountpoint_ + "/D/TABLE.DAT");
    fsys::remove(mountpoint_ + "/D/SLOT.DAT");
    const Ran unmounted = cli({"unmount", mountpoint_});
    ASSERT_EQ(unmounted.code, 0) << unmounted.err;
    // After the write-back, extraction accepts the archive and yields exactly the mended tree. No
    // damaged entry survives under its old name.
    EXPECT_EQ(extracted(archive), (std::map<std::string, Bytes>{{"D/BOMB.DAT", bytes_of("replaced")},
                                                                 {"D/GOOD.DAT", noise(30000, 3)},
                                                                 {"D/LAST.DAT", repetitive(5000)},
                                                                 {"D/MOVED.DAT", {}}}));
}

// Editors and rsync replace a file that a viewer holds open; the viewer's handle must go on
// working, and the mount with it.
TEST_F(FuseMountTest, AnOpenFileStaysUsableAfterItsNameIsGone) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    const std::string archive = tmp_.file("h.fs");
    build(fs::Game::BattleIsle, tmp_.file("src"), archive);
    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);

    // The file is created through the mount, opened read-write and then unlinked while still open.
    const std::string doomed = mountpoint_ + "/MAPS/DOOMED.DAT";
    put(doomed, noise(40000, 8));
    const int fd = ::open(doomed.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::unlink(doomed.c_str()), 0);
    // Writes still land on the nameless file: truncating to 10 and writing 4 bytes at offset 10
    // gives a size of 10 + 4 = 14.
    ASSERT_EQ(::ftruncate(fd, 10), 0);
    ASSERT_EQ(::pwrite(fd, "tail", 4, 10), 4);
    // Past the kernel's attribute cache, so that fstat asks the mount itself.
    std::this_thread::sleep_for(1200ms);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0) << std::strerror(errno);
    EXPECT_EQ(st.st_size, 14);
    // A link count of 0 shows that the mount reports the file as having no name left.
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(::lseek(fd, 0, SEEK_END), 14);
    char buffer[32] = {};
    // Asking for 32 bytes returns the 14 that exist. The first 10 bytes come from the truncated
    // data, and "tail" follows them.
    EXPECT_EQ(::pread(fd, buffer, sizeof buffer, 0), 14);
    EXPECT_EQ(std::string(buffer + 10, 4), "tail");
    EXPECT_EQ(::close(fd), 0);

    // Renamed over: the reader keeps the old bytes; the name shows the new ones.
    const std::string map = mountpoint_ + "/MAPS/A.MAP";
    // The reader is opened on the original A.MAP before another file is renamed over that name.
    const int reader = ::open(map.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    put(mountpoint_ + "/MAPS/A.MAP.new", bytes_of("the new map"));
    ASSERT_EQ(::rename((mountpoint_ + "/MAPS/A.MAP.new").c_str(), map.c_str()), 0);
    std::this_thread::sleep_for(1200ms);
    ASSERT_EQ(::fstat(reader, &st), 0) << std::strerror(errno);
    // The open handle still reports and reads the old 70000 bytes, the ones make_source wrote with
    // noise(70000, 1).
    EXPECT_EQ(st.st_size, 70000);
    Bytes old(70000);
    EXPECT_EQ(::pread(reader, old.data(), old.size(), 0), 70000);
    EXPECT_EQ(old, noise(70000, 1));
    EXPECT_EQ(::close(reader), 0);
    // A fresh lookup by name finds the renamed-in file, not the one the reader held.
    EXPECT_EQ(read_all(map), bytes_of("the new map"));

    const Ran unmounted = cli({"unmount", mountpoint_});
    ASSERT_EQ(unmounted.code, 0) << unmounted.err;
    // After the write-back, the unlinked file has no entry and A.MAP holds the renamed-in bytes.
    const auto now = extracted(archive);
    EXPECT_FALSE(now.count("MAPS/DOOMED.DAT"));
    EXPECT_EQ(now.at("MAPS/A.MAP"), bytes_of("the new map"));
}

// What extraction would refuse, the mount refuses when it is made.
TEST_F(FuseMountTest, NamesAnArchiveCannotHoldAreRefusedWhenMade) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    const std::string archive = tmp_.file("n.fs");
    build(fs::Game::Chaser, tmp_.file("src"), archive);
    const Bytes before = read_all(archive);
    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
    // A local copy of the mountpoint that the row lambdas capture by reference.
    const std::string m = mountpoint_;
    // Each row names the case, the call that must fail, and the errno that call must set.
    struct Row {
        const char* what;
        std::function<int()> call;
        int expected;
    } rows[] = {
        {"a tab in a file's name", [&] { return ::open((m + "/MAPS/a\tb.dat").c_str(), O_CREAT | O_WRONLY, 0644); }, EINVAL},
        {"0x01 in a folder's name", [&] { return ::mkdir((m + "/MAPS/\x01").c_str(), 0755); }, EINVAL},
        {"a first-level folder like a drive", [&] { return ::mkdir((m + "/C:").c_str(), 0755); }, EINVAL},
        {"a rename to a drive", [&] { return ::rename((m + "/GFX").c_str(), (m + "/c:gfx").c_str()); }, EINVAL},
        {"a name of 256 bytes", [&] { return ::open((m + "/MAPS/" + std::string(256, 'n')).c_str(), O_CREAT | O_WRONLY, 0644); }, ENAMETOOLONG},
    };
    // errno is reset before each call so the check sees only that call's error.
    for (const Row& row : rows) {
        errno = 0;
        EXPECT_EQ(row.call(), -1) << row.what;
        EXPECT_EQ(errno, row.expected) << row.what << ": " << std::strerror(errno);
    }
    const Ran unmounted = cli({"unmount", mountpoint_});
    ASSERT_EQ(unmounted.code, 0) << unmounted.err;
    // The archive is unchanged after unmount, so no refused call left anything to write back.
    EXPECT_EQ(read_all(archive), before);
}

// A mount turns read-only in two ways: when the flag asks for it, or when the archive holds two
// entries of one name, which a build would not reproduce.
TEST_F(FuseMountTest, ReadOnlyMountsRefuseEveryChange) {
    SKIP_WITHOUT_FUSE();
    TestArchive twice;
    twice.dirs = {"D"};
    // Two entries named A.DAT, then one named "..". The later A.DAT should win, and ".." should be
    // left out.
    twice.entries = {entry("A.DAT", bytes_of("old")), entry("A.DAT", bytes_of("new")), entry("..", bytes_of("x"))};
    make_source(tmp_.file("src"));
    build(fs::Game::BattleIsle, tmp_.file("src"), tmp_.file("sound.fs"));
    struct Case {
        const char* what;
        std::string archive;
        std::vector<std::string> flags;
        std::string says;  // on stderr
    } cases[] = {
        {"asked for", tmp_.file("sound.fs"), {"--read-only"}, ""},
        {"an archive a build would not reproduce", twice.write(tmp_.file("twice.fs")), {},
         "two entries are named D/A.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> words = {"mount", c.archive, mountpoint_};
        words.insert(words.end(), c.flags.begin(), c.flags.end());
        // Both cases must still mount and exit 0; being read-only is not a refusal.
        const Ran mounted = cli(words);
        ASSERT_EQ(mounted.code, 0) << mounted.err;
        // The first case's expected text is empty, and std::string::find of an empty string
        // returns 0, so that case only requires the mount to succeed.
        EXPECT_NE(mounted.err.find(c.says), std::string::npos) << mounted.err;
        const std::string folder = mountpoint_ + "/" + fsys::directory_iterator(mountpoint_)->path().filename().string();
        const std::string file = fsys::directory_iterator(folder)->path().string();
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // Shown files lose every write bit, so the permission bits read 0444.
        EXPECT_EQ(st.st_mode & 0777, 0444u);
        errno = 0;
        // Opening for writing, creating a folder and unlinking must each fail with EROFS rather
        // than with a permission error.
        EXPECT_EQ(::open(file.c_str(), O_WRONLY), -1);
        EXPECT_EQ(errno, EROFS);
        errno = 0;
        EXPECT_EQ(::mkdir((folder + "/NEW").c_str(), 0755), -1);
        EXPECT_EQ(errno, EROFS);
        errno = 0;
        EXPECT_EQ(::unlink(file.c_str()), -1);
        EXPECT_EQ(errno, EROFS);
        const Ran unmounted = cli({"unmount", mountpoint_});
        EXPECT_EQ(unmounted.code, 0) << unmounted.err;
    }
    // The later of the two entries is shown, and the unsafe name was named once.
    const Ran again = cli({"mount", tmp_.file("twice.fs"), mountpoint_});
    // twice.fs is mounted again outside the loop so its stderr can be checked for the lines below.
    ASSERT_EQ(again.code, 0);
    // Of the two A.DAT entries, the later one is shown.
    EXPECT_EQ(read_all(mountpoint_ + "/D/A.DAT"), bytes_of("new"));
    EXPECT_NE(again.err.find("not shown"), std::string::npos) << again.err;
    // The hidden entry is named with a backslash separator, as "D\..", in the "not shown" message.
    EXPECT_NE(again.err.find("D\\.."), std::string::npos) << again.err;
    EXPECT_EQ(cli({"unmount", mountpoint_}).code, 0);
}

TEST_F(FuseMountTest, AnArchiveReplacedWhileMountedIsNotOverwritten) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    const std::string archive = tmp_.file("r.fs");
    build(fs::Game::BattleIsle, tmp_.file("src"), archive);
    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
    // A change is staged, so the unmount below has something to write back.
    put(mountpoint_ + "/MAPS/NEW.DAT", bytes_of("a change"));
    // Something else writes the archive meanwhile.
    build(fs::Game::Chaser, tmp_.file("src"), tmp_.file("other.fs"));
    // The rename puts a different file, with its own inode and bytes, at the archive's path.
    fsys::rename(tmp_.file("other.fs"), archive);
    const Bytes replaced = read_all(archive);

    const Ran unmounted = cli({"unmount", mountpoint_});
    // The unmount still detaches the mount but refuses the write-back and exits 1. The replacing
    // archive must survive byte for byte.
    EXPECT_EQ(unmounted.code, 1);
    EXPECT_FALSE(is_mounted(mountpoint_));
    EXPECT_EQ(read_all(archive), replaced);
    // The staging folder is kept and named.
    const std::string mounts = state_ + "/dravik/mounts";
    // The staging folder is the directory in the mounts folder; if there are several, the last one
    // listed is taken.
    std::string staging;
    for (const auto& e : fsys::directory_iterator(mounts))
        if (e.is_directory()) staging = e.path().string();
    ASSERT_FALSE(staging.empty());
    // The refusal names the staging folder's path, so the kept changes can be found.
    EXPECT_NE(unmounted.err.find(staging), std::string::npos) << unmounted.err;
}

TEST_F(FuseMountTest, AMountWhoseProcessDiedIsClearedAndItsEditsWrittenBack) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    const std::string archive = tmp_.file("k.fs");
    build(fs::Game::BattleIsle, tmp_.file("src"), archive);
    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
    // put has closed the file, so its bytes are in the staging folder before the kill.
    put(mountpoint_ + "/MAPS/SAVED.DAT", noise(20000, 4));  // closed: safe from here on
    // mount_pid reads the pid from the first .mount record in the state folder.
    const pid_t pid = mount_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // The wait lasts up to 1000 × 5 ms = 5 s. kill with signal 0 only probes whether the process
    // still exists.
    for (int k = 0; k < 1000 && ::kill(pid, 0) == 0; ++k) std::this_thread::sleep_for(5ms);
    struct stat st {};
    errno = 0;
    // Once the serving process is dead, the mountpoint itself fails with ENOTCONN.
    EXPECT_NE(::stat(mountpoint_.c_str(), &st), 0);
    EXPECT_EQ(errno, ENOTCONN);

    // unmount must both clear the dead mount and write back what was staged before the kill.
    const Ran unmounted = cli({"unmount", mountpoint_});
    EXPECT_EQ(unmounted.code, 0) << unmounted.err;
    EXPECT_FALSE(is_mounted(mountpoint_));
    const auto now = extracted(archive);
    ASSERT_TRUE(now.count("MAPS/SAVED.DAT"));
    EXPECT_EQ(now.at("MAPS/SAVED.DAT"), noise(20000, 4));
}

// The write-back happens whoever unmounts the folder; `unmount` afterwards reports it.
TEST_F(FuseMountTest, UnmountReportsTheOutcomeWhoeverUnmountedTheFolder) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    const std::string archive = tmp_.file("o.fs");
    build(fs::Game::BattleIsle, tmp_.file("src"), archive);
    struct Row {
        const char* what;
        std::function<void(pid_t)> unmount;
    } rows[] = {
        {"fusermount3 -u", [&](pid_t) { ASSERT_EQ(run({"fusermount3", "-u", mountpoint_}, tmp_).code, 0); }},
        {"SIGTERM to the mount process", [](pid_t pid) { ASSERT_EQ(::kill(pid, SIGTERM), 0); }},
    };
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
        // Each round uses its own file, R1.DAT then R2.DAT, with the round as the noise seed, so a
        // write-back left from round 1 cannot pass round 2.
        const std::string name = "MAPS/R" + std::to_string(++round) + ".DAT";
        put(mountpoint_ + "/" + name, noise(5000, round));
        const pid_t pid = mount_pid();
        ASSERT_GT(pid, 0);
        row.unmount(pid);
        // The wait lasts up to 2000 × 5 ms = 10 s for the serving process to finish its write-back
        // and exit.
        for (int k = 0; k < 2000 && ::kill(pid, 0) == 0; ++k) std::this_thread::sleep_for(5ms);
        ASSERT_NE(::kill(pid, 0), 0) << "the mount process did not end";
        const Ran unmounted = cli({"unmount", mountpoint_});
        EXPECT_EQ(unmounted.code, 0) << unmounted.err;
        // `unmount` reads the recorded outcome and reports "written back" even though the folder
        // was already unmounted.
        EXPECT_NE(unmounted.out.find("written back"), std::string::npos) << unmounted.out;
        EXPECT_EQ(extracted(archive).at(name), noise(5000, round));
        // A second unmount exits 1, because the outcome is used up once it has been reported.
        EXPECT_EQ(cli({"unmount", mountpoint_}).code, 1);  // reported once
    }
}

TEST_F(FuseMountTest, ARetryAfterADeadMountIsQuietWhenItSucceeds) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    const std::string archive = tmp_.file("q.fs");
    build(fs::Game::Chaser, tmp_.file("src"), archive);
    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
    put(mountpoint_ + "/GFX/KEPT.DAT", noise(3000, 9));
    const pid_t pid = mount_pid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    for (int k = 0; k < 1000 && ::kill(pid, 0) == 0; ++k) std::this_thread::sleep_for(5ms);
    // The lazy detach clears the dead mount before `unmount` runs, so `unmount` finds nothing left
    // to unmount.
    ASSERT_EQ(run({"fusermount3", "-u", "-z", mountpoint_}, tmp_).code, 0);  // someone cleared the folder already
    const Ran unmounted = cli({"unmount", mountpoint_});
    EXPECT_EQ(unmounted.code, 0) << unmounted.err;
    // When the mount is already gone and the write-back succeeds, stderr must mention neither
    // fusermount3 nor "Invalid argument".
    EXPECT_EQ(unmounted.err.find("fusermount3"), std::string::npos) << unmounted.err;
    EXPECT_EQ(unmounted.err.find("Invalid argument"), std::string::npos) << unmounted.err;
    EXPECT_EQ(extracted(archive).at("GFX/KEPT.DAT"), noise(3000, 9));
}

// Changes can be dropped instead of written back, from a live mount, from a dead one, and
// when an earlier unmount had to keep them; every refusal that keeps them says how.
TEST_F(FuseMountTest, StagedChangesCanBeDropped) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    const std::string archive = tmp_.file("d.fs");
    build(fs::Game::BattleIsle, tmp_.file("src"), archive);
    const Bytes original = read_all(archive);
    const std::string mounts = state_ + "/dravik/mounts";
    // Staging is left when any directory remains in the mounts folder; a missing folder counts as
    // none.
    auto staging_left = [&] {
        if (!fsys::exists(mounts)) return false;
        for (const auto& e : fsys::directory_iterator(mounts))
            if (e.is_directory()) return true;
        return false;
    };

    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
    put(mountpoint_ + "/MAPS/NEW.DAT", bytes_of("not wanted"));
    // Three situations follow: dropping from a live mount, from a dead one, and after an unmount
    // that had to keep the changes.
    Ran r = cli({"unmount", "--discard", mountpoint_});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("dropped"), std::string::npos) << r.out;
    EXPECT_EQ(read_all(archive), original);
    EXPECT_FALSE(staging_left());

    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
    put(mountpoint_ + "/MAPS/NEW.DAT", bytes_of("not wanted either"));
    const pid_t pid = mount_pid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    for (int k = 0; k < 1000 && ::kill(pid, 0) == 0; ++k) std::this_thread::sleep_for(5ms);
    // A new mount over changes staged by a dead mount is refused with exit 1, and the refusal
    // names --discard.
    r = cli({"mount", archive, mountpoint_});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--discard"), std::string::npos) << r.err;
    // Discarding clears the dead mount and its staging, and leaves the archive's original bytes.
    r = cli({"unmount", "--discard", mountpoint_});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(is_mounted(mountpoint_));
    EXPECT_EQ(read_all(archive), original);
    EXPECT_FALSE(staging_left());

    // The archive replaced behind the mount: the changes are kept, and the refusal says how to
    // drop them; dropping them mounts the new archive.
    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
    // A staged change, then the archive replaced behind the mount as in the test above.
    put(mountpoint_ + "/MAPS/NEW.DAT", bytes_of("kept"));
    build(fs::Game::Chaser, tmp_.file("src"), tmp_.file("other.fs"));
    fsys::rename(tmp_.file("other.fs"), archive);
    const Bytes replaced = read_all(archive);
    r = cli({"unmount", mountpoint_});
    EXPECT_EQ(r.code, 1);
    // The refusal names the exact command that drops the changes, including this archive and
    // mountpoint.
    EXPECT_NE(r.err.find("--discard-changes " + archive + " " + mountpoint_), std::string::npos) << r.err;
    EXPECT_TRUE(staging_left());
    // A plain mount is refused while the kept changes exist.
    r = cli({"mount", archive, mountpoint_});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--discard-changes"), std::string::npos) << r.err;
    // With --discard-changes the mount drops the kept changes and serves the new archive, so
    // NEW.DAT is absent.
    r = cli({"mount", "--discard-changes", archive, mountpoint_});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("dropped"), std::string::npos) << r.err;
    EXPECT_FALSE(fsys::exists(mountpoint_ + "/MAPS/NEW.DAT"));
    EXPECT_EQ(cli({"unmount", mountpoint_}).code, 0);
    // Nothing changed under the last mount, so the replacing archive keeps its bytes.
    EXPECT_EQ(read_all(archive), replaced);
    EXPECT_FALSE(staging_left());
}

// A mount process killed after its write-back put the new archive in place, before it removed
// its staging folder: the next command sees the work is done instead of refusing for ever.
TEST_F(FuseMountTest, AKillRightAfterTheCommitIsClearedByTheNextCommand) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    const std::string archive = tmp_.file("c.fs");
    build(fs::Game::BattleIsle, tmp_.file("src"), archive);
    const std::string mounts = state_ + "/dravik/mounts";
    // Two passes: the leftover state is cleared first by `unmount`, then by a `mount` after its
    // records are deleted.
    for (const bool by_unmount : {true, false}) {
        SCOPED_TRACE(by_unmount ? "unmount" : "mount");
        ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
        const std::string name = by_unmount ? "MAPS/FIRST.DAT" : "MAPS/SECOND.DAT";
        put(mountpoint_ + "/" + name, noise(9000, 2));
        const pid_t pid = mount_pid();
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        for (int k = 0; k < 1000 && ::kill(pid, 0) == 0; ++k) std::this_thread::sleep_for(5ms);
        std::string staging;
        // The staging folder is found after the kill, while it still holds the staged file.
        for (const auto& e : fsys::directory_iterator(mounts))
            if (e.is_directory()) staging = e.path().string();
        ASSERT_FALSE(staging.empty());
        {
            // The write-back that the dead process would have made, dying right after the rename.
            auto view = mount::ArchiveView::open(archive);
            // The tree is built over the staging folder the dead process left, so write_back
            // writes exactly its staged edits into the archive.
            mount::ViewSource source(*view);
            mount::MountTree tree(source, staging, false, view->identity());
            struct DiesAfterTheRename : Progress {
                void finished() override { throw std::runtime_error("killed"); }
            } dying;
            mount::write_back(tree, archive, view->identity(), fs::Game::BattleIsle, staging, 1, dying);
        }
        // The staging folder is still there, as if the process had been killed at that moment.
        ASSERT_TRUE(fsys::exists(staging));
        Ran r;
        if (by_unmount) {
            r = cli({"unmount", mountpoint_});
            EXPECT_EQ(r.code, 0) << r.err;
            // `unmount` sees that the archive already holds the changes, reports it on stdout and
            // exits 0.
            EXPECT_NE(r.out.find("after writing the archive back"), std::string::npos) << r.out;
        } else {
            // A folder whose record is gone as well: mounting clears it and goes on.
            ASSERT_EQ(run({"fusermount3", "-u", "-z", mountpoint_}, tmp_).code, 0);
            for (const auto& e : fsys::directory_iterator(mounts))
                if (e.path().extension() == ".mount" || e.path().extension() == ".status") fsys::remove(e.path());
            r = cli({"mount", archive, mountpoint_});
            ASSERT_EQ(r.code, 0) << r.err;
            // The mount clears that folder, says the changes were written back already, and shows
            // them.
            EXPECT_NE(r.err.find("written back already"), std::string::npos) << r.err;
            EXPECT_EQ(read_all(mountpoint_ + "/" + name), noise(9000, 2));
            EXPECT_EQ(cli({"unmount", mountpoint_}).code, 0);
        }
        // Either way the staging folder is gone and the edit is in the archive.
        EXPECT_FALSE(fsys::exists(staging));
        EXPECT_EQ(extracted(archive).at(name), noise(9000, 2));
    }
}

// A full state disk at unmount: the outcome still names the cause, nothing half-written is
// left beside it, and the changes go in once there is room again.
TEST_F(FuseMountTest, AFullStateDiskAtUnmountIsReportedAndLosesNothing) {
    SKIP_WITHOUT_FUSE();
    // A 512k tmpfs stands in as the state folder; the case is skipped when one cannot be made.
    TmpfsFolder state("512k");
    if (!state.why().empty()) GTEST_SKIP() << state.why();
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    // state_ follows the new folder so that mount_pid and clear_mount look in the right place.
    state_ = state.path();
    make_source(tmp_.file("src"));
    const std::string archive = tmp_.file("f.fs");
    build(fs::Game::BattleIsle, tmp_.file("src"), archive);
    const Bytes original = read_all(archive);
    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
    put(mountpoint_ + "/MAPS/EDIT.DAT", noise(20000, 3));
    // The state disk is filled only after the edit is staged, so the failure hits the unmount.
    state.fill();
    const Ran r = cli({"unmount", mountpoint_});
    EXPECT_EQ(r.code, 1);
    // The refusal carries the system's own text for ENOSPC.
    EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << r.err;
    EXPECT_EQ(read_all(archive), original);
    // No file with a .new extension is left anywhere in the state folder.
    for (const auto& e : fsys::recursive_directory_iterator(state.path()))
        EXPECT_NE(e.path().extension(), ".new") << e.path();
    // Removing the filler frees room. The next mount accepts the kept changes, and its unmount
    // writes them back.
    fsys::remove(state.file("filler"));
    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
    const Ran again = cli({"unmount", mountpoint_});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(extracted(archive).at("MAPS/EDIT.DAT"), noise(20000, 3));
    ::setenv("XDG_STATE_HOME", tmp_.file("state").c_str(), 1);
}

// A mount in the foreground ends with the unmount and exits cleanly (under the sanitizers
// too, which fail a process that leaks).
TEST_F(FuseMountTest, AForegroundMountEndsWithItsUnmount) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    const std::string archive = tmp_.file("g.fs");
    build(fs::Game::Chaser, tmp_.file("src"), archive);
    std::vector<std::string> words = {kCli, "mount", "--foreground", archive, mountpoint_};
    std::vector<char*> argv;
    // argv points into `words`, which must outlive the spawn.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = tmp_.file("fg.out");
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn is given the full path, so no PATH lookup takes place. Stderr is not redirected,
    // so the child shares the test's stderr.
    ASSERT_EQ(posix_spawn(&pid, kCli.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The wait lasts up to 2000 × 5 ms = 10 s for the mount record to appear.
    for (int k = 0; k < 2000 && mount_pid() == 0; ++k) std::this_thread::sleep_for(5ms);
    // The record names the spawned process itself, so in the foreground no separate serving
    // process is detached.
    EXPECT_EQ(mount_pid(), pid);
    const Ran unmounted = cli({"unmount", mountpoint_});
    EXPECT_EQ(unmounted.code, 0) << unmounted.err;
    int status = 0;
    // waitpid reaps the child, which must exit with status 0 once the unmount has ended it.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // In the foreground the outcome is printed by the mount process itself, to the stdout file
    // caught above.
    EXPECT_NE(slurp(out).find("nothing changed"), std::string::npos) << slurp(out);
}

// While a mount lives, its serving process (the detached one: the command that started it has
// returned) owns the archive's staged changes; a second mount of the archive, wherever it is
// asked for, is refused naming the first, and the archive mounts again once it is unmounted.
TEST_F(FuseMountTest, ASecondMountOfAnArchiveIsRefusedNamingTheFirst) {
    SKIP_WITHOUT_FUSE();
    make_source(tmp_.file("src"));
    const std::string archive = tmp_.file("twice.fs");
    build(fs::Game::BattleIsle, tmp_.file("src"), archive);
    const std::string elsewhere = tmp_.file("mnt2");
    fsys::create_directories(elsewhere);
    ASSERT_EQ(cli({"mount", archive, mountpoint_}).code, 0);
    const pid_t pid = mount_pid();
    ASSERT_GT(pid, 0);
    // The exact wording that the refusal must contain, including the first mount's place and pid.
    const std::string first = "dravik-cli mount at " + mountpoint_ + " (pid " + std::to_string(pid) + ")";
    // The second mount is tried at a new folder and at the same folder; neither attempt may mount
    // the new folder.
    for (const std::string& where : {elsewhere, mountpoint_}) {
        const Ran again = cli({"mount", archive, where});
        EXPECT_EQ(again.code, 1) << where;
        EXPECT_NE(again.err.find(archive + ": in use by " + first), std::string::npos) << again.err;
        EXPECT_FALSE(is_mounted(elsewhere));
    }
    const Ran unmounted = cli({"unmount", mountpoint_});
    ASSERT_EQ(unmounted.code, 0) << unmounted.err;
    // After the first mount ends, the archive mounts at the other folder.
    ASSERT_EQ(cli({"mount", archive, elsewhere}).code, 0);
    EXPECT_TRUE(is_mounted(elsewhere));
    const Ran last = cli({"unmount", elsewhere});
    EXPECT_EQ(last.code, 0) << last.err;
    EXPECT_FALSE(is_mounted(elsewhere));
    // The mounts folder must exist and be empty after the last unmount.
    EXPECT_TRUE(fsys::is_empty(state_ + "/dravik/mounts"));
}

TEST_F(FuseMountTest, RefusalsBeforeMounting) {
    SKIP_WITHOUT_FUSE();
    TestArchive bad;
    bad.lead_byte = 0x01;
    const std::string malformed = bad.write(tmp_.file("bad.fs"));
    // `info` on the same file supplies the expected refusal text.
    const Ran info = cli({"info", malformed});
    const Ran mounted = cli({"mount", malformed, mountpoint_});
    EXPECT_EQ(mounted.code, 1);
    // mount refuses with exactly the stderr that info gives, before anything is mounted.
    EXPECT_EQ(mounted.err, info.err);
    EXPECT_FALSE(is_mounted(mountpoint_));

    // The temporary root was never mounted, so unmounting it is refused as "not a mount".
    const Ran stranger = cli({"unmount", tmp_.path()});
    EXPECT_EQ(stranger.code, 1);
    EXPECT_NE(stranger.err.find("not a mount"), std::string::npos) << stranger.err;
}

}  // namespace
}  // namespace dravik::test
