// The work folder way leaves exactly the scratch files the desktop program's users know, and
// the two whole-file routines behave at their edges.
#include "extract/extract_entry.h"
#include "pieces/file_routines.h"
#include "pieces/entry_pieces.h"
#include "extract_fixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace dravik;
using namespace dravik::test;

namespace {

// Collects the bare names of a folder's direct entries, subfolders included, in a sorted set so
// the comparisons below ignore listing order.
std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// Each case extracts one entry through WorkDirPieces and checks exactly which scratch files stay
// in the work folder next to a subfolder that must survive.
TEST(WorkFolder, ScratchFilesLeftAfterEachVersion) {
    struct Case {
        const char* name;
        fs::Game game;
        TestEntry entry;
        std::set<std::string> left;
    };
    // "left" holds the scratch names expected after extraction; for example, the raw Chaser case
    // expects cast_fs.lzs as well, and a 16384-byte Battle Isle entry expects only cast_fs.lzs.
    const std::vector<Case> cases = {
        {"stored_unchanged", fs::Game::Chaser, entry("A", noise(100)).code(0), {"fs_komplet.lzs"}},
        {"chaser_last_piece_encoded", fs::Game::Chaser, entry("A", repetitive(20000)), {"fs_komplet.lzs"}},
        {"chaser_last_piece_raw", fs::Game::Chaser, entry("A", noise(20000)).mode(PieceMode::Smaller),
         {"fs_komplet.lzs", "cast_fs.lzs"}},
        {"bi_last_piece_encoded", fs::Game::BattleIsle, entry("A", repetitive(20000)), {}},
        {"bi_empty_last_piece", fs::Game::BattleIsle, entry("A", repetitive(16384)), {"cast_fs.lzs"}},
        {"empty_file", fs::Game::BattleIsle, entry("A"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temporary folder per case, so scratch files from one case cannot satisfy
        // another's check.
        TempDir tmp;
        TestArchive a;
        a.game = c.game;
        a.dirs = {"D"};
        a.entries = {c.entry};
        Catalogue cat = write_and_open(a, tmp.file("a.fs"));
        // The subfolder and the stale file are placed before prepare, so the next check shows that
        // prepare removes the file but keeps the subfolder.
        std::filesystem::create_directories(tmp.file("work/keep"));
        write_bytes(tmp.file("work/old.tmp"), Bytes{1});
        WorkDirPieces codec(WorkFolder(tmp.file("work")));  // no trailing '/': added
        codec.prepare();
        EXPECT_EQ(files_in(tmp.file("work")), std::set<std::string>{"keep"});
        // The extracted output must still match the entry byte for byte, whatever scratch files
        // are left.
        extract_to(cat.path, cat.entries[0], tmp.file("out"), codec, silent_progress());
        std::set<std::string> expected = c.left;
        expected.insert("keep");
        EXPECT_EQ(files_in(tmp.file("work")), expected);
        EXPECT_EQ(read_bytes(tmp.file("out")), c.entry.content);
        // fs_komplet.lzs is compared only in the cases that expect it.
        if (c.left.count("fs_komplet.lzs")) {  // the whole EntryData, as stored
            EXPECT_EQ(read_bytes(tmp.file("work/fs_komplet.lzs")), *a.entry_data(c.entry));
        }
    }
}

// Covers a missing destination, a multi-block append after existing bytes, an empty source, a
// missing source and a link at the destination.
TEST(FileRoutines, AppendFileEdges) {
    TempDir tmp;
    const OutputFolder folder(tmp.path());
    write_bytes(tmp.file("src"), Bytes{1, 2, 3});
    // The returned count is the number of bytes appended: the three bytes of src.
    EXPECT_EQ(AppendFile(folder, "new", tmp.file("src")), 3u);  // missing destination: created
    EXPECT_EQ(read_bytes(tmp.file("new")), (Bytes{1, 2, 3}));
    Bytes big = noise(40000);
    write_bytes(tmp.file("big"), big);
    AppendFile(folder, "new", tmp.file("big"));  // several blocks, after what was there
    Bytes expected{1, 2, 3};
    expected.insert(expected.end(), big.begin(), big.end());
    EXPECT_EQ(read_bytes(tmp.file("new")), expected);
    // An empty source appends nothing, so the destination still holds 3 + 40000 = 40003 bytes.
    write_bytes(tmp.file("empty"), {});
    AppendFile(folder, "new", tmp.file("empty"));
    EXPECT_EQ(read_bytes(tmp.file("new")), expected);
    // A missing source is an error and creates no destination.
    EXPECT_THROW(AppendFile(folder, "other", tmp.file("missing")), Error);
    EXPECT_FALSE(std::filesystem::exists(tmp.file("other")));
    // A link at the destination is refused; what it points to stays as it was.
    write_bytes(tmp.file("victim"), Bytes{9});
    std::filesystem::create_symlink(tmp.file("victim"), tmp.file("link"));
    EXPECT_THROW(AppendFile(folder, "link", tmp.file("src")), Error);
    // The target of the link must be unchanged after the refusal.
    EXPECT_EQ(read_bytes(tmp.file("victim")), Bytes{9});
}

TEST(FileRoutines, XorFileEdges) {
    TempDir tmp;
    const OutputFolder folder(tmp.path());
    Bytes original = noise(50000);  // crosses block boundaries
    write_bytes(tmp.file("f"), original);
    // XOR with key 212 rewrites the file in place, keeping its size.
    XorFile(folder, "f", 212);
    Bytes once = read_bytes(tmp.file("f"));
    ASSERT_EQ(once.size(), original.size());
    // Every 997th byte is sampled, which reaches bytes in several blocks without comparing all
    // 50000.
    for (std::size_t i = 0; i < once.size(); i += 997) EXPECT_EQ(once[i], original[i] ^ 212);
    // XOR with the same key undoes itself, so a second pass must give back the original bytes.
    XorFile(folder, "f", 212);
    EXPECT_EQ(read_bytes(tmp.file("f")), original);
    write_bytes(tmp.file("e"), {});
    // An empty file stays empty rather than failing.
    XorFile(folder, "e", 212);
    EXPECT_TRUE(read_bytes(tmp.file("e")).empty());
    EXPECT_THROW(XorFile(folder, "missing", 212), Error);
    // A refused missing file must not be created by the attempt.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("missing")));
    // A link there is refused, not followed.
    write_bytes(tmp.file("victim"), Bytes{9});
    std::filesystem::create_symlink(tmp.file("victim"), tmp.file("link"));
    EXPECT_THROW(XorFile(folder, "link", 212), Error);
    EXPECT_EQ(read_bytes(tmp.file("victim")), Bytes{9});
}

}  // namespace
