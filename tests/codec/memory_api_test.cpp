// The in-memory face: expansion of hand-made and arbitrary streams, the output cap, the
// argument checks and the fresh start of every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "codec_samples.h"
#include "reference_codec.h"

using namespace codec_test;

namespace {

struct ContextDeleter {
    void operator()(rp_context* c) const { rp_context_free(c); }
};
using Context = std::unique_ptr<rp_context, ContextDeleter>;

TEST(Expand, HandMadeStreams) {
    const struct {
        const char* name;
        Bytes stream;
        Bytes expected;
    } cases[] = {
        {"empty stream", {}, {}},
        {"flag byte alone", {0xFF}, {}},
        {"short last group of literals", {0x07, 'a', 'b', 'c'}, from_text("abc")},
        {"literal flag cut short", {0x07, 'a', 'b'}, from_text("ab")},
        {"stream cut inside a match", {0x07, 'a', 'b', 'c', 0xEE}, from_text("abc")},
        {"match of 18 over the initial spaces", {0x00, 0xED, 0xFF}, Bytes(18, ' ')},
        {"match from position 4077 then literals", {0x3E, 0xED, 0xF0, 'h', 'e', 'l', 'l', 'o'},
         from_text("   hello")},
        {"match ahead of the first write reads zeros", {0x00, 0xF0, 0xF0}, Bytes(3, 0)},
        {"match starting at the write position", {0x00, 0xEE, 0xF2}, Bytes(5, 0)},
        {"match of 18 repeating the last byte", {0x01, 'x', 0xEE, 0xFF}, Bytes(19, 'x')},
        {"match straddling spaces and output", {0x03, 'a', 'b', 0xEC, 0xF1}, from_text("ab  ab")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.stream), c.expected);
        EXPECT_EQ(reference::decode(c.stream), c.expected);
    }
}

// Any byte sequence is a stream; the fast expander must agree with the plain ring expander on
// all of them, including matches that reach back before the first output byte.
TEST(Expand, ArbitraryStreamsMatchTheRingExpander) {
    for (std::size_t size : {1u, 2u, 3u, 17u, 18u, 100u, 1000u, 5000u, 40000u}) {
        for (std::uint32_t seed = 1; seed <= 12; ++seed) {
            Bytes stream = random_bytes(size, seed * 7919);
            if (seed % 3 == 0) {
                for (std::size_t i = 0; i < stream.size(); i += 17) stream[i] &= 0x0F;  // mostly matches
            }
            SCOPED_TRACE(testing::Message() << "size " << size << ", seed " << seed);
            ASSERT_EQ(decode(stream), reference::decode(stream));
        }
    }
}

TEST(RoundTrip, SizesAndKinds) {
    for (Kind kind : {Kind::Zeros, Kind::Text, Kind::Random}) {
        for (std::size_t size : {0u, 1u, 17u, 18u, 19u, 16383u, 16384u, 16385u}) {
            SCOPED_TRACE(testing::Message() << kind_name(kind) << " " << size);
            const Bytes plain = make(kind, size);
            const Bytes packed = encode(plain);
            EXPECT_LE(packed.size(), rp_encode_bound(size));
            EXPECT_EQ(decode(packed), plain);
        }
    }
}

// The output cap: up to the cap the bytes are the stream's own, nothing lands past it, and
// the result says whether the whole stream fitted.
TEST(Expand, OutputCapIsNeverExceeded) {
    Bytes plain = text_bytes(9000);
    plain.insert(plain.end(), 100, 'z');
    const Bytes packed = encode(plain);
    Context ctx(rp_context_new());
    const std::size_t caps[] = {0, 1, 2, 3, 5, 8, 11, 12, 13, 100, 4095, 4096, 4097, plain.size() - 1,
                                plain.size(), plain.size() + 1, plain.size() + 200};
    for (std::size_t cap : caps) {
        SCOPED_TRACE(testing::Message() << "cap " << cap);
        Bytes out(cap + 64, 0xA5);
        std::size_t n = 12345;
        const bool whole = rp_decode(ctx.get(), packed.data(), packed.size(), out.data(), cap, &n);
        EXPECT_EQ(whole, cap >= plain.size());
        ASSERT_EQ(n, std::min(cap, plain.size()));
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + std::ptrdiff_t(n), plain.begin()));
        for (std::size_t i = cap; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "written past the cap at " << i;
    }
}

TEST(Api, RejectsBadArguments) {
    Context ctx(rp_context_new());
    ASSERT_TRUE(ctx);
    const Bytes plain = from_text("hello hello hello");
    Bytes out(rp_encode_bound(plain.size()));
    std::size_t n = 777;
    EXPECT_FALSE(rp_encode(ctx.get(), plain.data(), plain.size(), out.data(), out.size() - 1, &n));
    EXPECT_FALSE(rp_encode(nullptr, plain.data(), plain.size(), out.data(), out.size(), &n));
    EXPECT_FALSE(rp_encode(ctx.get(), nullptr, plain.size(), out.data(), out.size(), &n));
    EXPECT_FALSE(rp_encode(ctx.get(), plain.data(), plain.size(), nullptr, out.size(), &n));
    EXPECT_FALSE(rp_decode(nullptr, out.data(), 1, out.data(), 1, &n));
    EXPECT_FALSE(rp_decode(ctx.get(), nullptr, 1, out.data(), 1, &n));
    EXPECT_EQ(n, 777u);
    EXPECT_FALSE(rp_decode(ctx.get(), out.data(), 1, out.data(), 1, nullptr));

    EXPECT_TRUE(rp_encode(ctx.get(), nullptr, 0, nullptr, 0, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(rp_decode(ctx.get(), nullptr, 0, nullptr, 0, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(rp_encode_bound(0), 0u);
    EXPECT_EQ(rp_encode_bound(8), 9u);
    EXPECT_EQ(rp_encode_bound(9), 11u);
    EXPECT_EQ(rp_encode_bound(SIZE_MAX), SIZE_MAX);
    rp_context_free(nullptr);
}

// A context that has coded other data before must code as a fresh one: the tail of the ring
// that short inputs compare against is cleared by every call.
TEST(Api, ReusedContextCodesLikeAFreshOne) {
    Context ctx(rp_context_new());
    // Earlier inputs that leave spaces and '!' in the ring's tail; later ones whose trees
    // compare past their own end into that tail.
    const Bytes earlier[] = {random_bytes(20000, 3), Bytes(5000, ' '), from_text(std::string(3001, ' ') + "! !! !!! ")};
    const Bytes later[] = {{0x41, 0x41, 0x41, 0x41}, from_text("!   "), from_text("!!   "),
                           from_text("!  !   !! !!      "), from_text("!!!!! !!!!   !! !!"), Bytes(5, 0)};
    for (const Bytes& y : earlier) {
        for (const Bytes& x : later) {
            Bytes scratch(rp_encode_bound(y.size()));
            std::size_t n = 0;
            ASSERT_TRUE(rp_encode(ctx.get(), y.data(), y.size(), scratch.data(), scratch.size(), &n));
            Bytes out(rp_encode_bound(x.size()));
            ASSERT_TRUE(rp_encode(ctx.get(), x.data(), x.size(), out.data(), out.size(), &n));
            out.resize(n);
            EXPECT_EQ(out, reference::encode(x));
            Bytes back(x.size() + 20);
            ASSERT_TRUE(rp_decode(ctx.get(), out.data(), out.size(), back.data(), back.size(), &n));
            back.resize(n);
            EXPECT_EQ(back, x);
        }
    }
}

}  // namespace
