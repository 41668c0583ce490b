// Inputs the codec tests make for themselves, and small wrappers over the in-memory API.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "ringpack.h"

namespace codec_test {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { Zeros, Text, Random };

inline const char* kind_name(Kind k) {
    switch (k) {
        case Kind::Zeros: return "zeros";
        case Kind::Text: return "text";
        case Kind::Random: return "random";
    }
    return "?";
}

// Deterministic pseudo-random bytes (xorshift), so failures reproduce.
inline Bytes random_bytes(std::size_t n, std::uint32_t seed = 12345) {
    Bytes out(n);
    std::uint32_t x = seed ? seed : 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = std::uint8_t(x >> 24);
    }
    return out;
}

// Words drawn from a small vocabulary with spaces and line breaks: repeats at many distances,
// like the game's scripts and tables.
inline Bytes text_bytes(std::size_t n, std::uint32_t seed = 777) {
    static const char* const words[] = {"unit", "the", "battle", "isle", "of", "andosia", "war", "tank",
                                        "hex", "map", "supply", "depot", "\r\n", "attack", "range", "=", "12"};
    Bytes out;
    Bytes pick = random_bytes(n + 1, seed);
    for (std::size_t i = 0; out.size() < n; ++i) {
        const std::string w = words[pick[i % pick.size()] % (sizeof words / sizeof words[0])];
        out.insert(out.end(), w.begin(), w.end());
        out.push_back(' ');
    }
    out.resize(n);
    return out;
}

inline Bytes make(Kind k, std::size_t n) {
    switch (k) {
        case Kind::Zeros: return Bytes(n, 0);
        case Kind::Text: return text_bytes(n);
        case Kind::Random: return random_bytes(n);
    }
    return {};
}

inline Bytes from_text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Compressed bytes through the in-memory API with a fresh context.
inline Bytes encode(const Bytes& in) {
    rp_context* ctx = rp_context_new();
    Bytes out(rp_encode_bound(in.size()));
    std::size_t n = 0;
    const bool ok = rp_encode(ctx, in.data(), in.size(), out.data(), out.size(), &n);
    rp_context_free(ctx);
    if (!ok) throw std::runtime_error("rp_encode failed");
    out.resize(n);
    return out;
}

// Expanded bytes through the in-memory API, with room for any stream.
inline Bytes decode(const Bytes& in) {
    rp_context* ctx = rp_context_new();
    Bytes out(in.size() * 9);
    std::size_t n = 0;
    const bool ok = rp_decode(ctx, in.data(), in.size(), out.data(), out.size(), &n);
    rp_context_free(ctx);
    if (!ok) throw std::runtime_error("rp_decode failed");
    out.resize(n);
    return out;
}

}  // namespace codec_test
