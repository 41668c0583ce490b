// The bytes the builder writes, checked against archives worked out by hand, and the same
// archive for any number of threads.
#include "build_support.h"

#include "archive/archive_builder.h"
#include "common/error.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace dravik::test {
namespace {

// Each layout test runs both build ways: Memory1 builds on one thread, Memory3 encodes pieces
// ahead on three.
const Way kWays[] = {Way::Memory1, Way::Memory3};

// D1\one holds "A", D1\zero is empty, E is an empty directory.
Bytes hand_made(fs::Game game) {
    // The two games differ here in four ways: the slot width, the XOR on plain bytes, whether the
    // empty directory E is kept, and the record length.
    const bool bi = game == fs::Game::BattleIsle;
    // The lead byte 0x00 comes first, so the first file's data start at offset 1.
    Bytes b{0x00};
    // EntryData of "one": one slot, then the 2-byte stream: flag 0x01 and one literal.
    le32(b, 8);
    // Battle Isle writes a wide slot with a 32-bit StoredLength. Chaser leaves bytes 4..5 zero and
    // puts a 16-bit StoredLength in bytes 6..7.
    if (bi) {
        le32(b, 2);
    } else {
        le16(b, 0);
        le16(b, 2);
    }
    b.push_back(0x01);
    // Battle Isle XORs each plain byte with 212 before it is encoded. Chaser encodes the byte as
    // it is.
    b.push_back(bi ? 'A' ^ 212 : 'A');
    // 1 lead byte + 8 slot bytes + 2 stream bytes = 11, so the header follows the only file's
    // data.
    const std::int32_t header_offset = static_cast<std::int32_t>(b.size());  // 11
    // Battle Isle keeps the empty directory E in its table. Chaser drops it because no file lies
    // in it.
    const std::string dirs = bi ? std::string("D1\0E\0", 5) : std::string("D1\0", 3);
    const std::string names("one\0zero\0", 9);
    const int rec = bi ? 20 : 16;
    // The 24 bytes of the six header fields, then both tables and two records: 24 + 5 + 9 + 40 =
    // 78 for Battle Isle and 24 + 3 + 9 + 32 = 68 for Chaser.
    le32(b, 24 + static_cast<std::int32_t>(dirs.size() + names.size()) + 2 * rec);  // HeaderBlockSize
    le32(b, bi ? 4096 : 8192);
    le32(b, static_cast<std::int32_t>(dirs.size()));
    le32(b, bi ? 2 : 1);
    le32(b, static_cast<std::int32_t>(names.size()));
    le32(b, 2);
    b.insert(b.end(), dirs.begin(), dirs.end());
    b.insert(b.end(), names.begin(), names.end());
    // A record holds the offset, packed size and unpacked size, then directory index 0 and the
    // version code. These last two are 32-bit fields in Battle Isle and 16-bit ones in Chaser.
    auto record = [&](std::int32_t off, std::int32_t packed, std::int32_t plain, std::int32_t version) {
        le32(b, off);
        le32(b, packed);
        le32(b, plain);
        if (bi) {
            le32(b, 0);
            le32(b, version);
        } else {
            le16(b, 0);
            le16(b, static_cast<std::uint16_t>(version));
        }
    };
    // The data of "one" start at 1 and take 10 bytes (slot and stream) for 1 plain byte. The
    // version code is the one each game writes: 3 for Battle Isle, 2 for Chaser.
    record(1, 10, 1, bi ? 3 : 2);
    // An empty file owns no data: its offset is 1 like the first file, its packed size is 0, and
    // its version code is 2 in both games.
    record(1, 0, 0, 2);  // the empty file
    // The trailer points back to the header. The whole archive is 93 bytes for Battle Isle and 83
    // for Chaser.
    le32(b, header_offset);
    return b;
}

TEST(BuildLayout, SmallArchivesMatchTheirHandWorkedBytesEveryWay) {
    TempDir src, out;
    put_file(src, "D1/one", bytes_of("A"));
    put_file(src, "D1/zero", {});
    // E holds nothing, so only Battle Isle packs it.
    fsys::create_directory(src.file("E"));
    for (auto game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        for (auto way : kWays) {
            SCOPED_TRACE(std::string(game == fs::Game::Chaser ? "chaser " : "bi ") + way_name(way));
            std::string target = out.file(std::string("a-") + way_name(way) + ".fs");
            auto s = build_tree(src.path(), target, game, way);
            EXPECT_EQ(read_bytes(target), hand_made(game));
            // The empty file still counts as a file. bytes is the plain total, here the one byte
            // "A".
            EXPECT_EQ(s.file_count, 2);
            EXPECT_EQ(s.bytes, 1);
            // archive_size agrees with the file written: 93 or 83 bytes.
            EXPECT_EQ(s.archive_size, hand_made(game).size());
            std::vector<std::string> packed;
            for (const SourceDir& d : s.dirs) packed.push_back(d.name);
            EXPECT_EQ(packed, (game == fs::Game::Chaser ? std::vector<std::string>{"D1"}
                                                        : std::vector<std::string>{"D1", "E"}));
            EXPECT_EQ(s.dir_count, static_cast<std::int32_t>(packed.size()));
        }
    }
}

// The summary names the directories as the archive holds them, in list order: a Chaser build
// leaves out one that holds only a folder (A) and one whose only file is the build's own
// target (C); a Battle Isle build keeps both.
TEST(BuildLayout, TheSummaryListsThePackedDirectoriesInListOrder) {
    TempDir src;
    put_file(src, "B/x", bytes_of("x"));
    put_file(src, "A/Z/y", bytes_of("y"));
    fsys::create_directory(src.file("C"));
    for (auto game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        for (auto way : kWays) {
            SCOPED_TRACE(std::string(game == fs::Game::Chaser ? "chaser " : "bi ") + way_name(way));
            // The target lies in C, inside the source tree, so the only file in C is the build's
            // own target.
            const std::string target = src.file("C/self.fs");
            // Removing the target first makes each round start from one earlier file at the
            // target, not from the last round's archive.
            fsys::remove(target);
            write_bytes(target, bytes_of("an earlier file in the way"));
            auto s = build_tree(src.path(), target, game, way);
            std::vector<std::string> names, disk;
            for (const SourceDir& d : s.dirs) {
                names.push_back(d.name);
                disk.push_back(d.disk_path);
            }
            if (game == fs::Game::Chaser) {
                // Names use backslashes and disk paths use slashes. The top-level folders come in
                // name order, before A\Z.
                EXPECT_EQ(names, (std::vector<std::string>{"B", "A\\Z"}));
                EXPECT_EQ(disk, (std::vector<std::string>{"B", "A/Z"}));
            } else {
                EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "A\\Z"}));
                EXPECT_EQ(disk, (std::vector<std::string>{"A", "B", "C", "A/Z"}));
            }
        }
    }
}

