// Hostile entry names and hostile output folders, through every face that extracts: extract
// all and extract selected, each on one thread and on three, and `dravik-cli extract` on two.
// Whatever the archive says, nothing may appear or change outside the output folder; a name
// that would leave it is refused before anything is written, with exit status 1 and a message
// naming the archive.
#include "archive/open_archive.h"
#include "commands.h"
#include "common/error.h"
#include "extract/extract_commands.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

namespace dravik {
namespace {

namespace stdfs = std::filesystem;
using test::entry;
using test::TempDir;
using test::TestArchive;
using ::testing::HasSubstr;

// Every path below `root` with what it is: its bytes for a file, "<dir>", or "-> target" for a
// link (never followed).
std::map<std::string, std::string> snapshot(const std::string& root, const std::string& skip = {}) {
    std::map<std::string, std::string> out;
    for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
        const std::string rel = stdfs::relative(it->path(), root).string();
        if (rel == skip) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink())
            out[rel] = "-> " + stdfs::read_symlink(it->path()).string();
        else if (it->is_directory())
            out[rel] = "<dir>";
        else {
            auto b = test::read_bytes(it->path().string());
            out[rel] = std::string(b.begin(), b.end());
        }
    }
    return out;
}

enum class Face { ExtractAll, ExtractSelected, CommandLine };
const char* face_name(Face f) {
    return f == Face::ExtractAll ? "extract all" : f == Face::ExtractSelected ? "extract selected" : "dravik-cli extract";
}

// A face and the threads it extracts on.
struct FaceRun {
    Face face;
    unsigned jobs;
};
std::string run_name(const FaceRun& r) {
    return std::string(face_name(r.face)) + " on " + std::to_string(r.jobs) + (r.jobs == 1 ? " thread" : " threads");
}

struct Outcome {
    bool refused = false;
    std::string message;
};

// When `during` runs: as the first file is reported, or once its first piece is written.
enum class Moment { FirstFile, InsideFirstEntry };

// Runs one face over `archive` into `out`; `during` (core faces only) runs once, at `when`.
Outcome run_face(const FaceRun& run, const std::string& archive, const std::string& out,
                 const std::function<void()>& during = {}, Moment when = Moment::FirstFile) {
    if (run.face == Face::CommandLine) {
        std::ostringstream o, e;
        cli::Console console{o, e, false};
        const std::string jobs = std::to_string(run.jobs);
        const char* argv[] = {"dravik-cli", "extract", archive.c_str(), out.c_str(), "--jobs", jobs.c_str()};
        int code = cli::run(6, argv, console);
        const std::string err = e.str();
        EXPECT_NE(code, 2) << err;
        if (code == 1) {
            // One line, and no byte of a name may split it or drive the terminal.
            EXPECT_TRUE(err.ends_with('\n'));
            EXPECT_TRUE(std::none_of(err.begin(), err.empty() ? err.end() : err.end() - 1,
                                     [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; }))
                << err;
        }
        return {code != 0, err};
    }
    struct Trigger : Progress {
        std::function<void()> act;
        Moment when = Moment::FirstFile;
        void item(const std::string&, Position) override {
            if (when == Moment::FirstFile && act) std::exchange(act, nullptr)();
        }
        void gauge(Gauge which, std::uint64_t done, std::uint64_t total) override {
            if (when == Moment::InsideFirstEntry && which == Gauge::Entry && done > 0 && done < total && act)
                std::exchange(act, nullptr)();
        }
    } progress;
    progress.act = during;
    progress.when = when;
    ExtractSettings s;
    s.output_folder = out;
    s.jobs = run.jobs;
    s.free_space = [](const std::string&) { return std::numeric_limits<std::int64_t>::max(); };
    try {
        Catalogue cat = open_archive(archive);
        if (run.face == Face::ExtractAll)
            extract_all(cat, s, progress);
        else
            extract_selected(cat, std::vector<bool>(cat.entries.size(), true), s, progress);
    } catch (const Error& e) {
        return {true, e.what()};
    }
    return {};
}

// A temporary folder holding the output folder "out" and a folder "elsewhere" that nothing
// may reach.
struct Playground {
    TempDir parent;
    std::string out = parent.file("out"), elsewhere = parent.file("elsewhere");
    Playground() {
        stdfs::create_directory(out);
        stdfs::create_directory(elsewhere);
    }
};

