// Faults from the disk and from other programs, made through the core's file-access seam:
// a disk that fills up part-way, a folder that cannot be made, a source file that goes away
// or shrinks while a build runs, an archive cut short while it is open. Every one must end in
// an Error that names the file, leave no half-written file that looks complete, and leave an
// earlier archive exactly as it was. Extraction and building each run for both games on one
// thread and on two, since a worker thread must meet a fault as the calling thread does.
#include "archive/archive_builder.h"
#include "archive/open_archive.h"
#include "archive/source_scan.h"
#include "commands.h"
#include "common/error.h"
#include "common/file_io.h"
#include "extract/extract_commands.h"
#include "hook_guard.h"
#include "progress_log.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

namespace dravik {
namespace {

namespace stdfs = std::filesystem;
using test::Bytes;
using test::entry;
using test::ProgressLog;
using test::TempDir;
using test::TestArchive;
using ::testing::HasSubstr;

using test::HookGuard;

// Writes to a path containing `fragment` fail with ENOSPC once they would pass `limit` bytes,
// as on a disk that fills up while the file grows.
struct DiskFull : FaultHook {
    std::string fragment;
    std::uint64_t limit;
    int hits = 0;
    DiskFull(std::string f, std::uint64_t l) : fragment(std::move(f)), limit(l) {}
    int on_write(const std::string& path, std::uint64_t position, std::size_t n) override {
        if (path.find(fragment) == std::string::npos || position + n <= limit) return 0;
        ++hits;
        return ENOSPC;
    }
};

// Folders whose path ends in `suffix` cannot be made.
struct NoFolder : FaultHook {
    std::string suffix;
    explicit NoFolder(std::string s) : suffix(std::move(s)) {}
    int on_make_directory(const std::string& path) override { return path.ends_with(suffix) ? EACCES : 0; }
};

// Runs `act` once, the first time a reported event (as ProgressLog writes it) carries `when`.
struct TriggerProgress : ProgressLog {
    std::string when;
    std::function<void()> act;
    bool done = false;
    void fire(const std::string& text) {
        if (act && !done && text.find(when) != std::string::npos) {
            done = true;
            act();
        }
    }
    void phase(Phase which, const std::string& item) override {
        ProgressLog::phase(which, item);
        fire(events.back());
    }
    void item(const std::string& name, Position overall) override {
        ProgressLog::item(name, overall);
        fire(events.back());
    }
};

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

std::map<std::string, Bytes> files_below(const std::string& root) {
    std::map<std::string, Bytes> out;
    for (const auto& e : stdfs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[stdfs::relative(e.path(), root).string()] = test::read_bytes(e.path().string());
    return out;
}

// ---- extraction

const Bytes kA = test::repetitive(3000), kB = test::noise(40000, 7), kC = test::bytes_of("tail");

TestArchive three_files(fs::Game game) {
    TestArchive a;
    a.game = game;
    a.dirs = {"D"};
    a.entries = {entry("A.DAT", kA), entry("B.DAT", kB), entry("C.DAT", kC)};
    return a;
}

// One thread, where the caller's own pieces write every entry, and two, where workers do.
struct Way {
    const char* name;
    unsigned jobs;
    fs::Game game;
};
const Way kWays[] = {
    {"1 thread, Battle Isle", 1, fs::Game::BattleIsle},
    {"1 thread, Chaser", 1, fs::Game::Chaser},
    {"2 threads, Chaser", 2, fs::Game::Chaser},
    {"2 threads, Battle Isle", 2, fs::Game::BattleIsle},
};

struct ExtractFixture {
    TempDir tmp;
    std::string archive = tmp.file("a.fs"), out = tmp.file("out");
    Catalogue cat;
    ExtractSettings settings;

    explicit ExtractFixture(const Way& w) {
        three_files(w.game).write(archive);
        cat = open_archive(archive);
        stdfs::create_directory(out);
        settings.output_folder = out;
        settings.jobs = w.jobs;
        settings.free_space = [](const std::string&) { return std::numeric_limits<std::int64_t>::max(); };
    }

    // Every file left in the output is whole: a file that is there is one the archive holds.
    void expect_only_complete_files() const {
        const std::map<std::string, Bytes> whole = {{"D/A.DAT", kA}, {"D/B.DAT", kB}, {"D/C.DAT", kC}};
        for (const auto& [name, bytes] : files_below(out)) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(whole.count(name));
            EXPECT_TRUE(bytes == whole.at(name)) << "a half-written file was left";
        }
    }
};

TEST(ExtractionFaults, DiskFullingPartWayNamesTheFileAndLeavesNoHalfFile) {
    for (const Way& w : kWays) {
        SCOPED_TRACE(w.name);
        ExtractFixture f(w);
        DiskFull full("/D/B.DAT", 20000);
        std::string message;
        {
            HookGuard guard(&full);
            message = error_of([&] { extract_all(f.cat, f.settings, silent_progress()); });
        }
        EXPECT_GT(full.hits, 0);
        EXPECT_THAT(message, HasSubstr(f.out + "/D/B.DAT"));
        EXPECT_THAT(message, HasSubstr(std::strerror(ENOSPC)));
        EXPECT_FALSE(stdfs::exists(f.out + "/D/B.DAT"));
        f.expect_only_complete_files();
    }
}

TEST(ExtractionFaults, AFolderThatCannotBeMadeStopsBeforeAnyFile) {
    for (const Way& w : kWays) {
        SCOPED_TRACE(w.name);
        ExtractFixture f(w);
        NoFolder deny("/out/D");
        std::string message;
        {
            HookGuard guard(&deny);
            message = error_of([&] { extract_all(f.cat, f.settings, silent_progress()); });
        }
        EXPECT_THAT(message, HasSubstr(f.out + "/D"));
        EXPECT_THAT(message, HasSubstr(std::strerror(EACCES)));
        EXPECT_TRUE(stdfs::is_empty(f.out));
    }
}

TEST(ExtractionFaults, TheCommandLineReportsAnOutputFolderItCannotMake) {
    TempDir tmp;
    const std::string archive = three_files(fs::Game::Chaser).write(tmp.file("a.fs"));
    NoFolder deny("/new");
    std::ostringstream out, err;
    cli::Console console{out, err, false};
    const std::string outdir = tmp.file("new");
    const char* argv[] = {"dravik-cli", "extract", archive.c_str(), outdir.c_str()};
    int code;
    {
        HookGuard guard(&deny);
        code = cli::run(4, argv, console);
    }
    EXPECT_EQ(code, 1);
    EXPECT_THAT(err.str(), HasSubstr(outdir));
    EXPECT_FALSE(stdfs::exists(outdir));
}

TEST(ExtractionFaults, AnArchiveCutShortWhileOpenIsRefusedNamingIt) {
    struct When {
        const char* name;
        bool before;  // cut before the command starts, or while it writes the first file
    };
    for (const Way& w : kWays) {
        for (When when : {When{"cut before extracting", true}, When{"cut while extracting", false}}) {
            // Threads may have read every piece before the first file is reported.
            if (!when.before && w.jobs > 1) continue;
            SCOPED_TRACE(std::string(w.name) + ", " + when.name);
            ExtractFixture f(w);
            // Keep the first entry's data and a little of the second's.
            const std::int32_t cut = f.cat.entries[1].offset + 100;
            auto cut_archive = [&] { ASSERT_EQ(::truncate(f.archive.c_str(), cut), 0); };
            TriggerProgress progress;
            progress.when = when.before ? "MakingFolders" : "item D\\A.DAT ";
            progress.act = cut_archive;
            std::string message = error_of([&] { extract_all(f.cat, f.settings, progress); });
            EXPECT_TRUE(progress.done);
            EXPECT_THAT(message, HasSubstr(f.archive));
            EXPECT_FALSE(stdfs::exists(f.out + "/D/B.DAT"));
            f.expect_only_complete_files();
        }
    }
}

// ---- building

// Pieces encoded on the calling thread, and encoded ahead on two workers.
struct BuildWay {
    const char* name;
    unsigned jobs;
    fs::Game game;
};
const BuildWay kBuildWays[] = {
    {"1 thread, Chaser", 1, fs::Game::Chaser},
    {"1 thread, Battle Isle", 1, fs::Game::BattleIsle},
    {"2 threads, Battle Isle", 2, fs::Game::BattleIsle},
    {"2 threads, Chaser", 2, fs::Game::Chaser},
};

// Reads of a path ending in `suffix` find it cut to `keep` bytes from the `nth` read on, as
// when another program truncates the file while the build reads it.
struct ShrinkWhileRead : FaultHook {
    std::string suffix;
    off_t keep;
    int nth, reads = 0;
    ShrinkWhileRead(std::string s, off_t k, int n) : suffix(std::move(s)), keep(k), nth(n) {}
    int on_read(const std::string& path, std::uint64_t, std::size_t) override {
        if (path.ends_with(suffix) && ++reads == nth && ::truncate(path.c_str(), keep) != 0) return EIO;
        return 0;
    }
};

TEST(BuildFaults, EachNamesTheFileAndLeavesTheEarlierArchive) {
    struct Fault {
        const char* name;
        // Sets the fault up in a source folder holding D/f1, D/f2 and E/f3; returns the file
        // the message must name.
        std::function<std::string(const TempDir& src, std::unique_ptr<FaultHook>& hook, TriggerProgress& p)> arm;
        int reason = 0;  // the errno whose text the message must hold, 0: any
    };
    const Fault faults[] = {
        {"the disk fills up while the archive is written",
         [](const TempDir&, std::unique_ptr<FaultHook>& hook, TriggerProgress&) {
             hook = std::make_unique<DiskFull>("old.fs", 5000);
             return std::string("old.fs");
         },
         ENOSPC},
        {"a source file is deleted after the listing",
         [](const TempDir& src, std::unique_ptr<FaultHook>&, TriggerProgress& p) {
             p.when = "AddingNames";
             p.act = [f = src.file("D/f2")] { ASSERT_EQ(::unlink(f.c_str()), 0); };
             return src.file("D/f2");
         }},
        {"a source file shrinks while it is read",
         [](const TempDir& src, std::unique_ptr<FaultHook>& hook, TriggerProgress&) {
             hook = std::make_unique<ShrinkWhileRead>("/D/f2", 100, 2);
             return src.file("D/f2");
         }},
    };
    for (const BuildWay& w : kBuildWays) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(std::string(w.name) + ": " + fault.name);
            TempDir src, out;
            test::write_bytes((stdfs::create_directories(src.file("D")), src.file("D/f1")), test::repetitive(20000));
            test::write_bytes(src.file("D/f2"), test::noise(40000));
            test::write_bytes((stdfs::create_directories(src.file("E")), src.file("E/f3")), test::bytes_of("three"));
            const std::string target = out.file("old.fs");
            test::write_text(target, "the earlier archive");

            std::unique_ptr<FaultHook> hook;
            TriggerProgress progress;
            const std::string named = fault.arm(src, hook, progress);
            BuildRequest r{src.path(), scan_source_folder(src.path()), w.game, target,
                           [](const std::string&) { return std::numeric_limits<std::int64_t>::max(); }};
            std::string message;
            {
                HookGuard guard(hook.get());
                message = error_of([&] { build_archive_in_memory(r, w.jobs, progress); });
            }
            EXPECT_THAT(message, HasSubstr(named));
            if (fault.reason) {
                EXPECT_THAT(message, HasSubstr(std::strerror(fault.reason)));
            }
            EXPECT_EQ(test::read_bytes(target), test::bytes_of("the earlier archive"));
            std::vector<std::string> left;
            for (const auto& e : stdfs::directory_iterator(out.path())) left.push_back(e.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"old.fs"}) << "a temporary was left behind";
        }
    }
}

}  // namespace
}  // namespace dravik
