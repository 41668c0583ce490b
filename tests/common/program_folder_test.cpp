/*
 * Checks where the program finds its own folder and where it keeps the files it writes. One test
 * requires the running program's folder to end in a slash and to be the build folder. The
 * parameterised test sets up a program folder per case that is writable, marked as installed or
 * absent. It then sets XDG_STATE_HOME and HOME from the case and compares writable_folder_for with
 * the expected place. Whenever that place is not the program folder, it must exist as a folder
 * with mode 0700.
 */
#include "common/program_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>

#include "env_override.h"
#include "temp_dir.h"

namespace {

using dravik::test::EnvOverride;
using dravik::test::TempDir;

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
    std::string here = dravik::program_folder();
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(here.back(), '/');
    EXPECT_TRUE(std::filesystem::equivalent(here, std::filesystem::path(DRAVIK_BUILD_DIR)))
        << here << " is not the build folder " << DRAVIK_BUILD_DIR;
}

enum class Folder { Writable, Installed, Missing };

struct Case {
    const char* what;
    Folder folder;
    std::optional<std::string> xdg_state_home;  // "<tmp>" stands for the test's own folder
    std::optional<std::string> home;
    // "<program>" means the program folder itself is expected back, and nothing is checked on
    // disk.
    const char* expected;  // relative to the test's folder, or "<program>"
};

// Keeps the case's own words in test listings instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class WritableFolder : public ::testing::TestWithParam<Case> {};

TEST_P(WritableFolder, ChoosesThePlaceForTheProgramsOwnFiles) {
    const Case& c = GetParam();
    TempDir tmp;
    // Replaces a leading "<tmp>" with this test's folder, so "<tmp>/state" becomes that folder's
    // path followed by "/state". Absent, empty and relative values pass through unchanged.
    auto expand = [&](const std::optional<std::string>& v) -> std::optional<std::string> {
        if (!v || v->rfind("<tmp>", 0) != 0) return v;
        return tmp.path() + v->substr(5);
    };
    EnvOverride state("XDG_STATE_HOME", expand(c.xdg_state_home));
    EnvOverride home("HOME", expand(c.home));

    std::string program = tmp.file("prog/");
    // Missing leaves the program folder absent, and the cases expect that to be treated like a
    // folder that cannot be written.
    if (c.folder != Folder::Missing) std::filesystem::create_directory(program);
    // The marker makes an otherwise writable program folder count as installed, which sends state
    // elsewhere.
    if (c.folder == Folder::Installed)
        dravik::test::write_text(program + dravik::kInstalledMarkerFile, "managed by the package manager\n");

    std::string got = dravik::writable_folder_for(program);
    std::string want = std::string(c.expected) == "<program>" ? program : tmp.file(c.expected);
    EXPECT_EQ(got, want);
    if (want != program) {
        struct stat st {};
        ASSERT_EQ(::stat(got.c_str(), &st), 0) << got << " was not created";
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "the state folder must be private to the user";
    }
}

// An absolute XDG_STATE_HOME, with or without a trailing slash, gives its own dravik folder. If it
// is unset, empty or relative, the choice falls back to HOME's .local/state. A relative HOME as
// well leaves the program folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritableFolder,
    ::testing::Values(
        Case{"portable", Folder::Writable, "<tmp>/state", "<tmp>/home", "<program>"},
        Case{"installed", Folder::Installed, "<tmp>/state", "<tmp>/home", "state/dravik/"},
        Case{"installed, trailing slash", Folder::Installed, "<tmp>/state/", "<tmp>/home", "state/dravik/"},
        Case{"not writable", Folder::Missing, "<tmp>/state", "<tmp>/home", "state/dravik/"},
        Case{"no state home", Folder::Installed, std::nullopt, "<tmp>/home", "home/.local/state/dravik/"},
        Case{"empty state home", Folder::Installed, "", "<tmp>/home", "home/.local/state/dravik/"},
        Case{"relative state home", Folder::Installed, "state", "<tmp>/home", "home/.local/state/dravik/"},
        Case{"nowhere to go", Folder::Installed, std::nullopt, "relative", "<program>"}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // Parameter names may contain only letters, digits and underscores, so every other
        // character becomes '_'. For example, "installed, trailing slash" gives
        // "installed__trailing_slash".
        std::string name;
        for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

}  // namespace
