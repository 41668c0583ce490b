// dravik-cli build: arguments, exit status, summary, and the same archive for any --jobs.
#include "run_cli.h"
#include "tmpfs_folder.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace dravik::test {
namespace {

// Three folders get packed (maps, maps/deep, and empty) with three files in them, including the
// empty maps/z; not-packed.txt lies directly in src, so it never counts.
void tree(const TempDir& t) {
    std::filesystem::create_directories(t.file("src/maps/deep"));
    std::filesystem::create_directories(t.file("src/empty"));
    std::string big;
    for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i) + " of a text file\n";
    write_text(t.file("src/maps/a.txt"), big);
    write_text(t.file("src/maps/deep/b.bin"), std::string(40000, '\x7F'));
    write_text(t.file("src/maps/z"), "");
    write_text(t.file("src/not-packed.txt"), "lies directly in the source folder");
}

// The game option may come before or after the two paths, and the archive must be byte-identical
// whether one job or two encode it.
TEST(BuildCommand, BuildsTheSameArchiveForAnyNumberOfJobs) {
    TempDir t;
    tree(t);
    auto one = run_cli({"build", "--game", "bi", t.file("src"), t.file("one.addon"), "--jobs", "1"});
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_NE(one.out.find("3 folders, 3 files, "), std::string::npos) << one.out;
    auto two = run_cli({"build", t.file("src"), t.file("two.addon"), "--game", "bi", "--jobs", "2"});
    ASSERT_EQ(two.code, 0) << two.err;
    EXPECT_EQ(read_bytes(t.file("one.addon")), read_bytes(t.file("two.addon")));

    auto chaser = run_cli({"build", "--game", "chaser", t.file("src"), t.file("c.fs")});
    ASSERT_EQ(chaser.code, 0) << chaser.err;
    // 163890 bytes is a.txt plus b.bin: each of the 5000 lines has 21 fixed bytes and its number's
    // digits (10·1 + 90·2 + 900·3 + 4000·4 = 18890), which makes 123890; adding b.bin's 40000
    // gives 163890, and z adds 0.
    EXPECT_NE(chaser.out.find("2 folders, 3 files, 163890 bytes"), std::string::npos) << chaser.out;  // "empty" dropped
}

// A build never writes an archive that its own extraction would refuse.
TEST(BuildCommand, ANameExtractionWouldRefuseStopsTheBuildAndNamesTheFile) {
    TempDir t;
    tree(t);
    // The tab makes the file name one that cannot be stored, so the build fails after the scan has
    // already accepted the folders.
    write_text(t.file("src/maps/tab\tname.txt"), "x");
    auto r = run_cli({"build", "--game", "bi", t.file("src"), t.file("x.fs")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("tab"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("control character"), std::string::npos) << r.err;
    // The refused build must leave no target behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(t.file("x.fs")));
}

// Exit status 2 is for wrong usage: a missing --game, the unknown game "bi2", a missing target, or
// --jobs 0. Status 1 is for input that gets refused: a source that does not exist, a source whose
// only file lies at its top so no folder gets packed, or a target in a folder that does not exist.
TEST(BuildCommand, ExitStatusForWrongUsageAndRefusedInput) {
    TempDir t;
    tree(t);
    std::filesystem::create_directories(t.file("flat"));
    write_text(t.file("flat/only-a-file"), "x");
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"build", t.file("src"), t.file("x.fs")}, 2},                                   // --game missing
        {{"build", "--game", "bi2", t.file("src"), t.file("x.fs")}, 2},
        {{"build", "--game", "bi", t.file("src")}, 2},                                   // TARGET missing
        {{"build", "--game", "bi", t.file("src"), t.file("x.fs"), "--jobs", "0"}, 2},
        {{"build", "--game", "chaser", t.file("missing"), t.file("x.fs")}, 1},
        {{"build", "--game", "chaser", t.file("flat"), t.file("x.fs")}, 1},
        {{"build", "--game", "bi", t.file("src"), t.file("no-such-folder/x.fs")}, 1},
    };
    for (const auto& c : cases) {
        auto r = run_cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[2] << " " << r.err;
        if (c.code == 1) {
            // A refused input produces exactly one line on stderr, and that line names a path
            // inside the test folder.
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find(t.path()), std::string::npos) << r.err;
        }
        EXPECT_FALSE(std::filesystem::exists(t.file("x.fs")));
    }
}

