// One entry to one file: every way an entry can be stored must give back its original bytes,
// from ExtractEntry itself and from Extract All on one thread and on several (each worker
// with its own MemoryPieces), and the target is replaced, never appended to nor followed,
// and never left half-written.
#include "extract/extract_commands.h"
#include "extract/extract_entry.h"
#include "pieces/entry_pieces.h"
#include "extract_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace dravik;
using namespace dravik::test;

namespace {

// The EntryData of `plain` with the stored bytes of pieces 1..N-1 laid out in reverse order
// (the slots stay in piece order and point to them). Piece 0 stays right after the table,
// whose size readers take from the first slot.
Bytes reversed_pieces(const Bytes& plain, std::int32_t code) {
    Bytes data = make_piece_data(plain, code);
    const std::size_t n = static_cast<std::size_t>(fs::get_i32(data.data())) / 8;
    std::vector<Bytes> pieces;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t begin = static_cast<std::size_t>(fs::get_i32(&data[8 * k]));
        std::size_t end = k + 1 < n ? static_cast<std::size_t>(fs::get_i32(&data[8 * (k + 1)])) : data.size();
        pieces.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(begin), data.begin() + static_cast<std::ptrdiff_t>(end));
    }
    Bytes out(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(8 * n));
    auto place = [&](std::size_t k) {
        fs::put_i32(&out[8 * k], static_cast<std::int32_t>(out.size()));
        out.insert(out.end(), pieces[k].begin(), pieces[k].end());
    };
    place(0);
    for (std::size_t k = n; k-- > 1;) place(k);
    return out;
}

Bytes chaser_slot_noise(const Bytes& plain) {
    Bytes data = make_piece_data(plain, fs::kVersionPieces, PieceMode::Smaller);
    const std::size_t n = static_cast<std::size_t>(fs::get_i32(data.data())) / 8;
    for (std::size_t k = 0; k < n; ++k) data[8 * k + 4] = data[8 * k + 5] = 0xA7;
    return data;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    fs::Game game;
    TestEntry entry;
};

std::vector<Case> cases() {
    const Bytes mixed = concat(concat(noise(16384, 3), repetitive(16384)), Bytes{'x'});
    return {
        {"bi_one_piece", fs::Game::BattleIsle, entry("A.DAT", repetitive(1000))},
        {"bi_three_pieces", fs::Game::BattleIsle, entry("A.DAT", repetitive(40000))},
        {"bi_exactly_one_piece_long", fs::Game::BattleIsle, entry("A.DAT", repetitive(16384))},
        {"bi_xor_of_zero_and_d4", fs::Game::BattleIsle, entry("A.DAT", Bytes{0x00, 0xD4, 0x00, 0x41})},
        {"bi_raw_pieces", fs::Game::BattleIsle, entry("A.DAT", noise(20000)).mode(PieceMode::Raw)},
        {"bi_noise_encoded", fs::Game::BattleIsle, entry("A.DAT", noise(17000))},
        {"bi_pieces_in_reverse_order", fs::Game::BattleIsle,
         entry("A.DAT", mixed).stored(reversed_pieces(mixed, fs::kVersionPiecesXor))},
        {"bi_stored_unchanged", fs::Game::BattleIsle, entry("A.DAT", noise(5000)).code(0)},
        {"bi_empty", fs::Game::BattleIsle, entry("A.DAT")},
        {"chaser_by_builder_rule", fs::Game::Chaser, entry("A.DAT", mixed).mode(PieceMode::Smaller)},
        {"chaser_one_byte", fs::Game::Chaser, entry("A.DAT", Bytes{0x41}).mode(PieceMode::Smaller)},
        {"chaser_raw_exactly_one_piece_long", fs::Game::Chaser, entry("A.DAT", noise(16384)).mode(PieceMode::Raw)},
        {"chaser_pieces_in_reverse_order", fs::Game::Chaser,
         entry("A.DAT", mixed).stored(reversed_pieces(mixed, fs::kVersionPieces))},
        {"chaser_slot_bytes_4_5_ignored", fs::Game::Chaser, entry("A.DAT", mixed).stored(chaser_slot_noise(mixed))},
        {"chaser_stored_unchanged", fs::Game::Chaser, entry("A.DAT", repetitive(3000)).code(0)},
        {"chaser_empty", fs::Game::Chaser, entry("A.DAT")},
    };
}

