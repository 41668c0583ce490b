// Extract All, Extract Selected and the verification walk: refusals before anything is
// written, folders, progress reports, the size check and its log, and the same tree whatever
// the number of threads.
#include "extract/extract_commands.h"
#include "extract/output_paths.h"
#include "extract_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace dravik;
using namespace dravik::test;
using ::testing::HasSubstr;

namespace {

// A Battle Isle archive with nested folders, a folder without files, an empty file, a stored
// entry, a Windows-1250 name and a piece-aligned file.
TestArchive sample() {
    TestArchive a;
    a.dirs = {"MAPS", "MAPS\\EXTRA", "EMPTY", "TEXT"};
    a.entries = {entry("A.MAP", repetitive(40000), 0), entry("B.MAP", noise(3000), 1),
                 entry("ZERO.DAT", {}, 1),         entry("PLAIN.TXT", bytes_of("as is"), 3).code(0),
                 entry("\x9A\xE1RKA.TXT", repetitive(16384), 3)};
    return a;
}

struct Scene {
    TempDir tmp;
    Catalogue cat;
    ExtractSettings settings;
    explicit Scene(const TestArchive& a = sample()) {
        cat = write_and_open(a, tmp.file("a.fs"));
        std::filesystem::create_directories(tmp.file("out"));
        settings.output_folder = tmp.file("out");
        settings.free_space = [](const std::string&) { return std::int64_t{1} << 40; };
    }
};

TEST(ExtractAll, SameTreeWhateverTheThreadCount) {
    struct Setup {
        const char* name;
        unsigned jobs;
        const char* suffix;  // the output folder as typed
    };
    std::map<std::string, long long> first;
    for (const Setup& run : {Setup{"1 thread", 1, "/"}, Setup{"2 threads", 2, ""}, Setup{"3 threads", 3, "//"}}) {
        SCOPED_TRACE(run.name);
        Scene s;
        s.settings.jobs = run.jobs;
        s.settings.output_folder += run.suffix;
        ExtractResult r = extract_all(s.cat, s.settings, silent_progress());
        EXPECT_TRUE(r.mismatches.empty());
        EXPECT_EQ(r.entries, 5u);
        EXPECT_EQ(r.bytes, 40000u + 3000 + 5 + 16384);
        auto t = tree(s.tmp.file("out"));
        EXPECT_EQ(t["EMPTY"], -1);  // a folder without files is made too
        EXPECT_EQ(read_bytes(s.tmp.file("out/MAPS/EXTRA/B.MAP")), noise(3000));
        EXPECT_EQ(read_bytes(s.tmp.file("out/TEXT/\u0161\u00e1RKA.TXT")), repetitive(16384));
        EXPECT_EQ(read_text(s.tmp.file("out/TEXT/PLAIN.TXT")), "as is");
        if (first.empty()) first = t;
        EXPECT_EQ(t, first);
        // A second run replaces every file.
        extract_all(s.cat, s.settings, silent_progress());
        EXPECT_EQ(tree(s.tmp.file("out")), first);
    }
}

TEST(ExtractAll, ReportsPhasesStatusAndGauges) {
    Scene s;
    ProgressLog p;
    extract_all(s.cat, s.settings, p);
    // Each entry begins with the bytes of the entries before it and ends with its own added.
    EXPECT_EQ(p.events, (std::vector<std::string>{"MakingFolders", "ExtractingAll",
                                                  "item MAPS\\A.MAP 0/59389", "done 40000/59389",
                                                  "item MAPS\\EXTRA\\B.MAP 40000/59389", "done 43000/59389",
                                                  "item MAPS\\EXTRA\\ZERO.DAT 43000/59389", "done 43000/59389",
                                                  "item TEXT\\PLAIN.TXT 43000/59389", "done 43005/59389",
                                                  "item TEXT\\\x9A\xE1RKA.TXT 43005/59389", "done 59389/59389",
                                                  "finished"}));
    // Folders step 1..4, then the bytes up to the needed space, then back to 0.
    EXPECT_EQ(p.overall_gauge[0], std::make_pair(std::uint64_t{1}, std::uint64_t{4}));
    const std::uint64_t needed = 40000 + 3000 + 5 + 16384;
    EXPECT_EQ(p.overall_gauge[p.overall_gauge.size() - 2], std::make_pair(needed, needed));
    EXPECT_EQ(p.overall_gauge.back().first, 0u);
}

// Entries may write more than their records declare; the position reported with each entry
// is the overall gauge's, which stops at its maximum, so the face never shows more either.
TEST(ExtractAll, ReportedPositionIsCappedLikeTheOverallGauge) {
    TestArchive a;
    a.dirs = {"D"};
    a.entries = {entry("BIG.DAT", repetitive(300)), entry("SMALL.DAT", repetitive(50)), entry("LAST.DAT", repetitive(7))};
    a.entries[0].unpacked_size = 100;  // needed space 157, but 300 + 50 + 7 bytes are written
    Scene s(a);
    ProgressLog p;
    extract_all(s.cat, s.settings, p);
    EXPECT_EQ(p.starting("item"), (std::vector<std::string>{"item D\\BIG.DAT 0/157", "item D\\SMALL.DAT 157/157",
                                                            "item D\\LAST.DAT 157/157"}));
    EXPECT_EQ(p.overall_gauge[p.overall_gauge.size() - 2], std::make_pair(std::uint64_t{157}, std::uint64_t{157}));
}

TEST(ExtractCommands, RefusalsBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        bool selected;
        bool remove_output;
        std::int64_t free;  // relative to the total when >= -1000, else absolute
        std::optional<ErrorKind> kind;
    };
    const std::int64_t total = 40000 + 3000 + 5 + 16384;
    const std::vector<Case> cases = {
        {"all: free space equal to the total passes", false, false, total, std::nullopt},
        {"all: one byte less is refused", false, false, total - 1, ErrorKind::NotEnoughSpace},
        {"all: unknown free space is refused", false, false, -1, ErrorKind::NotEnoughSpace},
        {"all: missing output folder", false, true, total, ErrorKind::DirectoryNotFound},
        {"selected: equal passes", true, false, 3000, std::nullopt},
        {"selected: one byte less is refused", true, false, 2999, ErrorKind::NotEnoughSpace},
        {"selected: missing output folder", true, true, total, ErrorKind::DirectoryNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        if (c.remove_output) std::filesystem::remove(s.tmp.file("out"));
        std::string seen_folder;
        s.settings.free_space = [&](const std::string& f) {
            seen_folder = f;
            return c.free;
        };
        auto before = tree(s.tmp.path());
        try {
            if (c.selected)
                extract_selected(s.cat, {false, true}, s.settings, silent_progress());  // B.MAP, 3000 bytes
            else
                extract_all(s.cat, s.settings, silent_progress());
            EXPECT_FALSE(c.kind) << "not refused";
            EXPECT_EQ(seen_folder, s.tmp.file("out"));
        } catch (const Error& e) {
            ASSERT_TRUE(c.kind) << e.what();
            EXPECT_EQ(e.kind(), *c.kind);
            EXPECT_THAT(e.what(), HasSubstr(s.tmp.file("out")));
            EXPECT_EQ(tree(s.tmp.path()), before);
        }
    }
}

TEST(ExtractSelected, OnlyCheckedEntriesAndTheirFolders) {
    Scene s;
    ProgressLog p;
    ExtractResult r = extract_selected(s.cat, {false, true, false, false}, s.settings, p);
    EXPECT_EQ(r.entries, 1u);
    auto t = tree(s.tmp.file("out"));
    EXPECT_EQ(t, (std::map<std::string, long long>{{"MAPS", -1}, {"MAPS/EXTRA", -1}, {"MAPS/EXTRA/B.MAP", 3000}}));
    // Extract Selected has its own phase, after which the window clears its panels per entry.
    EXPECT_EQ(p.events, (std::vector<std::string>{"MakingFolders", "ExtractingSelected",
                                                  "item MAPS\\EXTRA\\B.MAP 0/3000", "done 3000/3000", "finished"}));
    EXPECT_EQ(p.overall_gauge[0], std::make_pair(std::uint64_t{0}, std::uint64_t{3000}));
}

TEST(ExtractSelected, NoneCheckedWritesNothing) {
    Scene s;
    ProgressLog p;
    ExtractResult r = extract_selected(s.cat, {}, s.settings, p);
    EXPECT_EQ(r.entries, 0u);
    EXPECT_TRUE(tree(s.tmp.file("out")).empty());
    EXPECT_EQ(p.events.back(), "finished");
}

TEST(SizeCheck, MismatchesAreLoggedExceptJpgNames) {
    TestArchive a;
    a.dirs = {"D"};
    a.entries = {entry("DATA.BIN", repetitive(10)), entry("PIC.jpg", repetitive(10)), entry("OK.DAT", repetitive(10)),
                 entry("LONG.BIN", repetitive(10))};
    a.entries[0].unpacked_size = 999;
    a.entries[1].unpacked_size = 5;
    a.entries[3].unpacked_size = -3;
    Scene s(a);
    s.settings.error_log_folder = s.tmp.file("log/");
    std::filesystem::create_directory(s.tmp.file("log"));
    for (int run = 1; run <= 2; ++run) {
        ExtractResult r = extract_all(s.cat, s.settings, silent_progress());
        ASSERT_EQ(r.mismatches.size(), 2u);
        EXPECT_EQ(r.mismatches[0].name, "D\\DATA.BIN");
        EXPECT_EQ(r.mismatches[0].expected, 999);
        EXPECT_EQ(r.mismatches[0].written, 10u);
    }
    const std::string record = "File:\r\nD\\DATA.BIN\r\nReal Size:\r\n999\r\nSize:\r\n10\r\n" + std::string(40, '-') +
                               "\r\nFile:\r\nD\\LONG.BIN\r\nReal Size:\r\n-3\r\nSize:\r\n10\r\n" + std::string(40, '-') + "\r\n";
    EXPECT_EQ(read_text(s.tmp.file("log/error_log.txt")), record + record);

    for (const char* exempt : {"A\\B.JPG", "A\\b.jpg", "A\\XjPg", "JPG"}) EXPECT_TRUE(size_check_exempt(exempt)) << exempt;
    for (const char* kept : {"A\\B.JPEG", "A\\B.JP", "A\\B.JPG ", "PG", "A\\B.J\xD0G"}) EXPECT_FALSE(size_check_exempt(kept)) << kept;
}

TEST(Verify, FindsSizeMismatchesWithoutWriting) {
    TestArchive a = sample();
    a.entries[1].unpacked_size = 3001;
    Scene s(a);
    for (unsigned jobs : {1u, 2u}) {
        ExtractResult r = verify_entries(s.cat, jobs, silent_progress());
        ASSERT_EQ(r.mismatches.size(), 1u);
        EXPECT_EQ(r.mismatches[0].index, 1u);
        EXPECT_EQ(r.entries, 5u);
    }
    EXPECT_TRUE(tree(s.tmp.file("out")).empty());
}

TEST(ExtractAll, DamagedEntryStopsTheCommandWithoutPartialFile) {
    TestArchive a;
    a.dirs = {"D"};
    for (int i = 0; i < 12; ++i) a.entries.push_back(entry("F" + std::to_string(i), repetitive(30000 + i)));
    Bytes bad = make_piece_data(repetitive(30000), fs::kVersionPiecesXor);
    fs::put_i32(&bad[12], 70000);  // second slot's stored length
    a.entries[6].stored(bad);
    for (unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        Scene s(a);
        s.settings.jobs = jobs;
        EXPECT_THROW(extract_all(s.cat, s.settings, silent_progress()), ArchiveError);
        auto t = tree(s.tmp.file("out"));
        EXPECT_FALSE(t.count("D/F6"));
        for (int i = 0; i < 6; ++i) EXPECT_EQ(t["D/F" + std::to_string(i)], 30000 + i);
        for (const auto& [name, size] : t) {  // whatever else is there is complete
            if (size >= 0) {
                EXPECT_EQ(size, 30000 + std::stoi(name.substr(3)));
            }
        }
    }
}

// Entries that map to one output path (ASCII case folded) run one after another in catalogue
// order, whatever the threads, so the later one is the file left behind, as with one thread.
// The seam holds the earlier entry back (at its first read of the archive) until a worker has
// started the entry after the later one: by then a worker that ignored the rule would have
// written the later entry, before the earlier one.
TEST(ExtractAll, EntriesWithOneOutputPathRunInCatalogueOrder) {
    struct HoldEarlier : FaultHook {
        std::string archive, release_on;
        std::uint64_t earlier_offset = 0;
        std::mutex m;
        std::condition_variable cv;
        bool release = false, timed_out = false;
        std::vector<std::string> events;  // the targets opened for writing, and "released"

        int on_read(const std::string& path, std::uint64_t offset, std::size_t) override {
            if (path != archive || offset != earlier_offset) return 0;
            std::unique_lock lock(m);
            // Only a guard against a hang: the worker that skips the held-back entry opens E/Y at once.
            if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return release; })) timed_out = true;
            events.push_back("released");
            return 0;
        }
        int on_open_write(const std::string& path) override {
            std::lock_guard lock(m);
            events.push_back(path);
            if (path.ends_with(release_on)) {
                release = true;
                cv.notify_all();
            }
            return 0;
        }
    };
    struct Case {
        const char* name;
        std::int32_t later_dir;  // index into D, d, E
        const char* later_name;
        bool earlier_damaged;
    };
    const std::vector<Case> cases = {
        {"one name", 0, "X", false},
        {"names that differ in ASCII case", 1, "x", false},
        {"the earlier entry is damaged", 0, "X", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestArchive a;
        a.dirs = {"D", "d", "E"};
        a.entries = {entry("X", repetitive(100000), 0), entry(c.later_name, bytes_of("later"), c.later_dir),
                     entry("Y", repetitive(10), 2)};
        if (c.earlier_damaged) {
            Bytes bad = make_piece_data(repetitive(100000), fs::kVersionPiecesXor);
            fs::put_i32(&bad[0], 1 << 30);  // a piece table larger than the data
            a.entries[0].stored(bad);
        }
        Scene s(a);
        s.settings.jobs = 2;
        const std::string later = std::string("/") + (c.later_dir == 0 ? "D" : "d") + "/" + c.later_name;
        HoldEarlier hold;
        hold.archive = s.cat.path;
        hold.earlier_offset = static_cast<std::uint64_t>(s.cat.entries[0].offset);
        hold.release_on = "/E/Y";
        set_fault_hook(&hold);
        ExtractResult r;
        bool refused = false;
        try {
            r = extract_all(s.cat, s.settings, silent_progress());
        } catch (const ArchiveError&) {
            refused = true;
        }
        set_fault_hook(nullptr);
        EXPECT_FALSE(hold.timed_out);
        EXPECT_EQ(refused, c.earlier_damaged);
        const auto released = std::find(hold.events.begin(), hold.events.end(), "released") - hold.events.begin();
        ASSERT_LT(static_cast<std::size_t>(released), hold.events.size());
        std::vector<std::ptrdiff_t> opens;  // of the later entry's path
        for (std::size_t i = 0; i < hold.events.size(); ++i)
            if (hold.events[i].ends_with(later)) opens.push_back(static_cast<std::ptrdiff_t>(i));
        const std::size_t earlier_opens = c.later_dir == 0 ? 1 : 0;  // the same path, opened by the earlier entry
        ASSERT_GE(opens.size(), earlier_opens);
        for (std::size_t k = earlier_opens; k < opens.size(); ++k)
            EXPECT_GT(opens[k], released) << "the later entry was written while the earlier one ran";
        if (c.earlier_damaged) {
            EXPECT_EQ(opens.size(), earlier_opens);  // one worker would have stopped before it
            EXPECT_FALSE(std::filesystem::exists(s.tmp.file("out" + later)));
        } else {
            EXPECT_EQ(read_text(s.tmp.file("out" + later)), "later");
            EXPECT_EQ(r.entries, 3u);
        }
        if (c.later_dir == 1) {
            EXPECT_EQ(read_bytes(s.tmp.file("out/D/X")), repetitive(100000));
        }
    }
}

