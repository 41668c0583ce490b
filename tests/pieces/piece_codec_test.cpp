// One piece through the in-memory codec: a context used for many pieces gives the same stream
// as a fresh one (each worker thread has its own), decodes it back, and refuses a stream that
// would expand past the room given.
#include "pieces/piece_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace dravik {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes sample(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + i / 100) % 13);
    return b;
}

TEST(PieceCodec, EveryContextEncodesAlikeAndDecodesWithinItsRoom) {
    MemoryPieceCodec reused;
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
        MemoryPieceCodec fresh;
        Bytes by_reused, by_fresh;
        reused.encode(plain.data(), plain.size(), by_reused);
        fresh.encode(plain.data(), plain.size(), by_fresh);
        EXPECT_EQ(by_fresh, by_reused);
        for (PieceCodec* codec : {static_cast<PieceCodec*>(&reused), static_cast<PieceCodec*>(&fresh)}) {
            Bytes out(c.room);
            if (c.refused) {
                EXPECT_THROW(codec->decode(3, by_reused.data(), by_reused.size(), out.data(), out.size()), DamagedPiece);
                continue;
            }
            const std::size_t n = codec->decode(3, by_reused.data(), by_reused.size(), out.data(), out.size());
            out.resize(n);
            EXPECT_EQ(out, plain);
        }
    }
}

}  // namespace
}  // namespace dravik