// The archive of one case: its entry after another, so that its data is not at offset 1.
Catalogue case_archive(const Case& c, const TempDir& tmp) {
    TestArchive a;
    a.game = c.game;
    a.dirs = {"D"};
    a.entries = {entry("FIRST.BIN", noise(300, 9)), c.entry};
    return write_and_open(a, tmp.file("a.fs"));
}

TEST(ExtractEntry, EveryStorageGivesTheOriginalBytes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        Catalogue cat = case_archive(c, tmp);
        MemoryPieces pieces;
        ProgressLog progress;
        std::uint64_t size = extract_to(cat.path, cat.entries[1], tmp.file("out.bin"), pieces, progress);
        EXPECT_EQ(read_bytes(tmp.file("out.bin")), c.entry.content);
        EXPECT_EQ(size, c.entry.content.size());
        ASSERT_FALSE(progress.entry_gauge.empty());
        EXPECT_EQ(progress.entry_gauge.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{c.entry.content.size()}));
        if (!c.entry.content.empty()) {
            EXPECT_EQ(progress.entry_gauge.back().first, c.entry.content.size());
        }

        // The thread count must not change a byte: several threads decode with a context each.
        for (unsigned jobs : {1u, 3u}) {
            SCOPED_TRACE(std::to_string(jobs) + " thread(s)");
            const std::string out = tmp.file("out" + std::to_string(jobs));
            std::filesystem::create_directory(out);
            ExtractSettings settings;
            settings.output_folder = out;
            settings.jobs = jobs;
            settings.free_space = [](const std::string&) { return std::int64_t{1} << 40; };
            ExtractResult r = extract_all(cat, settings, silent_progress());
            EXPECT_EQ(r.entries, 2u);
            EXPECT_EQ(read_bytes(out + "/D/FIRST.BIN"), noise(300, 9));
            EXPECT_EQ(read_bytes(out + "/D/A.DAT"), c.entry.content);
        }
    }
}

TEST(ExtractEntry, TargetIsReplacedNeverAppendedToNorFollowed) {
    TempDir tmp;
    TestArchive a;
    a.dirs = {"D"};
    a.entries = {entry("A.DAT", repetitive(20000)), entry("B.DAT", Bytes{1, 2, 3}).code(0), entry("E.DAT")};
    Catalogue cat = write_and_open(a, tmp.file("a.fs"));
    MemoryPieces pieces;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        SCOPED_TRACE(i);
        write_bytes(tmp.file("out.bin"), noise(50000));
        extract_to(cat.path, cat.entries[i], tmp.file("out.bin"), pieces, silent_progress());
        EXPECT_EQ(read_bytes(tmp.file("out.bin")), a.entries[i].content);

        // A link at the target is replaced by the file; what it pointed to stays untouched.
        write_bytes(tmp.file("victim"), Bytes{9, 9});
        std::filesystem::remove(tmp.file("out.bin"));
        std::filesystem::create_symlink(tmp.file("victim"), tmp.file("out.bin"));
        extract_to(cat.path, cat.entries[i], tmp.file("out.bin"), pieces, silent_progress());
        EXPECT_FALSE(std::filesystem::is_symlink(tmp.file("out.bin")));
        EXPECT_EQ(read_bytes(tmp.file("out.bin")), a.entries[i].content);
        EXPECT_EQ(read_bytes(tmp.file("victim")), (Bytes{9, 9}));
    }
}

TEST(ExtractEntry, EmptyEntryReadsNothingOfTheArchive) {
    TempDir tmp;
    write_bytes(tmp.file("lead-byte-only.fs"), Bytes{0});
    FileEntry e;
    e.name = "D\\E.DAT";
    e.offset = 1000;  // past the archive's end: never read
    e.version = 7;    // meaningless for an empty file
    MemoryPieces pieces;
    write_bytes(tmp.file("out"), Bytes{1, 2, 3});  // an older file there is replaced
    EXPECT_EQ(extract_to(tmp.file("lead-byte-only.fs"), e, tmp.file("out"), pieces, silent_progress()), 0u);
    EXPECT_EQ(std::filesystem::file_size(tmp.file("out")), 0u);
}

