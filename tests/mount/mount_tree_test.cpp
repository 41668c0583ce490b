/*
 * Tests MountTree, a file-system view over an archive's tree in which changes are staged under a
 * folder holding a "data" subfolder and a "manifest". Each test builds a tree over the fixture's
 * MemoryBase, drives it through calls shaped like file-system operations, and checks the negative
 * errno each call returns, the listing, how many data files are staged, and changed() and
 * resumed(). Table tests give each row its own TempDir, so no row sees another's staged state.
 * DataDisk, installed through HookGuard, fails chosen writes under the staging folder to stand for
 * a full disk. A second MountTree built over the same staging folder must rebuild the tree the
 * first one showed.
 */
#include "tree_fixture.h"

#include "common/file_io.h"
#include "hook_guard.h"
#include "mount/mount_tree.h"
#include "mount/tree_source.h"
#include "temp_dir.h"
#include "tmpfs_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>  // RENAME_NOREPLACE, RENAME_EXCHANGE
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace dravik::test {
namespace {

using mount::MountTree;
using mount::NodeInfo;

// Fixture: the constructor fills the base, make() builds a tree over tmp's staging path, and
// data_files() counts what is staged.
class MountTreeTest : public ::testing::Test {
protected:
    MountTreeTest() {
        // EMPTY is made only here, since no file lies under it; C/B/B is never named as a folder,
        // yet the expected listing shows it, because the file C/B/B/inner.dat implies its parents.
        base.folder("A").folder("A/SUB").folder("EMPTY").folder("C").folder("C/B");
        // C/B/B holds B inside B below the first level, which the refusal rows show is allowed
        // there but not as /A/A or /B/B.
        base.file("A/x.dat", bytes_of("hello world"))
            .file("A/SUB/deep.dat", bytes_of("deep"))
            .file("C/B/one.dat", bytes_of("one"))
            .file("C/B/B/inner.dat", bytes_of("inner"));
    }
    // Every call uses the same staging path, so a second make() in one test resumes over what the
    // first tree staged.
    std::unique_ptr<MountTree> make(bool read_only = false) {
        return std::make_unique<MountTree>(base, staging(), read_only, some_identity());
    }
    // The path is only named here; the read-only test expects the folder never to be made.
    std::string staging() const { return tmp.file("staging"); }
    // Counts entries in staging/data. The tests expect one data file per staged file, and
    // directory_iterator throws if that folder is absent, so this is called only on writable
    // trees.
    std::size_t data_files() const {
        std::size_t n = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(staging() + "/data")) ++n;
        return n;
    }

    TempDir tmp;
    MemoryBase base;
};

// A fresh tree shows the base as it is and answers lookups with file-system errnos, with nothing
// marked changed.
TEST_F(MountTreeTest, ShowsTheArchiveTreeWithEmptyFoldersAndAnswersLikeAFileSystem) {
    auto tree = make();
    // Listing form: sorted paths, folders ending in "/", files as "path=contents"; EMPTY appears
    // although it holds nothing.
    EXPECT_EQ(listing(*tree), (std::vector<std::string>{"A/", "A/SUB/", "A/SUB/deep.dat=deep", "A/x.dat=hello world",
                                                        "C/", "C/B/", "C/B/B/", "C/B/B/inner.dat=inner",
                                                        "C/B/one.dat=one", "EMPTY/"}));
    NodeInfo info;
    // x.dat's size 11 is the length of "hello world".
    ASSERT_EQ(tree->getattr("/A/x.dat", info), 0);
    EXPECT_FALSE(info.folder);
    EXPECT_EQ(info.size, 11u);
    EXPECT_EQ(info.mtime.tv_sec, 1000000);
    // A missing last name gives ENOENT, while a path that runs through a file gives ENOTDIR.
    EXPECT_EQ(tree->getattr("/A/none", info), -ENOENT);
    EXPECT_EQ(tree->getattr("/A/x.dat/y", info), -ENOTDIR);
    std::uint64_t h;
    // Folders cannot be opened as files.
    EXPECT_EQ(tree->open("/A", O_RDONLY, h), -EISDIR);
    // Looking and opening change nothing, and no staged state was found to resume.
    EXPECT_FALSE(tree->changed());
    EXPECT_FALSE(tree->resumed());
}

// Each row: one change and the errno it must be refused with, on the fixture's tree.
struct Refusal {
    // Label streamed into each failing expectation, so a failure names its row.
    const char* what;
    // Performs the change on the given tree and returns that call's result.
    std::function<int(MountTree&)> change;
    // The negative errno the change must return.
    int expected;
};

// Each row runs on its own tree over its own staging folder; a refused change must leave the
// listing and changed() exactly as they were.
TEST_F(MountTreeTest, RefusesWhatABuildWouldNotCarryWhenItIsMade) {
    std::uint64_t h = 0;
    // Worked cases: renaming /C/B to /B would put B/B at the first level, X inside first-level X,
    // hence EPERM; /A/X.DAT clashes with /A/x.dat by case alone; EMPTY over A fails because A is
    // not empty; rows that create share h only as an out-parameter.
    const Refusal rows[] = {
        {"a backslash in a name", [&](MountTree& t) { return t.create("/A/a\\b.dat", 0644, h); }, -EINVAL},
        {"a name without Windows-1250 form", [&](MountTree& t) { return t.create("/A/\xE6\x97\xA5.dat", 0644, h); }, -EINVAL},
        {"a folder named without Windows-1250 form", [](MountTree& t) { return t.mkdir("/A/\xE6\x97\xA5"); }, -EINVAL},
        {"renaming to a name with a backslash", [](MountTree& t) { return t.rename("/A/x.dat", "/A/x\\y", 0); }, -EINVAL},
        {"a control byte in a name", [&](MountTree& t) { return t.create("/A/a\tb.dat", 0644, h); }, -EINVAL},
        {"DEL in a folder's name", [](MountTree& t) { return t.mkdir("/A/x\x7F"); }, -EINVAL},
        {"renaming to a name with a control byte", [](MountTree& t) { return t.rename("/A/x.dat", "/A/\x01", 0); }, -EINVAL},
        {"a first-level folder named like a drive", [](MountTree& t) { return t.mkdir("/C:"); }, -EINVAL},
        {"a first-level folder renamed like a drive", [](MountTree& t) { return t.rename("/EMPTY", "/d:stuff", 0); }, -EINVAL},
        {"a name of 256 bytes", [&](MountTree& t) { return t.create("/A/" + std::string(256, 'n'), 0644, h); }, -ENAMETOOLONG},
        {"a folder named in 256 bytes of UTF-8", [](MountTree& t) {
             // 128 copies of a two-byte UTF-8 letter make 256 bytes, so the name limit counts
             // bytes as stored on disk, not letters.
             std::string name;
             for (int i = 0; i < 128; ++i) name += "\xC5\xBD";  // Ž: one byte in the archive, two on disk
             return t.mkdir("/A/" + name);
         }, -ENAMETOOLONG},
        {"renaming to a name of 300 bytes", [](MountTree& t) { return t.rename("/A/x.dat", "/A/" + std::string(300, 'r'), 0); }, -ENAMETOOLONG},
        {"a folder beginning with a dot", [](MountTree& t) { return t.mkdir("/A/.git"); }, -EPERM},
        {"a folder renamed to begin with a dot", [](MountTree& t) { return t.rename("/A/SUB", "/A/.SUB", 0); }, -EPERM},
        {"a file in the top folder", [&](MountTree& t) { return t.create("/top.dat", 0644, h); }, -EPERM},
        {"a file moved to the top folder", [](MountTree& t) { return t.rename("/A/x.dat", "/x.dat", 0); }, -EPERM},
        {"X inside first-level X", [](MountTree& t) { return t.mkdir("/A/A"); }, -EPERM},
        {"a folder moved to be X inside X", [](MountTree& t) { return t.rename("/A/SUB", "/A/A", 0); }, -EPERM},
        {"a first-level folder that would hold itself", [](MountTree& t) { return t.rename("/C/B", "/B", 0); }, -EPERM},
        {"a name differing only in case", [&](MountTree& t) { return t.create("/A/X.DAT", 0644, h); }, -EEXIST},
        {"a folder differing only in case", [](MountTree& t) { return t.mkdir("/a"); }, -EEXIST},
        {"an existing folder", [](MountTree& t) { return t.mkdir("/A/SUB"); }, -EEXIST},
        {"an existing file", [&](MountTree& t) { return t.create("/A/x.dat", 0644, h); }, -EEXIST},
        {"a missing parent", [](MountTree& t) { return t.mkdir("/NONE/SUB"); }, -ENOENT},
        {"a folder that is not empty", [](MountTree& t) { return t.rmdir("/A"); }, -ENOTEMPTY},
        {"rmdir of a file", [](MountTree& t) { return t.rmdir("/A/x.dat"); }, -ENOTDIR},
        {"unlink of a folder", [](MountTree& t) { return t.unlink("/A/SUB"); }, -EISDIR},
        {"a folder over a non-empty folder", [](MountTree& t) { return t.rename("/EMPTY", "/A", 0); }, -ENOTEMPTY},
        {"a folder over a file", [](MountTree& t) { return t.rename("/A/SUB", "/A/x.dat", 0); }, -ENOTDIR},
        {"a file over a folder", [](MountTree& t) { return t.rename("/A/x.dat", "/A/SUB", 0); }, -EISDIR},
        {"a folder into itself", [](MountTree& t) { return t.rename("/A", "/A/SUB/A2", 0); }, -EINVAL},
        {"rename without replacing", [](MountTree& t) { return t.rename("/A/SUB/deep.dat", "/A/x.dat", RENAME_NOREPLACE); }, -EEXIST},
        {"rename exchanging", [](MountTree& t) { return t.rename("/A/SUB", "/EMPTY", RENAME_EXCHANGE); }, -EINVAL},
        {"a symbolic link, pipe or device", [](MountTree& t) { return t.refuse_special("/A/link"); }, -EPERM},
        {"truncating to 2 GiB", [](MountTree& t) { return t.truncate("/A/x.dat", 1ull << 31); }, -EFBIG},
        {"writing the byte that makes 2 GiB", [](MountTree& t) {
             // 2^31 − 1 plus one byte makes the file end at exactly 2^31 bytes, the same size the
             // truncate row refuses.
             std::uint64_t w;
             t.open("/A/x.dat", O_RDWR, w);
             // The write is what must be refused; open's result is not checked here.
             int r = t.write(w, (1ull << 31) - 1, "z", 1);
             t.release(w);
             return r;
         }, -EFBIG},
    };
    // A row left over from an earlier iteration could hide a refusal, so every row starts from a
    // fresh TempDir.
    for (const auto& row : rows) {
        TempDir own;
        MountTree tree(base, own.file("staging"), false, some_identity());
        // Snapshot taken before the change, compared after it.
        const auto before = listing(tree);
        EXPECT_EQ(row.change(tree), row.expected) << row.what;
        EXPECT_EQ(listing(tree), before) << row.what;
        // A refused change must not be counted as a change either.
        EXPECT_FALSE(tree.changed()) << row.what;
    }
}

// Names right at the edges of the rules are accepted and round-trip their contents.
TEST_F(MountTreeTest, NamesTheRuleAllowsAreTaken) {
    auto tree = make();
    std::string longest;
    // 127 two-byte letters make 254 bytes; the "x" below brings the name to 255, one under the
    // refused 256.
    for (int i = 0; i < 127; ++i) longest += "\xC5\xBD";
    longest += "x";  // 255 bytes of UTF-8
    // put stores the contents through the tree; get below reads them back.
    put(*tree, "/A/" + longest, bytes_of("long"));
    ASSERT_EQ(tree->mkdir("/A/C:"), 0);  // a drive only counts as the first component
    put(*tree, "/A/C:/x.dat", bytes_of("deeper"));
    EXPECT_EQ(get(*tree, "/A/" + longest), bytes_of("long"));
    EXPECT_EQ(get(*tree, "/A/C:/x.dat"), bytes_of("deeper"));
}

// A read-only tree answers EROFS to every changing call, checked before whether the target exists.
TEST_F(MountTreeTest, ReadOnlyTreeRefusesEveryChangeAndCreatesNothing) {
    auto tree = make(true);
    std::uint64_t h = 0;
    const timespec times[2] = {{5, 0}, {5, 0}};
    EXPECT_EQ(tree->mkdir("/A/N"), -EROFS);
    EXPECT_EQ(tree->create("/A/n.dat", 0644, h), -EROFS);
    // Opening for writing is refused at open, and so is O_RDWR with O_TRUNC.
    EXPECT_EQ(tree->open("/A/x.dat", O_WRONLY, h), -EROFS);
    EXPECT_EQ(tree->open("/A/x.dat", O_RDWR | O_TRUNC, h), -EROFS);
    EXPECT_EQ(tree->truncate("/A/x.dat", 1), -EROFS);
    EXPECT_EQ(tree->unlink("/A/x.dat"), -EROFS);
    EXPECT_EQ(tree->rmdir("/EMPTY"), -EROFS);
    EXPECT_EQ(tree->rename("/A/x.dat", "/A/y.dat", 0), -EROFS);
    EXPECT_EQ(tree->utimens("/A/x.dat", times), -EROFS);
    EXPECT_EQ(tree->refuse_special("/A/l"), -EROFS);
    // Opening to read is allowed; the write through that handle is refused instead.
    ASSERT_EQ(tree->open("/A/x.dat", O_RDONLY, h), 0);
    EXPECT_EQ(tree->write(h, 0, "x", 1), -EROFS);
    tree->release(h);
    // Nothing at all was written, not even the staging folder.
    EXPECT_FALSE(std::filesystem::exists(staging()));
}

// Size and folder limits are checked against the build the change would lead to, at the very call
// that crosses them.
TEST_F(MountTreeTest, ArchiveSizeAndFolderLimitsAreRefusedAtTheChangeThatCrossesThem) {
    // Chaser: stored pieces are never longer than plain ones, so the estimate is close to the
    // plain sizes. A base near 2 GiB leaves room for small files, not for a large one.
    base.game_ = fs::Game::Chaser;
    // The 2,000,000,000 bytes declared for A/x.dat leave about 147 million under 2^31
    // (2,147,483,648), so 150 million more fails while one byte succeeds.
    base.declared_["A/x.dat"] = 2'000'000'000;
    auto tree = make();
    put(*tree, "/A/small.dat", Bytes(4096, 1));
    std::uint64_t h = 0;
    ASSERT_EQ(tree->open("/A/small.dat", O_RDWR, h), 0);
    // Neither a write nor an ftruncate may grow the file past the room.
    EXPECT_EQ(tree->write(h, 150'000'000, "z", 1), -ENOSPC);
    EXPECT_EQ(tree->ftruncate(h, 150'000'000), -ENOSPC);
    // A write at the end grows small.dat from 4096 to 4097 bytes, checked below.
    EXPECT_EQ(tree->write(h, 4096, "z", 1), 1);
    tree->release(h);
    NodeInfo info;
    ASSERT_EQ(tree->getattr("/A/small.dat", info), 0);
    EXPECT_EQ(info.size, 4097u);
    // Shrinking is always allowed, and frees room again.
    ASSERT_EQ(tree->unlink("/A/x.dat"), 0);
    EXPECT_EQ(tree->truncate("/A/small.dat", 150'000'000), 0);

    // Chaser counts only folders holding files: 65535 of them fill an archive.
    MemoryBase full;
    full.game_ = fs::Game::Chaser;
    for (int i = 0; i < 65535; ++i) full.file("F" + std::to_string(i) + "/f.dat", bytes_of("x"));
    TempDir other;
    MountTree crowded(full, other.file("staging"), false, some_identity());
    EXPECT_EQ(crowded.mkdir("/NEW"), 0);  // an empty folder is dropped by the build
    // A file in NEW would make NEW the 65536th folder holding files.
    EXPECT_EQ(crowded.create("/NEW/a.dat", 0644, h), -ENOSPC);
    // Moving F1's only file out drops F1 from the count as NEW joins it, so the count stays 65535.
    EXPECT_EQ(crowded.rename("/F1/f.dat", "/NEW/f.dat", 0), 0);  // F1 empties, NEW fills
    // F2 empties and F1 fills again: still 65535.
    EXPECT_EQ(crowded.rename("/F2/f.dat", "/F1/f.dat", 0), 0);
    // F1 already counts, so another file there adds no folder.
    EXPECT_EQ(crowded.create("/F1/more.dat", 0644, h), 0);
    crowded.release(h);
}

// Copy-up is put off until the first byte is written, and a whole replacement reads nothing from
// the archive.
TEST_F(MountTreeTest, FirstWriteCopiesTheArchiveFileUpAndOpeningWithTruncationCopiesNothing) {
    auto tree = make();
    std::uint64_t h = 0;
    ASSERT_EQ(tree->open("/A/x.dat", O_RDWR, h), 0);
    EXPECT_EQ(data_files(), 0u);  // opening for writing alone stages nothing
    EXPECT_FALSE(tree->changed());
    // The first write copies all 11 archive bytes into one data file and then sets offset 6:
    // "hello world" becomes "hello World".
    ASSERT_EQ(tree->write(h, 6, "W", 1), 1);
    // Writing at offset 11, the old end, appends: 13 bytes in all.
    ASSERT_EQ(tree->write(h, 11, "!!", 2), 2);
    EXPECT_EQ(tree->release(h), 0);
    EXPECT_EQ(get(*tree, "/A/x.dat"), bytes_of("hello World!!"));
    EXPECT_EQ(data_files(), 1u);
    EXPECT_TRUE(tree->changed());

    // Truncation keeps the first bytes; a base file's length unchanged stages nothing.
    EXPECT_EQ(tree->truncate("/C/B/one.dat", 3), 0);
    EXPECT_EQ(data_files(), 1u);
    // Truncating to 2 must keep "on", so this does stage a copy.
    EXPECT_EQ(tree->truncate("/C/B/one.dat", 2), 0);
    EXPECT_EQ(get(*tree, "/C/B/one.dat"), bytes_of("on"));

    // base.reads counts reads of archive contents; O_TRUNC must leave it unchanged.
    const int reads_before = base.reads;
    ASSERT_EQ(tree->open("/A/SUB/deep.dat", O_WRONLY | O_TRUNC, h), 0);
    EXPECT_EQ(base.reads, reads_before);  // nothing of the old contents was read
    ASSERT_EQ(tree->write(h, 0, "new", 3), 3);
    tree->release(h);
    EXPECT_EQ(get(*tree, "/A/SUB/deep.dat"), bytes_of("new"));

    // Appending goes to the end whatever offset the caller passes.
    ASSERT_EQ(tree->open("/A/SUB/deep.dat", O_WRONLY | O_APPEND, h), 0);
    ASSERT_EQ(tree->write(h, 0, "+", 1), 1);
    tree->release(h);
    EXPECT_EQ(get(*tree, "/A/SUB/deep.dat"), bytes_of("new+"));
}

// A file the base cannot read fails only the calls that need its bytes; other files and whole
// replacement still work.
TEST_F(MountTreeTest, ADamagedArchiveFileFailsItsOwnReadsAndCopyUp) {
    base.damaged_.insert(0);  // A/x.dat
    auto tree = make();
    std::uint64_t h = 0;
    char buffer[16];
    ASSERT_EQ(tree->open("/A/x.dat", O_RDWR, h), 0);
    // Reading needs the damaged bytes: EIO.
    EXPECT_EQ(tree->read(h, 0, buffer, sizeof buffer), -EIO);
    // A write into the middle needs a copy-up, which must read them: EIO.
    EXPECT_EQ(tree->write(h, 0, "x", 1), -EIO);
    tree->release(h);
    // The failed copy-up leaves no partial data file behind.
    EXPECT_EQ(data_files(), 0u);
    EXPECT_EQ(get(*tree, "/C/B/one.dat"), bytes_of("one"));
    // Replacing it whole needs none of its bytes.
    ASSERT_EQ(tree->open("/A/x.dat", O_WRONLY | O_TRUNC, h), 0);
    EXPECT_EQ(tree->write(h, 0, "x", 1), 1);
    tree->release(h);
    EXPECT_EQ(get(*tree, "/A/x.dat"), bytes_of("x"));
}

// Rename over files and empty folders, with folders carrying their contents and names changing
// case.
TEST_F(MountTreeTest, RenameReplacesMovesFoldersAndChangesCase) {
    auto tree = make();
    put(*tree, "/A/new.dat", bytes_of("fresh"));
    // Replaces the archive file; x.dat now shows new.dat's staged contents.
    ASSERT_EQ(tree->rename("/A/new.dat", "/A/x.dat", 0), 0);  // over an existing file
    ASSERT_EQ(tree->rename("/A/SUB", "/EMPTY/SUB", 0), 0);     // a folder with its contents
    // A change of case alone is allowed even with RENAME_NOREPLACE, since the target is the same
    // entry.
    ASSERT_EQ(tree->rename("/EMPTY/SUB/deep.dat", "/EMPTY/SUB/DEEP.DAT", RENAME_NOREPLACE), 0);
    ASSERT_EQ(tree->mkdir("/D"), 0);
    // C/B/B still holds inner.dat, so it cannot be replaced until that file is moved out below.
    ASSERT_EQ(tree->rename("/D", "/C/B/B", 0), -ENOTEMPTY);
    ASSERT_EQ(tree->rename("/C/B/B/inner.dat", "/C/inner.dat", 0), 0);
    ASSERT_EQ(tree->rename("/D", "/C/B/B", 0), 0);  // over an empty folder
    EXPECT_EQ(listing(*tree), (std::vector<std::string>{"A/", "A/x.dat=fresh", "C/", "C/B/", "C/B/B/",
                                                        "C/B/one.dat=one", "C/inner.dat=inner", "EMPTY/",
                                                        "EMPTY/SUB/", "EMPTY/SUB/DEEP.DAT=deep"}));
    // Only new.dat's data was ever staged; moves and the case change stage nothing.
    EXPECT_EQ(data_files(), 1u);  // the replaced file's data went with it
}

// Unlinking an open file leaves its handles working until release, then nothing of it remains.
TEST_F(MountTreeTest, AnOpenFileOutlivesItsNameAndLeavesNothingBehind) {
    auto tree = make();
    put(*tree, "/A/n.dat", bytes_of("abc"));
    std::uint64_t staged = 0, archived = 0;
    ASSERT_EQ(tree->open("/A/n.dat", O_RDWR, staged), 0);
    // One file is staged, the other is still the archive's, so both paths are covered.
    ASSERT_EQ(tree->open("/C/B/one.dat", O_RDWR, archived), 0);
    ASSERT_EQ(tree->unlink("/A/n.dat"), 0);
    ASSERT_EQ(tree->unlink("/C/B/one.dat"), 0);
    EXPECT_EQ(tree->write(staged, 3, "d", 1), 1);
    // A write to an unlinked archive file still copies it up: "one" becomes "One".
    EXPECT_EQ(tree->write(archived, 0, "O", 1), 1);
    char buffer[8] = {};
    // "abc" plus "d" at offset 3 gives 4 bytes.
    EXPECT_EQ(tree->read(staged, 0, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(tree->read(archived, 0, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "One");
    tree->release(staged);
    tree->release(archived);
    NodeInfo info;
    EXPECT_EQ(tree->getattr("/A/n.dat", info), -ENOENT);
    // On release the unlinked files' data files are removed, including the one made by copy-up.
    EXPECT_EQ(data_files(), 0u);
}

// Node numbers from lookup stay with a file across rename and unlink, and the file lives on until
// handles and kernel references are both gone.
TEST_F(MountTreeTest, AFileKeepsItsNumberAndServesItThroughUnlinkAndRenameOver) {
    using mount::kTopNode;
    auto tree = make();
    NodeInfo a, x, info;
    // lookup takes a parent's number and a name; kTopNode is the top folder.
    ASSERT_EQ(tree->lookup(kTopNode, "A", a), 0);
    ASSERT_EQ(tree->lookup(a.id, "x.dat", x), 0);
    ASSERT_EQ(tree->rename("/A/x.dat", "/A/y.dat", 0), 0);
    ASSERT_EQ(tree->lookup(a.id, "y.dat", info), 0);
    EXPECT_EQ(info.id, x.id);  // a rename keeps the number

    // Unlinked while open: every call through the number or the handle goes on.
    std::uint64_t h = 0;
    // open and unlink also accept node numbers in place of paths.
    ASSERT_EQ(tree->open(x.id, O_RDWR, h), 0);
    ASSERT_EQ(tree->unlink(a.id, "y.dat"), 0);
    ASSERT_EQ(tree->getattr(x.id, info), 0);
    EXPECT_FALSE(info.linked);
    EXPECT_EQ(info.size, 11u);
    // Truncating to 5 leaves "hello"; "!" at 5 makes 6 bytes.
    ASSERT_EQ(tree->ftruncate(h, 5), 0);
    ASSERT_EQ(tree->write(h, 5, "!", 1), 1);
    ASSERT_EQ(tree->fgetattr(h, info), 0);
    EXPECT_EQ(info.size, 6u);
    // Growing to 7 pads with one zero byte, so the file reads "hello!\0".
    ASSERT_EQ(tree->truncate(x.id, 7), 0);  // a truncate that names the node, not the handle
    // UTIME_OMIT keeps the access time; only the modification time becomes 4242.
    const timespec times[2] = {{0, UTIME_OMIT}, {4242, 0}};
    ASSERT_EQ(tree->utimens(x.id, times), 0);
    ASSERT_EQ(tree->getattr(x.id, info), 0);
    EXPECT_EQ(info.size, 7u);
    EXPECT_EQ(info.mtime.tv_sec, 4242);
    char buffer[16] = {};
    ASSERT_EQ(tree->read(h, 0, buffer, sizeof buffer), 7);
    EXPECT_EQ(std::string(buffer, 7), std::string("hello!\0", 7));
    // The unlinked file no longer appears under A even though it still lives.
    EXPECT_EQ(listing(*tree, "A"), (std::vector<std::string>{"A/SUB/", "A/SUB/deep.dat=deep"}));

    // Renamed over while open: the handle keeps the old file, the name shows the new one.
    NodeInfo one;
    std::uint64_t old_handle = 0;
    // old_handle holds one.dat, found by path and never looked up by number.
    ASSERT_EQ(tree->open("/C/B/one.dat", O_RDONLY, old_handle), 0);
    ASSERT_EQ(tree->fgetattr(old_handle, one), 0);
    put(*tree, "/C/B/new.dat", bytes_of("replacement"));
    ASSERT_EQ(tree->rename("/C/B/new.dat", "/C/B/one.dat", 0), 0);
    // After the rename over it, the handle still reads the replaced file's "one".
    ASSERT_EQ(tree->read(old_handle, 0, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "one");
    ASSERT_EQ(tree->fgetattr(old_handle, info), 0);
    EXPECT_EQ(info.id, one.id);
    EXPECT_FALSE(info.linked);
    EXPECT_EQ(get(*tree, "/C/B/one.dat"), bytes_of("replacement"));

    // Dropped once the last handle is closed and the kernel forgot the number.
    EXPECT_EQ(tree->release(h), 0);
    ASSERT_EQ(tree->getattr(x.id, info), 0);  // the kernel still knows it
    // The count 2 matches the two lookups that returned x.id, of x.dat and then y.dat; only then
    // is the node dropped.
    tree->forget(x.id, 2);
    EXPECT_EQ(tree->getattr(x.id, info), -ENOENT);
    EXPECT_EQ(tree->release(old_handle), 0);
    // one.id had no kernel references, so releasing its last handle drops it at once.
    EXPECT_EQ(tree->getattr(one.id, info), -ENOENT);  // never looked up: gone with its name
    EXPECT_EQ(data_files(), 1u);                      // only the replacement's
}

// Files the base refuses to extract cannot be read or kept in part, but can be replaced whole,
// deleted or renamed.
TEST_F(MountTreeTest, AnArchiveFileThatExtractionRefusesCanOnlyBeReplacedDeletedOrRenamed) {
    base.refused_ = {"A/x.dat", "C/B/one.dat", "A/SUB/deep.dat"};
    auto tree = make();
    std::uint64_t h = 0;
    char buffer[8];
    // Each open that would need the old bytes fails, whatever its access mode.
    EXPECT_EQ(tree->open("/A/x.dat", O_RDONLY, h), -EIO);
    EXPECT_EQ(tree->open("/A/x.dat", O_RDWR, h), -EIO);
    EXPECT_EQ(tree->open("/A/x.dat", O_WRONLY, h), -EIO);
    // Truncating to 3 would keep bytes that cannot be extracted.
    EXPECT_EQ(tree->truncate("/A/x.dat", 3), -EIO);
    NodeInfo info;
    EXPECT_EQ(tree->getattr("/A/x.dat", info), 0);  // still listed, so it can be mended
    EXPECT_EQ(data_files(), 0u);

    // O_TRUNC needs none of the old bytes, so this succeeds and reads back what was written.
    ASSERT_EQ(tree->open("/A/x.dat", O_RDWR | O_TRUNC, h), 0);  // replaced whole
    ASSERT_EQ(tree->write(h, 0, "new", 3), 3);
    ASSERT_EQ(tree->read(h, 0, buffer, sizeof buffer), 3);
    tree->release(h);
    // Deleting and renaming need no contents either.
    ASSERT_EQ(tree->unlink("/C/B/one.dat"), 0);
    ASSERT_EQ(tree->rename("/A/SUB/deep.dat", "/A/SUB/moved.dat", 0), 0);
    EXPECT_EQ(get(*tree, "/A/x.dat"), bytes_of("new"));

    // A refused file that is still there cannot be written back; the message says which.
    const mount::TreeSource source(*tree, "game.fs");
    ScanSkips skips;
    try {
        // Of the three refused files only moved.dat still holds archive bytes, so listing files
        // for a build must throw EntryDamaged naming it.
        for (const SourceDir& d : source.dirs()) source.files(d, skips);
        FAIL() << "a refused file was listed for a build";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::EntryDamaged);
        EXPECT_NE(std::string(e.what()).find("game.fs/A/SUB/moved.dat"), std::string::npos) << e.what();
    }
    // Emptying it needs no bytes, and clears the refusal.
    ASSERT_EQ(tree->truncate("/A/SUB/moved.dat", 0), 0);  // emptied: nothing of it is read
    EXPECT_EQ(get(*tree, "/A/SUB/moved.dat"), Bytes{});
}

// On a full disk a write stores what fits and says how much, as write(2) does; the file never
// holds more than the writer was told.
TEST_F(MountTreeTest, AWriteCutShortByAFullDiskReturnsWhatItStored) {
    // A 256 KiB tmpfs gives a real full disk; the test is skipped where one cannot be made.
    TmpfsFolder disk("256k");
    if (!disk.why().empty()) GTEST_SKIP() << disk.why();
    MountTree tree(base, disk.file("staging"), false, some_identity());
    std::uint64_t h = 0;
    ASSERT_EQ(tree.create("/A/big.dat", 0644, h), 0);
    // 1 MiB cannot fit in 256 KiB, so the write must stop partway.
    const Bytes data = noise(1 << 20, 4);
    const int stored = tree.write(h, 0, data.data(), data.size());
    ASSERT_GT(stored, 0);
    // Some but not all of it is stored, and the size reported matches the count returned.
    ASSERT_LT(stored, static_cast<int>(data.size()));
    NodeInfo info;
    ASSERT_EQ(tree.fgetattr(h, info), 0);
    EXPECT_EQ(info.size, static_cast<std::uint64_t>(stored));
    // Once full, a write stores nothing and returns -ENOSPC, and the size does not move.
    EXPECT_EQ(tree.write(h, static_cast<std::uint64_t>(stored), data.data() + stored, 4096), -ENOSPC);
    ASSERT_EQ(tree.fgetattr(h, info), 0);
    EXPECT_EQ(info.size, static_cast<std::uint64_t>(stored));
    EXPECT_EQ(tree.release(h), 0);
    EXPECT_EQ(get(tree, "/A/big.dat"), Bytes(data.begin(), data.begin() + stored));
}

// The disk under the staging folder, through the fault seam: it fills up once a data file
// would pass `limit` bytes, and with `no_new_files` it has no room for another data file.
struct DataDisk : FaultHook {
    // Highest end position a data file may reach; the default never limits.
    std::uint64_t limit = UINT64_MAX;
    // When set, opening a data file for writing fails as if the disk had no room for another.
    bool no_new_files = false;
    // Matches only files under a folder named "staging", the name every test here gives its
    // staging path.
    static bool is_data(const std::string& path) { return path.find("/staging/data/") != std::string::npos; }
    // Returns the errno to inject, or 0 to let the open go ahead.
    int on_open_write(const std::string& path) override { return no_new_files && is_data(path) ? ENOSPC : 0; }
    // Fails any data-file write whose end, position plus n, would pass limit.
    int on_write(const std::string& path, std::uint64_t position, std::size_t n) override {
        return is_data(path) && position + n > limit ? ENOSPC : 0;
    }
};

// Each row: what is in A/x.dat before the disk fills, and a write the full disk cuts short.
// The write answers the bytes it stored (or ENOSPC when it stored none), and the file holds
// exactly the bytes the writer was told of: a disk stores whole blocks until it is full.
TEST_F(MountTreeTest, AWriteTheDiskCutsShortStoresWhatFitsAndSaysHowMuch) {
    // Room for three 4096-byte blocks: 12288 bytes.
    constexpr std::uint64_t kRoom = 3 * 4096;
    struct Row {
        const char* what;
        std::size_t staged_before;  // bytes written before the disk fills (0: left as the archive's)
        std::uint64_t offset;
        std::size_t length;
        int answer;
    };
    // Worked rows: 20000 bytes at 0 store 12288; after 5000 staged, 10000 at 5000 store 12288 −
    // 5000 = 7288; 4000 at 5000 end at 9000 and fit; a write starting at 12288 stores nothing.
    const Row rows[] = {
        {"an archive file, copied up first", 0, 0, 20000, static_cast<int>(kRoom)},
        {"a staged file, the write beginning inside a block", 5000, 5000, 10000, static_cast<int>(kRoom - 5000)},
        {"a write that fits", 5000, 5000, 4000, 4000},
        {"a write wholly past the room", 5000, kRoom, 4096, -ENOSPC},
    };
    const Bytes data = noise(20000, 7);
    for (const Row& row : rows) {
        TempDir own;
        MountTree tree(base, own.file("staging"), false, some_identity());
        Bytes expected = bytes_of("hello world");
        std::uint64_t h = 0;
        ASSERT_EQ(tree.open("/A/x.dat", O_RDWR, h), 0) << row.what;
        // The earlier bytes are written before the disk is limited, so they are staged in full.
        if (row.staged_before > 0) {
            ASSERT_EQ(tree.write(h, 0, data.data(), row.staged_before), static_cast<int>(row.staged_before));
            expected.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(row.staged_before));
        }
        // limit is set so only bytes past 12288 fail.
        DataDisk disk;
        disk.limit = kRoom;
        // From here the disk's answers apply to the tree's writes in this iteration.
        HookGuard guard(&disk);
        const Bytes bytes = noise(row.length, 9);
        EXPECT_EQ(tree.write(h, row.offset, bytes.data(), bytes.size()), row.answer) << row.what;
        if (row.answer > 0) {
            // The file grows only to what was stored: in the second row, max(5000, 5000 + 7288) =
            // 12288.
            expected.resize(std::max<std::size_t>(expected.size(), row.offset + static_cast<std::size_t>(row.answer)));
            std::copy_n(bytes.begin(), row.answer, expected.begin() + static_cast<std::ptrdiff_t>(row.offset));
        }
        NodeInfo info;
        ASSERT_EQ(tree.fgetattr(h, info), 0);
        EXPECT_EQ(info.size, expected.size()) << row.what;
        EXPECT_EQ(tree.release(h), 0) << row.what;
        EXPECT_EQ(get(tree, "/A/x.dat"), expected) << row.what;
        // 12289 bytes would pass the room by one, so growing fails too.
        EXPECT_EQ(tree.truncate("/A/x.dat", kRoom + 1), -ENOSPC) << row.what << ": growing past the room";
    }
}

// Each row: a change whose copy-up (or new data file) finds no room. It is refused with the
// disk's errno, and the file stays the archive's own: nothing staged, nothing listed, and a
// tree resumed over the same folder shows the archive as it was.
TEST_F(MountTreeTest, AChangeTheDiskHasNoRoomForLeavesTheArchiveFileAsItWas) {
    // no_new_files picks whether the data file cannot even be opened or only cannot be written.
    struct Row {
        const char* what;
        bool no_new_files;
        std::function<int(MountTree&)> change;
    };
    // Returns open's error as is; otherwise the write at offset 3 forces a copy-up.
    auto write_one = [](MountTree& t) {
        std::uint64_t h = 0;
        // A nonzero result from open is the row's answer.
        if (int r = t.open("/A/x.dat", O_RDWR, h)) return r;
        const int r = t.write(h, 3, "x", 1);
        t.release(h);
        return r;
    };
    std::uint64_t h = 0;
    // Each row must fail with -ENOSPC and leave x.dat, or the new name, as the archive had it.
    const Row rows[] = {
        {"a write", false, write_one},
        {"a truncation keeping some bytes", false, [](MountTree& t) { return t.truncate("/A/x.dat", 5); }},
        {"a truncation growing it", false, [](MountTree& t) { return t.truncate("/A/x.dat", 50); }},
        {"a write with no room for a data file", true, write_one},
        {"a new file with no room for a data file", true, [&](MountTree& t) { return t.create("/A/n.dat", 0644, h); }},
    };
    for (const Row& row : rows) {
        TempDir own;
        const std::string staging = own.file("staging");
        std::vector<std::string> before;
        {
            MountTree tree(base, staging, false, some_identity());
            before = listing(tree);
            DataDisk disk;
            // With limit 0 any byte written to a data file fails, so a copy-up cannot even begin.
            disk.limit = 0;
            // Only the last two rows also refuse new data files.
            disk.no_new_files = row.no_new_files;
            HookGuard guard(&disk);
            EXPECT_EQ(row.change(tree), -ENOSPC) << row.what;
            EXPECT_FALSE(tree.changed()) << row.what;
            // No half-copied data file may stay behind.
            EXPECT_TRUE(std::filesystem::is_empty(staging + "/data")) << row.what;
            EXPECT_EQ(listing(tree), before) << row.what;
        }
        // A tree over the same staging folder finds nothing recorded, so it does not resume and
        // shows the base as it was.
        MountTree resumed(base, staging, false, some_identity());
        EXPECT_FALSE(resumed.resumed()) << row.what << ": nothing was listed";
        EXPECT_EQ(listing(resumed), before) << row.what;
    }
}

// A tree that goes away without releasing handles is rebuilt exactly from its staging folder, and
// stray data is cleaned up.
TEST_F(MountTreeTest, ResumesTheTreeExactlyAfterACrash) {
    std::vector<std::string> shown;
    {
        auto tree = make();
        // A space and a percent sign in a name must survive the manifest unchanged.
        put(*tree, "/A/new file %1.dat", bytes_of("made"));
        ASSERT_EQ(tree->mkdir("/NEW"), 0);
        ASSERT_EQ(tree->rename("/A/SUB/deep.dat", "/NEW/deep.dat", 0), 0);
        ASSERT_EQ(tree->unlink("/C/B/one.dat"), 0);
        ASSERT_EQ(tree->rmdir("/EMPTY"), 0);
        ASSERT_EQ(tree->mkdir("/NEW/\xC4\x8D" "esky"), 0);  // a Czech letter survives the list
        const timespec times[2] = {{0, UTIME_OMIT}, {777, 0}};
        ASSERT_EQ(tree->utimens("/C/B/B/inner.dat", times), 0);
        // Last, so that no later change of names lists the copied-up file in its stead.
        std::uint64_t h = 0;
        ASSERT_EQ(tree->open("/A/x.dat", O_RDWR, h), 0);
        ASSERT_EQ(tree->write(h, 0, "J", 1), 1);
        ASSERT_EQ(tree->fsync(h), 0);  // saved, though never closed
        shown = listing(*tree);
        // No release, no shutdown: the object just goes away.
    }
    // A data file the manifest does not name, like one left by a crash.
    test::write_text(staging() + "/data/999", "left by a crash");
    auto tree = make();
    EXPECT_TRUE(tree->resumed());
    EXPECT_TRUE(tree->changed());
    EXPECT_EQ(listing(*tree), shown);
    NodeInfo info;
    ASSERT_EQ(tree->getattr("/C/B/B/inner.dat", info), 0);
    EXPECT_EQ(info.mtime.tv_sec, 777);
    // The resumed tree removes data files it has no record of.
    EXPECT_FALSE(std::filesystem::exists(staging() + "/data/999"));
    // New staged files do not reuse a number in use.
    put(*tree, "/NEW/later.dat", bytes_of("later"));
    EXPECT_EQ(get(*tree, "/A/new file %1.dat"), bytes_of("made"));
}

// Staged changes belong to one archive: a different identity or a damaged manifest makes the
// constructor throw.
TEST_F(MountTreeTest, RefusesStagedChangesOfAnotherArchiveAndADamagedList) {
    {
        auto tree = make();
        put(*tree, "/A/n.dat", bytes_of("n"));
    }
    auto other = some_identity();
    // Moving the archive's time by one second is enough to count as another archive.
    other.mtime.tv_sec += 1;
    try {
        MountTree tree(base, staging(), false, other);
        FAIL() << "resumed over another archive";
    } catch (const Error& e) {
        // The error names the staging folder.
        EXPECT_NE(std::string(e.what()).find(staging()), std::string::npos) << e.what();
    }
    // A refused resume deletes nothing.
    EXPECT_TRUE(std::filesystem::exists(staging() + "/manifest"));  // left as it was

    const std::string text = read_text(staging() + "/manifest");
    // Three damaged manifests: the text cut short by 4 characters, the text with a line added
    // naming A/n.dat, and text that is not a manifest.
    for (const std::string& damaged : {text.substr(0, text.size() - 4), text + "s 1 A/n.dat\n",
                                       std::string("nonsense\n")}) {
        write_text(staging() + "/manifest", damaged);
        EXPECT_THROW(make(), Error);
    }
}

// Each row: changes, and whether the tree then differs from the archive for each game.
TEST_F(MountTreeTest, ChangedOnlyWhenTheShownTreeDiffersFromTheArchive) {
    // battle_isle and chaser hold changed()'s expected value for each game.
    struct Row {
        const char* what;
        std::function<void(MountTree&)> change;
        bool battle_isle, chaser;
    };
    // Only the modification time is set; the access time is left out.
    const timespec times[2] = {{0, UTIME_OMIT}, {5, 0}};
    // Changes that cancel out, and time changes, never count; an empty folder made or removed
    // counts for only one of the games, whose build keeps empty folders.
    const Row rows[] = {
        {"nothing", [](MountTree&) {}, false, false},
        {"a file made and deleted", [](MountTree& t) { put(t, "/A/n.dat", {}); t.unlink("/A/n.dat"); }, false, false},
        {"a file moved and moved back", [](MountTree& t) { t.rename("/A/x.dat", "/C/x.dat", 0); t.rename("/C/x.dat", "/A/x.dat", 0); }, false, false},
        {"a new time", [&](MountTree& t) { t.utimens("/A/x.dat", times); }, false, false},
        {"an empty folder made", [](MountTree& t) { t.mkdir("/A/N"); }, true, false},
        {"an empty folder removed", [](MountTree& t) { t.rmdir("/EMPTY"); }, true, false},
        {"a file renamed", [](MountTree& t) { t.rename("/A/x.dat", "/A/y.dat", 0); }, true, true},
        {"a file written", [](MountTree& t) { std::uint64_t h; t.open("/A/x.dat", O_RDWR, h); t.write(h, 0, "h", 1); t.release(h); }, true, true},
        {"a file deleted", [](MountTree& t) { t.unlink("/A/x.dat"); }, true, true},
    };
    for (const auto& row : rows) {
        // Each game runs on a fresh tree over its own staging folder.
        for (fs::Game game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
            base.game_ = game;
            TempDir own;
            MountTree tree(base, own.file("staging"), false, some_identity());
            row.change(tree);
            EXPECT_EQ(tree.changed(), game == fs::Game::BattleIsle ? row.battle_isle : row.chaser)
                << row.what << (game == fs::Game::Chaser ? " (Chaser)" : " (Battle Isle)");
        }
    }
}

// Writes through open handles must be unaffected by renames of their folders and of other files
// running at the same time, and must survive a resume.
TEST_F(MountTreeTest, ThreadsWritingDistinctFilesWhileAnotherRenamesEndInOneTree) {
    // 4 writers × 8 files = 32 handles; 16 chunks of 1000 bytes make each file 16000 bytes.
    constexpr int kWriters = 4, kFiles = 8, kChunks = 16;
    auto tree = make();
    ASSERT_EQ(tree->mkdir("/T"), 0);
    std::vector<std::uint64_t> handles;
    for (int w = 0; w < kWriters; ++w)
        for (int f = 0; f < kFiles; ++f) {
            std::uint64_t h = 0;
            ASSERT_EQ(tree->create("/T/w" + std::to_string(w) + "_" + std::to_string(f) + ".dat", 0644, h), 0);
            handles.push_back(h);
        }
    // The seed w·1000 + f·100 + c + 1 is distinct for each chunk, since f is below 8 and c + 1 at
    // most 16.
    auto chunk_of = [](int w, int f, int c) { return noise(1000, static_cast<std::uint32_t>(w * 1000 + f * 100 + c + 1)); };
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int c = 0; c < kChunks; ++c)
                for (int f = 0; f < kFiles; ++f) {
                    Bytes b = chunk_of(w, f, c);
                    if (tree->write(handles[w * kFiles + f], static_cast<std::uint64_t>(c) * 1000, b.data(), b.size()) != 1000)
                        ++failures;
                }
        });
    // Twenty rounds swap /T and /U and move x.dat between A and C, each round ending where it
    // started.
    threads.emplace_back([&] {
        for (int i = 0; i < 20; ++i) {
            if (tree->rename("/T", "/U", 0) != 0 || tree->rename("/U", "/T", 0) != 0) ++failures;
            if (tree->rename("/A/x.dat", "/C/x.dat", 0) != 0 || tree->rename("/C/x.dat", "/A/x.dat", 0) != 0) ++failures;
        }
        // One last rename leaves the files under /U, where check looks for them.
        if (tree->rename("/T", "/U", 0) != 0) ++failures;
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    for (auto h : handles) EXPECT_EQ(tree->release(h), 0);
    auto check = [&](MountTree& t) {
        for (int w = 0; w < kWriters; ++w)
            for (int f = 0; f < kFiles; ++f) {
                Bytes expected;
                for (int c = 0; c < kChunks; ++c) {
                    Bytes b = chunk_of(w, f, c);
                    expected.insert(expected.end(), b.begin(), b.end());
                }
                // Every file must hold its 16 chunks in order, whatever the renames did meanwhile.
                EXPECT_EQ(get(t, "/U/w" + std::to_string(w) + "_" + std::to_string(f) + ".dat"), expected);
            }
        EXPECT_EQ(get(t, "/A/x.dat"), bytes_of("hello world"));
    };
    check(*tree);
    // All handles are released first; destroying the tree leaves only its staging folder.
    tree.reset();
    // The resumed tree must show the same contents as the live one.
    auto resumed = make();
    check(*resumed);
}

}  // namespace
}  // namespace dravik::test
