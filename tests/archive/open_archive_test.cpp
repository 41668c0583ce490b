// Opening archives into the Catalogue: sound archives of both games, the record-length rule,
// large counts, progress and cancelling, and the refusal of every kind of malformed file.
#include "archive/open_archive.h"

#include "progress_log.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace dravik {
namespace {

using test::entry;
using test::PieceMode;
using test::TempDir;
using test::TestArchive;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Raw pieces keep these fixtures independent of the codec: opening never reads EntryData.
test::TestEntry raw_file(const std::string& name, std::size_t size, std::int32_t dir = 0) {
    // A raw entry keeps its data as plain bytes: repetitive filler of size bytes, in directory
    // dir.
    return entry(name, test::repetitive(size), dir).mode(PieceMode::Raw);
}

TEST(OpenArchive, ReadsABattleIsleArchiveWithEveryVersionCode) {
    TempDir tmp;
    TestArchive a;
    a.game = fs::Game::BattleIsle;
    a.dirs = {"MAPS", "MAPS\\EXTRA", "EMPTY"};
    // Codes 0 and 2 and the default Battle Isle code sit side by side here. ZERO.DAT has no bytes.
    a.entries = {raw_file("LEVEL1.DAT", 40000, 1), entry("README.TXT", test::bytes_of("plain text"), 0).code(0),
                 raw_file("CHASER.BIN", 100, 0).code(2), entry("ZERO.DAT", {}, 2)};
    a.data_order = std::vector<std::size_t>{2, 0, 1};  // data need not follow record order
    auto built = a.build();
    test::write_bytes(tmp.file("bi.addon"), built.bytes);

    Catalogue cat = open_archive(tmp.file("bi.addon"));

    EXPECT_EQ(cat.path, tmp.file("bi.addon"));
    EXPECT_EQ(cat.file_size, built.bytes.size());
    EXPECT_EQ(cat.game, fs::Game::BattleIsle);
    EXPECT_EQ(cat.record_length, 20);
    // The header offset the builder used is found again through the trailer.
    EXPECT_EQ(cat.header.header_offset, built.header_offset);
    EXPECT_EQ(cat.header.game_constant, fs::kGameConstantBattleIsle);
    EXPECT_EQ(cat.dir_count(), 3);
    EXPECT_EQ(cat.file_count(), 4);
    EXPECT_EQ(cat.dir_names, (std::vector<std::string>{"MAPS", "MAPS\\EXTRA", "EMPTY"}));
    EXPECT_TRUE(cat.notice.empty());
    ASSERT_EQ(cat.entries.size(), 4u);

    // Names join the directory and the file name with one backslash. Code 0 reads as Version 1,
    // code 2 as Version 2, and the default as Version 3.
    struct Expected {
        const char* name;
        std::uint32_t dir;
        std::uint8_t version;
        std::int32_t unpacked;
    } expected[] = {{"MAPS\\EXTRA\\LEVEL1.DAT", 1, 3, 40000},
                    {"MAPS\\README.TXT", 0, 1, 10},
                    {"MAPS\\CHASER.BIN", 0, 2, 100},
                    {"EMPTY\\ZERO.DAT", 2, 3, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const FileEntry& e = cat.entries[i];
        EXPECT_EQ(e.name, expected[i].name);
        EXPECT_EQ(e.dir_index, expected[i].dir);
        EXPECT_EQ(e.version, expected[i].version);
        EXPECT_EQ(e.unpacked_size, expected[i].unpacked);
        EXPECT_EQ(e.offset, built.offsets[i]);
        // An empty file has no entry data, so value_or gives 0 for its packed size.
        EXPECT_EQ(static_cast<std::size_t>(e.packed_size), a.entry_data(a.entries[i]).value_or(test::Bytes{}).size());
    }
    // The data were written in the order 2, 0, 1: entry 2 right after the lead byte.
    EXPECT_EQ(cat.entries[2].offset, 1);
    EXPECT_EQ(cat.entries[3].offset, 1);  // an empty file owns no data
    EXPECT_EQ(cat.entries[3].packed_size, 0);
    // The plain sizes sum to 40000 + 10 + 100 = 40110. The empty file adds nothing.
    EXPECT_EQ(cat.needed_space, 40000 + 10 + 100);
}

TEST(OpenArchive, ReadsAChaserArchiveWithNamesAboveAscii) {
    TempDir tmp;
    TestArchive a;
    a.game = fs::Game::Chaser;
    a.dirs = {"M\xC1PY", "ZVUK"};  // "MÁPY" in Windows-1250
    a.entries = {raw_file("\x8A" "ACH.DAT", 5, 0), raw_file("HUDBA.WAV", 70000, 1).code(0), entry("NIC", {}, 1)};
    const std::string path = a.write(tmp.file("game.fs"));

    Catalogue cat = open_archive(path);

    EXPECT_EQ(cat.game, fs::Game::Chaser);
    EXPECT_EQ(cat.record_length, 16);
    ASSERT_EQ(cat.entries.size(), 3u);
    EXPECT_EQ(cat.entries[0].name, "M\xC1PY\\\x8A" "ACH.DAT");  // bytes unchanged, one backslash
    EXPECT_EQ(cat.entries[0].version, 2);
    EXPECT_EQ(cat.entries[1].name, "ZVUK\\HUDBA.WAV");
    // Code 0 reads as Version 1, which stores the file whole, so its packed size equals its 70000
    // plain bytes.
    EXPECT_EQ(cat.entries[1].version, 1);
    EXPECT_EQ(cat.entries[1].packed_size, 70000);
    EXPECT_EQ(cat.entries[2].dir_index, 1u);
    // 5 + 70000 + 0.
    EXPECT_EQ(cat.needed_space, 70005);
}

TEST(OpenArchive, ReadsTheTablesInSequenceAsTheGamesDo) {
    // A directory table declared 2 bytes longer than its names: the file names are still read
    // from where the directory names end, and the records from where the file names end.
    TempDir tmp;
    TestArchive a;
    a.game = fs::Game::Chaser;
    a.dirs = {"AB", "C"};
    a.entries = {raw_file("X.DAT", 7, 1), raw_file("Y.DAT", 9, 0)};
    // "AB\0C\0" is 5 bytes, but the header claims 7.
    a.dir_table_size = 5 + 2;
    // The record length is worked out from the bytes between the declared tables and the trailer.
    // The 2 bytes by which the tables are overstated come back here, so 32 bytes over 2 files
    // still give 16.
    a.after_records = {0, 0};  // keeps the record length at 16
    Catalogue cat = open_archive(a.write(tmp.file("seq.fs")));
    ASSERT_EQ(cat.entries.size(), 2u);
    // The name table is read from byte 5 of the tables, not byte 7, so X.DAT and Y.DAT come out
    // whole.
    EXPECT_EQ(cat.entries[0].name, "C\\X.DAT");
    EXPECT_EQ(cat.entries[1].name, "AB\\Y.DAT");
    EXPECT_EQ(cat.entries[1].unpacked_size, 9);
}

TEST(OpenArchive, NeededSpaceIsSixtyFourBitAndIgnoresNegativeSizes) {
    TempDir tmp;
    TestArchive a;
    a.dirs = {"D"};
    // record(1, 0, n) gives offset 1, packed size 0 and unpacked size n. Three entries of
    // 2000000000 bytes sum to 6000000000, beyond an int32.
    for (int i = 0; i < 3; ++i) a.entries.push_back(entry("BIG" + std::to_string(i)).record(1, 0, 2'000'000'000));
    // A negative unpacked size adds nothing to the total.
    a.entries.push_back(entry("LIAR").record(1, 0, -500));
    Catalogue cat = open_archive(a.write(tmp.file("big.fs")));
    EXPECT_EQ(cat.needed_space, 6'000'000'000LL);
}

TEST(OpenArchive, TellsTheGameFromTheLowEightBitsOfTheQuotient) {
    // The quotient is the bytes between the name table and the trailer, divided by the file count.
    // Only its low 8 bits choose the game: 276 & 255 = 20 and 272 & 255 = 16, while 18 and 17
    // match neither game.
    struct Case {
        const char* what;
        fs::Game written;
        int files;
        std::size_t padding;  // bytes after the records
        int expected;         // record length, or 0 for a refusal
        int refused_value;
    } cases[] = {
        {"plain Battle Isle", fs::Game::BattleIsle, 2, 0, 20, 0},
        {"plain Chaser", fs::Game::Chaser, 2, 0, 16, 0},
        {"quotient 276 reads as Battle Isle", fs::Game::BattleIsle, 1, 256, 20, 0},
        {"quotient 276 over two files", fs::Game::BattleIsle, 2, 512, 20, 0},
        {"quotient 272 reads as Chaser", fs::Game::Chaser, 1, 256, 16, 0},
        {"quotient 18 is refused", fs::Game::Chaser, 1, 2, 0, 18},
        {"quotient 17 is refused (truncated toward zero)", fs::Game::Chaser, 2, 3, 0, 17},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestArchive a;
        a.game = c.written;
        a.dirs = {"D"};
        for (int i = 0; i < c.files; ++i) a.entries.push_back(raw_file("F" + std::to_string(i), 3));
        // Padding after the records raises the quotient. One 20-byte Battle Isle record plus 256
        // gives 276; two 16-byte Chaser records plus 3 bytes give 35 / 2 = 17.
        a.after_records.assign(c.padding, 0xEE);
        const std::string path = a.write(tmp.file("q.fs"));
        if (c.expected) {
            Catalogue cat = open_archive(path);
            EXPECT_EQ(cat.record_length, c.expected);
            EXPECT_EQ(cat.game, c.expected == 20 ? fs::Game::BattleIsle : fs::Game::Chaser);
            EXPECT_EQ(cat.entries.size(), static_cast<std::size_t>(c.files));
            // Each file is still read with the record length its low bits chose.
            EXPECT_EQ(cat.entries.back().unpacked_size, 3);
        } else {
            try {
                open_archive(path);
                ADD_FAILURE() << "opened";
            } catch (const ArchiveError& e) {
                EXPECT_EQ(e.kind(), ErrorKind::UnknownArchiveType);
                // The error carries the quotient it refused.
                EXPECT_EQ(e.value(), c.refused_value);
                EXPECT_THAT(e.what(), StartsWith(path + ": "));
                EXPECT_THAT(e.what(), HasSubstr(std::to_string(c.refused_value)));
            }
        }
    }
}

TEST(ComputeRecordLength, ReproducesSigned32BitArithmetic) {
    ArchiveHeader h;
    h.header_offset = 1;
    h.dir_table_size = 0;
    h.name_table_size = 0;
    const std::uint64_t fixed = 1 + 28;  // header offset + header + trailer
    // The remainder is taken as a signed 32-bit value and divided by the file count, truncating
    // toward zero, and the low 8 bits of the quotient are returned. So -50 / 3 = -16, whose low
    // byte is 240, and 55 / 3 = 18. INT32_MIN divided by 1 or -1 gives 0.
    struct Case {
        std::uint64_t rest;  // file length minus the fixed part
        std::int32_t files;
        int expected;
    } cases[] = {
        {40, 2, 20},
        {(1ull << 32) + 60, 3, 20},   // a length beyond 4 GiB wraps as the int32 did
        {(1ull << 32) - 50, 3, 240},  // -50 as int32: -16 truncated toward zero, not -17
        {(1ull << 31), 1, 0},         // INT32_MIN / 1
        {(1ull << 31), -1, 0},        // INT32_MIN / -1: no overflow here
        {55, 3, 18},                  // truncated toward zero
        {123, 0, 0},                  // no files, no record length
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        h.file_count = c.files;
        EXPECT_EQ(compute_record_length(fixed + c.rest, h), c.expected);
    }
}

TEST(OpenArchive, HoldsCountsBeyondTheOldFixedTables) {
    TempDir tmp;
    for (int files : {7000, 7001, 20001}) {
        SCOPED_TRACE(files);
        TestArchive a;
        a.game = fs::Game::Chaser;
        // 5002 directories, with up to 20001 files spread across them.
        for (int d = 0; d < 5002; ++d) a.dirs.push_back("D" + std::to_string(d));
        for (int i = 0; i < files; ++i) a.entries.push_back(entry("F" + std::to_string(i), {}, i % 5002));
        Catalogue cat = open_archive(a.write(tmp.file("many.fs")));
        ASSERT_EQ(cat.entries.size(), static_cast<std::size_t>(files));
        EXPECT_EQ(cat.dir_names.size(), 5002u);
        // File i lies in directory i % 5002, so F20000 lies in D4994.
        EXPECT_EQ(cat.entries.back().name, "D" + std::to_string((files - 1) % 5002) + "\\F" + std::to_string(files - 1));
        // 7000 files still leave the list selectable; 7001 and 20001 do not.
        EXPECT_EQ(file_list_selectable(cat.file_count()), files <= 7000);
    }
}

TEST(OpenArchive, AnArchiveWithoutFilesOpensEmptyWithANotice) {
    TempDir tmp;
    TestArchive a;
    a.dirs = {"KEPT", "ALSO"};
    const std::string path = a.write(tmp.file("empty.fs"));
    Catalogue cat = open_archive(path);
    // Without files there is no record length to work out, so the game stays Unknown and the open
    // ends with a notice instead of an error.
    EXPECT_EQ(cat.game, fs::Game::Unknown);
    EXPECT_EQ(cat.record_length, 0);
    EXPECT_TRUE(cat.entries.empty());
    EXPECT_EQ(cat.dir_names, (std::vector<std::string>{"KEPT", "ALSO"}));
    EXPECT_EQ(cat.needed_space, 0);
    EXPECT_THAT(cat.notice, StartsWith(path + ": "));
}

// Records the phase names and every gauge, checking each gauge's bounds, and counts stop checks.
// stop_requested answers true exactly on check number stop_at_check.
struct RecordingProgress : Progress {
    std::vector<std::string> phases;  // and "idle" at the end
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gauges;
    int stop_checks = 0;
    int stop_at_check = -1;
    void phase(Phase which, const std::string&) override { phases.push_back(test::phase_name(which)); }
    void idle() override { phases.push_back("idle"); }
    void gauge(Gauge which, std::uint64_t done, std::uint64_t total) override {
        EXPECT_EQ(which, Gauge::Overall);
        EXPECT_LE(done, total);
        gauges.emplace_back(done, total);
    }
    bool stop_requested() override { return ++stop_checks == stop_at_check; }
};

TEST(OpenArchive, ReportsEveryPhaseAndReachesTheEndOfEachGauge) {
    TempDir tmp;
    TestArchive a;
    a.dirs = {"A", "B", "C"};
    for (int i = 0; i < 1000; ++i) a.entries.push_back(entry("F" + std::to_string(i), {}, i % 3));
    const std::string path = a.write(tmp.file("p.fs"));
    RecordingProgress p;
    open_archive(path, p);
    EXPECT_EQ(p.phases, (std::vector<std::string>{"ReadingInfo", "ReadingDirectories", "ReadingFileNames",
                                                  "CountingSpace", "ReadingList", "idle"}));
    // At least three gauges must reach 1000 of 1000, and one must reach the 3 directories.
    EXPECT_GE(std::count(p.gauges.begin(), p.gauges.end(), std::make_pair<std::uint64_t, std::uint64_t>(1000, 1000)), 3);
    EXPECT_NE(std::find(p.gauges.begin(), p.gauges.end(), std::make_pair<std::uint64_t, std::uint64_t>(3, 3)),
              p.gauges.end());
    EXPECT_GT(p.stop_checks, 10);  // the face gets to check for a stop within the phases, not only between them
}

TEST(OpenArchive, StopsWhenTheFaceAsksAndLeavesNoFile) {
    TempDir tmp;
    TestArchive a;
    a.dirs = {"A"};
    for (int i = 0; i < 2000; ++i) a.entries.push_back(entry("F" + std::to_string(i)));
    const std::string path = a.write(tmp.file("c.fs"));
    // Stops are asked at checks ranging from the very first to ones deep inside the phases.
    for (int stop : {1, 4, 12, 15, 25}) {
        SCOPED_TRACE(stop);
        RecordingProgress p;
        p.stop_at_check = stop;
        EXPECT_THROW(open_archive(path, p), Cancelled);
        // idle is reported even when the open is cancelled.
        EXPECT_EQ(p.phases.back(), "idle");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);  // only the archive
    }
}

// A sound Battle Isle archive that each malformed case below changes in one way.
TestArchive sound_archive() {
    TestArchive a;
    // "MAPS\0SND\0" is the 9-byte directory table that the messages below quote.
    a.dirs = {"MAPS", "SND"};
    // C.TXT, under code 0, is the last record, so its version code 0 forms the archive's last four
    // bytes before the trailer.
    a.entries = {raw_file("A.DAT", 300, 0), raw_file("B.WAV", 20, 1), entry("C.TXT", test::bytes_of("abc"), 1).code(0)};
    return a;
}

TEST(OpenArchive, RefusesMalformedArchivesWithoutReadingOutside) {
    using K = ErrorKind;
    // The sound archive's length, from which the cutting cases and the trailer cases count back.
    const std::size_t sound_size = sound_archive().bytes().size();
    // Cutting off the last 4 bytes turns C.TXT's version code 0 into the trailer, hence "header
    // offset 0". An offset of size - 27 leaves 27 bytes where the 24-byte header and the 4-byte
    // trailer need 28. 100 names cannot fit into 9 bytes, since each needs at least its
    // terminating zero.
    struct Case {
        const char* what;
        std::function<void(TestArchive&)> change;
        K kind;
        const char* message;  // part of the message after "PATH: "
        // Refused after the header was read: the error carries it and the file's length, so
        // the window shows them without opening the file again.
        bool carries_header = true;
    } cases[] = {
        {"cut to 10 bytes", [](TestArchive& a) { a.truncate_to = 10; }, K::ArchiveTooShort, "too short", false},
        {"cut to its lead byte", [](TestArchive& a) { a.truncate_to = 1; }, K::ArchiveTooShort, "too short", false},
        {"cut to nothing", [](TestArchive& a) { a.truncate_to = 0; }, K::ArchiveTooShort, "empty", false},
        {"cut before the trailer", [&](TestArchive& a) { a.truncate_to = sound_size - 4; }, K::ArchiveHeader,
         "header offset 0", false},
        {"cut inside the records", [&](TestArchive& a) { a.truncate_to = sound_size - 9; }, K::ArchiveHeader, ""},
        {"trailer beyond the file", [](TestArchive& a) { a.header_offset = 1'000'000; }, K::ArchiveHeader, "header offset 1000000", false},
        {"trailer 0", [](TestArchive& a) { a.header_offset = 0; }, K::ArchiveHeader, "header offset 0", false},
        {"trailer negative", [](TestArchive& a) { a.header_offset = -7; }, K::ArchiveHeader, "header offset -7", false},
        {"trailer leaves no room for the header",
         [&](TestArchive& a) { a.header_offset = static_cast<std::int32_t>(sound_size) - 27; }, K::ArchiveHeader,
         "lies outside the file", false},
        {"trailer points into the data", [](TestArchive& a) { a.header_offset = 5; }, K::ArchiveHeader, ""},
        {"negative directory table size", [](TestArchive& a) { a.dir_table_size = -1; }, K::ArchiveHeader,
         "negative directory table size"},
        {"negative directory count", [](TestArchive& a) { a.dir_count = -2; }, K::ArchiveHeader, "negative directory count"},
        {"negative name table size", [](TestArchive& a) { a.name_table_size = -100; }, K::ArchiveHeader,
         "negative name table size"},
        {"negative file count", [](TestArchive& a) { a.file_count = -1; }, K::ArchiveHeader, "negative file count"},
        {"name table overruns the trailer", [](TestArchive& a) { a.name_table_size = 0x7FFFFFF0; }, K::ArchiveHeader,
         "run past the end of the file"},
        {"directory table overruns the trailer", [](TestArchive& a) { a.dir_table_size = 1000; }, K::ArchiveHeader,
         "run past the end of the file"},
        {"more directories than table bytes", [](TestArchive& a) { a.dir_count = 100; }, K::ArchiveHeader,
         "100 directory names in a table of 9 bytes"},
        {"more files than table bytes", [](TestArchive& a) { a.file_count = 0x10000000; }, K::ArchiveHeader,
         "268435456 file names"},
        {"directory name without terminator",
         [](TestArchive& a) { a.dir_table = test::bytes_of(std::string("MAPS\0S", 6)); },
         K::ArchiveNames, "directory name 2 of 2 has no terminating zero"},
        {"file name without terminator inside the tables",
         [](TestArchive& a) { a.name_table = test::bytes_of(std::string("A.DAT\0B.WAV\0C.TXT", 17)); }, K::ArchiveNames,
         "file name 3 of 3 has no terminating zero"},
        {"directory index out of range", [](TestArchive& a) { a.entries[1].dir = 2; }, K::ArchiveRecords,
         "entry 1 (B.WAV) names directory 2, but the archive has 2 directories"},
        {"negative directory index", [](TestArchive& a) { a.entries[2].dir = -1; }, K::ArchiveRecords, "names directory -1"},
        {"Battle Isle VersionCode 1", [](TestArchive& a) { a.entries[2].version_code = 1; }, K::ArchiveVersionCode,
         "entry 2 (C.TXT) has the storage code 1"},
        {"Battle Isle VersionCode 4", [](TestArchive& a) { a.entries[0].version_code = 4; }, K::ArchiveVersionCode,
         "storage code 4"},
        {"Chaser VersionCode 3",
         [](TestArchive& a) {
             // A Chaser archive refuses code 3.
             a.game = fs::Game::Chaser;
             a.entries[1].version_code = 3;
         },
         K::ArchiveVersionCode, "entry 1 (B.WAV) has the storage code 3, which Chaser"},
        {"first byte 0x01 with sound tables", [](TestArchive& a) { a.lead_byte = 0x01; }, K::NotAnArchive, "0x01", false},
        {"first byte 0x01 and a lying trailer",
         [](TestArchive& a) {
             // The wrong lead byte is reported even when the trailer would also be refused.
             a.lead_byte = 0x01;
             a.header_offset = -1;
         },
         K::NotAnArchive, "first byte", false},
        {"records of 18 bytes",
         [](TestArchive& a) {
             // Two more bytes per Chaser record give 18-byte records, which match neither game.
             a.game = fs::Game::Chaser;
             a.after_records.assign(2 * a.entries.size(), 0xEE);
         },
         K::UnknownArchiveType, "18 bytes long"},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestArchive a = sound_archive();
        c.change(a);
        // Each case writes its own changed copy over the same file.
        const std::string path = a.write(tmp.file("bad.fs"));
        try {
            open_archive(path);
            ADD_FAILURE() << "opened";
        } catch (const ArchiveError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_THAT(e.what(), StartsWith(path + ": "));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
            // Only refusals that happen after the header was read carry it.
            ASSERT_EQ(e.header().has_value(), c.carries_header);
            if (!c.carries_header) {
                // Without a header, the file size is not carried either and reads as 0.
                EXPECT_EQ(e.file_size(), 0u);
                continue;
            }
            // The carried header must equal a fresh read of the same file, field by field.
            const InputFile reopened(path);
            const ArchiveHeader h = *e.header(), again = read_archive_header(reopened);
            EXPECT_EQ(e.file_size(), reopened.size());
            const std::int32_t carried[] = {h.header_block_size, h.game_constant, h.dir_table_size, h.dir_count,
                                            h.name_table_size, h.file_count, h.header_offset};
            const std::int32_t read[] = {again.header_block_size, again.game_constant, again.dir_table_size,
                                         again.dir_count, again.name_table_size, again.file_count,
                                         again.header_offset};
            EXPECT_TRUE(std::equal(std::begin(carried), std::end(carried), std::begin(read)));
            if (!a.header_offset && !a.truncate_to) {  // the true trailer: the fields as written
                // Counts left unchanged fall back to the sound archive's 2 directories and 3
                // files.
                EXPECT_EQ(h.dir_count, a.dir_count.value_or(2));
                EXPECT_EQ(h.file_count, a.file_count.value_or(3));
            }
        }
    }
}

TEST(OpenArchive, RefusedVersionCodeCarriesTheCode) {
    TempDir tmp;
    TestArchive a = sound_archive();
    a.entries[0].version_code = 7;
    try {
        open_archive(a.write(tmp.file("v.fs")));
        FAIL() << "opened";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::ArchiveVersionCode);
        // value() holds the refused code itself.
        EXPECT_EQ(e.value(), 7);
    }
}

TEST(OpenArchive, AMissingFileIsAPlainErrorNamingIt) {
    TempDir tmp;
    try {
        open_archive(tmp.file("missing.fs"));
        FAIL() << "opened";
    } catch (const ArchiveError&) {
        FAIL() << "not an archive error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr(tmp.file("missing.fs")));
    }
}

TEST(Catalogue, DisplayNameIsTheTextAfterTheLastBackslashOrColon) {
    const std::pair<const char*, const char*> cases[] = {
        {"MAPS\\A.DAT", "A.DAT"},
        {"MAPS\\SUB\\A.DAT", "A.DAT"},
        {"D\\C:NAME", "NAME"},        // a colon cuts as a backslash does
        {"D:X\\Y", "Y"},              // whichever comes last
        {"PLAIN", "PLAIN"},           // neither: the whole name
        {"D\\", ""},                  // ends in a separator: nothing after it
        {"D\\\x9A" "ARKA", "\x9A" "ARKA"},  // archive bytes are not touched
    };
    // Only the last separator decides where the name is cut; the bytes after it are returned as
    // they are.
    for (const auto& [name, shown] : cases) {
        FileEntry e;
        e.name = name;
        EXPECT_EQ(display_name(e), shown) << name;
    }
}

}  // namespace
}  // namespace dravik
