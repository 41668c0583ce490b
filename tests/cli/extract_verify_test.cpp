// dravik-cli extract and verify, run in-process: the files written, --match, --jobs, the
// warnings and failures on stderr, and the exit codes.

#include "run_cli.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace dravik {
namespace {

using test::Bytes;
using test::entry;
using test::read_bytes;
using test::CliResult;
using test::run_cli;
using test::TempDir;
using test::TestArchive;
using ::testing::HasSubstr;
using ::testing::Not;

// Three folders, the third with no entries, and four entries. Under Chaser the second entry is
// stored in the Smaller piece mode, so that archive also holds this mode.
TestArchive sample(fs::Game game) {
    TestArchive a;
    a.game = game;
    a.dirs = {"MAPS", "SOUND", "EMPTY"};
    a.entries = {entry("LEVEL1.MAP", test::repetitive(40000), 0), entry("level2.map", test::noise(20000), 0),
                 entry("BOOM.WAV", test::noise(100), 1).code(0), entry("PIC.JPG", test::repetitive(500), 1)};
    if (game == fs::Game::Chaser) a.entries[1].mode(test::PieceMode::Smaller);
    return a;
}

// Returns paths relative to root with '/' after folders, sorted so the result does not depend on
// iteration order. A folder with nothing below it still shows up, and the iterator throws if root
// is missing.
std::vector<std::string> files_below(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        out.push_back(std::filesystem::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

// Every entry of each game's sample must come out byte for byte under one and three jobs, with
// nothing on stderr.
TEST(ExtractCommand, WholeArchiveOfEitherGameOnAnyThreadCount) {
    for (auto game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(std::string(game == fs::Game::Chaser ? "chaser" : "bi") + " jobs " + jobs);
            TempDir tmp;
            TestArchive a = sample(game);
            a.write(tmp.file("a.fs"));
            CliResult r = run_cli({"extract", tmp.file("a.fs"), tmp.file("out"), "--jobs", jobs});  // out is created
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_THAT(r.out, HasSubstr("extracted 4 files"));
            // EMPTY/ holds no entries yet is still created, and level2.map keeps its lower-case
            // name on disk.
            EXPECT_EQ(files_below(tmp.file("out")),
                      (std::vector<std::string>{"EMPTY/", "MAPS/", "MAPS/LEVEL1.MAP", "MAPS/level2.map", "SOUND/",
                                                "SOUND/BOOM.WAV", "SOUND/PIC.JPG"}));
            for (const auto& e : a.entries) {
                std::string dir = a.dirs[static_cast<std::size_t>(e.dir)];
                EXPECT_EQ(read_bytes(tmp.file("out/" + dir + "/" + e.name)), e.content) << e.name;
            }
        }
    }
}

// Each --match is looked for as a case-folded part of dir\name. "level" catches both maps, and
// "maps\LEVEL1" needs the backslash path. Several --match options give the union, and a pattern
// matching nothing still succeeds with an empty output folder. Only folders that receive a file
// are made.
TEST(ExtractCommand, MatchPicksEntriesByTheSearchRule) {
    struct Case {
        std::vector<std::string> matches;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {{"level"}, {"MAPS/", "MAPS/LEVEL1.MAP", "MAPS/level2.map"}},
        {{"maps\\LEVEL1"}, {"MAPS/", "MAPS/LEVEL1.MAP"}},
        {{"wav", "2.MAP"}, {"MAPS/", "MAPS/level2.map", "SOUND/", "SOUND/BOOM.WAV"}},
        {{"nothing"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matches.front());
        TempDir tmp;
        sample(fs::Game::BattleIsle).write(tmp.file("a.fs"));
        std::vector<std::string> args = {"extract", tmp.file("a.fs"), tmp.file("out")};
        for (const auto& m : c.matches) {
            args.push_back("--match");
            args.push_back(m);
        }
        CliResult r = run_cli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(files_below(tmp.file("out")), c.files);
    }
}

TEST(ExtractCommand, SizeMismatchIsAWarningAndJpgNamesAreExcepted) {
    TempDir tmp;
    TestArchive a = sample(fs::Game::BattleIsle);
    // level2.map lists one byte more than it holds, and PIC.JPG lists 7 of its 500. Only the first
    // gives a warning, and extract still exits 0 without writing error_log.txt.
    a.entries[1].unpacked_size = 20001;
    a.entries[3].unpacked_size = 7;
    a.write(tmp.file("a.fs"));
    CliResult r = run_cli({"extract", tmp.file("a.fs"), tmp.file("out")});
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.err, HasSubstr("MAPS\\level2.map: 20000 bytes, the archive lists 20001"));
    EXPECT_THAT(r.err, Not(HasSubstr("PIC.JPG")));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("out/error_log.txt")));

    // verify treats the same mismatch as a failure: status 1 and a count of failing entries out of
    // all four.
    CliResult v = run_cli({"verify", tmp.file("a.fs"), "--jobs", "2"});
    EXPECT_EQ(v.code, 1);
    EXPECT_THAT(v.err, HasSubstr("MAPS\\level2.map: 20000 bytes, the archive lists 20001"));
    EXPECT_THAT(v.err, HasSubstr("1 of 4 entries"));
}

