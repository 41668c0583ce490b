// dravik-cli diff, run in-process: what counts as added, removed or changed, the order and
// form of the lines, and exit statuses 0 / 1 / 2 as diff(1) has them.
#include "run_cli.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dravik {
namespace {

using test::Bytes;
using test::CliResult;
using test::entry;
using test::run_cli;
using test::TempDir;
using test::TestArchive;
using ::testing::HasSubstr;

// Three pieces of text, so a change can sit in any piece and a prefix is still long.
Bytes long_text() {
    std::string s;
    // The loop stops only once the text reaches two whole pieces plus 5000 bytes, so it fills
    // three pieces. The case that flips byte 2 * kPieceSize + 10 lands in the third piece, and
    // resizing to 2 * kPieceSize drops that whole third piece.
    for (int i = 0; s.size() < 2 * fs::kPieceSize + 5000; ++i) s += "line " + std::to_string(i) + " of a map\n";
    return test::bytes_of(s);
}

// Two calls give two equal archives for the cases to change. The third argument of entry is an
// index into dirs, so LEVEL1.MAP and NOISE.BIN sit under MAPS and the other two under SOUND. The
// cases address them as entries[0] to entries[3] in this order.
TestArchive base(fs::Game game = fs::Game::BattleIsle) {
    TestArchive a;
    a.game = game;
    a.dirs = {"MAPS", "SOUND"};
    a.entries = {entry("LEVEL1.MAP", long_text(), 0), entry("NOISE.BIN", test::noise(20000), 0),
                 entry("BOOM.WAV", test::noise(300), 1), entry("EMPTY.TXT", {}, 1)};
    return a;
}

// Always writes to a.fs and b.fs in tmp, so a second call with the same folder replaces the first
// pair. The first archive is the older side: a name only in b is reported as added, and one only
// in a as removed.
CliResult diff_of(const TestArchive& a, const TestArchive& b, const TempDir& tmp, bool json = false) {
    a.write(tmp.file("a.fs"));
    b.write(tmp.file("b.fs"));
    std::vector<std::string> args = {"diff", tmp.file("a.fs"), tmp.file("b.fs")};
    if (json) args.push_back("--json");
    return run_cli(args);
}

// Entry `index` of `a` with the slot of piece `piece` pointing far outside its data.
void damage_piece(TestArchive& a, std::size_t index, std::size_t piece) {
    test::TestEntry& e = a.entries[index];
    // Starts from the bytes the entry would be stored as and puts the bad value at the start of
    // slot `piece`, so the slots lie at the start of the stored data. stored() then makes these
    // bytes the entry's data while content stays as it was.
    Bytes data = *a.entry_data(e);
    fs::put_i32(&data[piece * fs::kSlotSize], 0x7FFFFFF0);
    e.stored(data);
}

// Each case starts from two equal base archives and changes them. It expects one exit status, the
// exact stdout and an empty stderr: 0 with no output when nothing differs, or 1 with one
// status-tab-name line per differing path.
TEST(DiffCommand, ReportsWhatExtractionWouldLeaveDifferently) {
    struct Case {
        const char* what;
        std::function<void(TestArchive& a, TestArchive& b)> change;
        int code;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"the same archive", [](TestArchive&, TestArchive&) {}, 0, ""},
        {"one byte in the last piece",
         [](TestArchive&, TestArchive& b) { b.entries[0].content[2 * fs::kPieceSize + 10] ^= 1; }, 1,
         "M\tMAPS\\LEVEL1.MAP\n"},
        {"one byte longer", [](TestArchive&, TestArchive& b) { b.entries[0].content.push_back('x'); }, 1,
         "M\tMAPS\\LEVEL1.MAP\n"},
        {"one byte shorter", [](TestArchive&, TestArchive& b) { b.entries[0].content.pop_back(); }, 1,
         "M\tMAPS\\LEVEL1.MAP\n"},
        {"a whole piece shorter",
         [](TestArchive&, TestArchive& b) { b.entries[0].content.resize(2 * fs::kPieceSize); }, 1,
         "M\tMAPS\\LEVEL1.MAP\n"},
        {"emptied", [](TestArchive&, TestArchive& b) { b.entries[2].content.clear(); }, 1, "M\tSOUND\\BOOM.WAV\n"},
        {"an empty file filled", [](TestArchive&, TestArchive& b) { b.entries[3].content = {'!'}; }, 1,
         "M\tSOUND\\EMPTY.TXT\n"},
        {"added", [](TestArchive&, TestArchive& b) { b.entries.push_back(entry("NEW.TXT", test::bytes_of("n"), 1)); },
         1, "A\tSOUND\\NEW.TXT\n"},
        {"removed", [](TestArchive&, TestArchive& b) { b.entries.erase(b.entries.begin() + 1); }, 1,
         "D\tMAPS\\NOISE.BIN\n"},
        {"stored otherwise: raw pieces, unpacked, in another data order, other sizes listed",
         [](TestArchive&, TestArchive& b) {
             // Only the stored form changes here while content stays put. The expected status 0
             // shows that the comparison looks at extracted bytes, not at piece modes, listed
             // sizes or where the data lies.
             b.entries[0].mode(test::PieceMode::Raw);
             b.entries[1].code(0);
             b.entries[2].unpacked_size = 999;
             b.data_order = std::vector<std::size_t>{2, 0, 1, 3};
         },
         0, ""},
        {"a name in another case, same bytes",
         [](TestArchive&, TestArchive& b) {
             // Renaming the folder and a file only in case keeps them the same path.
             b.dirs[0] = "maps";
             b.entries[1].name = "noise.bin";
         },
         0, ""},
        {"a name in another case, other bytes: the new name is shown",
         [](TestArchive&, TestArchive& b) {
             // When the bytes differ, the line carries b's spelling of the name, not a's.
             b.entries[1].name = "Noise.Bin";
             b.entries[1].content[0] ^= 1;
         },
         1, "M\tMAPS\\Noise.Bin\n"},
        {"duplicates: only the later one counts, and it is the same",
         [](TestArchive& a, TestArchive& b) {
             // Inserting at the front puts the extra NOISE.BIN before the base one, so the base
             // entry is the later duplicate and the one that counts. The earlier ones differ in
             // bytes and in case yet yield no line.
             a.entries.insert(a.entries.begin(), entry("NOISE.BIN", test::bytes_of("earlier in A"), 0));
             b.entries.insert(b.entries.begin(), entry("noise.bin", test::bytes_of("earlier in B"), 0));
         },
         0, ""},
        {"duplicates: the earlier ones agree, the later ones differ",
         [](TestArchive& a, TestArchive& b) {
             // The byte is flipped before the insertions, while index 1 is still NOISE.BIN; after
             // them it would hit LEVEL1.MAP. Only the later duplicates differ, and that alone
             // gives the M line.
             b.entries[1].content[5] ^= 1;
             a.entries.insert(a.entries.begin(), entry("NOISE.BIN", test::bytes_of("same"), 0));
             b.entries.insert(b.entries.begin(), entry("NOISE.BIN", test::bytes_of("same"), 0));
         },
         1, "M\tMAPS\\NOISE.BIN\n"},
        {"sorted by name with ASCII case folded; control bytes shown as \\xNN",
         [](TestArchive& a, TestArchive& b) {
             // Folded, the names order as a, B, c..., LEVEL1.MAP, which is the order of the
             // expected lines whatever their status. The escape byte of c\x1b[0m is printed as
             // \x1B, and the unchanged NOISE.BIN is not listed.
             a.entries.push_back(entry("a", {}, 0));
             b.entries.push_back(entry("B", {}, 0));
             b.entries.push_back(entry("c\x1b[0m", {}, 0));
             b.entries[0].content[0] ^= 1;
         },
         1, "D\tMAPS\\a\nA\tMAPS\\B\nA\tMAPS\\c\\x1B[0m\nM\tMAPS\\LEVEL1.MAP\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case keeps one case's a.fs and b.fs apart from another's.
        TempDir tmp;
        TestArchive a = base(), b = base();
        c.change(a, b);
        CliResult r = diff_of(a, b, tmp);
        // stderr is streamed on failure, so an unexpected status comes with its message.
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

// Builds one source tree with both games' builders and writes the same entries with TestArchive
// for each game. Every mixed pair must compare equal, because only extracted content counts.
TEST(DiffCommand, ArchivesOfEitherGameAndEitherBuilderCompareByTheirFiles) {
    TempDir t;
    std::filesystem::create_directories(t.file("src/MAPS"));
    std::filesystem::create_directories(t.file("src/SOUND"));
    const TestArchive model = base();
    // Each entry becomes src/<dir>/<name>, with the dir index picking one of the folders made
    // above; this includes the empty EMPTY.TXT.
    for (const auto& e : model.entries)
        test::write_bytes(t.file("src/" + model.dirs[static_cast<std::size_t>(e.dir)] + "/" + e.name), e.content);
    for (const char* game : {"bi", "chaser"}) {
        CliResult built = run_cli({"build", "--game", game, t.file("src"), t.file(std::string(game) + ".fs")});
        // ASSERT stops the test here, since the diffs below need both built files.
        ASSERT_EQ(built.code, 0) << built.err;
    }
    model.write(t.file("model.fs"));
    base(fs::Game::Chaser).write(t.file("model-chaser.fs"));

    // Each pair crosses the builder, the game or both. Status 0 with empty output means neither
    // shows up as a difference.
    for (auto [x, y] : {std::pair{"bi.fs", "chaser.fs"}, {"model.fs", "chaser.fs"}, {"model-chaser.fs", "bi.fs"}}) {
        SCOPED_TRACE(std::string(x) + " against " + y);
        CliResult r = run_cli({"diff", t.file(x), t.file(y)});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }

    // Replaces NOISE.BIN with other bytes of the same length. The rebuilt chaser2.fs then differs
    // from the model in that one file and is reported as modified, not as removed and added.
    test::write_bytes(t.file("src/MAPS/NOISE.BIN"), test::noise(20000, 2));
    ASSERT_EQ(run_cli({"build", "--game", "chaser", t.file("src"), t.file("chaser2.fs")}).code, 0);
    CliResult r = run_cli({"diff", t.file("model.fs"), t.file("chaser2.fs")});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "M\tMAPS\\NOISE.BIN\n");
}

TEST(DiffCommand, JsonListsNameAndStatusInUtf8) {
    TempDir tmp;
    TestArchive a = base(), b = base();
    // GONE exists only in a, the Windows-1250 name only in b, and BOOM.WAV (entries[2]) is
    // changed, giving one object of each status.
    a.entries.push_back(entry("GONE", {}, 1));
    b.entries.push_back(entry("\x8A\xE1RKA.TXT", test::bytes_of("new"), 1));  // "ŠáRKA.TXT" in Windows-1250
    b.entries[2].content[0] ^= 1;
    CliResult r = diff_of(a, b, tmp, true);
    EXPECT_EQ(r.code, 1) << r.err;
    // Parsing both sides compares JSON values, so spacing and key order do not matter but array
    // order does. The expected order is by name, and the name from the archive's code page comes
    // out as UTF-8.
    const auto j = nlohmann::json::parse(r.out);
    const auto expected = nlohmann::json::parse(R"([
        {"name": "SOUND\\BOOM.WAV", "status": "changed"},
        {"name": "SOUND\\GONE", "status": "removed"},
        {"name": "SOUND\\ŠáRKA.TXT", "status": "added"}])");
    EXPECT_EQ(j, expected);

    // With the same archive on both sides, the output is still a parseable empty array rather than
    // an empty string.
    CliResult same = diff_of(a, a, tmp, true);
    EXPECT_EQ(same.code, 0);
    EXPECT_EQ(nlohmann::json::parse(same.out), nlohmann::json::array());
}

// Any failure to read a needed piece ends with status 2 and nothing on stdout. stderr names the
// archive path followed by ': ' and the entry, plus the piece where one is listed.
TEST(DiffCommand, TroubleIsExitStatusTwoNamingTheArchiveAndTheEntry) {
    struct Case {
        const char* what;
        std::function<void(TestArchive& a, TestArchive& b)> change;
        std::string archive;  // "a.fs" or "b.fs"
        std::vector<std::string> err;
    };
    const std::vector<Case> cases = {
        {"a damaged piece on the newer side", [](TestArchive&, TestArchive& b) { damage_piece(b, 0, 1); }, "b.fs",
         {"entry MAPS\\LEVEL1.MAP", "piece 1"}},
        {"a damaged piece on the older side", [](TestArchive& a, TestArchive&) { damage_piece(a, 0, 2); }, "a.fs",
         {"entry MAPS\\LEVEL1.MAP", "piece 2"}},
        {"a damaged piece after the first difference",
         [](TestArchive&, TestArchive& b) {
             // A difference already in piece 0 does not end the reading: the damage in piece 2 is
             // still found and reported.
             b.entries[0].content[0] ^= 1;
             damage_piece(b, 0, 2);
         },
         "b.fs", {"entry MAPS\\LEVEL1.MAP", "piece 2"}},
        {"a damaged entry that was removed", [](TestArchive& a, TestArchive& b) {
             // Entry 1 is damaged in a and absent from b, so it would be a D line; reading it
             // still fails and gives status 2.
             damage_piece(a, 1, 0);
             b.entries.erase(b.entries.begin() + 1);
         },
         "a.fs", {"entry MAPS\\NOISE.BIN"}},
        {"a damaged entry that was added",
         [](TestArchive&, TestArchive& b) {
             b.entries.push_back(entry("NEW.BIN", long_text(), 0));
             // NEW.BIN is index 4, after the four base entries.
             damage_piece(b, 4, 1);
         },
         "b.fs", {"entry MAPS\\NEW.BIN"}},
        {"an entry past its expansion bound",
         [](TestArchive&, TestArchive& b) {
             // Replaces BOOM.WAV's stored data with an 8-slot table that names one piece in every
             // slot and lists 300 bytes. The expansion bound stops it with status 2.
             b.entries[2].stored(test::one_piece_in_every_slot(fs::Game::BattleIsle, 8));
             b.entries[2].unpacked_size = 300;
         },
         "b.fs", {"entry SOUND\\BOOM.WAV", "would expand to more than 32768 bytes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        TestArchive a = base(), b = base();
        c.change(a, b);
        CliResult r = diff_of(a, b, tmp);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        // Every message is prefixed by the path of the archive it came from, which tells the two
        // sides apart.
        EXPECT_THAT(r.err, HasSubstr(tmp.file(c.archive) + ": "));
        for (const auto& part : c.err) EXPECT_THAT(r.err, HasSubstr(part));
    }
}

// Archives that cannot be opened, a missing second path and an unknown option all give status 2.
// Each leaves stdout empty, and stderr contains the given text.
TEST(DiffCommand, UnopenableArchivesAndWrongUsageAreExitStatusTwo) {
    TempDir tmp;
    base().write(tmp.file("a.fs"));
    TestArchive not_one = base();
    // A lead byte of 1 makes the file fail to open as an archive.
    not_one.lead_byte = 1;
    not_one.write(tmp.file("lead.fs"));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The cases cover a missing file on either side, a file that is not an archive, a folder given
    // as an archive, too few paths and the misspelt option --jsn.
    const std::vector<Case> cases = {
        {{"diff", tmp.file("a.fs"), tmp.file("missing.fs")}, tmp.file("missing.fs")},
        {{"diff", tmp.file("missing.fs"), tmp.file("a.fs")}, tmp.file("missing.fs")},
        {{"diff", tmp.file("a.fs"), tmp.file("lead.fs")}, tmp.file("lead.fs")},
        {{"diff", tmp.file("a.fs"), tmp.path()}, tmp.path()},
        {{"diff", tmp.file("a.fs")}, "B"},
        {{"diff", tmp.file("a.fs"), tmp.file("a.fs"), "--jsn"}, "--jsn"},
    };
    for (const Case& c : cases) {
        // The last argument names each case in a failure.
        SCOPED_TRACE(c.args.back());
        CliResult r = run_cli(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr(c.err));
    }
}

}  // namespace
}  // namespace dravik
