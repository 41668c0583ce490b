// The tuned compressor must write exactly what the plain tree coder writes: the games read
// either, but rebuilt archives are compared byte for byte against each other.
#include <gtest/gtest.h>

#include "codec_samples.h"
#include "reference_codec.h"

using namespace codec_test;

namespace {

Bytes repeat(const Bytes& unit, std::size_t times) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    Bytes input;
};

std::vector<Case> tricky_inputs() {
    const Bytes block = random_bytes(5000, 99);
    return {
        {"one byte", {0x41}},
        {"17 bytes", from_text("abcdefghabcdefgha")},
        {"18 bytes", from_text("abcabcabcabcabcabc")},
        {"19 bytes", from_text("abcabcabcabcabcabcX")},
        {"spaces like the initial ring", Bytes(40, ' ')},
        {"zeros like the untouched ring", Bytes(40, 0)},
        {"long run of zeros", Bytes(20000, 0)},
        {"long run of one letter", Bytes(7000, 'a')},
        {"short period", repeat(from_text("abc"), 3000)},
        {"period of the ring", repeat(random_bytes(4096, 5), 3)},
        {"period one below the ring", repeat(random_bytes(4095, 6), 3)},
        {"period one above the ring", repeat(random_bytes(4097, 7), 3)},
        {"ends inside a match", concat(repeat(from_text("abcdefgh"), 3), from_text("abcd"))},
        {"ends inside a long match", [] {
             const Bytes r = random_bytes(3000, 8);
             return concat(r, Bytes(r.begin(), r.begin() + 25));
         }()},
        {"block repeated beyond the ring", concat(concat(block, random_bytes(2000, 3)), block)},
        {"text", text_bytes(30000)},
        {"random", random_bytes(30000)},
        {"two letters", [] {
             Bytes b = random_bytes(20000, 42);
             for (auto& x : b) x = 'a' + (x & 1);
             return b;
         }()},
    };
}

TEST(EncoderMatchesReference, TrickyInputs) {
    for (const Case& c : tricky_inputs()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(encode(c.input), reference::encode(c.input));
    }
}

// x86-like machine code: prologues, frame moves, calls with nearby targets, short branches
// and padding between functions. Many byte pairs recur at many distances.
Bytes code_like(std::size_t n, std::uint32_t seed) {
    const Bytes noise = random_bytes(n + 64, seed);
    std::size_t at = 0;
    auto next = [&] { return noise[at++ % noise.size()]; };
    Bytes out;
    while (out.size() < n) {
        out.insert(out.end(), {0x55, 0x48, 0x89, 0xE5});
        for (int k = 4 + next() % 20; k > 0; --k) {
            switch (next() % 5) {
                case 0: out.insert(out.end(), {0x48, 0x8B, std::uint8_t(0x45 + 8 * (next() % 4)), std::uint8_t(0xF8 - 8 * (next() % 6))}); break;
                case 1: out.insert(out.end(), {0xE8, next(), std::uint8_t(0xF0 | next()), 0xFF, 0xFF}); break;
                case 2: out.insert(out.end(), {std::uint8_t(0xB8 + next() % 8), next(), 0, 0, 0}); break;
                case 3: out.insert(out.end(), {0x85, 0xC0, std::uint8_t(0x74 + next() % 2), std::uint8_t(next() % 64)}); break;
                default: out.insert(out.end(), {0x0F, 0xB6, 0x44, 0x24, std::uint8_t(next() % 32)}); break;
            }
        }
        out.insert(out.end(), {0xC9, 0xC3});
        while (out.size() % 16) out.push_back(0xCC);
    }
    out.resize(n);
    return out;
}

// Zero runs of many lengths between small records, like a data section.
Bytes zero_runs(std::size_t n, std::uint32_t seed) {
    const Bytes noise = random_bytes(n + 64, seed);
    std::size_t at = 0;
    auto next = [&] { return noise[at++ % noise.size()]; };
    Bytes out;
    while (out.size() < n) {
        out.insert(out.end(), 1 + next() * (next() % 8), 0);
        for (int k = 1 + next() % 12; k > 0; --k) out.push_back(next() % 4 ? next() % 16 : next());
    }
    out.resize(n);
    return out;
}