TEST(BuildLayout, OnlyDirectoriesWithoutFiles) {
    TempDir src, out;
    fsys::create_directories(src.file("A/B"));
    fsys::create_directories(src.file("C"));
    // Battle Isle keeps all three empty folders: the lead byte, then the header at offset 1 with a
    // block of 24 + 8 bytes, the directory table alone.
    Bytes bi{0x00};
    le32(bi, 24 + 8);
    le32(bi, 4096);
    le32(bi, 8);  // "A\0C\0A\B\0"
    le32(bi, 3);
    le32(bi, 0);
    le32(bi, 0);
    text0(bi, "A");
    text0(bi, "C");
    text0(bi, "A\\B");
    // The trailer says the header starts right after the lead byte.
    le32(bi, 1);
    Bytes chaser{0x00};
    // Chaser drops every folder without files, leaving a bare 24-byte header block, its constant,
    // four zero fields and the trailer 1.
    for (std::int32_t v : {24, 8192, 0, 0, 0, 0, 1}) le32(chaser, v);
    build_tree(src.path(), out.file("bi.fs"), fs::Game::BattleIsle, Way::Memory1);
    build_tree(src.path(), out.file("ch.fs"), fs::Game::Chaser, Way::Memory1);
    EXPECT_EQ(read_bytes(out.file("bi.fs")), bi);
    EXPECT_EQ(read_bytes(out.file("ch.fs")), chaser);
}

