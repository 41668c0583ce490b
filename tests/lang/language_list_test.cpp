/*
 * Tests language discovery. list_language_files keeps the regular files and symlinks to them whose
 * names end in ".jazyk" in any case, sorts them by upper-cased bytes and then by raw bytes, and
 * keeps at most kMaxLanguages of them. read_language_list turns each file into an entry holding
 * its path, its file name, LanguageName, Author and the decoded FlagData bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "lang/language_list.h"
#include "temp_dir.h"

namespace dravik {
namespace {

using test::TempDir;
using test::write_text;

TEST(LanguageList, ListsLanguageFilesInTheProgramsOrder) {
    TempDir dir;
    // Near misses are mixed in: "readme.txt", "notes.jazyk.bak" and a bare "jazyk" are all left
    // out, while a hidden file and an upper-case extension are listed.
    for (const char* name : {"slovak.jazyk", "English.jazyk", "czech.JAZYK", "b.jazyk", "B.jazyk", ".hidden.jazyk",
                             "_under.jazyk", "readme.txt", "notes.jazyk.bak", "jazyk"})
        write_text(dir.file(name), "LanguageName;x;\n");
    // A folder with the extension is not listed.
    ASSERT_EQ(::mkdir(dir.file("folder.jazyk").c_str(), 0755), 0);
    // A symlink to a language file is listed under its own name; the dangling one on the next line
    // is not.
    ASSERT_EQ(::symlink("slovak.jazyk", dir.file("link.jazyk").c_str()), 0);
    ASSERT_EQ(::symlink("absent", dir.file("dangling.jazyk").c_str()), 0);

    // Upper-cased bytes decide ('.' < 'B' < 'C' < 'E' < 'L' < 'S' < '_'); equal ones fall
    // back to the raw bytes ("B" < "b").
    const std::vector<std::string> expected = {".hidden.jazyk", "B.jazyk", "b.jazyk", "czech.JAZYK",
                                               "English.jazyk", "link.jazyk", "slovak.jazyk", "_under.jazyk"};
    // A missing folder gives an empty list rather than an error.
    EXPECT_EQ(list_language_files(dir.slash()), expected);
    EXPECT_TRUE(list_language_files(dir.file("absent/")).empty());
}

TEST(LanguageList, KeepsTheFirst256) {
    TempDir dir;
    // The files are written in descending order, so the result must come from the sort rather than
    // the order of creation. The 256 names kept are l000 to l255.
    for (int i = 299; i >= 0; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "l%03d.jazyk", i);
        write_text(dir.file(name), "");
    }
    const std::vector<std::string> names = list_language_files(dir.slash());
    ASSERT_EQ(names.size(), kMaxLanguages);
    EXPECT_EQ(names.front(), "l000.jazyk");
    EXPECT_EQ(names.back(), "l255.jazyk");
}

TEST(LanguageList, EntriesCarryNameAuthorAndDecodedFlag) {
    TempDir dir;
    // FlagData "424D0e" decodes pairwise to 'B', 'M' and 0x0E, so hex digits of either case are
    // accepted.
    write_text(dir.file("a.jazyk"), "FlagData;424D0e;\r\nLanguageName;Alpha;\r\nAuthor;Ann;\r\n");
    // #END hides the Author line, so this entry's author is empty.
    write_text(dir.file("b.jazyk"), "LanguageName;Beta;\n#END\nAuthor;hidden;\n");
    const LanguageList list = read_language_list(dir.slash());
    EXPECT_EQ(list.error, "");
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].path, dir.file("a.jazyk"));
    EXPECT_EQ(list.entries[0].file_name, "a.jazyk");
    EXPECT_EQ(list.entries[0].name, "Alpha");
    EXPECT_EQ(list.entries[0].author, "Ann");
    EXPECT_EQ(list.entries[0].flag, (std::vector<std::uint8_t>{'B', 'M', 0x0E}));
    EXPECT_EQ(list.entries[1].name, "Beta");
    EXPECT_EQ(list.entries[1].author, "");
    // A file with no FlagData gives an empty flag.
    EXPECT_TRUE(list.entries[1].flag.empty());
}

}  // namespace
}  // namespace dravik
