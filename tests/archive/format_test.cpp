// The two format tables and their paired record and slot access: what a build writes is what a
// reader reads, byte for byte in each game's and each Version's layout.
#include "format/format.h"

#include <gtest/gtest.h>

#include <vector>

namespace dravik {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Format, RecordsAndSlotsRoundTripInEachLayout) {
    struct Case {
        const char* what;
        fs::Game game;        // the record layout
        int version;          // the slot layout
        fs::Record record;    // written, and expected back
        fs::PieceSlot slot;   // likewise
        Bytes record_bytes;   // the record as stored
        Bytes slot_bytes;     // the slot as stored
    };
    // Battle Isle stores every record field as four little-endian bytes, so -5 becomes FB FF FF
    // FF. Version 3's slot has a 32-bit StoredLength, so 0x12345 becomes 45 23 01 00. Under code
    // 2, narrow slots keep a 16-bit length in bytes 6..7, so 300 becomes 2C 01. Version 1 has no
    // slots at all.
    const std::vector<Case> cases = {
        {"Battle Isle, Version 3", fs::Game::BattleIsle, 3, {0x01020304, 70000, -5, 0x10203, 3}, {16, 0x12345},
         {4, 3, 2, 1, 0x70, 0x11, 1, 0, 0xFB, 0xFF, 0xFF, 0xFF, 3, 2, 1, 0, 3, 0, 0, 0},
         {16, 0, 0, 0, 0x45, 0x23, 1, 0}},
        {"Chaser, Version 2", fs::Game::Chaser, 2, {1, 2, 3, 0xFFFF, 2}, {8, 0xFFFF},
         {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF, 2, 0},
         {8, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
        {"Battle Isle holding a Chaser-layout entry", fs::Game::BattleIsle, 2, {9, 8, 7, 1, 2}, {24, 300},
         {9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0},
         {24, 0, 0, 0, 0, 0, 0x2C, 1}},
        {"Chaser, a stored file", fs::Game::Chaser, 1, {1, 5, 5, 0, 0}, {}, {1, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::GameFormat& g = fs::game_format(c.game);
        ASSERT_EQ(c.record_bytes.size(), static_cast<std::size_t>(g.record_length));
        // Filled with 0xEE so that any byte the writer leaves alone shows up as a mismatch.
        Bytes written(c.record_bytes.size(), 0xEE);
        fs::write_record(g, c.record, written.data());
        EXPECT_EQ(written, c.record_bytes);
        // Read from the expected bytes rather than from written, so the reader is checked against
        // the fixed layout on its own.
        const fs::Record back = fs::read_record(g, c.record_bytes.data());
        EXPECT_EQ(back.offset, c.record.offset);
        EXPECT_EQ(back.packed_size, c.record.packed_size);
        EXPECT_EQ(back.unpacked_size, c.record.unpacked_size);
        EXPECT_EQ(back.dir_index, c.record.dir_index);
        EXPECT_EQ(back.version_code, c.record.version_code);
        EXPECT_TRUE(g.accepts(back.version_code));

        const fs::VersionFormat* v = fs::version_format(c.version);
        ASSERT_NE(v, nullptr);
        // The Version reached from the record's code must be the one whose slot layout is under
        // test.
        EXPECT_EQ(v->version, fs::version_from_code(static_cast<std::int32_t>(c.record.version_code)));
        // A layout without pieces has no slots to check, as in the stored-file case.
        if (!v->pieces) continue;
        Bytes slot(fs::kSlotSize, 0xEE);  // narrow slots clear their unused bytes
        fs::write_slot(*v, c.slot, slot.data());
        EXPECT_EQ(slot, c.slot_bytes);
        const fs::PieceSlot read = fs::read_slot(*v, c.slot_bytes.data());
        EXPECT_EQ(read.piece_offset, c.slot.piece_offset);
        EXPECT_EQ(read.stored_length, c.slot.stored_length);
        if (!v->wide_slots) {  // bytes 4..5 of a narrow slot mean nothing to a reader
            Bytes noisy = c.slot_bytes;
            noisy[4] = noisy[5] = 0x77;
            EXPECT_EQ(fs::read_slot(*v, noisy.data()).stored_length, c.slot.stored_length);
        }
    }
}

TEST(Format, GameTableAnswersWhatTheReaderAndTheBuilderAsk) {
    struct Case {
        fs::Game game;
        int record_length;
        std::int32_t constant, written;
        std::vector<std::int64_t> accepted, refused;
        bool xor_written, keeps_empty;
        std::uint64_t folder_limit;
    } cases[] = {
        {fs::Game::BattleIsle, 20, 4096, 3, {0, 2, 3}, {1, 4, -1, 0x10003}, true, true, 0x7FFFFFFF},
        {fs::Game::Chaser, 16, 8192, 2, {0, 2}, {1, 3, 4, -1}, false, false, 65535},
    };
    for (const auto& c : cases) {
        const fs::GameFormat& g = fs::game_format(c.game);
        SCOPED_TRACE(g.name);
        EXPECT_EQ(g.game, c.game);
        // The record length alone tells the game.
        EXPECT_EQ(fs::game_of_record_length(c.record_length), c.game);
        EXPECT_EQ(g.game_constant, c.constant);
        EXPECT_EQ(g.written_code, c.written);
        // A game XORs exactly when the Version it writes carries a nonzero XOR value.
        EXPECT_EQ(fs::version_format(fs::version_from_code(g.written_code))->xor_value != 0, c.xor_written);
        EXPECT_EQ(g.xor_written, c.xor_written);
        EXPECT_EQ(g.keeps_empty_folders, c.keeps_empty);
        EXPECT_EQ(g.folder_limit, c.folder_limit);
        // Battle Isle refuses 0x10003 even though its low 16 bits read 3.
        for (auto code : c.accepted) EXPECT_TRUE(g.accepts(code)) << code;
        for (auto code : c.refused) EXPECT_FALSE(g.accepts(code)) << code;
    }
    // 18 is neither 16 nor 20, so it belongs to no game.
    EXPECT_EQ(fs::game_of_record_length(18), fs::Game::Unknown);
    // Versions 0 and 4 lie outside the table.
    EXPECT_EQ(fs::version_format(0), nullptr);
    EXPECT_EQ(fs::version_format(4), nullptr);
}

}  // namespace
}  // namespace dravik