TEST(ExtractAll, StopRequestStopsEveryThread) {
    TestArchive a;
    a.dirs = {"D"};
    for (int i = 0; i < 20; ++i) a.entries.push_back(entry("F" + std::to_string(i), repetitive(50000)));
    for (unsigned jobs : {1u, 2u}) {
        Scene s(a);
        s.settings.jobs = jobs;
        ProgressLog p;
        p.stop_at = 9;
        EXPECT_THROW(extract_all(s.cat, s.settings, p), Cancelled);
        EXPECT_EQ(p.events.back(), "idle");
        for (const auto& [name, size] : tree(s.tmp.file("out"))) {
            if (size >= 0) {
                EXPECT_EQ(size, 50000) << name;
            }
        }
    }
}

// Names that would leave the output folder are refused before anything is written, and
// nothing appears beside the output folder.
TEST(UnsafeNames, AreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::string dir;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"parent folder", "..", "X"},
        {"parent inside", "MAPS\\..\\..", "X"},
        {"leading backslash", "\\etc", "X"},
        {"trailing backslash", "MAPS\\", "X"},
        {"doubled backslash", "MAPS\\\\X", "X"},
        {"dot", ".", "X"},
        {"drive", "C:", "X"},
        {"drive relative", "c:WINDOWS", "X"},
        {"slash in a folder name", "a/../..", "X"},
        {"control byte", "MA\x1FPS", "X"},
        {"delete byte", "MAPS\x7F", "X"},
        {"file named ..", "MAPS", ".."},
        {"file with a slash", "MAPS", "../../ESCAPE"},
        {"file with a backslash to parent", "MAPS", "..\\..\\ESCAPE"},
        {"file with a newline", "MAPS", "A\nB"},
    };
    for (const Case& c : cases) {
        for (bool selected : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (selected ? " (selected)" : " (all)"));
            TestArchive a;
            a.dirs = {"OK", c.dir};
            a.entries = {entry("FIRST.DAT", repetitive(10), 0), entry(c.file, repetitive(10), 1)};
            TempDir parent;
            Scene s(a);
            s.settings.output_folder = s.tmp.file("out/");
            auto before = tree(s.tmp.path());
            try {
                if (selected)
                    extract_selected(s.cat, {true, true}, s.settings, silent_progress());
                else
                    extract_all(s.cat, s.settings, silent_progress());
                ADD_FAILURE() << "not refused";
            } catch (const Error& e) {
                EXPECT_EQ(e.kind(), ErrorKind::UnsafeName);
                EXPECT_THAT(e.what(), HasSubstr(s.tmp.file("a.fs")));
            }
            EXPECT_EQ(tree(s.tmp.path()), before);
        }
    }
}

TEST(UnsafeNames, SymbolicLinkInTheOutputIsNotWrittenThrough) {
    Scene s;
    TempDir elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.path(), s.tmp.file("out/MAPS"));
    for (bool selected : {false, true}) {
        EXPECT_THROW(selected ? extract_selected(s.cat, {true}, s.settings, silent_progress())
                              : extract_all(s.cat, s.settings, silent_progress()),
                     Error);
        EXPECT_TRUE(tree(elsewhere.path()).empty());
    }
}

}  // namespace
