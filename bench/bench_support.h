// What the benchmark programs share: one scratch folder under $TMPDIR that is removed with
// everything in it at the end, and one generator of made-up game data. The generator is a
// fixed pseudo-random sequence per seed, so every run, and every bench that asks for the same
// kind, size and seed, measures the same bytes.
#pragma once

#include "../tests/support/temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace dravik::bench {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder $TMPDIR/dravik-TAG-XXXXXX, removed with everything in it at the end: the
// tests' own kind of folder (path(), file(NAME)).
class ScratchFolder : public test::TempDir {
public:
    explicit ScratchFolder(const std::string& tag = "bench") : TempDir(tag) {}
};

// The benches' one pseudo-random sequence (xorshift32).
class Rng {
public:
    explicit Rng(std::uint32_t seed) : x_(seed * 2654435761u + 1u) {
        if (x_ == 0) x_ = 1;  // the one state xorshift never leaves
    }
    std::uint32_t next() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return x_;
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint32_t x_;
};

enum class Kind {
    Text,     // script and table text: words of a made-up vocabulary, key=value lines, CRLF
    Noise,    // already compressed data: packed pictures, sounds
    Picture,  // raw pictures and sound: runs, slowly changing values and some noise
    Records,  // tables: fixed-size records with a few changing fields
    Sparse,   // a data section: zero runs of many lengths between small records
    Code,     // x86-64-like machine code: prologues, moves, calls, short branches, padding
    Mixed,    // chunks of 4..68 KB of Text, Noise, Records and Sparse
};

