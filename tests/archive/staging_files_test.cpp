// The two lists an opening leaves beside the program: their exact bytes, and what is left
// after a success and after a refusal.
#include "archive/open_archive.h"
#include "archive/staging_files.h"

#include "temp_dir.h"
#include "test_archive.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dravik {
namespace {

using test::entry;
using test::TempDir;
using test::TestArchive;

// Opening removes the names file before it returns, so the spy reads it while the opening is still
// going on, at the CountingSpace phase, when the names file has already been written.
struct NamesFileSpy : Progress {
    std::string folder;
    std::string names_file;  // fs_subor.s as it stood when the records were being read
    void phase(Phase which, const std::string&) override {
        if (which == Phase::CountingSpace) names_file = test::read_text(staging_path(folder, kStagingNamesFile));
    }
};

// A Chaser archive with two entries: the names file holds the names joined by CRLF, and the list
// file holds six CRLF-ended lines per entry, the name followed by five numbers, with a line end
// after its last line too.
TEST(StagingFiles, HoldTheNamesAndSixLinesPerFileWithExactBytes) {
    TempDir tmp, prog;
    TestArchive a;
    a.game = fs::Game::Chaser;
    a.dirs = {"D0", "D1"};
    // The name is split into two literals because "\xC8ERT" would read the hex digit E into the
    // escape; the byte 0xC8 must stay apart from "ERT.BIN".
    a.entries = {entry("A.DAT", test::bytes_of("xyz"), 1).code(0), entry("\xC8" "ERT.BIN").record(-5, 0, 0).in_dir(0)};
    const std::string path = a.write(tmp.file("s.fs"));
    NamesFileSpy spy;
    spy.folder = prog.path();

    open_archive(path, {prog.path()}, spy);

    EXPECT_EQ(spy.names_file, "A.DAT\r\n\xC8" "ERT.BIN");  // no line end after the last name
    // After a successful opening only the list file is left in the program's folder.
    EXPECT_FALSE(std::filesystem::exists(prog.file(kStagingNamesFile)));
    EXPECT_EQ(test::read_text(prog.file(kStagingListFile)),
              "A.DAT\r\n1\r\n3\r\n3\r\n1\r\n1\r\n"
              "\xC8" "ERT.BIN\r\n-5\r\n0\r\n0\r\n0\r\n2\r\n");
}

// An archive with a folder but no entries still writes the list file, empty, and leaves no names
// file behind.
TEST(StagingFiles, AnArchiveWithoutFilesLeavesAnEmptyList) {
    TempDir tmp, prog;
    TestArchive a;
    a.dirs = {"ONLY"};
    open_archive(a.write(tmp.file("e.fs")), {prog.slash()});
    EXPECT_EQ(test::read_text(prog.file(kStagingListFile)), "");
    EXPECT_FALSE(std::filesystem::exists(prog.file(kStagingNamesFile)));
}

// Two archives that opening refuses: one whose records are 18 bytes long, and one whose entry has
// code 9. In both cases, whatever list an earlier opening left must stay byte for byte, and no
// names file may remain.
TEST(StagingFiles, ARefusalLeavesNoNamesFileAndTheEarlierListUntouched) {
    TempDir tmp, prog;
    TestArchive unknown;  // records 18 bytes long
    unknown.game = fs::Game::Chaser;
    unknown.dirs = {"D"};
    unknown.entries = {entry("X")};
    unknown.after_records = {0, 0};
    TestArchive bad_code;
    bad_code.dirs = {"D"};
    bad_code.entries = {entry("X").code(9)};
    for (const TestArchive* a : {&unknown, &bad_code}) {
        // Written again on each pass, so each refusal is checked against the same earlier
        // contents.
        test::write_text(prog.file(kStagingListFile), "from the previous opening");
        EXPECT_THROW(open_archive(a->write(tmp.file("r.fs")), {prog.path()}), ArchiveError);
        EXPECT_FALSE(std::filesystem::exists(prog.file(kStagingNamesFile)));
        EXPECT_EQ(test::read_text(prog.file(kStagingListFile)), "from the previous opening");
    }
}

// Without a program folder, opening writes no list and no names file: the temporary folder holds
// only the archive itself.
TEST(StagingFiles, WithoutAFolderNothingIsWritten) {
    TempDir tmp;
    TestArchive a;
    a.dirs = {"D"};
    a.entries = {entry("X")};
    const std::string path = a.write(tmp.file("n.fs"));
    open_archive(path);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
}

}  // namespace
}  // namespace dravik
