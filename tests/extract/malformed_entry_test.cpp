// Entries whose records or piece tables lie: each is refused with an error naming the archive,
// the entry and the reason. A fault in the record is found before the target is touched, so an
// earlier file there stays; a fault found later removes the target, so no partial file is
// left. An entry that would write far more than its record declares is stopped at a bound.
#include "extract/extract_entry.h"
#include "pieces/entry_pieces.h"
#include "extract_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace dravik;
using namespace dravik::test;
using ::testing::HasSubstr;

namespace {

Bytes with_i32(Bytes b, std::size_t at, std::int32_t v) {
    fs::put_i32(&b[at], v);
    return b;
}

struct Case {
    const char* name;
    fs::Game game;
    Bytes stored;                                   // EntryData as stored (empty: a sound one)
    std::function<void(FileEntry&, std::uint64_t)> tamper;  // on the opened record (file size given)
    const char* reason;
    bool found_in_record;  // the earlier file at the target stays; otherwise it is gone
};

std::vector<Case> cases() {
    const Bytes bi = make_piece_data(repetitive(20000), fs::kVersionPiecesXor);
    const Bytes ch = make_piece_data(repetitive(20000), fs::kVersionPieces);
    Bytes too_long_piece = Bytes(8, 0);
    {
        Bytes stream = lzss_encode(repetitive(20000));
        fs::put_i32(&too_long_piece[0], 8);
        fs::put_u16(&too_long_piece[6], static_cast<std::uint16_t>(stream.size()));
        too_long_piece.insert(too_long_piece.end(), stream.begin(), stream.end());
    }
    auto none = [](FileEntry&, std::uint64_t) {};
    return {
        {"data_past_the_end", fs::Game::BattleIsle, {},
         [](FileEntry& e, std::uint64_t size) { e.offset = static_cast<std::int32_t>(size) - 10; },
         "lies outside the archive", true},
        {"negative_offset", fs::Game::BattleIsle, {}, [](FileEntry& e, std::uint64_t) { e.offset = -4; },
         "lies outside the archive", true},
        {"negative_packed_size", fs::Game::BattleIsle, {}, [](FileEntry& e, std::uint64_t) { e.packed_size = -1; },
         "negative", true},
        {"unknown_version", fs::Game::BattleIsle, {}, [](FileEntry& e, std::uint64_t) { e.version = 5; },
         "unknown storage version 5", true},
        {"table_larger_than_data", fs::Game::BattleIsle, with_i32(bi, 0, static_cast<std::int32_t>(bi.size()) + 8), none,
         "does not fit", false},
        {"table_size_negative", fs::Game::BattleIsle, with_i32(bi, 0, -16), none, "does not fit", false},
        {"data_too_short_for_a_table", fs::Game::Chaser, Bytes{8, 0}, none, "too short", false},
        {"chaser_no_slots", fs::Game::Chaser, with_i32(ch, 0, 7), none, "holds no pieces", false},
        {"bi_no_slots", fs::Game::BattleIsle, with_i32(bi, 0, 4), none, "holds no pieces", false},
        {"slot_offset_past_data", fs::Game::BattleIsle, with_i32(bi, 8, static_cast<std::int32_t>(bi.size()) + 1), none,
         "outside its data", false},
        {"slot_offset_negative", fs::Game::Chaser, with_i32(ch, 0 + 8, -1), none, "outside its data", false},
        {"stored_length_negative", fs::Game::BattleIsle, with_i32(bi, 4, -5), none, "impossible stored length -5", false},
        {"stored_length_over_piece_buffer", fs::Game::BattleIsle, with_i32(bi, 4, 65536), none,
         "impossible stored length 65536", false},
        {"stream_reaching_past_data", fs::Game::BattleIsle, with_i32(bi, 4, static_cast<std::int32_t>(bi.size())), none,
         "reaches past its data", false},
        {"piece_expanding_past_16384", fs::Game::Chaser, too_long_piece, none, "expands to more than 16384 bytes", false},
    };
}

TEST(MalformedEntry, IsRefusedByNameAndKeepsOrRemovesTheTargetByWhereItIsFound) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        TestArchive a;
        a.game = c.game;
        a.dirs = {"MAPS"};
        TestEntry e = entry("BAD.DAT", repetitive(20000));
        if (!c.stored.empty()) e.stored(c.stored);
        a.entries = {entry("GOOD.DAT", repetitive(10)), e};
        Catalogue cat = write_and_open(a, tmp.file("a.fs"));
        c.tamper(cat.entries[1], cat.file_size);