TEST(BuildLayout, AMultipleOf16384EndsWithAnEmptyRawPiece) {
    TempDir src, out;
    // 16384 bytes fill exactly one piece.
    const Bytes plain = repetitive(16384);
    put_file(src, "D/f", plain);
    for (auto game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        SCOPED_TRACE(game == fs::Game::Chaser ? "chaser" : "bi");
        build_tree(src.path(), out.file("x.fs"), game, Way::Memory1);
        auto p = parse(out.file("x.fs"), game);
        Bytes piece = plain;
        if (game == fs::Game::BattleIsle)
            for (auto& v : piece) v ^= 212;
        const auto encoded = static_cast<std::int32_t>(lzss_encode(piece).size());
        EXPECT_EQ(p.offset(0), 1);
        EXPECT_EQ(p.unpacked(0), 16384);
        // Two 8-byte slots come first, one for the encoded piece and one for the empty piece after
        // it, so the first piece starts 16 bytes into the entry data.
        EXPECT_EQ(p.piece_offset(0, 0), 16);
        EXPECT_EQ(p.stored_length(0, 0), encoded);
        // The empty closing piece starts where the entry data end and stores no bytes.
        EXPECT_EQ(p.piece_offset(0, 1), p.packed(0));
        EXPECT_EQ(p.stored_length(0, 1), 0);
        EXPECT_EQ(p.packed(0), 16 + encoded);
        if (game == fs::Game::Chaser) {
            // The entry data start at 1, so the slots sit at 1 and 9. Bytes 4..5 of both Chaser
            // slots must be zero.
            EXPECT_EQ(p.bytes[1 + 4] | p.bytes[1 + 5] | p.bytes[1 + 12] | p.bytes[1 + 13], 0);
        }
    }
}

TEST(BuildLayout, RandomPiecesAreRawInChaserAndEncodedInBattleIsle) {
    TempDir src, out;
    // 20000 bytes of noise make two pieces, of 16384 and 3616 bytes.
    const Bytes plain = noise(20000, 7);
    put_file(src, "D/r", plain);

    build_tree(src.path(), out.file("c.fs"), fs::Game::Chaser, Way::Memory1);
    auto c = parse(out.file("c.fs"), fs::Game::Chaser);
    EXPECT_EQ(c.packed(0), 16 + 20000);
    // A StoredLength of 0 in a Chaser slot goes with a raw piece whose plain bytes follow. The
    // second piece therefore starts 16384 bytes after the slots.
    EXPECT_EQ(c.stored_length(0, 0), 0);
    EXPECT_EQ(c.stored_length(0, 1), 0);
    EXPECT_EQ(c.piece_offset(0, 1), 16 + 16384);
    // The plain bytes lie unchanged after the lead byte and the two slots.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), c.bytes.begin() + 1 + 16));

    build_tree(src.path(), out.file("b.fs"), fs::Game::BattleIsle, Way::Memory1);
    auto b = parse(out.file("b.fs"), fs::Game::BattleIsle);
    std::int32_t total = 16;
    for (std::size_t k = 0; k < 2; ++k) {
        Bytes piece(plain.begin() + k * 16384, plain.begin() + std::min<std::size_t>(20000, (k + 1) * 16384));
        for (auto& v : piece) v ^= 212;
        const auto e = static_cast<std::int32_t>(lzss_encode(piece).size());
        // Noise grows under encoding, yet Battle Isle keeps the encoded piece.
        EXPECT_GT(e, static_cast<std::int32_t>(piece.size()));
        // Each piece starts where the last one ended: at 16, then at 16 plus the first piece's
        // encoded length.
        EXPECT_EQ(b.piece_offset(0, k), total);
        EXPECT_EQ(b.stored_length(0, k), e);
        total += e;
    }
    EXPECT_EQ(b.packed(0), total);
}

TEST(BuildLayout, ChoosesEncodedOrRawByTheGamesRule) {
    struct Case {
        fs::Game game;
        std::size_t plain, encoded;
        bool encoded_kept;
    } cases[] = {
        {fs::Game::Chaser, 1, 2, true},        {fs::Game::Chaser, 2, 2, false},
        {fs::Game::Chaser, 100, 99, true},     {fs::Game::Chaser, 100, 100, false},
        {fs::Game::Chaser, 16384, 18432, false}, {fs::Game::BattleIsle, 100, 113, true},
        {fs::Game::BattleIsle, 1, 2, true},
    };
    // These cases pin the rule's edges. Chaser keeps 99 bytes for 100 but not 100 for 100, and
    // keeps a 2-byte encoding of 1 byte but not of 2 bytes. Battle Isle keeps encodings larger
    // than the plain piece.
    for (const auto& c : cases)
        EXPECT_EQ(fs::store_encoded(c.game, c.plain, c.encoded), c.encoded_kept) << c.plain << " -> " << c.encoded;
}

