// The source-folder scan: which directories are collected, in which order, and which files
// of a directory are packed.
#include "archive/source_scan.h"
#include "build_support.h"
#include "common/ascii_text.h"
#include "common/error.h"
#include "progress_log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace dravik {
namespace {

namespace fsys = std::filesystem;
using test::ProgressLog;
using test::TempDir;

std::vector<std::string> names(const std::vector<SourceDir>& dirs) {
    std::vector<std::string> out;
    for (const auto& d : dirs) out.push_back(d.name);
    return out;
}

void make_dirs(const TempDir& t, const std::vector<std::string>& rel) {
    for (const auto& r : rel) fsys::create_directories(t.file(r));
}

// Each kind that was left out, as "Kind count first", in the order of SkipKind.
std::vector<std::string> tally(const ScanSkips& skips) {
    static const char* const kinds[kSkipKindCount] = {"TopLevelFile", "DotFolder",  "SymbolicLink",
                                                      "NotRegularFile", "NamesakeFolder", "Unlistable",
                                                      "Unexamined",   "OwnTarget",  "EmptyFolder"};
    std::vector<std::string> out;
    for (std::size_t k = 0; k < kSkipKindCount; ++k) {
        const auto& t = skips[static_cast<SkipKind>(k)];
        if (t.count) out.push_back(std::string(kinds[k]) + " " + std::to_string(t.count) + " " + t.first);
    }
    return out;
}

void make_fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// Takes a folder away once the scan has found it and before it lists it: a folder that cannot
// be opened, even for root.
struct RemoveWhenFound : Progress {
    std::string name, path;
    void phase(Phase which, const std::string& item) override {
        if (which == Phase::ListingFolder && item == name) fsys::remove_all(path);
    }
};

TEST(SourceScan, CollectsBreadthFirstGroupedByParentInNameOrder) {
    TempDir t;
    make_dirs(t, {"D", "A/B/E", "A/c", "D/F", "b"});
    test::write_text(t.file("top.txt"), "files directly in the folder are never listed");
    ProgressLog log;
    auto dirs = scan_source_folder(t.path(), log);
    EXPECT_EQ(names(dirs), (std::vector<std::string>{"A", "b", "D", "A\\B", "A\\c", "D\\F", "A\\B\\E"}));
    EXPECT_EQ(dirs[6].disk_path, "A/B/E");
    EXPECT_EQ(log.events, (std::vector<std::string>{"ListingFolders", "ListingFolder A", "ListingFolder b",
                                                    "ListingFolder D", "ListingFolder B", "ListingFolder c",
                                                    "ListingFolder F", "ListingFolder E", "idle"}));
}

TEST(SourceScan, SkipsOnlyTheInnerXOfAFirstLevelX) {
    TempDir t;
    make_dirs(t, {"X/X/deep", "X/x", "X2/X2", "Z/W/W"});
    // Deeper down a name never equals its parent's line, which holds a backslash.
    EXPECT_EQ(names(scan_source_folder(t.path())),
              (std::vector<std::string>{"X", "X2", "Z", "X\\x", "Z\\W", "Z\\W\\W"}));
}

TEST(SourceScan, LeavesOutDotDirectoriesAndSymbolicLinksWithTheirSubtrees) {
    TempDir t;
    make_dirs(t, {"A/.git/objects", ".hidden/inner", "real/sub"});
    fsys::create_directory_symlink(t.file("real"), t.file("A/link"));
    fsys::create_directory_symlink(t.path(), t.file("real/loop"));  // would never end if followed
    EXPECT_EQ(names(scan_source_folder(t.path())), (std::vector<std::string>{"A", "real", "real\\sub"}));
}

TEST(SourceScan, SortsAsciiCaseInsensitivelyThenByRawBytes) {
    TempDir t;
    make_dirs(t, {"b", "a", "B", "A", "_z", "Zeta", "[x"});
    // '[' (0x5B) and '_' (0x5F) sort after 'Z' because only ASCII letters are upper-cased.
    EXPECT_EQ(names(scan_source_folder(t.path())), (std::vector<std::string>{"A", "a", "B", "b", "Zeta", "[x", "_z"}));
    EXPECT_TRUE(listing_order_less("\xC8" "A", "\xE8"));  // non-ASCII bytes compare raw
}

TEST(SourceScan, NamesBecomeWindows1250Bytes) {
    TempDir t;
    make_dirs(t, {"Mapy/Č"});
    test::write_text(t.file("Mapy/Č/šírka.txt"), "x");
    auto dirs = scan_source_folder(t.path());
    ASSERT_EQ(names(dirs), (std::vector<std::string>{"Mapy", "Mapy\\\xC8"}));
    EXPECT_EQ(dirs[1].disk_path, "Mapy/Č");
    auto files = list_source_files(t.path(), dirs[1]);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "\x9A\xEDrka.txt");
    EXPECT_EQ(files[0].disk_name, "šírka.txt");
}