        MemoryPieces pieces;
        write_bytes(tmp.file("out.bin"), Bytes{1});  // an older file there
        try {
            extract_to(cat.path, cat.entries[1], tmp.file("out.bin"), pieces, silent_progress());
            ADD_FAILURE() << "not refused";
        } catch (const ArchiveError& err) {
            EXPECT_EQ(err.kind(), ErrorKind::EntryDamaged);
            EXPECT_THAT(err.what(), HasSubstr(tmp.file("a.fs")));
            EXPECT_THAT(err.what(), HasSubstr("MAPS\\BAD.DAT"));
            EXPECT_THAT(err.what(), HasSubstr(c.reason));
        }
        if (c.found_in_record) {
            EXPECT_EQ(read_bytes(tmp.file("out.bin")), Bytes{1});
        } else {
            EXPECT_FALSE(std::filesystem::exists(tmp.file("out.bin")));
        }
        // The sound entry beside it still extracts, with the same pieces object.
        extract_to(cat.path, cat.entries[0], tmp.file("good.bin"), pieces, silent_progress());
        EXPECT_EQ(read_bytes(tmp.file("good.bin")), repetitive(10));
    }
}

// Counts the pieces decoded (one stop check each) and the furthest byte written to the target.
struct Watcher : Progress, FaultHook {
    std::string target;
    int stop_checks = 0;
    std::uint64_t furthest = 0;
    bool stop_requested() override {
        ++stop_checks;
        return false;
    }
    int on_write(const std::string& path, std::uint64_t position, std::size_t n) override {
        if (path == target) furthest = std::max<std::uint64_t>(furthest, position + n);
        return 0;
    }
};

// Each entry may write at most twice max(UnpackedSize, 16384) bytes. Entries whose size differs
// from their record within that bound extract as before; beyond it they are refused before the
// byte that crosses it is written, and their partial file is removed.
TEST(OutputBound, EntriesWritingMoreThanTwiceTheirDeclaredSizeAreRefused) {
    struct Case {
        const char* name;
        fs::Game game;
        TestEntry entry;
        std::int32_t unpacked;  // as the record declares it
        std::int64_t written;   // the size extracted, -1: refused
        int most_checks;       // pieces decoded (and chunks copied) before it ends
    };
    const int any = 1000;
    const std::vector<Case> cases = {
        {"bomb of 200 slots, declaring 10 bytes", fs::Game::Chaser,
         entry("B", {}).stored(one_piece_in_every_slot(fs::Game::Chaser, 200)), 10, -1, 4},
        {"bomb of 200 slots, Battle Isle", fs::Game::BattleIsle,
         entry("B", {}).stored(one_piece_in_every_slot(fs::Game::BattleIsle, 200)), 10, -1, 4},
        {"bomb declaring a negative size", fs::Game::Chaser,
         entry("B", {}).stored(one_piece_in_every_slot(fs::Game::Chaser, 200)), -5, -1, 4},
        {"exactly twice the declared size", fs::Game::BattleIsle, entry("B", repetitive(40000)), 20000, 40000, any},
        {"one byte more", fs::Game::BattleIsle, entry("B", repetitive(40001)), 20000, -1, any},
        {"small declared size: two pieces pass", fs::Game::Chaser, entry("B", repetitive(32768)), 100, 32768, any},
        {"small declared size: a byte more", fs::Game::Chaser, entry("B", noise(32769)).mode(PieceMode::Raw), 100, -1, any},
        {"stored unchanged, twice the declared size", fs::Game::BattleIsle, entry("B", noise(40000)).code(0), 20000,
         40000, any},
        {"stored unchanged, a byte more", fs::Game::BattleIsle, entry("B", noise(40001)).code(0), 20000, -1, any},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        TestArchive a;
        a.game = c.game;
        a.dirs = {"MAPS"};
        a.entries = {c.entry};
        a.entries[0].unpacked_size = c.unpacked;
        Catalogue cat = write_and_open(a, tmp.file("a.fs"));
        MemoryPieces pieces;
        const std::uint64_t bound = entry_output_limit(c.unpacked);
        Watcher watch;
        watch.target = tmp.file("out.bin");
        set_fault_hook(&watch);
        try {
            std::uint64_t size = extract_to(cat.path, cat.entries[0], watch.target, pieces, watch);
            EXPECT_EQ(static_cast<std::int64_t>(size), c.written);
            EXPECT_EQ(read_bytes(watch.target), c.entry.content);
        } catch (const ArchiveError& err) {
            EXPECT_EQ(c.written, -1) << err.what();
            EXPECT_EQ(err.kind(), ErrorKind::EntryDamaged);
            EXPECT_THAT(err.what(), HasSubstr(tmp.file("a.fs")));
            EXPECT_THAT(err.what(), HasSubstr("MAPS\\B"));
            EXPECT_THAT(err.what(), HasSubstr("it would expand to more than " + std::to_string(bound) + " bytes"));
            EXPECT_FALSE(std::filesystem::exists(watch.target));
        }
        set_fault_hook(nullptr);
        EXPECT_LE(watch.furthest, bound);
        EXPECT_LE(watch.stop_checks, c.most_checks);
    }
}

}  // namespace
