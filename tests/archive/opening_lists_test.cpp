// The two lists the desktop program leaves after an opening: their exact bytes, what is left
// when one cannot be written, and that the opening itself writes nothing.
#include "archive/open_archive.h"
#include "archive/opening_lists.h"

#include "temp_dir.h"
#include "test_archive.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dravik {
namespace {

using test::entry;
using test::TempDir;
using test::TestArchive;

TEST(OpeningLists, HoldTheNamesAndSixLinesPerFileWithExactBytes) {
    TempDir tmp, prog;
    TestArchive a;
    a.game = fs::Game::Chaser;
    a.dirs = {"D0", "D1"};
    a.entries = {entry("A.DAT", test::bytes_of("xyz"), 1).code(0), entry("\xC8" "ERT.BIN").record(-5, 0, 0).in_dir(0)};
    const Catalogue cat = open_archive(a.write(tmp.file("s.fs")));

    write_opening_lists(prog.path(), cat);

    // Names are joined with CR LF between them, so two names give exactly one separator.
    EXPECT_EQ(opening_names_text({"A.DAT", "\xC8" "ERT.BIN"}), "A.DAT\r\n\xC8" "ERT.BIN");  // no line end after the last name
    // Here the names file is absent after write_opening_lists, while the list file below is
    // written.
    EXPECT_FALSE(std::filesystem::exists(prog.file(kOpeningNamesFile)));
    // Each file gives six CR LF–terminated lines, its name then five numbers, and the last line
    // keeps its line end, unlike the names text.
    EXPECT_EQ(test::read_text(prog.file(kOpeningListFile)),
              "A.DAT\r\n1\r\n3\r\n3\r\n1\r\n1\r\n"
              "\xC8" "ERT.BIN\r\n-5\r\n0\r\n0\r\n0\r\n2\r\n");
}

TEST(OpeningLists, AnArchiveWithoutFilesLeavesAnEmptyList) {
    TempDir tmp, prog;
    TestArchive a;
    a.dirs = {"ONLY"};
    // Uses prog.slash() where the other tests pass prog.path().
    write_opening_lists(prog.slash(), open_archive(a.write(tmp.file("e.fs"))));
    // A directory with no entries still produces the list file, only with no bytes in it.
    EXPECT_EQ(test::read_text(prog.file(kOpeningListFile)), "");
    EXPECT_FALSE(std::filesystem::exists(prog.file(kOpeningNamesFile)));
}

TEST(OpeningLists, TheOpeningWritesNoFileWhetherItSucceedsOrRefuses) {
    TestArchive unknown;  // records 18 bytes long
    unknown.game = fs::Game::Chaser;
    unknown.dirs = {"D"};
    unknown.entries = {entry("X")};
    unknown.after_records = {0, 0};
    TestArchive bad_code;
    bad_code.dirs = {"D"};
    bad_code.entries = {entry("X").code(9)};
    TestArchive sound;
    sound.dirs = {"D"};
    sound.entries = {entry("X")};
    // Both archives must be refused with ArchiveError; the accepted one is checked after the loop.
    for (const TestArchive* a : {&unknown, &bad_code}) {
        TempDir tmp;
        EXPECT_THROW(open_archive(a->write(tmp.file("r.fs"))), ArchiveError);
        // A count of 1 means only the archive written by the test exists, so a refused opening
        // creates nothing beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
    }
    TempDir tmp;
    open_archive(sound.write(tmp.file("n.fs")));
    // The successful opening likewise leaves just the archive in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
}

TEST(OpeningLists, AListThatCannotBeWrittenLeavesNoNamesFile) {
    TempDir tmp, prog;
    TestArchive a;
    a.dirs = {"D"};
    a.entries = {entry("X")};
    const Catalogue cat = open_archive(a.write(tmp.file("w.fs")));
    // A directory at the list's path makes writing the list fail.
    std::filesystem::create_directory(prog.file(kOpeningListFile));  // in the list's way
    EXPECT_THROW(write_opening_lists(prog.path(), cat), Error);
    // After that failure no names file exists either.
    EXPECT_FALSE(std::filesystem::exists(prog.file(kOpeningNamesFile)));
}

}  // namespace
}  // namespace dravik
