// The source-folder scan: which directories are collected, in which order, and which files
// of a directory are packed.
#include "archive/source_scan.h"
#include "common/ascii_text.h"
#include "common/error.h"
#include "progress_log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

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
                                                    "ListingFolder F", "ListingFolder E", "rest"}));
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

}  // namespace
}  // namespace dravik
