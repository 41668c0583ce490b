// A built archive opens and extracts back to the source tree, for both games and both
// ways through the codec.
#include "build_support.h"

#include "archive/open_archive.h"
#include "extract/extract_entry.h"
#include "pieces/entry_pieces.h"

#include <gtest/gtest.h>

#include <map>

namespace dravik::test {
namespace {

TEST(BuildRoundTrip, EveryFileComesBackAsItWasPacked) {
    TempDir src;
    std::map<std::string, Bytes> files;  // archive name -> content
    auto add = [&](const std::string& disk, const std::string& name, const Bytes& b) {
        put_file(src, disk, b);
        files[name] = b;
    };
    add("maps/empty.dat", "maps\\empty.dat", {});
    // One byte equal to 212, so Battle Isle's XOR turns it into 0.
    add("maps/one", "maps\\one", bytes_of("\xD4"));
    // Exactly one full piece, so an empty piece follows it.
    add("maps/exact.bin", "maps\\exact.bin", repetitive(16384));
    // One byte past a full piece, which adds a second piece.
    add("maps/extra/two-pieces", "maps\\extra\\two-pieces", noise(16385, 3));
    add("maps/extra/text.txt", "maps\\extra\\text.txt", repetitive(50001));
    // The disk name is UTF-8 text. The archive must hold it as the single byte \xC8 before ".wav".
    add("Zvuky/Č.wav", "Zvuky\\\xC8.wav", noise(70000, 9));
    // Two folders without files. Battle Isle keeps them, giving 5 directories against Chaser's 3.
    fsys::create_directories(src.file("nothing/here"));

    for (auto game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        for (auto way : {Way::Memory1, Way::Memory3}) {
            SCOPED_TRACE(std::string(game == fs::Game::Chaser ? "chaser " : "bi ") + way_name(way));
            TempDir out;
            const std::string target = out.file("round.fs");
            build_tree(src.path(), target, game, way);
            Catalogue cat = open_archive(target);
            EXPECT_EQ(cat.game, game);
            EXPECT_EQ(cat.dir_names.size(), game == fs::Game::Chaser ? 3u : 5u);
            ASSERT_EQ(cat.entries.size(), files.size());
            MemoryPieces pieces;
            const InputFile archive(target);
            std::map<std::string, Bytes> got;
            for (const auto& e : cat.entries) {
                // Every entry is extracted to the same scratch file and read back before the next
                // entry.
                const std::string file = out.file("x");
                auto n = ExtractEntry(archive, e, EntryTarget::at_path(file), pieces, silent_progress());
                got[e.name] = read_bytes(file);
                EXPECT_EQ(n, got[e.name].size());
                // Empty files get version 2. The rest get 3 in Battle Isle and 2 in Chaser.
                EXPECT_EQ(e.version, e.unpacked_size == 0 ? 2 : game == fs::Game::Chaser ? 2 : 3) << e.name;
            }
            EXPECT_EQ(got, files);
        }
    }
}

}  // namespace
}  // namespace dravik::test
