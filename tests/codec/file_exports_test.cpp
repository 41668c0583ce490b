// The two whole-file exports the program binds: stream bytes, results and file rules.
#include <gtest/gtest.h>

#include <dirent.h>

#include <filesystem>

#include "codec_samples.h"
#include "temp_dir.h"

using namespace codec_test;
using dravik::test::read_bytes;
using dravik::test::TempDir;
using dravik::test::write_bytes;

namespace {

// Encodes through the file export: it writes the plain bytes to a fixed name, codes them into a
// second fixed name and reads that back. Each call in one folder therefore overwrites the previous
// call's files, and a false result becomes an exception that fails the test.
Bytes zakoduj_bytes(const TempDir& dir, const Bytes& plain) {
    write_bytes(dir.file("plain"), plain);
    if (!zakoduj(dir.file("plain").c_str(), dir.file("packed").c_str())) throw std::runtime_error("zakoduj failed");
    return read_bytes(dir.file("packed"));
}

// The expanding twin of zakoduj_bytes: the same two names are used with their roles swapped, so
// the packed bytes go in and the plain bytes come out.
Bytes odkoduj_bytes(const TempDir& dir, const Bytes& packed) {
    write_bytes(dir.file("packed"), packed);
    if (!odkoduj(dir.file("packed").c_str(), dir.file("plain").c_str())) throw std::runtime_error("odkoduj failed");
    return read_bytes(dir.file("plain"));
}

// Counts the entries of the process's descriptor folder. The count also includes the folder's own
// entries and the handle opened to read it, but those are the same on every call, so the
// difference between two counts shows only descriptors left open in between.
int open_descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

TEST(FileExports, WorkedExamples) {
    // Four 'A's give flag 0x01 (one literal, then a match). 0xEE plus the high nibble of 0xF0
    // gives position 0xFEE, where that literal was written; the low nibble 0 gives length 3. The
    // match therefore copies the 'A' three times over itself.
    const struct {
        Bytes plain;
        Bytes packed;
    } cases[] = {
        {{}, {}},
        {{0x41}, {0x01, 0x41}},
        {{0x61, 0x62, 0x63}, {0x07, 0x61, 0x62, 0x63}},
        {{0x41, 0x41, 0x41, 0x41}, {0x01, 0x41, 0xEE, 0xF0}},
        {{0x20, 0x20, 0x20, 0x68, 0x65, 0x6C, 0x6C, 0x6F}, {0x3E, 0xED, 0xF0, 0x68, 0x65, 0x6C, 0x6C, 0x6F}},
        {{0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x62, 0x63, 0x61, 0x62, 0x63},
         {0x07, 0x61, 0x62, 0x63, 0xEE, 0xF6}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plain.size() << " plain bytes");
        EXPECT_EQ(zakoduj_bytes(dir, c.plain), c.packed);
        EXPECT_EQ(odkoduj_bytes(dir, c.packed), c.plain);
        // encode is checked against the same table, so the expected bytes hold for the memory face
        // as well as the file face.
        EXPECT_EQ(encode(c.plain), c.packed);
    }
}

// Both faces give the same bytes; the piece sizes around 16 KiB are the ones archives hold.
TEST(FileExports, AgreeWithTheMemoryApi) {
    TempDir dir;
    for (Kind kind : {Kind::Zeros, Kind::Text, Kind::Random}) {
        // Sizes 17 to 19 sit around the 18-byte longest match, and 16383 to 16385 straddle 16 KiB.
        for (std::size_t size : {0u, 1u, 17u, 18u, 19u, 16383u, 16384u, 16385u, 300000u}) {
            SCOPED_TRACE(testing::Message() << kind_name(kind) << " " << size);
            const Bytes plain = make(kind, size);
            const Bytes packed = zakoduj_bytes(dir, plain);
            EXPECT_EQ(packed, encode(plain));
            EXPECT_EQ(odkoduj_bytes(dir, packed), plain);
        }
    }
}

// Arbitrary streams expand alike through both faces, also where the output is far longer
// than the file face's window and the input is cut inside a unit.
TEST(FileExports, ArbitraryStreamsExpandAsInMemory) {
    TempDir dir;
    for (std::size_t size : {5u, 70001u, 200000u}) {
        Bytes stream = random_bytes(size, std::uint32_t(size));
        // Clearing the top two bits of every third byte makes the last two items clear-flagged,
        // and so matches, wherever such a byte is read as a flag byte.
        for (std::size_t i = 0; i < stream.size(); i += 3) stream[i] &= 0x3F;
        SCOPED_TRACE(testing::Message() << "stream of " << size);
        EXPECT_EQ(odkoduj_bytes(dir, stream), decode(stream));
    }
}

TEST(FileExports, CodeEveryCallAsAFreshLibrary) {
    TempDir dir;
    const Bytes x = from_text("ab ab ab");
    const Bytes fresh = zakoduj_bytes(dir, x);
    // Unrelated encode and decode calls between two codings of the same input must leave the
    // second result identical to the first.
    zakoduj_bytes(dir, random_bytes(50000, 9));
    odkoduj_bytes(dir, random_bytes(3000, 10));
    EXPECT_EQ(zakoduj_bytes(dir, x), fresh);
    EXPECT_EQ(zakoduj_bytes(dir, {0x41, 0x41, 0x41, 0x41}), (Bytes{0x01, 0x41, 0xEE, 0xF0}));
}

TEST(FileExports, MissingInputCreatesNoOutput) {
    TempDir dir;
    const std::string missing = dir.file("absent");
    const std::string out = dir.file("out");
    // Taken before the failing calls; an equal count afterwards shows that each failure path
    // closed whatever it opened.
    const int before = open_descriptors();
    EXPECT_FALSE(zakoduj(missing.c_str(), out.c_str()));
    EXPECT_FALSE(odkoduj(missing.c_str(), out.c_str()));
    // The missing input must stop both exports before any output file is created.
    EXPECT_FALSE(std::filesystem::exists(out));
    // Null paths must come back as a false result.
    EXPECT_FALSE(zakoduj(nullptr, out.c_str()));
    EXPECT_FALSE(odkoduj(missing.c_str(), nullptr));
    EXPECT_EQ(open_descriptors(), before);
}

TEST(FileExports, UncreatableOutputFailsAndLeavesNothingOpen) {
    TempDir dir;
    write_bytes(dir.file("in"), from_text("some data some data"));
    const std::string out = dir.file("no-such-folder/out");
    const int before = open_descriptors();
    EXPECT_FALSE(zakoduj(dir.file("in").c_str(), out.c_str()));
    EXPECT_FALSE(odkoduj(dir.file("in").c_str(), out.c_str()));
    EXPECT_EQ(open_descriptors(), before);
    // The exports do not create missing parent folders for their output.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no-such-folder")));
}

// A full disk or an unreadable input must not be reported as a good result: the caller
// would store a damaged piece.
TEST(FileExports, ReadAndWriteFailuresAreReported) {
    TempDir dir;
    write_bytes(dir.file("in"), text_bytes(100000));
    if (std::filesystem::exists("/dev/full")) {
        // /dev/full can be opened, but every write to it fails for lack of space, so this checks
        // that write errors reach the result.
        EXPECT_FALSE(zakoduj(dir.file("in").c_str(), "/dev/full"));
        EXPECT_FALSE(odkoduj(dir.file("in").c_str(), "/dev/full"));
    }
    EXPECT_FALSE(zakoduj(dir.path().c_str(), dir.file("out").c_str()));  // a folder opens but cannot be read
    EXPECT_FALSE(odkoduj(dir.path().c_str(), dir.file("out").c_str()));
}

}  // namespace
