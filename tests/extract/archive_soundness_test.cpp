// Testing an archive: every entry is decoded as verification decodes it, and every damaged
// entry is reported with its reason, not only the first, on one thread or several.
#include "extract/archive_soundness.h"
#include "extract/extract_commands.h"
#include "extract_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace dravik;
using namespace dravik::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

Bytes with_i32(Bytes b, std::size_t at, std::int32_t v) {
    fs::put_i32(&b[at], v);
    return b;
}

// Entries 1 (its piece table does not fit its data) and 3 (its record names an unknown storage
// version; its name is not ASCII) are damaged, entry 4 decodes to fewer bytes than its record lists; entry 5 does too,
// but its name ends in JPG, which the size check passes over.
Catalogue damaged_archive(const std::string& path) {
    TestArchive a;
    a.dirs = {"D"};
    const Bytes table = make_piece_data(repetitive(20000), fs::kVersionPiecesXor);
    a.entries.push_back(entry("A.TXT", repetitive(20000)));
    a.entries.push_back(entry("BAD1.DAT", repetitive(20000)).stored(with_i32(table, 0, -16)));
    a.entries.push_back(entry("OK2.BIN", noise(40000)));
    a.entries.push_back(entry("R\xC9" "CORD.DAT", repetitive(300)));  // a name beyond ASCII
    TestEntry shorter = entry("SHORT.DAT", repetitive(100));
    shorter.unpacked_size = 105;
    a.entries.push_back(shorter);
    TestEntry picture = entry("PIC.JPG", repetitive(100));
    picture.unpacked_size = 7;
    a.entries.push_back(picture);
    a.entries.push_back(entry("LAST.DAT", noise(17000, 3)));
    Catalogue c = write_and_open(a, path);
    c.entries[3].version = 5;
    return c;
}

class Soundness : public ::testing::TestWithParam<unsigned> {};

TEST_P(Soundness, ReportsEveryDamagedEntryInCatalogueOrder) {
    TempDir dir;
    const Catalogue c = damaged_archive(dir.file("damaged.fs"));
    // Verification stops at the first damaged entry; the test goes on past it.
    EXPECT_THROW(verify_entries(c, GetParam(), silent_progress()), Error);

    ProgressLog log;
    const SoundnessResult r = test_archive_entries(c, GetParam(), log);
    EXPECT_EQ(r.entries, 7u);
    ASSERT_EQ(r.faults.size(), 3u);
    EXPECT_EQ(r.faults[0].index, 1u);
    EXPECT_EQ(r.faults[0].kind, ErrorKind::EntryDamaged);
    EXPECT_THAT(r.faults[0].reason, HasSubstr("does not fit"));
    EXPECT_THAT(r.faults[0].reason, Not(HasSubstr("BAD1.DAT")));
    EXPECT_EQ(r.faults[1].index, 3u);
    EXPECT_EQ(r.faults[1].kind, ErrorKind::EntryDamaged);
    EXPECT_THAT(r.faults[1].reason, HasSubstr("unknown storage version 5"));
    EXPECT_THAT(r.faults[1].reason, Not(HasSubstr("CORD.DAT")));
    EXPECT_EQ(r.faults[2].index, 4u);
    EXPECT_TRUE(r.faults[2].size_differs);
    EXPECT_EQ(r.faults[2].decoded, 100u);
    // Every entry after a damaged one was decoded and reported: the last one too.
    EXPECT_TRUE(std::any_of(log.events.begin(), log.events.end(),
                            [](const std::string& e) { return e.rfind("item D\\LAST.DAT ", 0) == 0; }));
    EXPECT_EQ(log.events.back(), "finished");
}

TEST_P(Soundness, SoundArchiveHasNoFaultsAndMatchesVerification) {
    TempDir dir;
    TestArchive a;
    a.dirs = {"D", "E"};
    a.entries.push_back(entry("ONE.TXT", repetitive(50000)));
    a.entries.push_back(entry("TWO.BIN", noise(3000), 1));
    a.entries.push_back(entry("EMPTY.DAT", {}, 1).code(2));
    const Catalogue c = write_and_open(a, dir.file("sound.fs"));
    EXPECT_TRUE(verify_entries(c, GetParam(), silent_progress()).mismatches.empty());
    const SoundnessResult r = test_archive_entries(c, GetParam(), silent_progress());
    EXPECT_EQ(r.entries, 3u);
    EXPECT_TRUE(r.faults.empty());
}

INSTANTIATE_TEST_SUITE_P(Threads, Soundness, ::testing::Values(1u, 4u));

TEST(SoundnessStop, AStopRequestEndsTheTest) {
    TempDir dir;
    const Catalogue c = damaged_archive(dir.file("damaged.fs"));
    struct StopAtOnce : Progress {
        bool stop_requested() override { return true; }
    } stop;
    EXPECT_THROW(test_archive_entries(c, 2, stop), Cancelled);
}

TEST(SoundnessStop, AnArchiveThatIsGoneIsAnErrorOfTheWholeTest) {
    TempDir dir;
    Catalogue c = damaged_archive(dir.file("gone.fs"));
    std::remove(c.path.c_str());
    try {
        test_archive_entries(c, 1, silent_progress());
        FAIL() << "no error";
    } catch (const Cancelled&) {
        FAIL() << "cancelled";
    } catch (const Error& e) {
        EXPECT_NE(e.kind(), ErrorKind::EntryDamaged);
    }
}

}  // namespace
