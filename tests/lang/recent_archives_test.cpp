// The archives opened last, kept in the settings store beside the language choice: the list's
// rules, and the store's whole-file replacement that never creates its key.
#include "lang/recent_archives.h"

#include "common/error.h"
#include "lang/settings_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

namespace dravik {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;
using List = std::vector<std::string>;

TEST(RecentArchives, NewestFirstWithoutRepeatsAndAtMostEight) {
    struct Case {
        const char* what;
        List before;
        std::string added;
        List after;
    };
    const List eight{"/1.fs", "/2.fs", "/3.fs", "/4.fs", "/5.fs", "/6.fs", "/7.fs", "/8.fs"};
    const Case cases[] = {
        {"first", {}, "/a.fs", {"/a.fs"}},
        {"in front", {"/a.fs"}, "/b.fs", {"/b.fs", "/a.fs"}},
        {"again moves to the front", {"/a.fs", "/b.fs", "/c.fs"}, "/c.fs", {"/c.fs", "/a.fs", "/b.fs"}},
        {"the oldest goes", eight, "/9.fs", {"/9.fs", "/1.fs", "/2.fs", "/3.fs", "/4.fs", "/5.fs", "/6.fs", "/7.fs"}},
        {"a line break is not kept", {"/a.fs"}, "/x\ny.fs", {"/a.fs"}},
        {"a carriage return is not kept", {"/a.fs"}, "/x\ry.fs", {"/a.fs"}},
        {"a relative path is not kept", {"/a.fs"}, "a.fs", {"/a.fs"}},
        {"nothing is not kept", {"/a.fs"}, "", {"/a.fs"}},
    };
    for (const Case& c : cases) EXPECT_EQ(with_recent_archive(c.before, c.added), c.after) << c.what;
}

TEST(RecentArchives, StoredBesideTheLanguageAndGoneFilesDropped) {
    TempDir dir;
    SettingsStore store(dir.file("Dravik.ini"));
    const std::string a = dir.file("a.fs"), b = dir.file("b \xe8.fs"), gone = dir.file("gone.fs");
    write_text(a, "x");
    write_text(b, "x");
    write_text(gone, "x");

    // No key: nothing is written and the key is not made.
    EXPECT_FALSE(write_recent_archives(store, {a}));
    EXPECT_FALSE(store.key_exists());
    EXPECT_TRUE(read_recent_archives(store).empty());

    write_text(store.path(), "Jazyk=czech.jazyk\nWindowSize=800x600\n");
    EXPECT_TRUE(write_recent_archives(store, {gone, b, a}));
    EXPECT_EQ(read_text(store.path()), "Jazyk=czech.jazyk\nWindowSize=800x600\nRecent1=" + gone + "\nRecent2=" + b +
                                           "\nRecent3=" + a + "\n");
    std::remove(gone.c_str());
    EXPECT_EQ(read_recent_archives(store), (List{b, a}));

    // A shorter list removes the slots it does not fill; the language stays.
    EXPECT_TRUE(write_recent_archives(store, {a}));
    EXPECT_EQ(read_text(store.path()), "Jazyk=czech.jazyk\nWindowSize=800x600\nRecent1=" + a + "\n");
    EXPECT_EQ(store.read_value("Jazyk"), "czech.jazyk");

    // Written by hand: repeats, a folder and a relative path are not listed.
    write_text(store.path(), "Recent1=" + a + "\nRecent2=" + a + "\nRecent3=" + dir.path() + "\nRecent4=a.fs\nRecent5=" + b + "\n");
    EXPECT_EQ(read_recent_archives(store), (List{a, b}));
}

TEST(SettingsStoreValues, ReplacedWholeAndNeverCreated) {
    TempDir dir;
    SettingsStore store(dir.file("Morlenta/Dravik.ini"));
    EXPECT_THROW(store.write_values({{"WindowSize", std::string("800x600")}}), Error);
    EXPECT_FALSE(store.key_exists());

    write_text(dir.file("Dravik.ini"), "junk\r\nJazyk=german.jazyk\nOld=1\nOld=2\n");
    SettingsStore flat(dir.file("Dravik.ini"));
    struct stat before {};
    ASSERT_EQ(::stat(flat.path().c_str(), &before), 0);
    flat.write_values({{"Old", std::nullopt}, {"New", std::string("a=b")}, {"Jazyk", std::string("slovak.jazyk")}});
    EXPECT_EQ(read_text(flat.path()), "junk\nJazyk=slovak.jazyk\nNew=a=b\n");
    struct stat after {};
    ASSERT_EQ(::stat(flat.path().c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
    struct stat temporary {};
    EXPECT_NE(::stat(dir.file(".Dravik.ini.new").c_str(), &temporary), 0);

    EXPECT_THROW(flat.write_values({{"Recent1", std::string("/a\nb.fs")}}), Error);
    EXPECT_THROW(flat.write_values({{"A=B", std::string("x")}}), Error);
    EXPECT_EQ(read_text(flat.path()), "junk\nJazyk=slovak.jazyk\nNew=a=b\n");

    // A store the user may only read is refused, as every full-access opening is.
    if (::geteuid() != 0) {
        ::chmod(flat.path().c_str(), 0444);
        EXPECT_THROW(flat.write_values({{"New", std::string("c")}}), Error);
        EXPECT_EQ(flat.read_value("New"), "");
    }
}

}  // namespace
}  // namespace dravik
