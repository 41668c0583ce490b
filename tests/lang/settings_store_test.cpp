/*
 * Tests SettingsStore, a name=value file whose existence is the "key". create_key makes the file
 * and its parent folders and leaves an existing one as it is. write_value replaces one name's
 * line, refusing when the key is missing or the value holds a line break. read_value returns ""
 * for anything absent or unreadable, and delete_key removes the file. default_path takes the
 * location from XDG_CONFIG_HOME when that is absolute, and otherwise from HOME.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "common/error.h"
#include "env_override.h"
#include "lang/settings_store.h"
#include "temp_dir.h"

namespace dravik {
namespace {

using test::read_text;
using test::TempDir;
using test::write_text;

TEST(SettingsStore, KeyLifecycleKeepsOtherValues) {
    TempDir dir;
    // Two missing folders above the file: create_key must make both.
    SettingsStore store(dir.file("Morlenta/deeper/Dravik.ini"));
    EXPECT_FALSE(store.key_exists());
    EXPECT_FALSE(store.can_open_full_access());
    EXPECT_EQ(store.read_value("Jazyk"), "");
    EXPECT_THROW(store.write_value("Jazyk", "english.jazyk"), Error);  // never creates the key
    EXPECT_FALSE(store.key_exists());

    store.create_key();
    EXPECT_TRUE(store.key_exists());
    EXPECT_TRUE(store.can_open_full_access());
    EXPECT_EQ(store.read_value("Jazyk"), "");

    // Writing Jazyk a second time replaces its line in place. "a=b" shows that the split is at the
    // first '=', and the byte 0xE8 is stored as it is.
    store.write_value("Jazyk", "english.jazyk");
    store.write_value("Other", "a=b");
    store.write_value("Jazyk", "sloven\xe8ina.jazyk");
    EXPECT_EQ(read_text(store.path()), "Jazyk=sloven\xe8ina.jazyk\nOther=a=b\n");
    EXPECT_EQ(store.read_value("Jazyk"), "sloven\xe8ina.jazyk");
    EXPECT_EQ(store.read_value("Other"), "a=b");
    // Whole names are compared: "Jazy" does not match "Jazyk", unlike the prefix lookup of the
    // language files.
    EXPECT_EQ(store.read_value("Jazy"), "");

    store.create_key();  // an existing key keeps its values
    EXPECT_EQ(store.read_value("Jazyk"), "sloven\xe8ina.jazyk");

    // A refused value leaves the stored one unchanged, as the next line checks.
    EXPECT_THROW(store.write_value("Jazyk", "two\nlines"), Error);
    EXPECT_EQ(store.read_value("Jazyk"), "sloven\xe8ina.jazyk");

    // delete_key also reports true when the key is already gone.
    EXPECT_TRUE(store.delete_key());
    EXPECT_FALSE(store.key_exists());
    EXPECT_TRUE(store.delete_key());
}

TEST(SettingsStore, ReadsLinesWrittenByHand) {
    TempDir dir;
    SettingsStore store(dir.file("Dravik.ini"));
    // Hand-written input: CRLF ends, a line without '=', a repeated name and a last line without a
    // line end.
    write_text(store.path(), "junk line\r\nJazyk=czech.jazyk\r\nJazyk=later.jazyk\r\nEmpty=");
    // The first of two repeated names wins.
    EXPECT_EQ(store.read_value("Jazyk"), "czech.jazyk");
    EXPECT_EQ(store.read_value("Empty"), "");
    store.write_value("Empty", "x");
    // A write drops the CRs and adds a final line end, but keeps the junk line and both Jazyk
    // lines.
    EXPECT_EQ(read_text(store.path()), "junk line\nJazyk=czech.jazyk\nJazyk=later.jazyk\nEmpty=x\n");
}

// A directory where the key's file belongs exists but cannot be opened for reading and
// writing: the stand-in for a store the user may read but not write (file permissions do
// not refuse anything when the tests run as root).
TEST(SettingsStore, StoreThatRefusesFullAccess) {
    TempDir dir;
    SettingsStore store(dir.file("Dravik.ini"));
    // The directory makes key_exists true while every full-access opening fails.
    ASSERT_EQ(::mkdir(store.path().c_str(), 0755), 0);
    EXPECT_TRUE(store.key_exists());
    EXPECT_FALSE(store.can_open_full_access());
    EXPECT_EQ(store.read_value("Jazyk"), "");
    EXPECT_THROW(store.write_value("Jazyk", "english.jazyk"), Error);
    // Removal fails here, and delete_key reports it with false rather than throwing.
    EXPECT_FALSE(store.delete_key());
    EXPECT_NO_THROW(store.create_key());  // the key exists: nothing to create

    write_text(dir.file("plain"), "");
    // The parent path passes through a regular file, so the folders cannot be made and create_key
    // throws.
    SettingsStore below_a_file(dir.file("plain/Morlenta/Dravik.ini"));
    EXPECT_FALSE(below_a_file.key_exists());
    EXPECT_THROW(below_a_file.create_key(), Error);
}


// HOME is fixed so that the fallback path is known.
TEST(SettingsStore, DefaultPathFollowsTheUsersConfigFolder) {
    test::EnvOverride home("HOME", "/home/someone");
    {
        test::EnvOverride xdg("XDG_CONFIG_HOME", "/elsewhere/config");
        EXPECT_EQ(SettingsStore::default_path(), "/elsewhere/config/Morlenta/Dravik.ini");
    }
    // Unset, empty and relative values of XDG_CONFIG_HOME are all ignored in favour of
    // HOME/.config.
    for (const std::optional<std::string>& unusable : {std::optional<std::string>(), std::optional<std::string>(""),
                                                       std::optional<std::string>("relative/config")}) {
        test::EnvOverride xdg("XDG_CONFIG_HOME", unusable);
        EXPECT_EQ(SettingsStore::default_path(), "/home/someone/.config/Morlenta/Dravik.ini");
    }
}

}  // namespace
}  // namespace dravik
