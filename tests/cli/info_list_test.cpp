// dravik-cli info and list, run in-process: exit codes, the JSON that scripts read, and the
// one-line refusal on stderr.

#include "run_cli.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <vector>

namespace dravik {
namespace {

using test::entry;
using test::PieceMode;
using test::CliResult;
using test::run_cli;
using test::TempDir;
using test::TestArchive;
using ::testing::HasSubstr;

TestArchive sample(fs::Game game) {
    TestArchive a;
    a.game = game;
    // The folder and file names are bytes of a single-byte code page, and EMPTY.TXT has no
    // content.
    a.dirs = {"MAPS", "\xC8" "ESK\xC9"};  // "ČESKÉ"
    a.entries = {entry("LEVEL.DAT", test::repetitive(2000), 0).mode(PieceMode::Raw),
                 entry("\x8A" "UM.WAV", test::bytes_of("abc"), 1).code(0), entry("EMPTY.TXT", {}, 1)};
    return a;
}

TEST(InfoCommand, JsonGivesTheSummaryOfBothGames) {
    TempDir tmp;
    // Both games write to the same a.fs in turn; only the "game" key should differ.
    for (auto [game, key] : {std::pair{fs::Game::BattleIsle, "bi"}, std::pair{fs::Game::Chaser, "chaser"}}) {
        SCOPED_TRACE(key);
        const std::string path = sample(game).write(tmp.file("a.fs"));
        CliResult r = run_cli({"info", path, "--json"});
        ASSERT_EQ(r.code, 0) << r.err;
        auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["game"], key);
        EXPECT_EQ(j["dirs"], 2);
        EXPECT_EQ(j["files"], 3);
        EXPECT_EQ(j["size"], test::read_bytes(path).size());
        // needed is the sum of the entries' contents, 2000 + 3 + 0, shown rounded as 2 kB. The
        // size check of 6 makes sure no other key appears.
        EXPECT_EQ(j["needed"], 2003);
        EXPECT_EQ(j["needed_text"], "2 kB");
        EXPECT_EQ(j.size(), 6u);
    }
}

TEST(InfoCommand, PlainTextAndAnEmptyArchive) {
    TempDir tmp;
    CliResult r = run_cli({"info", sample(fs::Game::Chaser).write(tmp.file("c.fs"))});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Chaser"));
    EXPECT_THAT(r.out, HasSubstr("2 kB"));

    // An archive with one folder and no entries. No game is set, and info reports unknown and 0 B,
    // or "no files" in plain text.
    TestArchive empty;
    empty.dirs = {"ONLY"};
    const std::string path = empty.write(tmp.file("e.fs"));
    r = run_cli({"info", path, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["game"], "unknown");
    EXPECT_EQ(j["files"], 0);
    EXPECT_EQ(j["dirs"], 1);
    EXPECT_EQ(j["needed_text"], "0 B");
    r = run_cli({"info", path});
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.out, HasSubstr("no files"));
}

TEST(ListCommand, JsonListsEveryEntryWithUtf8Names) {
    TempDir tmp;
    auto a = sample(fs::Game::BattleIsle);
    auto built = a.build();
    // The .addon name shows the file is read without an .fs extension.
    test::write_bytes(tmp.file("b.addon"), built.bytes);
    CliResult r = run_cli({"list", tmp.file("b.addon"), "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    ASSERT_TRUE(j.is_array());
    ASSERT_EQ(j.size(), 3u);
    EXPECT_EQ(j[0]["index"], 0);
    EXPECT_EQ(j[0]["name"], "MAPS\\LEVEL.DAT");
    // The first entry's data lies at offset 1. The raw entry's packed size is its 2000 bytes plus
    // 8.
    EXPECT_EQ(j[0]["offset"], 1);
    EXPECT_EQ(j[0]["packed"], 8 + 2000);
    EXPECT_EQ(j[0]["unpacked"], 2000);
    EXPECT_EQ(j[0]["dir"], 0);
    EXPECT_EQ(j[0]["version"], 3);
    EXPECT_EQ(j[1]["name"], "\xC4\x8C" "ESK\xC3\x89\\\xC5\xA0" "UM.WAV");  // ČESKÉ\ŠUM.WAV
    // Offsets after the first are taken from the same build rather than from a fixed number.
    EXPECT_EQ(j[1]["offset"], built.offsets[1]);
    EXPECT_EQ(j[1]["version"], 1);
    EXPECT_EQ(j[2]["index"], 2);
    // The empty entry lists 0 packed bytes and belongs to folder 1.
    EXPECT_EQ(j[2]["packed"], 0);
    EXPECT_EQ(j[2]["dir"], 1);
}

TEST(ListCommand, PlainTextAlignsTheColumns) {
    TempDir tmp;
    CliResult r = run_cli({"list", sample(fs::Game::Chaser).write(tmp.file("c.fs"))});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> rows;
    for (std::string l; std::getline(lines, l);) rows.push_back(l);
    ASSERT_EQ(rows.size(), 4u);  // heading and three entries
    // Every row's name starts in the same column.
    const auto name_column = rows[0].find("NAME");
    // find gives byte positions, so these checks hold only while the columns before the name are
    // as wide in bytes on every row. Both names under ČESKÉ are matched by the UTF-8 bytes of Č.
    EXPECT_EQ(rows[1].find("MAPS\\LEVEL.DAT"), name_column);
    EXPECT_EQ(rows[2].find("\xC4\x8C" "ESK"), name_column);
    EXPECT_EQ(rows[3].find("\xC4\x8C" "ESK"), name_column);
}

TEST(ListCommand, ControlBytesInANameCannotSplitTheLineOrReachTheTerminal) {
    TempDir tmp;
    TestArchive a = sample(fs::Game::BattleIsle);
    // A line feed and an escape in a name are printed as \x0A and \x1B, so the row stays one line
    // and no escape byte reaches stdout.
    a.entries.push_back(entry("EVIL\n\x1B[2J.TXT", test::bytes_of("x"), 0));
    CliResult r = run_cli({"list", a.write(tmp.file("e.fs"))});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
    EXPECT_THAT(r.out, HasSubstr("MAPS\\EVIL\\x0A\\x1B[2J.TXT\n"));
}

TEST(ReadCommands, RefusalsAndUsageErrorsGiveTheirExitCodes) {
    TempDir tmp;
    TestArchive bad = sample(fs::Game::BattleIsle);
    bad.lead_byte = 0x01;
    const std::string not_archive = bad.write(tmp.file("not.fs"));
    TestArchive lying = sample(fs::Game::BattleIsle);
    // A header offset of 1 << 30 lies past the end of this small file, and the refusal names it.
    lying.header_offset = 1 << 30;
    const std::string lies = lying.write(tmp.file("lies.fs"));
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;  // part of the one line on stderr
    } cases[] = {
        {{"info", not_archive}, 1, not_archive + ": not an FS archive"},
        {{"list", not_archive, "--json"}, 1, not_archive + ": not an FS archive"},
        {{"info", lies, "--json"}, 1, lies + ": the header offset"},
        {{"list", tmp.file("missing.fs")}, 1, tmp.file("missing.fs")},
        {{"info"}, 2, ""},
        {{"list", "--bogus", not_archive}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        CliResult r = run_cli(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.err));
        // Refusals give 1 with exactly one line on stderr and nothing on stdout. Usage errors give
        // 2, and only their status is checked.
        if (c.code == 1) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
}

}  // namespace
}  // namespace dravik