// Every name that extraction would refuse, or that has no archive form, stops the scan with
// an error naming it; a drive counts only as a first-level folder.
TEST(SourceScan, RefusesNamesAnArchiveCannotHold) {
    const std::vector<std::string> bad_folders = {"A/back\\slash", "A/not-utf8-\xFF", "A/\xE2\x82\xAC-is-fine/\xE4\xB8\xAD",
                                                  "A/tab\there", "A/del\x7F", "C:", "c:foo"};
    for (const auto& rel : bad_folders) {
        TempDir t;
        make_dirs(t, {rel});
        try {
            scan_source_folder(t.path());
            ADD_FAILURE() << rel << " was accepted";
        } catch (const Error& e) {
            std::string last = rel.substr(rel.find_last_of('/') + 1);
            EXPECT_NE(std::string(e.what()).find(last), std::string::npos) << e.what();
            EXPECT_EQ(e.kind(), ErrorKind::NameNotStorable) << e.what();
        }
    }
    for (const std::string file : {"a\x01.dat", "line\nbreak", "back\\slash"}) {
        TempDir t;
        make_dirs(t, {"A"});
        test::write_text(t.file("A/" + file), "x");
        const auto dirs = scan_source_folder(t.path());
        try {
            list_source_files(t.path(), dirs.at(0));
            ADD_FAILURE() << file << " was accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.file(), t.file("A/" + file));
            EXPECT_EQ(e.kind(), ErrorKind::NameNotStorable) << e.what();
        }
    }
    TempDir deeper;
    make_dirs(deeper, {"A/C:"});
    EXPECT_EQ(names(scan_source_folder(deeper.path())), (std::vector<std::string>{"A", "A\\C:"}));
}

TEST(SourceScan, RefusesAMissingFolderAndStopsWhenAsked) {
    TempDir t;
    EXPECT_THROW(scan_source_folder(t.file("missing")), Error);
    make_dirs(t, {"A/B", "C"});
    ProgressLog log;
    log.stop_at = 2;
    EXPECT_THROW(scan_source_folder(t.path(), log), Cancelled);
}

TEST(SourceScan, ListsEveryRegularFileOfOneDirectorySorted) {
    TempDir t;
    make_dirs(t, {"A/sub", "E"});
    for (auto n : {"b.dat", ".hidden", "A.DAT", "a.dat"}) test::write_text(t.file(std::string("A/") + n), n);
    fsys::create_symlink(t.file("A/b.dat"), t.file("A/link.dat"));
    auto dirs = scan_source_folder(t.path());
    auto files = list_source_files(t.path(), dirs[0]);
    std::vector<std::string> got;
    for (const auto& f : files) got.push_back(f.name);
    EXPECT_EQ(got, (std::vector<std::string>{".hidden", "A.DAT", "a.dat", "b.dat"}));
    EXPECT_EQ(files[1].size, 5u);
    EXPECT_TRUE(list_source_files(t.path(), dirs[2]).empty());                  // E holds no file
    EXPECT_TRUE(list_source_files(t.path(), SourceDir{"gone", "gone"}).empty());  // cannot be listed
}

