// Archives that lie, through every dravik-cli command that reads them. Each must end with
// exit status 1 and one line on stderr naming the archive, and never read outside the file
// (the sanitizer build checks the last part). What is left in the output folder depends on
// where the lie is found: an archive that cannot be opened, or an entry whose record lies,
// is refused before anything is written; a lie inside an entry's data is found after the
// folders are made, and leaves no file of that entry.
#include "run_cli.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace dravik {
namespace {

namespace stdfs = std::filesystem;
using test::Bytes;
using test::entry;
using test::CliResult;
using test::run_cli;
using test::TempDir;
using test::TestArchive;
using ::testing::HasSubstr;

// A piece table of the given slots (PieceOffset, StoredLength in the Battle Isle layout)
// followed by `tail`.
Bytes slots(std::vector<std::pair<std::int32_t, std::int32_t>> s, const Bytes& tail) {
    Bytes b(s.size() * fs::kSlotSize);
    for (std::size_t k = 0; k < s.size(); ++k) {
        fs::put_i32(&b[k * 8], s[k].first);
        fs::put_i32(&b[k * 8 + 4], s[k].second);
    }
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

TEST(MalformedArchives, EveryCommandRefusesWithOneLineNamingTheArchive) {
    const Bytes big_piece = test::lzss_encode(test::repetitive(20000));
    enum Stage {
        Opening,      // the catalogue is refused: every command fails, nothing is written
        EntryRecord,  // info and list succeed; extraction is refused before it writes anything
        EntryData,    // info and list succeed; extraction makes the folders, then stops
    };
    struct Case {
        const char* label;
        std::function<void(TestArchive&)> damage;
        Stage stage;
    };
    const Case cases[] = {
        {"a lead byte other than 0", [](TestArchive& a) { a.lead_byte = 1; }, Opening},
        {"a trailer pointing past the end", [](TestArchive& a) { a.header_offset = 1 << 30; }, Opening},
        {"a negative trailer", [](TestArchive& a) { a.header_offset = -24; }, Opening},
        {"a negative directory table", [](TestArchive& a) { a.dir_table_size = -8; }, Opening},
        {"two billion files", [](TestArchive& a) { a.file_count = 0x7FFFFFFF; }, Opening},
        {"names without terminators", [](TestArchive& a) { a.name_table = test::bytes_of("ABCDEFGH"); }, Opening},
        {"a record length of 18", [](TestArchive& a) { a.after_records = Bytes(2, 0); }, Opening},
        {"cut inside the records", [](TestArchive& a) { a.truncate_to = a.build().bytes.size() - 7; }, Opening},
        {"a directory index with no directory", [](TestArchive& a) { a.entries[0].in_dir(9); }, Opening},
        {"an unknown version", [](TestArchive& a) { a.entries[0].code(7); }, Opening},
        {"data past the end", [](TestArchive& a) { a.entries[0].record(1 << 20, 16, 10); }, EntryRecord},
        {"a negative packed size", [](TestArchive& a) { a.entries[0].record(1, -16, 10); }, EntryRecord},
        {"a piece table larger than its data",
         [](TestArchive& a) { a.entries[0].stored(slots({{4000, 0}}, {})); }, EntryData},
        {"an empty piece table", [](TestArchive& a) { a.entries[0].stored(slots({{0, 0}}, Bytes(8, 1))); }, EntryData},
        {"a slot outside the data", [](TestArchive& a) { a.entries[0].stored(slots({{16, 0}, {9999, 3}}, Bytes(8, 1))); },
         EntryData},
        {"a stored length past the data", [](TestArchive& a) { a.entries[0].stored(slots({{8, 500}}, Bytes(8, 1))); },
         EntryData},
        {"a negative stored length", [](TestArchive& a) { a.entries[0].stored(slots({{8, -1}}, Bytes(8, 1))); }, EntryData},
        {"a piece that expands past 16384 bytes",
         [&](TestArchive& a) {
             a.entries[0].stored(slots({{8, static_cast<std::int32_t>(big_piece.size())}}, big_piece));
         },
         EntryData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        TestArchive a;
        a.dirs = {"D"};
        a.entries = {entry("FIRST.DAT", test::repetitive(100)), entry("SECOND.DAT", test::bytes_of("ok"))};
        c.damage(a);
        const std::string archive = a.write(tmp.file("bad.fs"));
        const std::string out = tmp.file("out");
        stdfs::create_directory(out);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"info", archive}, {"list", archive, "--json"}, {"verify", archive},
              {"extract", archive, out}, {"extract", archive, out, "--match", "FIRST", "--jobs", "3"}}) {
            SCOPED_TRACE(args[0]);
            CliResult r = run_cli(args);
            const bool reads_entries = args[0] == "verify" || args[0] == "extract";
            if (c.stage != Opening && !reads_entries) {
                EXPECT_EQ(r.code, 0) << r.err;
                continue;
            }
            EXPECT_EQ(r.code, 1);
            EXPECT_THAT(r.err, HasSubstr(archive));
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
        if (c.stage == EntryData) {
            EXPECT_TRUE(stdfs::is_directory(out + "/D"));
            EXPECT_FALSE(stdfs::exists(out + "/D/FIRST.DAT"));
        } else {
            EXPECT_TRUE(stdfs::is_empty(out)) << "written although the refusal came first";
        }
    }
}

}  // namespace
}  // namespace dravik