// An encoder that needs no codec: a tiny fixed "stream" per piece, so that a large file's
// piece table can be checked cheaply.
struct TwoByteEncoder : PieceCodec {
    // Every piece becomes the two bytes AA BB, whatever it holds, so each slot's StoredLength is
    // 2.
    void encode(const std::uint8_t*, std::size_t, std::vector<std::uint8_t>& out) override { out = {0xAA, 0xBB}; }
    std::size_t decode(std::size_t, const std::uint8_t*, std::size_t, std::uint8_t*, std::size_t) override { return 0; }
};

TEST(BuildLayout, PieceTablesBeyond8192SlotsOfFilesAbove128MiB) {
    TempDir src, out;
    fsys::create_directory(src.file("D"));
    // 134217728 bytes are 8192 pieces of 16384. One more full piece and a single byte make 8194
    // pieces.
    const std::uint64_t size = 134217728ull + 16384 + 1;  // 8194 pieces
    // ftruncate makes the file this long without writing its bytes.
    int fd = ::open(src.file("D/big").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    // The request names the source, its scanned folders, the game and the target. free_space is
    // left empty.
    BuildRequest r{src.path(), scan_source_folder(src.path()), fs::Game::Chaser, out.file("big.fs"), {}};
    TwoByteEncoder enc;
    build_archive(r, enc, silent_progress());
    auto p = parse(out.file("big.fs"), fs::Game::Chaser);
    // 8194 slots of 8 bytes each put 65552 bytes before the first piece.
    const std::int32_t slots = 8 * 8194;
    EXPECT_EQ(p.packed(0), slots + 2 * 8194);
    // The checks cover the first slot, the last of the first 8192, and both slots beyond them.
    for (std::size_t k : {0u, 8191u, 8192u, 8193u}) {
        EXPECT_EQ(p.piece_offset(0, k), slots + 2 * static_cast<std::int32_t>(k)) << k;
        EXPECT_EQ(p.stored_length(0, k), 2) << k;
    }
    // 134234113 still fits the 32-bit unpacked size.
    EXPECT_EQ(p.unpacked(0), static_cast<std::int32_t>(size));
}

TEST(BuildLayout, ReportsPhasesAndEachFileWithTheBytesPackedOfTheBytesNeeded) {
    TempDir src, out;
    put_file(src, "D/a", noise(200));
    put_file(src, "D/b", noise(300));
    ProgressLog log;
    build_tree(src.path(), out.file("p.fs"), fs::Game::Chaser, Way::Memory3, log);
    // Each item shows the bytes packed before it and the 500 bytes to pack in all. Each done event
    // adds that file's size.
    EXPECT_EQ(log.events, (std::vector<std::string>{"CountingSpace", "PreparingRecords", "MakingHeader", "AddingNames",
                                                    "idle", "Packing p.fs", "item D\\a 0/500", "done 200/500",
                                                    "item D\\b 200/500", "done 500/500", "finished"}));

    TempDir empty_src;
    put_file(empty_src, "D/none", {});
    ProgressLog none;
    build_tree(empty_src.path(), out.file("e.fs"), fs::Game::BattleIsle, Way::Memory1, none);
    // An archive holding only an empty file still reports its item done, at 0 of 0.
    EXPECT_EQ(none.starting("done"), (std::vector<std::string>{"done 0/0"}));
}

TEST(BuildLayout, EveryThreadCountWritesTheSameArchive) {
    TempDir src, out;
    for (int i = 0; i < 24; ++i) {
        // Sizes step by 5003 and wrap at 70000, so file 14 holds 70042 % 70000 = 42 bytes. Every
        // third file, file 0 included, is noise; the rest are repetitive.
        std::size_t n = static_cast<std::size_t>(i) * 5003 % 70000;
        put_file(src, "T" + std::to_string(i % 4) + "/f" + std::to_string(i), i % 3 ? repetitive(n) : noise(n, i));
    }
    // Two full pieces, so the file ends with an empty piece.
    put_file(src, "T0/exact", repetitive(32768));
    for (auto game : {fs::Game::BattleIsle, fs::Game::Chaser}) {
        build_tree(src.path(), out.file("m1.fs"), game, Way::Memory1);
        build_tree(src.path(), out.file("m3.fs"), game, Way::Memory3);
        // Three encoding threads must give, byte for byte, the archive that one thread gives.
        EXPECT_EQ(read_bytes(out.file("m3.fs")), read_bytes(out.file("m1.fs")));
    }
}

}  // namespace
}  // namespace dravik::test
