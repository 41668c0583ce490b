// An archive opened for staging: the tree over its own staging folder shows the archive, and
// its write-back puts the changes into the archive it was opened from.
#include "archive/archive_builder.h"
#include "archive/source_scan.h"
#include "mount/staged_archive.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dravik::test {
namespace {

namespace fsys = std::filesystem;

TEST(StagedArchive, ServesTheArchivesTreeAndWritesItsChangesBack) {
    for (fs::Game game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        SCOPED_TRACE(game == fs::Game::Chaser ? "Chaser" : "Battle Isle");
        TempDir tmp;
        fsys::create_directories(tmp.file("src/MAPS"));
        write_bytes(tmp.file("src/MAPS/a.map"), noise(30000, 2));
        BuildRequest r;
        r.source_folder = tmp.file("src");
        r.dirs = scan_source_folder(r.source_folder);
        r.game = game;
        r.target = tmp.file("game.fs");
        build_archive_in_memory(r, 1);
        // The identity is taken before staging, so the check inside the scope shows the staged
        // object reports the archive as built, before any write-back.
        const mount::FileIdentity before = mount::identity_of(r.target);

        const std::string staging = tmp.file("staging");
        {
            // The inner scope ends this object's life before the check below that the staging
            // folder is gone after it is destroyed.
            mount::StagedArchive staged(mount::ArchiveView::open(r.target), r.target, staging, false);
            EXPECT_EQ(staged.archive(), r.target);
            EXPECT_EQ(staged.staging_folder(), staging);
            EXPECT_EQ(staged.game(), game);
            EXPECT_TRUE(staged.identity() == before);
            EXPECT_EQ(get(staged.tree(), "/MAPS/a.map"), noise(30000, 2));
            put(staged.tree(), "/MAPS/b.dat", bytes_of("new"));
            // On failure the result's message is printed with the assertion.
            const mount::WriteBackResult w = staged.write_back(2);
            ASSERT_EQ(w.outcome, mount::WriteBackResult::Outcome::Written) << w.message;
        }
        EXPECT_FALSE(fsys::exists(staging));
        // The archive is reopened from the file itself, so b.dat can only be found here if the
        // write-back reached that file.
        mount::StagedArchive again(mount::ArchiveView::open(r.target), r.target, staging, true);
        std::vector<std::string> names;
        ASSERT_EQ(again.tree().readdir("/MAPS", names), 0);
        // The comparison is order-sensitive, so readdir must list a.map before b.dat.
        EXPECT_EQ(names, (std::vector<std::string>{"a.map", "b.dat"}));
        // The original file must read back unchanged after the write-back added b.dat beside it.
        EXPECT_EQ(get(again.tree(), "/MAPS/a.map"), noise(30000, 2));
        EXPECT_EQ(get(again.tree(), "/MAPS/b.dat"), bytes_of("new"));
    }
}

}  // namespace
}  // namespace dravik::test