TEST(ExtractEntry, StopRequestLeavesNoTarget) {
    TempDir tmp;
    TestArchive a;
    a.dirs = {"D"};
    a.entries = {entry("A.DAT", repetitive(100000))};
    Catalogue cat = write_and_open(a, tmp.file("a.fs"));
    MemoryPieces pieces;
    ProgressLog progress;
    progress.stop_at = 3;
    EXPECT_THROW(extract_to(cat.path, cat.entries[0], tmp.file("out"), pieces, progress), Cancelled);
    EXPECT_FALSE(std::filesystem::exists(tmp.file("out")));
}

// The disk fills up while the target is written: the error names the target and no
// truncated file is left that could pass for the entry.
TEST(ExtractEntry, DiskFullLeavesNoTarget) {
    struct FullDisk : FaultHook {
        std::string target;
        int on_write(const std::string& path, std::uint64_t position, std::size_t n) override {
            return path == target && position + n > 20000 ? ENOSPC : 0;
        }
    };
    TempDir tmp;
    TestArchive a;
    a.dirs = {"D"};
    a.entries = {entry("A.DAT", repetitive(100000)), entry("B.DAT", noise(60000)).code(0)};
    Catalogue cat = write_and_open(a, tmp.file("a.fs"));
    MemoryPieces pieces;
    FullDisk hook;
    hook.target = tmp.file("out");
    set_fault_hook(&hook);
    for (const FileEntry& e : cat.entries) {
        SCOPED_TRACE(e.name);
        try {
            extract_to(cat.path, e, tmp.file("out"), pieces, silent_progress());
            ADD_FAILURE() << "the full disk went unnoticed";
        } catch (const Error& err) {
            EXPECT_THAT(err.what(), ::testing::HasSubstr(tmp.file("out")));
        }
        EXPECT_FALSE(std::filesystem::exists(tmp.file("out")));
    }
    set_fault_hook(nullptr);
}

// Without a target MemoryPieces can hand the plain bytes to a sink (the comparison of two
// archives reads them there): every storage gives the original bytes in order, a target takes
// them instead of the sink, and a sink that throws stops the entry.
TEST(MemoryPiecesSink, GetsThePlainBytesOfAnEntryWithoutATarget) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        Catalogue cat = case_archive(c, tmp);
        const InputFile archive(cat.path);
        Bytes got;
        MemoryPieces pieces([&](const std::uint8_t* bytes, std::size_t n) {
            EXPECT_GT(n, 0u);
            got.insert(got.end(), bytes, bytes + n);
        });
        EXPECT_EQ(ExtractEntry(archive, cat.entries[1], EntryTarget{}, pieces, silent_progress()),
                  c.entry.content.size());
        EXPECT_EQ(got, c.entry.content);

        got.clear();
        ExtractEntry(archive, cat.entries[1], EntryTarget::at_path(tmp.file("out.bin")), pieces, silent_progress());
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(read_bytes(tmp.file("out.bin")), c.entry.content);
    }
}

TEST(MemoryPiecesSink, ASinkThatThrowsStopsTheEntry) {
    TempDir tmp;
    TestArchive a;
    a.dirs = {"D"};
    a.entries = {entry("A.DAT", repetitive(100000)), entry("B.DAT", noise(100000)).code(0)};
    Catalogue cat = write_and_open(a, tmp.file("a.fs"));
    const InputFile archive(cat.path);
    for (const FileEntry& e : cat.entries) {
        SCOPED_TRACE(e.name);
        int calls = 0;
        MemoryPieces pieces([&](const std::uint8_t*, std::size_t) {
            if (++calls == 2) throw Cancelled();
        });
        EXPECT_THROW(ExtractEntry(archive, e, EntryTarget{}, pieces, silent_progress()), Cancelled);
        EXPECT_EQ(calls, 2);
    }
}

}  // namespace
