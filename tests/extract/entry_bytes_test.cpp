// An entry decoded into memory: the same bytes as its extracted file, cut cleanly at the cap,
// nothing written anywhere, and a damaged entry refused with the very error extraction gives.
#include "extract/entry_bytes.h"
#include "extract/extract_entry.h"
#include "pieces/entry_pieces.h"
#include "extract_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dravik;
using namespace dravik::test;

namespace {

// One GiB, far above the largest entry here (40000 bytes), so a read with this cap is never cut.
constexpr std::size_t kNoCap = std::size_t(1) << 30;

// Runs the action and returns the message of the ArchiveError it throws, or "(no error)" when it
// returns normally; any other exception passes through to the test.
std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const ArchiveError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(EntryBytes, GivesTheExtractedBytesUpToTheCap) {
    struct Case {
        const char* name;
        fs::Game game;
        TestEntry entry;
        std::size_t cap;
        std::size_t kept;  // bytes expected back
        // True when the entry holds more bytes than the cap: 32769 bytes under a cap of 32768 is
        // cut, while exactly 32768 is not.
        bool cut;
    };
    const std::vector<Case> cases = {
        {"Battle Isle, XORed pieces", fs::Game::BattleIsle, entry("A.DAT", repetitive(40000)), kNoCap, 40000, false},
        {"Chaser, encoded and raw pieces", fs::Game::Chaser,
         entry("A.DAT", noise(40000)).mode(PieceMode::Smaller), kNoCap, 40000, false},
        {"stored unchanged", fs::Game::BattleIsle, entry("A.DAT", noise(5000)).code(0), kNoCap, 5000, false},
        {"empty", fs::Game::Chaser, entry("A.DAT", {}), kNoCap, 0, false},
        {"cap on a piece boundary, nothing more", fs::Game::BattleIsle, entry("A.DAT", repetitive(32768)), 32768,
         32768, false},
        {"cap on a piece boundary, one byte more", fs::Game::BattleIsle, entry("A.DAT", repetitive(32769)), 32768,
         32768, true},
        {"cap inside a piece", fs::Game::Chaser, entry("A.DAT", noise(40000)), 20000, 20000, true},
        {"cap inside stored bytes", fs::Game::BattleIsle, entry("A.DAT", noise(5000)).code(0), 100, 100, true},
        {"cap of nothing", fs::Game::BattleIsle, entry("A.DAT", repetitive(10)), 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        TestArchive a;
        a.game = c.game;
        a.dirs = {"MAPS"};
        a.entries = {c.entry};
        Catalogue cat = write_and_open(a, tmp.file("a.fs"));
        // A snapshot of every path under the temporary folder, compared after the read to show
        // that decoding into memory writes nothing.
        const auto before = tree(tmp.path());

        InputFile archive(cat.path);
        ProgressLog progress;
        EntryBytes got = read_entry_bytes(archive, cat.entries[0], c.cap, progress);
        EXPECT_EQ(got.cut, c.cut);
        // The expected bytes are the first `kept` bytes of the content; for example, a cap of
        // 20000 on 40000 bytes of noise keeps content[0..20000).
        EXPECT_EQ(got.bytes, Bytes(c.entry.content.begin(), c.entry.content.begin() + static_cast<std::ptrdiff_t>(c.kept)));
        EXPECT_EQ(tree(tmp.path()), before) << "something was written";
        // Even when the read is cut, the first report on the entry gauge carries the entry's full
        // size: a cap of 100 on 5000 stored bytes still reports 5000. Empty entries skip this
        // check.
        if (!c.entry.content.empty()) {
            ASSERT_FALSE(progress.entry_gauge.empty());
            EXPECT_EQ(progress.entry_gauge.front().second, c.entry.content.size());
        }
    }
}

TEST(EntryBytes, DamagedEntryIsRefusedWithTheErrorOfExtraction) {
    // Returns a copy of the bytes with a 32-bit value written at the given offset; the cases use
    // it to damage the piece data in `bi` at offsets 0, 4 and 12.
    auto with_i32 = [](Bytes b, std::size_t at, std::int32_t v) {
        fs::put_i32(&b[at], v);
        return b;
    };
    auto declaring = [](TestEntry e, std::int32_t unpacked) {
        e.unpacked_size = unpacked;
        return e;
    };
    const Bytes bi = make_piece_data(repetitive(20000), fs::kVersionPiecesXor);
    struct Case {
        const char* name;
        TestEntry entry;
        std::function<void(FileEntry&)> tamper = [](FileEntry&) {};  // on the opened record
    };
    const std::vector<Case> cases = {
        {"piece table larger than the data", entry("BAD.DAT", repetitive(20000)).stored(with_i32(bi, 0, 99999))},
        {"impossible stored length", entry("BAD.DAT", repetitive(20000)).stored(with_i32(bi, 4, -5))},
        {"stream reaching past the data",
         entry("BAD.DAT", repetitive(20000)).stored(with_i32(bi, 12, static_cast<std::int32_t>(bi.size())))},
        {"one piece in 200 slots, declaring 10 bytes",
         declaring(entry("BAD.DAT", {}).stored(one_piece_in_every_slot(fs::Game::BattleIsle, 200)), 10)},
        {"data outside the archive", entry("BAD.DAT", repetitive(100)), [](FileEntry& e) { e.offset += 1000000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        TestArchive a;
        a.dirs = {"MAPS"};
        a.entries = {c.entry};
        Catalogue cat = write_and_open(a, tmp.file("a.fs"));
        // The tamper changes only the opened record, so the archive on disk stays as written; the
        // last case moves the record's offset 1000000 bytes further.
        c.tamper(cat.entries[0]);

        MemoryPieces memory;
        const std::string extracting =
            message_of([&] { extract_to(cat.path, cat.entries[0], tmp.file("out.bin"), memory, silent_progress()); });
        // Every case must first fail extraction; otherwise two "(no error)" strings would compare
        // equal and the check below would pass without proving anything.
        ASSERT_NE(extracting, "(no error)");
        InputFile archive(cat.path);
        const std::string reading =
            message_of([&] { read_entry_bytes(archive, cat.entries[0], kNoCap, silent_progress()); });
        // Reading into memory must fail with the very message that extraction gives for the same
        // entry.
        EXPECT_EQ(reading, extracting);
    }
}

TEST(EntryBytes, StopRequestEndsTheReadingWithCancelled) {
    TempDir tmp;
    TestArchive a;
    a.dirs = {"MAPS"};
    a.entries = {entry("BIG.DAT", repetitive(10 * 16384))};
    Catalogue cat = write_and_open(a, tmp.file("a.fs"));
    InputFile archive(cat.path);
    ProgressLog progress;
    progress.stop_at = 3;
    // The stop is asked for at the third check, and exactly three checks are expected: reading
    // ends at the check that asks for the stop and makes no further checks.
    EXPECT_THROW(read_entry_bytes(archive, cat.entries[0], kNoCap, progress), Cancelled);
    EXPECT_EQ(progress.stop_checks, 3);
}

}  // namespace