TEST(VerifyCommand, SoundArchivePassesAndNothingIsWritten) {
    TempDir tmp;
    sample(fs::Game::Chaser).write(tmp.file("a.fs"));
    // Listing the folder before and after shows that verify writes nothing, while it still reports
    // all entries as good.
    auto before = files_below(tmp.path());
    CliResult r = run_cli({"verify", tmp.file("a.fs")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("all 4 entries"));
    EXPECT_EQ(files_below(tmp.path()), before);
}

// A few KB that would write about 10 MB: one piece named in all 200 slots of a piece table,
// and three records sharing that EntryData, each declaring 10 bytes.
TEST(ExtractCommand, ExpansionBombIsRefusedByExtractAndVerify) {
    TempDir tmp;
    TestArchive a;
    a.game = fs::Game::Chaser;
    a.dirs = {"MAPS"};
    const Bytes bomb = test::one_piece_in_every_slot(a.game, 200);
    a.entries = {entry("GOOD.DAT", test::repetitive(100)), entry("BOMB1", {}).stored(bomb)};
    a.entries[1].unpacked_size = 10;
    // Builds once to learn where BOMB1's data lands, then adds two records that point at that same
    // data and size, each listing 10 bytes.
    const std::int32_t shared_offset = a.build().offsets[1];
    for (const char* name : {"BOMB2", "BOMB3"})
        a.entries.push_back(entry(name, {}).record(shared_offset, static_cast<std::int32_t>(bomb.size()), 10));
    // Only entries 0 and 1 are named here, the two that carry data of their own.
    a.data_order = std::vector<std::size_t>{0, 1};
    a.write(tmp.file("a.fs"));
    // The archive stays under 8000 bytes although its three bomb records would expand far beyond
    // that.
    ASSERT_LT(std::filesystem::file_size(tmp.file("a.fs")), 8000u);

    // Both commands, under one and three jobs, must stop with status 1 and exactly one stderr line
    // naming the archive and BOMB1. The shared records behind it therefore add no further lines.
    for (const char* command : {"extract", "verify"}) {
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(std::string(command) + " --jobs " + jobs);
            // Each job count extracts into its own folder.
            const std::string out = tmp.file(std::string("out") + jobs);
            std::vector<std::string> args = {command, tmp.file("a.fs")};
            if (command == std::string("extract")) args.push_back(out);
            args.insert(args.end(), {"--jobs", jobs});
            CliResult r = run_cli(args);
            EXPECT_EQ(r.code, 1);
            EXPECT_THAT(r.err, HasSubstr(tmp.file("a.fs") + ": entry MAPS\\BOMB1: "));
            EXPECT_THAT(r.err, HasSubstr("it would expand to more than 32768 bytes"));
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one clear error
            if (command == std::string("extract")) {  // the partial files are gone, the sound entry stays
                EXPECT_EQ(files_below(out), (std::vector<std::string>{"MAPS/", "MAPS/GOOD.DAT"}));
            }
        }
    }
}

TEST(ExtractCommand, RefusalsAndUsageErrors) {
    TempDir tmp;
    TestArchive a = sample(fs::Game::BattleIsle);
    a.write(tmp.file("a.fs"));
    TestArchive hostile = a;
    // A name that climbs two folders up when its backslashes are taken as separators.
    hostile.entries[0].name = "..\\..\\ESCAPE";
    hostile.write(tmp.file("hostile.fs"));
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // Failures of the run give 1. Bad usage gives 2: a zero job count, a missing output folder
    // argument, or verify without an archive. An empty message checks only the status.
    const std::vector<Case> cases = {
        {{"extract", tmp.file("a.fs"), tmp.file("no/such/out")}, 1, "the output folder does not exist"},
        {{"extract", tmp.file("hostile.fs"), tmp.file("out")}, 1, "refusing to write it"},
        {{"extract", tmp.file("missing.fs"), tmp.file("out")}, 1, "missing.fs"},
        {{"extract", tmp.file("a.fs"), tmp.file("out"), "--jobs", "0"}, 2, ""},
        {{"extract", tmp.file("a.fs")}, 2, ""},
        {{"verify"}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        CliResult r = run_cli(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
    // Nothing appeared beside the archives; "out" itself may have been made for the hostile one.
    for (const auto& f : files_below(tmp.path())) EXPECT_THAT(f, Not(HasSubstr("ESCAPE")));
    // The missing output folder is reported, not created.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("no")));
}

TEST(ExtractCommand, ProgressBarOnlyOnATerminalAndErasedAtTheEnd) {
    TempDir tmp;
    sample(fs::Game::BattleIsle).write(tmp.file("a.fs"));
    // The second argument of run_cli switches the terminal case. Without it, extract writes
    // nothing to stderr.
    CliResult plain = run_cli({"extract", tmp.file("a.fs"), tmp.file("out1")}, false);
    EXPECT_EQ(plain.err, "");
    CliResult bar = run_cli({"extract", tmp.file("a.fs"), tmp.file("out2")}, true);
    ASSERT_EQ(bar.code, 0);
    EXPECT_THAT(bar.err, HasSubstr("extracting ["));
    // The bar reaches 100.0 % before it is erased.
    EXPECT_THAT(bar.err, HasSubstr("100.0 %"));
    EXPECT_EQ(bar.err.back(), '\r');  // the line is cleared for what follows
}

}  // namespace
}  // namespace dravik
