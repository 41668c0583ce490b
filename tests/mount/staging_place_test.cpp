// Where an archive's staged changes live: the same folder for every owner of the same archive,
// and a folder of its own for each archive.
#include "common/error.h"
#include "mount/staging_place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "env_override.h"
#include "temp_dir.h"

namespace dravik::test {
namespace {

// Each row compares the ids of two archive paths. The ids must match only for the identical path,
// and each must end in a dash plus the archive's file name: "/games/bi/DATA.FS" gives an id ending
// in "-DATA.FS". The case row shows that "DATA.FS" and "data.fs" get different ids.
TEST(StagingPlace, EachArchiveHasAFolderOfItsOwn) {
    struct Row {
        const char* what;
        std::string a, b;
        bool same;
    };
    const Row rows[] = {
        {"the same path", "/games/bi/DATA.FS", "/games/bi/DATA.FS", true},
        {"one name in two folders", "/games/bi/DATA.FS", "/games/chaser/DATA.FS", false},
        {"names differing in case", "/games/DATA.FS", "/games/data.fs", false},
    };
    for (const Row& row : rows) {
        const std::string a = mount::mount_id(row.a), b = mount::mount_id(row.b);
        EXPECT_EQ(a == b, row.same) << row.what << ": " << a << " and " << b;
        EXPECT_TRUE(a.ends_with("-" + row.a.substr(row.a.rfind('/') + 1))) << row.what << ": " << a;
    }
    // The id is a file name: no folder part, no line break.
    const std::string odd = mount::mount_id("/games/two\nlines.fs");
    // A '/' or a newline in the archive's name must not reach the id, so the id stays a single
    // path component.
    EXPECT_EQ(odd.find('/'), std::string::npos) << odd;
    EXPECT_EQ(odd.find('\n'), std::string::npos) << odd;
}

TEST(StagingPlace, TheFolderFollowsTheStateHomeAndAnyPathToTheArchive) {
    TempDir tmp;
    write_text(tmp.file("game.fs"), "an archive");
    // The link and the path spelled with "/./" must give the same folder as the plain path, so the
    // folder follows the file reached rather than how its path is written.
    std::filesystem::create_symlink(tmp.file("game.fs"), tmp.file("link.fs"));
    {
        EnvOverride state("XDG_STATE_HOME", tmp.file("state"));
        const std::string folder = mount::staging_folder_of(tmp.file("game.fs"));
        // With XDG_STATE_HOME set, the folder is that home, then "dravik/mounts/", then the
        // mount_id of the archive's plain path.
        EXPECT_EQ(folder, tmp.file("state/dravik/mounts/") + mount::mount_id(tmp.file("game.fs")));
        EXPECT_EQ(mount::staging_folder_of(tmp.file("link.fs")), folder);
        EXPECT_EQ(mount::staging_folder_of(tmp.path() + "/./game.fs"), folder);
        // A path that names no file is an Error, not a folder name.
        EXPECT_THROW(mount::staging_folder_of(tmp.file("missing.fs")), Error);
    }
    {
        // With XDG_STATE_HOME unset, HOME's ".local/state" takes its place.
        EnvOverride state("XDG_STATE_HOME", std::nullopt);
        EnvOverride home("HOME", tmp.file("home"));
        EXPECT_EQ(mount::mounts_folder(), tmp.file("home/.local/state/dravik/mounts"));
    }
    {
        // A relative XDG_STATE_HOME with no HOME to fall back on is an Error.
        EnvOverride state("XDG_STATE_HOME", "relative");
        EnvOverride home("HOME", std::nullopt);
        EXPECT_THROW(mount::mounts_folder(), Error);
    }
}

}  // namespace
}  // namespace dravik::test