// Strings that agree in 16 bytes and differ in the 17th, and strings that agree in all 18.
Bytes near_equal(std::size_t n, std::uint32_t seed) {
    const Bytes base = random_bytes(16, seed);
    const Bytes noise = random_bytes(n + 1, seed + 1);
    Bytes out;
    for (std::size_t i = 0; out.size() < n; ++i) {
        out.insert(out.end(), base.begin(), base.end());
        out.push_back(noise[i % noise.size()] % 3);
    }
    out.resize(n);
    return out;
}

// A marker byte before a rising counter: the marker's tree becomes one long chain, the
// deepest walk there is.
Bytes rising_chain(std::size_t n) {
    Bytes out;
    for (std::uint32_t i = 0; out.size() < n; ++i) out.insert(out.end(), {'X', std::uint8_t(i >> 8), std::uint8_t(i)});
    out.resize(n);
    return out;
}

// A block that comes back once from just inside to just outside the ring's reach, changed
// in its last byte, so the longest match ends or vanishes at the ring's edge.
Bytes ring_edge(std::size_t n, std::uint32_t seed) {
    const Bytes block = random_bytes(40, seed);
    Bytes out = block;
    const std::size_t distance = 4058 + seed;  // where the copy starts, from the block
    const Bytes filler = random_bytes(distance - block.size(), seed + 7);
    out.insert(out.end(), filler.begin(), filler.end());
    out.insert(out.end(), block.begin(), block.end());
    out.back() ^= 1;
    const Bytes rest = random_bytes(n > out.size() ? n - out.size() : 0, seed + 9);
    out.insert(out.end(), rest.begin(), rest.end());
    out.resize(n);
    return out;
}

// Every kind of data at the sizes around the edges of the first fill, the ring and a piece:
// the pairing of insertions, its fallbacks and the end of the input all meet here.
TEST(EncoderMatchesReference, KindsAtEdgeSizes) {
    using Make = Bytes (*)(std::size_t, std::uint32_t);
    const struct {
        const char* name;
        Make make;
    } kinds[] = {
        {"code", code_like},
        {"text", [](std::size_t n, std::uint32_t seed) { return text_bytes(n, seed); }},
        {"zero runs", zero_runs},
        {"noise", [](std::size_t n, std::uint32_t seed) { return random_bytes(n, seed); }},
        {"near equal", near_equal},
        {"rising chain", [](std::size_t n, std::uint32_t) { return rising_chain(n); }},
        {"mixed", [](std::size_t n, std::uint32_t seed) {
             Bytes out = code_like(n / 4, seed);
             for (const Bytes& part : {text_bytes(n / 4, seed), zero_runs(n / 4, seed), random_bytes(n - 3 * (n / 4), seed)})
                 out.insert(out.end(), part.begin(), part.end());
             return out;
         }},
    };
    for (const auto& kind : kinds) {
        for (std::size_t size : {0u, 1u, 2u, 3u, 17u, 18u, 19u, 20u, 4077u, 4078u, 4095u, 4096u, 4097u, 16384u, 16385u, 40000u}) {
            const Bytes input = kind.make(size, std::uint32_t(size) + 1);
            SCOPED_TRACE(testing::Message() << kind.name << ", " << size << " bytes");
            ASSERT_EQ(encode(input), reference::encode(input));
        }
    }
}

TEST(EncoderMatchesReference, MatchesAtTheRingEdge) {
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        const Bytes input = ring_edge(4078 + 40 + 200, seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ASSERT_EQ(encode(input), reference::encode(input));
    }
}

// Short inputs over tiny alphabets make many equally long matches: any slip in the
// tie-breaks or in the cut at the end of the input shows up here.
TEST(EncoderMatchesReference, ManyShortInputsFromSmallAlphabets) {
    const Bytes noise = random_bytes(200000, 2024);
    std::size_t at = 0;
    for (int alphabet : {2, 3, 5}) {
        for (std::size_t size = 1; size <= 60; ++size) {
            for (int variant = 0; variant < 8; ++variant) {
                Bytes input(size);
                for (auto& b : input) b = std::uint8_t(' ' + noise[at++ % noise.size()] % alphabet);
                SCOPED_TRACE(testing::Message() << "alphabet " << alphabet << ", size " << size);
                ASSERT_EQ(encode(input), reference::encode(input));
            }
        }
    }
}

}  // namespace
