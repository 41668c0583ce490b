// One piece through either way of the codec, with no target file: both ways give the same
// stream, decode it back, and refuse a stream that would expand past the room given.
#include "pieces/piece_codec.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace dravik {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes sample(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + i / 100) % 13);
    return b;
}

TEST(PieceCodec, BothWaysEncodeAlikeAndDecodeWithinTheirRoom) {
    test::TempDir tmp;
    MemoryPieceCodec memory;
    WorkFilePieceCodec files{WorkFolder(tmp.path())};
    struct Case {
        const char* what;
        std::size_t plain;
        std::size_t room;  // given to decode
        bool refused;
    } cases[] = {
        {"one byte", 1, kPieceSize, false},
        {"a whole piece", kPieceSize, kPieceSize, false},
        {"exactly the room", 5000, 5000, false},
        {"one byte past the room", 5001, 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes plain = sample(c.plain);
        Bytes by_memory, by_files;
        memory.encode(plain.data(), plain.size(), by_memory);
        files.encode(plain.data(), plain.size(), by_files);
        EXPECT_EQ(by_files, by_memory);
        for (PieceCodec* way : {static_cast<PieceCodec*>(&memory), static_cast<PieceCodec*>(&files)}) {
            Bytes out(c.room);
            if (c.refused) {
                EXPECT_THROW(way->decode(3, by_memory.data(), by_memory.size(), out.data(), out.size()), DamagedPiece);
                continue;
            }
            const std::size_t n = way->decode(3, by_memory.data(), by_memory.size(), out.data(), out.size());
            out.resize(n);
            EXPECT_EQ(out, plain);
        }
    }
    // The work files are those the desktop program's users know.
    EXPECT_TRUE(std::filesystem::exists(tmp.file("fs_kusok.tmp")));
    EXPECT_TRUE(std::filesystem::exists(tmp.file("fs_kusok.lzs")));
    EXPECT_TRUE(std::filesystem::exists(tmp.file("cast_fs.tmp")));
    EXPECT_FALSE(std::filesystem::exists(tmp.file("cast_fs.lzs")));
}

}  // namespace
}  // namespace dravik
