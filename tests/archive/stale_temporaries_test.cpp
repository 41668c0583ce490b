// Temporaries left by killed builds: the next build of the same target removes those no live
// writer holds locked, and nothing else in the folder.
#include "build_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace dravik::test {
namespace {

TEST(StaleTemporaries, TheNextBuildRemovesOnlyItsTargetsUnownedTemporaries) {
    TempDir src, out, elsewhere;
    put_file(src, "D/data", bytes_of("data"));
    const Bytes leftover = noise(3000);
    struct Entry {
        const char* name;
        bool kept;
    } entries[] = {
        {".pack.fs.Stale1.part", false},    // written by a build that was killed
        {".pack.fs.Owned1.part", true},     // a build still running holds it
        {".pack.fs.Fresh1.part", true},     // empty and just made: its creator may not have locked it yet
        {".other.fs.Stale2.part", true},    // another target's
        {".pack.fs.Stale3.part.x", true},   // not a temporary's name
        {".pack.fs.TooLong.part", true},
        {"pack.fs.Stale4.part", true},
        {"notes.txt", true},
        {".pack.fs.Link01.part", true},     // a link, not followed
        {".pack.fs.Dir001.part", true},     // a folder
    };
    for (const auto& e : entries) {
        const std::string name = e.name;
        if (name == ".pack.fs.Fresh1.part")
            write_bytes(out.file(name), {});
        else if (name == ".pack.fs.Link01.part")
            fsys::create_symlink(elsewhere.file("linked"), out.file(name));
        else if (name == ".pack.fs.Dir001.part")
            fsys::create_directory(out.file(name));
        else
            write_bytes(out.file(name), leftover);
    }
    write_bytes(elsewhere.file("linked"), leftover);
    write_bytes(out.file("pack.fs"), bytes_of("an earlier archive"));
    HeldLock owner(out.file(".pack.fs.Owned1.part"));
    ASSERT_TRUE(owner.locked());

    build_tree(src.path(), out.file("pack.fs"), fs::Game::BattleIsle, Way::Memory1);

    std::vector<std::string> expected{"pack.fs"};
    for (const auto& e : entries)
        if (e.kept) expected.push_back(e.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_listing(out.path()), expected);
    EXPECT_EQ(read_bytes(out.file(".pack.fs.Owned1.part")), leftover);
    EXPECT_EQ(read_bytes(elsewhere.file("linked")), leftover);
    EXPECT_EQ(parse(out.file("pack.fs"), fs::Game::BattleIsle).file_count, 1);
}

}  // namespace
}  // namespace dravik::test