namespace detail {

inline void append_text(Bytes& out, std::size_t end, Rng& g) {
    static const std::vector<std::string> vocabulary = [] {
        const char* syllables[] = {"an", "do", "si", "war", "ta", "nk", "he", "x",  "ma", "p",  "su", "ply",
                                   "de", "pot", "at", "ck", "ra", "nge", "mo", "ve", "fu", "el", "am", "ro"};
        std::vector<std::string> v;
        Rng x(7);
        for (int i = 0; i < 600; ++i) {
            std::string w;
            for (std::uint32_t s = 0, k = 1 + x.below(4); s < k; ++s) w += syllables[x.below(24)];
            v.push_back(w);
        }
        return v;
    }();
    while (out.size() < end) {
        std::string line;
        if (g.below(3) == 0) {
            line = vocabulary[g.below(600)] + "=" + std::to_string(g.below(1000));
        } else {
            for (std::uint32_t w = 0, k = 3 + g.below(9); w < k; ++w) line += vocabulary[g.below(600)] + " ";
        }
        line += "\r\n";
        out.insert(out.end(), line.begin(), line.end());
    }
}

inline void append_noise(Bytes& out, std::size_t end, Rng& g) {
    while (out.size() < end) out.push_back(static_cast<std::uint8_t>(g.next() >> 24));
}

inline void append_picture(Bytes& out, std::size_t end, Rng& g) {
    std::uint8_t v = 0;
    while (out.size() < end) {
        const std::uint32_t r = g.next();
        if (r % 8 == 0)
            v = static_cast<std::uint8_t>(r >> 8);
        else if (r % 8 < 3)
            v = static_cast<std::uint8_t>(v + (r >> 29));
        out.push_back(r % 16 == 1 ? static_cast<std::uint8_t>(r >> 16) : v);
    }
}

inline void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void append_records(Bytes& out, std::size_t end, Rng& g) {
    const std::uint32_t base = g.next();
    for (std::uint32_t i = 0; out.size() < end; ++i) {
        put32(out, i);
        put32(out, base + 3 * i);
        put32(out, i % 7 == 0 ? g.next() : 0x20202020u);
        put32(out, 0xFFFF0000u | (i & 15));
    }
}

inline void append_sparse(Bytes& out, std::size_t end, Rng& g) {
    while (out.size() < end) {
        out.insert(out.end(), 1 + g.below(g.below(4) ? 64 : 2000), 0);
        for (int k = 1 + static_cast<int>(g.below(6)); k > 0; --k) put32(out, g.below(3) ? g.below(512) : g.next());
    }
}

inline void append_code(Bytes& out, std::size_t end, Rng& g) {
    auto put = [&](std::initializer_list<std::uint32_t> bytes) {
        for (std::uint32_t b : bytes) out.push_back(static_cast<std::uint8_t>(b));
    };
    while (out.size() < end) {
        put({0x55, 0x48, 0x89, 0xE5});  // push rbp; mov rbp, rsp
        if (g.below(2)) put({0x48, 0x83, 0xEC, 8 * (1 + g.below(8))});
        for (int k = 4 + static_cast<int>(g.below(24)); k > 0; --k) {
            switch (g.below(8)) {
                case 0: put({0x48, 0x8B, 0x45 + 8 * g.below(4), 0x100 - 8 * (1 + g.below(6))}); break;
                case 1: put({0x48, 0x89, 0x45 + 8 * g.below(4), 0x100 - 8 * (1 + g.below(6))}); break;
                case 2: put({0xE8}); put32(out, 0u - g.below(60000)); break;
                case 3: put({0xB8 + g.below(8)}); put32(out, g.below(4) ? g.below(256) : g.next()); break;
                case 4: put({0x85, 0xC0, 0x74 + g.below(2), g.below(64)}); break;
                case 5: put({0x48, 0x8D, 0x3D}); put32(out, g.below(200000)); break;
                case 6: put({0x89, 0xC0 + g.below(64)}); break;
                default: put({0x0F, 0xB6, 0x44 + g.below(4), 0x24, g.below(32)}); break;
            }
        }
        put({0xC9, 0xC3});  // leave; ret
        while (out.size() % 16) out.push_back(g.below(3) ? 0xCC : 0x90);
    }
}

inline void append_kind(Bytes& out, Kind kind, std::size_t end, Rng& g) {
    switch (kind) {
        case Kind::Text: append_text(out, end, g); break;
        case Kind::Noise: append_noise(out, end, g); break;
        case Kind::Picture: append_picture(out, end, g); break;
        case Kind::Records: append_records(out, end, g); break;
        case Kind::Sparse: append_sparse(out, end, g); break;
        case Kind::Code: append_code(out, end, g); break;
        case Kind::Mixed:
            while (out.size() < end) {
                static constexpr Kind kParts[] = {Kind::Text, Kind::Noise, Kind::Records, Kind::Sparse};
                const Kind part = kParts[g.below(4)];
                append_kind(out, part, std::min(end, out.size() + 4096 + g.below(65536)), g);
            }
            break;
    }
}

}  // namespace detail

// `n` bytes of `kind` from `seed`.
inline Bytes make(Kind kind, std::size_t n, std::uint32_t seed) {
    Rng g(seed);
    Bytes out;
    out.reserve(n + 64);
    detail::append_kind(out, kind, n, g);
    out.resize(n);
    return out;
}

// Writes `bytes` to `path`, making its folders first.
inline void write_file(const std::string& path, const Bytes& bytes) {
    const std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    test::write_bytes(path, bytes);
}

// A source tree of `megabytes` MiB below `root`: files D<k mod folders>/F<k>.DAT of
// min_size .. min_size + spread - 1 bytes (the last one cut to the total), their kinds taken
// in turn from `kinds`. Returns the bytes written.
inline std::uint64_t write_sized_tree(const std::string& root, std::uint64_t megabytes, const std::vector<Kind>& kinds,
                                      int folders, std::size_t min_size, std::size_t spread) {
    const std::uint64_t total = megabytes << 20;
    std::uint64_t written = 0;
    Rng sizes(12345);
    for (std::uint32_t k = 0; written < total; ++k) {
        std::size_t size = min_size + sizes.below(static_cast<std::uint32_t>(spread));
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - written));
        const std::string path = root + "/D" + std::to_string(k % static_cast<std::uint32_t>(folders)) + "/F" +
                                 std::to_string(k) + ".DAT";
        write_file(path, make(kinds[k % kinds.size()], size, k + 1));
        written += size;
    }
    return written;
}

}  // namespace dravik::bench
