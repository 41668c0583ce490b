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
