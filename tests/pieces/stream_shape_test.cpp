// The shape of a stored stream: the length-only walk must give exactly what expanding it gives,
// for whole streams, streams cut anywhere, and bytes that were never a stream, and must refuse
// exactly the streams that expanding refuses; a whole stream is what an encoder writes; and the
// longest stream is the codec's own bound.
#include "format/stream_shape.h"

#include "pieces/piece_codec.h"
#include "ringpack.h"
#include "test_archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace dravik {
namespace {

using test::Bytes;
using test::noise;

Bytes text_like(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>("unit map tile "[(i * 3 + i / 50) % 14]);
    return b;
}

// What decoding says about `stream` with room for `cap` bytes: its size, or nullopt when refused.
std::optional<std::size_t> decoded_length(MemoryPieceCodec& codec, const Bytes& stream, std::size_t cap) {
    Bytes out(cap + 32);
    try {
        return codec.decode(0, stream.data(), stream.size(), out.data(), cap);
    } catch (const DamagedPiece&) {
        return std::nullopt;
    }
}

TEST(StreamLength, CountsWhatDecodingProducesAndRefusesWhatItRefuses) {
    MemoryPieceCodec codec;
    auto encoded = [&](const Bytes& plain) {
        Bytes out;
        codec.encode(plain.data(), plain.size(), out);
        return out;
    };
    struct Case {
        const char* what;
        Bytes stream;
    };
    const Bytes whole_text = encoded(text_like(kPieceSize));
    const Bytes whole_noise = encoded(noise(kPieceSize, 3));
    const Bytes zeros = encoded(Bytes(kPieceSize, 0));
    std::vector<Case> cases = {
        {"one byte", encoded(Bytes{42})},
        {"a whole piece of text", whole_text},
        {"a whole piece of noise", whole_noise},
        {"a whole piece of zeros", zeros},
        {"odd size", encoded(text_like(777))},
        {"empty input", {}},
        {"a flag byte alone", {0x00}},
        {"a match cut after its first byte", {0x00, 0x12}},
        {"bytes that were never a stream", noise(3001, 9)},
        {"all flag bits clear", Bytes(4000, 0x00)},
        {"all literals", Bytes(900, 0xFF)},
    };
    // Streams cut at every kind of place: inside a group, right after a flag byte, one byte short.
    for (std::size_t cut : {1u, 2u, 3u, 17u, 18u, 100u, 1001u}) {
        for (const Bytes* s : {&whole_text, &whole_noise, &zeros}) {
            if (cut < s->size()) cases.push_back({"cut", Bytes(s->begin(), s->end() - static_cast<std::ptrdiff_t>(cut))});
            if (cut < s->size()) cases.push_back({"prefix", Bytes(s->begin(), s->begin() + static_cast<std::ptrdiff_t>(cut))});
        }
    }
    for (const Case& c : cases) {
        for (std::size_t cap : {std::size_t{kPieceSize}, std::size_t{5000}, std::size_t{1}, std::size_t{0}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.stream.size()) + " bytes, room " +
                         std::to_string(cap));
            EXPECT_EQ(stream_plain_length(c.stream.data(), c.stream.size(), cap), decoded_length(codec, c.stream, cap));
        }
    }
}

TEST(StreamShape, WholeStreams) {
    struct Case {
        Bytes stream;
        bool whole;
    } cases[] = {
        {{0x01, 0x41}, true},
        {{0x01, 0x41, 0xEE, 0xF0}, true},   // a literal and a match
        {{0x07, 0x61, 0x62, 0x63, 0xEE, 0xF6}, true},
        {{0x01}, false},                     // a flag byte alone
        {{0x00, 0xEE}, false},               // a match cut short
        {{0x03, 0x41}, false},               // a literal flagged but missing
        {{0x81, 0x41}, false},               // an unused bit set
        {{0xFF, 1, 2, 3, 4, 5, 6, 7, 8}, true},
        {{0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 0x00}, false},
        {{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stream));
        EXPECT_EQ(stream_is_whole(c.stream.data(), c.stream.size()), c.whole);
    }
}

TEST(StreamShape, TheLongestStreamIsTheCodecsBound) {
    for (std::size_t n = 0; n <= kPieceSize; ++n) ASSERT_EQ(longest_stream(n), rp_encode_bound(n)) << n;
}

}  // namespace
}  // namespace dravik
