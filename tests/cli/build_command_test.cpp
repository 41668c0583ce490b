// dravik-cli build: arguments, exit status, summary, and the same archive for any --jobs.
#include "run_cli.h"
#include "tmpfs_folder.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace dravik::test {
namespace {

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
    EXPECT_NE(chaser.out.find("2 folders, 3 files, 163890 bytes"), std::string::npos) << chaser.out;  // "empty" dropped
}

// A build never writes an archive that its own extraction would refuse.
TEST(BuildCommand, ANameExtractionWouldRefuseStopsTheBuildAndNamesTheFile) {
    TempDir t;
    tree(t);
    write_text(t.file("src/maps/tab\tname.txt"), "x");
    auto r = run_cli({"build", "--game", "bi", t.file("src"), t.file("x.fs")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("tab"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("control character"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(t.file("x.fs")));
}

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
    TmpfsFolder ro("1m", TmpfsFolder::Mode::ReadOnly);
    if (!ro.why().empty()) GTEST_SKIP() << ro.why();
    const std::string target = ro.file("X.fs");
    auto r = run_cli({"build", "--game", "bi", t.file("src"), target});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "dravik-cli: " + target + ": cannot write into its folder: " + std::strerror(EROFS) + "\n");
    EXPECT_EQ(r.err.find(".part"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace dravik::test