// One of each kind the scan and the file listing leave out. Between them every entry is counted
// once: the scan takes the chosen folder and whatever is or leads to a folder, the file listing
// the rest of a collected folder.
TEST(SourceScan, TalliesWhatItLeavesOutOnceBetweenTheScanAndTheFileListing) {
    TempDir t;
    make_dirs(t, {".hidden/inner", "A/.git/objects", "A/A/deep", "B/gone"});
    for (auto f : {"top.txt", ".top-hidden", "A/f.txt", "B/g.txt", ".hidden/inner/x", "A/A/deep/y"})
        test::write_text(t.file(f), f);
    fsys::create_directory_symlink(t.file("A"), t.file("top-link"));
    fsys::create_directory_symlink(t.file("B"), t.file("A/to-B"));
    fsys::create_symlink(t.file("A/f.txt"), t.file("A/to-f"));
    fsys::create_symlink(t.file("nowhere"), t.file("A/dangling"));
    make_fifo(t.file("top-pipe"));
    make_fifo(t.file("A/pipe"));

    const auto plain = scan_source_folder(t.path());
    RemoveWhenFound remover;
    remover.name = "gone";
    remover.path = t.file("B/gone");
    ScanSkips scanned;
    const auto dirs = scan_source_folder(t.path(), remover, &scanned);
    EXPECT_EQ(names(dirs), names(plain));
    EXPECT_EQ(names(dirs), (std::vector<std::string>{"A", "B", "B\\gone"}));
    EXPECT_EQ(tally(scanned), (std::vector<std::string>{
                                  "TopLevelFile 2 " + t.file(".top-hidden"),
                                  "DotFolder 2 " + t.file(".hidden"),
                                  "SymbolicLink 2 " + t.file("top-link"),
                                  "NotRegularFile 1 " + t.file("top-pipe"),
                                  "NamesakeFolder 1 " + t.file("A/A"),
                                  "Unlistable 1 " + t.file("B/gone"),
                              }));

    ScanSkips listed;
    std::vector<std::string> files;
    for (const auto& d : dirs)
        for (const auto& f : list_source_files(t.path(), d, &listed)) files.push_back(f.disk_name);
    EXPECT_EQ(files, (std::vector<std::string>{"f.txt", "g.txt"}));
    EXPECT_EQ(tally(listed), (std::vector<std::string>{"SymbolicLink 2 " + t.file("A/dangling"),
                                                       "NotRegularFile 1 " + t.file("A/pipe")}));

    scanned.add(listed);
    EXPECT_EQ(scanned[SkipKind::SymbolicLink].count, 4u);
    EXPECT_EQ(scanned[SkipKind::SymbolicLink].first, t.file("top-link"));  // met first
    EXPECT_TRUE(ScanSkips{}.empty());
    EXPECT_FALSE(listed.empty());
}

// A folder that may be read but not searched lists names whose type cannot be read. Root
// searches any folder, so only another user sees this.
TEST(SourceScan, TalliesEntriesWhoseTypeCannotBeRead) {
    if (::geteuid() == 0) GTEST_SKIP() << "root can search any folder";
    TempDir t;
    make_dirs(t, {"A/C/sub"});
    test::write_text(t.file("A/C/f.txt"), "x");
    fsys::permissions(t.file("A/C"), fsys::perms::owner_read);
    ScanSkips skips;
    const auto dirs = scan_source_folder(t.path(), silent_progress(), &skips);
    for (const auto& d : dirs) list_source_files(t.path(), d, &skips);
    fsys::permissions(t.file("A/C"), fsys::perms::owner_all);
    EXPECT_EQ(names(dirs), (std::vector<std::string>{"A", "A\\C"}));
    EXPECT_EQ(tally(skips), (std::vector<std::string>{"Unexamined 2 " + t.file("A/C/sub")}));
}

// The build adds what only it sees: its own target (and a temporary of it) inside the tree,
// and the folders a Chaser archive drops; the file listing's share comes along.
TEST(SourceScan, ABuildTalliesItsOwnTargetAndTheFoldersAChaserArchiveDrops) {
    for (test::Way way : {test::Way::Memory1, test::Way::Memory3}) {
        SCOPED_TRACE(test::way_name(way));
        TempDir t;
        make_dirs(t, {"A", "E"});
        test::write_text(t.file("A/f.txt"), "packed");
        fsys::create_symlink(t.file("A/f.txt"), t.file("A/to-f"));
        make_fifo(t.file("A/pipe"));
        const std::string target = t.file("A/out.fs");
        test::build_tree(t.path(), target, fs::Game::Chaser, way);
        const auto first_bytes = test::read_bytes(target);
        test::write_text(t.file("A/.out.fs.Stale1.part"), "left by a build that was killed");
        const BuildSummary s = test::build_tree(t.path(), target, fs::Game::Chaser, way);
        EXPECT_EQ(test::read_bytes(target), first_bytes);
        EXPECT_EQ(s.file_count, 1);
        EXPECT_EQ(tally(s.skips), (std::vector<std::string>{"SymbolicLink 1 " + t.file("A/to-f"),
                                                            "NotRegularFile 1 " + t.file("A/pipe"),
                                                            "OwnTarget 2 " + t.file("A/.out.fs.Stale1.part"),
                                                            "EmptyFolder 1 " + t.file("E")}));
    }
}

}  // namespace
}  // namespace dravik