// The user names the target; the temporary beside it is the program's own business.
TEST(BuildCommand, AnUnwritableFolderIsReportedForTheTarget) {
    TempDir t;
    tree(t);
    // A read-only tmpfs needs mount rights; when it cannot be made, why() explains the reason and
    // the test is skipped.
    TmpfsFolder ro("1m", TmpfsFolder::Mode::ReadOnly);
    if (!ro.why().empty()) GTEST_SKIP() << ro.why();
    const std::string target = ro.file("X.fs");
    auto r = run_cli({"build", "--game", "bi", t.file("src"), target});
    EXPECT_EQ(r.code, 1);
    // The message names the target the user gave, with the EROFS text, even though the build first
    // tries to create a ".part" temporary beside it.
    EXPECT_EQ(r.err, "dravik-cli: " + target + ": cannot write into its folder: " + std::strerror(EROFS) + "\n");
    EXPECT_EQ(r.err.find(".part"), std::string::npos) << r.err;
}

// What the build leaves out is told on stderr, one line a kind, after the summary; the summary
// and the archive stay those of the same tree without it, and a clean tree prints nothing.
TEST(BuildCommand, SaysWhatItLeftOutAndStillBuildsTheSameArchive) {
    TempDir t;
    const std::string src = t.file("src");
    std::filesystem::create_directories(src + "/maps/deep");
    write_text(src + "/maps/a.txt", "packed");
    write_text(src + "/maps/deep/b.bin", std::string(3000, 'b'));
    // Built from a tree with nothing to leave out, so there is no stderr output; its summary and
    // archive are what the later build must reproduce.
    const auto clean = run_cli({"build", "--game", "chaser", src, t.file("clean.fs"), "--no-reuse"});
    ASSERT_EQ(clean.code, 0) << clean.err;
    EXPECT_EQ(clean.err, "");

    // Adds one entry for each thing that gets left out: dot folders, a folder named like its
    // first-level parent, an empty folder, top-level files, links, and a pipe.
    for (const char* dir : {"/.git", "/maps/.cache", "/maps/maps", "/empty"})
        std::filesystem::create_directories(src + dir);
    for (const char* file : {"/top.txt", "/.top", "/.git/config", "/maps/maps/x"}) write_text(src + file, file);
    std::filesystem::create_directory_symlink("deep", src + "/maps/to-deep");
    std::filesystem::create_symlink("a.txt", src + "/maps/to-a");
    ASSERT_EQ(::mkfifo((src + "/maps/pipe").c_str(), 0600), 0);
    const std::string target = src + "/maps/out.fs";
    // The first build creates out.fs inside the tree, so only the second build meets its own
    // target there.
    ASSERT_EQ(run_cli({"build", "--game", "chaser", src, target, "--no-reuse"}).code, 0);
    const auto r = run_cli({"build", "--game", "chaser", src, target, "--no-reuse"});  // now meets its target
    ASSERT_EQ(r.code, 0) << r.err;
    // The two summaries start with their target paths, which differ; cutting each path off by its
    // length compares the rest.
    EXPECT_EQ(r.out.substr(target.size()), clean.out.substr(t.file("clean.fs").size())) << r.out;
    EXPECT_EQ(read_bytes(target), read_bytes(t.file("clean.fs")));
    const std::string p = "dravik-cli: left out ";
    // The lines come in a fixed order of kinds: top-level files (top.txt and .top), dot folders
    // (.git and maps/.cache), then links, the pipe, the namesake folder, the own target, and the
    // empty folder.
    EXPECT_EQ(r.err, p + "2 files lying directly in " + src + " (only the folders inside it are packed)\n" +
                         p + "2 folders whose names begin with \".\" and what they hold (first: " + src + "/.git)\n" +
                         p + "2 symbolic links (first: " + src + "/maps/to-deep)\n" +
                         p + "1 device, pipe or socket (" + src + "/maps/pipe)\n" +
                         p + "1 folder named like the first-level folder it lies in, and what it holds (" + src +
                         "/maps/maps)\n" +
                         p + "1 file that is the archive being built or a temporary of it (" + target + ")\n" +
                         p + "1 folder with no file to pack, as Chaser archives keep only folders with files (" +
                         src + "/empty)\n");
}

}  // namespace
}  // namespace dravik::test
