// An edited tree listed as a build writes it (folders breadth first, names without regard to
// case, Chaser dropping folders without files; what differs from the archive marked and
// counted), and its files extracted and read as the window's extraction and preview read them.
#include "archive/archive_builder.h"
#include "archive/open_archive.h"
#include "archive/source_scan.h"
#include "common/file_io.h"
#include "mount/staged_archive.h"
#include "mount/tree_extract.h"
#include "mount/tree_listing.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dravik::test {
namespace {

namespace fsys = std::filesystem;

std::string build(const TempDir& tmp, const std::string& folder, fs::Game game) {
    BuildRequest r;
    r.source_folder = tmp.file(folder);
    r.dirs = scan_source_folder(r.source_folder);
    r.game = game;
    r.target = tmp.file(folder + ".fs");
    build_archive_in_memory(r, 1);
    return r.target;
}

TEST(TreeListing, ListsAsABuildWritesAndMarksWhatDiffers) {
    for (fs::Game game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        SCOPED_TRACE(game == fs::Game::Chaser ? "Chaser" : "Battle Isle");
        TempDir tmp;
        for (const char* f : {"src/b/one.dat", "src/A/Z.DAT", "src/A/y.dat", "src/A/SUB/x.dat", "src/C/c.dat"}) {
            fsys::create_directories(fsys::path(tmp.file(f)).parent_path());
            write_bytes(tmp.file(f), bytes_of(f));
        }
        const std::string archive = build(tmp, "src", game);
        mount::StagedArchive staged(mount::ArchiveView::open(archive), archive, tmp.file("staging"), false);
        mount::MountTree& tree = staged.tree();

        // Unchanged: the archive's own order, nothing marked.
        mount::TreeListing before = mount::list_tree(tree, staged.view(), game);
        const Catalogue catalogue = open_archive(archive);
        ASSERT_EQ(before.files.size(), catalogue.entries.size());
        for (std::size_t i = 0; i < before.files.size(); ++i) {
            EXPECT_EQ(before.files[i].archive_name, catalogue.entries[i].name);
            EXPECT_EQ(before.files[i].base_entry, std::optional<std::size_t>(i));
            EXPECT_FALSE(before.files[i].changed);
        }
        EXPECT_EQ(before.dir_names, catalogue.dir_names);
        EXPECT_EQ(before.changes(), 0u);

        // C loses its only file (a removal), x.dat moves up (a change), a new file and folder come.
        ASSERT_EQ(tree.unlink("/C/c.dat"), 0);
        ASSERT_EQ(tree.rename("/A/SUB/x.dat", "/A/x.dat", 0), 0);
        ASSERT_EQ(tree.mkdir("/a2"), 0);
        put(tree, "/a2/new.dat", bytes_of("fresh"));
        const mount::TreeListing after = mount::list_tree(tree, staged.view(), game);
        std::vector<std::string> names;
        std::vector<bool> changed;
        for (const mount::ListedFile& f : after.files) {
            names.push_back(f.archive_name);
            changed.push_back(f.changed);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"A\\x.dat", "A\\y.dat", "A\\Z.DAT", "a2\\new.dat", "b\\one.dat"}));
        EXPECT_EQ(changed, (std::vector<bool>{true, false, false, true, false}));
        const std::vector<std::string> kept_empty = {"A", "a2", "b", "C", "A\\SUB"};
        const std::vector<std::string> dropped_empty = {"A", "a2", "b"};
        EXPECT_EQ(after.dir_names, game == fs::Game::BattleIsle ? kept_empty : dropped_empty);
        EXPECT_EQ(after.files_removed, 1u);
        EXPECT_EQ(after.folders_changed, 1u);
        EXPECT_EQ(after.changes(), 4u);

        // Extracting the ticked files writes them with their folders, from the edited tree.
        TempDir out;
        ExtractSettings settings;
        settings.output_folder = out.path();
        mount::extract_tree(tree, after, {true, false, false, true}, false, settings, silent_progress());
        EXPECT_EQ(read_whole_file(out.file("A/x.dat")), "src/A/SUB/x.dat");
        EXPECT_EQ(read_whole_file(out.file("a2/new.dat")), "fresh");
        EXPECT_FALSE(fsys::exists(out.file("A/y.dat")));
        EXPECT_FALSE(fsys::exists(out.file("b")));

        // Refused before anything is written: no room, and an answer declining to replace.
        TempDir none;
        settings.output_folder = none.path();
        settings.free_space = [](const std::string&) { return std::int64_t(3); };
        EXPECT_THROW(mount::extract_tree(tree, after, {}, true, settings, silent_progress()), Error);
        EXPECT_TRUE(fsys::is_empty(none.path()));
        settings.output_folder = out.path();
        settings.free_space = [](const std::string&) { return std::int64_t(1) << 40; };
        settings.confirm_replace = [](std::size_t existing) { return existing != 2; };
        EXPECT_THROW(mount::extract_tree(tree, after, {}, true, settings, silent_progress()), Error);
        EXPECT_FALSE(fsys::exists(out.file("b")));

        const EntryBytes head = mount::read_tree_bytes(tree, "a2/new.dat", 3, silent_progress());
        EXPECT_EQ(head.bytes, bytes_of("fre"));
        EXPECT_TRUE(head.cut);
        EXPECT_THROW(mount::read_tree_bytes(tree, "a2/gone.dat", 3, silent_progress()), Error);

        // Item i of the list is entry i of what a save writes.
        const mount::TreeListing listed = mount::list_tree(tree, staged.view(), game);
        ASSERT_EQ(staged.write_back(1).outcome, mount::WriteBackResult::Outcome::Written);
        const Catalogue saved = open_archive(archive);
        ASSERT_EQ(listed.files.size(), saved.entries.size());
        for (std::size_t i = 0; i < listed.files.size(); ++i) EXPECT_EQ(listed.files[i].archive_name, saved.entries[i].name);
        EXPECT_EQ(listed.dir_names, saved.dir_names);
    }
}

}  // namespace
}  // namespace dravik::test