TEST(HostileNames, NothingIsWrittenOutsideTheOutputFolder) {
    struct Name {
        std::int32_t dir;
        std::string bare;
    };
    struct Case {
        const char* label;
        std::vector<std::string> dirs;
        std::vector<Name> names;
        bool refused;  // by name, before anything is written; or stopped part-way by the disk
        // Files expected in the output when not refused ('/' paths, content "x" + index).
        std::vector<std::string> written = {};
        // Prepares the output (and the folder beside it) before the run.
        std::function<void(const std::string& out, const std::string& elsewhere)> plant = nullptr;
        // Refused by the disk once writing began: what came before may stay, nothing outside.
        bool part_way = false;
    };
    const Case cases[] = {
        {"..\\x", {".."}, {{0, "x"}}, true},
        {"a climb inside the bare name", {"D"}, {{0, "..\\..\\x"}}, true},
        {"\\abs", {""}, {{0, "abs"}}, true},
        {"C:x", {"C:x"}, {{0, "y"}}, true},
        {"a drive in lower case", {"c:"}, {{0, "y"}}, true},
        {"a\\\\b", {"a"}, {{0, "\\b"}}, true},
        {"a trailing backslash", {"D"}, {{0, "x\\"}}, true},
        {".", {"."}, {{0, "x"}}, true},
        {"a bare name of \".\"", {"D"}, {{0, "."}}, true},
        {"a control byte", {"D"}, {{0, "a\x01" "b"}}, true},
        {"a line feed", {"D"}, {{0, "a\nb"}}, true},
        {"a terminal escape", {"D"}, {{0, "\x1B]0;owned\x07\x1B[2J"}}, true},
        {"DEL", {"D"}, {{0, "a\x7F"}}, true},
        {"a slash that climbs", {"D"}, {{0, "a/../../x"}}, true},
        {"an absolute slash path", {"D"}, {{0, "/tmp/x"}}, true},
        // Refusing a later name must stop the command before the earlier ones are written.
        {"a sound name before a bad one", {"D", ".."}, {{0, "ok"}, {1, "x"}}, true},
        {"names that differ only in case", {"D", "d"}, {{0, "A.DAT"}, {0, "a.dat"}, {1, "A.DAT"}}, false,
         {"D/A.DAT", "D/a.dat", "d/A.DAT"}},
        {"bytes Windows-1250 leaves undefined", {"D"}, {{0, "\x81\x83\x88\x90\x98"}}, false,
         {"D/\xC2\x81\xC2\x83\xC2\x88\xC2\x90\xC2\x98"}},
        {"a name too long for the disk", {"D"}, {{0, std::string(300, 'n')}}, true, {}, nullptr, true},
        {"a file where a folder must go", {"D", "D\\f"}, {{0, "f"}, {1, "g"}}, true, {}, nullptr, true},
        {"an output folder that is a link to elsewhere", {"D"}, {{0, "f"}}, true, {},
         [](const std::string& out, const std::string& elsewhere) {
             stdfs::create_directory_symlink(elsewhere, out + "/D");
         }},
        {"an output file that is a link to elsewhere", {"D"}, {{0, "f"}}, false, {"D/f"},
         [](const std::string& out, const std::string& elsewhere) {
             test::write_text(elsewhere + "/victim", "keep me");
             stdfs::create_directory(out + "/D");
             stdfs::create_symlink(elsewhere + "/victim", out + "/D/f");
         }},
    };
    const FaceRun runs[] = {{Face::ExtractAll, 1},      {Face::ExtractAll, 3}, {Face::ExtractSelected, 1},
                            {Face::ExtractSelected, 3}, {Face::CommandLine, 2}};
    for (const Case& c : cases) {
        for (const FaceRun& run : runs) {
            SCOPED_TRACE(std::string(c.label) + " through " + run_name(run));
            Playground ground;
            const TempDir& parent = ground.parent;
            const std::string &out = ground.out, &elsewhere = ground.elsewhere;
            TestArchive a;
            a.game = run.face == Face::ExtractSelected ? fs::Game::Chaser : fs::Game::BattleIsle;
            a.dirs = c.dirs;
            for (std::size_t i = 0; i < c.names.size(); ++i)
                a.entries.push_back(entry(c.names[i].bare, test::bytes_of("x" + std::to_string(i)), c.names[i].dir));
            const std::string archive = a.write(parent.file("a.fs"));
            if (c.plant) c.plant(out, elsewhere);
            const auto outside = snapshot(parent.path(), "out");
            const auto inside = snapshot(out);
            Outcome r = run_face(run, archive, out);

            EXPECT_EQ(snapshot(parent.path(), "out"), outside) << "something changed outside the output folder";
            EXPECT_EQ(r.refused, c.refused) << r.message;
            if (c.refused) {
                EXPECT_THAT(r.message, ::testing::AnyOf(HasSubstr(archive), HasSubstr(out)));
                if (!c.part_way) {
                    EXPECT_EQ(snapshot(out), inside) << "written before the refusal";
                }
            } else {
                for (std::size_t i = 0; i < c.written.size(); ++i) {
                    const std::string path = out + "/" + c.written[i];
                    EXPECT_FALSE(stdfs::is_symlink(path)) << c.written[i];
                    EXPECT_EQ(test::read_bytes(path), test::bytes_of("x" + std::to_string(i))) << c.written[i];
                }
            }
        }
    }
}

// Another program swaps a folder of the output for a link to elsewhere while files are
// written: before the first file, and between two pieces of it. A file already begun stays in
// the folder it was begun in; a later file is refused rather than written through the link.
// On one thread, so that the later file is surely written after the swap.
TEST(HostileNames, AFolderSwappedForALinkWhileWritingIsNotFollowed) {
    const test::Bytes big = test::noise(3 * 16384 + 100);  // four pieces
    for (Face face : {Face::ExtractAll, Face::ExtractSelected}) {
        for (Moment when : {Moment::FirstFile, Moment::InsideFirstEntry}) {
            SCOPED_TRACE(std::string(face_name(face)) + (when == Moment::FirstFile ? ", before" : ", inside") +
                         " the first file");
            Playground ground;
            const TempDir& parent = ground.parent;
            const std::string &out = ground.out, &elsewhere = ground.elsewhere;
            TestArchive a;
            a.dirs = {"D"};
            a.entries = {entry("f1", big), entry("f2", test::bytes_of("x1"))};
            const std::string archive = a.write(parent.file("a.fs"));
            Outcome r = run_face(
                FaceRun{face, 1}, archive, out,
                [&] {
                    stdfs::rename(out + "/D", out + "/D.moved");
                    stdfs::create_directory_symlink(elsewhere, out + "/D");
                },
                when);
            EXPECT_TRUE(stdfs::is_empty(elsewhere));
            EXPECT_TRUE(r.refused);
            EXPECT_THAT(r.message, HasSubstr(out + "/D: is a symbolic link"));
            if (when == Moment::InsideFirstEntry) {
                EXPECT_EQ(test::read_bytes(out + "/D.moved/f1"), big);
            }
        }
    }
}

}  // namespace
}  // namespace dravik
