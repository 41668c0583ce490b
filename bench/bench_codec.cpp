// Throughput of the codec on 16 KiB pieces, the size archives store, for three kinds of data,
// against a plain byte-at-a-time ring expander as the baseline the tuned expander must beat.
//
//   build-*/bench/bench_codec --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ringpack.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kPiece = 16384;
constexpr int kPieces = 8;

enum Kind { kText = 0, kBinary = 1, kRandom = 2 };
const char* const kKindNames[] = {"text", "binary", "random"};

std::uint32_t next(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

Bytes make_piece(Kind kind, std::uint32_t seed) {
    Bytes out;
    std::uint32_t x = seed * 2654435761u + 1;
    switch (kind) {
        case kText: {
            static const char* const words[] = {"unit", "the", "battle", "isle", "of", "andosia", "war", "tank",
                                                "hex", "map", "supply", "depot", "\r\n", "attack", "range", "=",
                                                "12", "move", "points", "fuel", "ammo", "armour"};
            while (out.size() < kPiece) {
                const std::string w = words[next(x) % (sizeof words / sizeof words[0])];
                out.insert(out.end(), w.begin(), w.end());
                out.push_back(' ');
            }
            break;
        }
        case kBinary: {
            // Tables of little-endian records with small fields, and sprite rows with runs.
            while (out.size() < kPiece) {
                if (next(x) % 4 == 0) {
                    const std::uint8_t colour = std::uint8_t(next(x));
                    out.insert(out.end(), 4 + next(x) % 40, colour);
                } else {
                    const std::uint32_t id = out.size() / 16;
                    const std::uint32_t field = next(x) % 300;
                    const std::uint8_t rec[16] = {std::uint8_t(id), std::uint8_t(id >> 8), 0, 0,
                                                  std::uint8_t(field), std::uint8_t(field >> 8), 0, 0,
                                                  1, 0, 0, 0, std::uint8_t(next(x) % 8), 0, 0xFF, 0xFF};
                    out.insert(out.end(), rec, rec + 16);
                }
            }
            break;
        }
        case kRandom:
            while (out.size() < kPiece) out.push_back(std::uint8_t(next(x) >> 24));
            break;
    }
    out.resize(kPiece);
    return out;
}

struct Corpus {
    std::vector<Bytes> plain;
    std::vector<Bytes> packed;
};

const Corpus& corpus(Kind kind) {
    static Corpus all[3];
    Corpus& c = all[kind];
    if (c.plain.empty()) {
        rp_context* ctx = rp_context_new();
        for (int i = 0; i < kPieces; ++i) {
            c.plain.push_back(make_piece(kind, std::uint32_t(i + 1)));
            Bytes out(rp_encode_bound(kPiece));
            std::size_t n = 0;
            if (!rp_encode(ctx, c.plain.back().data(), kPiece, out.data(), out.size(), &n))
                throw std::runtime_error("rp_encode failed");
            out.resize(n);
            c.packed.push_back(std::move(out));
        }
        rp_context_free(ctx);
    }
    return c;
}

// The straightforward expander: a 4096-byte ring, one byte at a time, every output byte also
// stored into the ring and every match read from it.
std::size_t ring_decode(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out, std::size_t out_cap) {
    std::uint8_t ring[4096];
    std::memset(ring, ' ', 4078);
    std::memset(ring + 4078, 0, 18);
    unsigned r = 4078;
    unsigned flags = 0;
    std::size_t ip = 0;
    std::size_t op = 0;
    for (;;) {
        if (((flags >>= 1) & 0x100) == 0) {
            if (ip >= in_size) break;
            flags = in[ip++] | 0xFF00u;
        }
        if (flags & 1) {
            if (ip >= in_size || op >= out_cap) break;
            const std::uint8_t c = in[ip++];
            out[op++] = c;
            ring[r] = c;
            r = (r + 1) & 4095;
        } else {
            if (in_size - ip < 2) break;
            const unsigned pos = in[ip] | ((in[ip + 1] & 0xF0u) << 4);
            const unsigned len = (in[ip + 1] & 0x0Fu) + 3;
            ip += 2;
            for (unsigned k = 0; k < len; ++k) {
                if (op >= out_cap) return op;
                const std::uint8_t c = ring[(pos + k) & 4095];
                out[op++] = c;
                ring[r] = c;
                r = (r + 1) & 4095;
            }
        }
    }
    return op;
}

void BM_Encode(benchmark::State& state) {
    const Corpus& c = corpus(Kind(state.range(0)));
    rp_context* ctx = rp_context_new();
    Bytes out(rp_encode_bound(kPiece));
    std::size_t packed = 0;
    for (auto _ : state) {
        for (const Bytes& piece : c.plain) {
            std::size_t n = 0;
            rp_encode(ctx, piece.data(), piece.size(), out.data(), out.size(), &n);
            benchmark::DoNotOptimize(out.data());
            packed += n;
        }
    }
    rp_context_free(ctx);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kPieces * std::int64_t(kPiece));
    state.counters["ratio"] = double(packed) / double(state.iterations() * kPieces * kPiece);
    state.SetLabel(kKindNames[state.range(0)]);
}

template <bool kBaseline>
void decode_bench(benchmark::State& state) {
    const Corpus& c = corpus(Kind(state.range(0)));
    rp_context* ctx = rp_context_new();
    Bytes out(kPiece);
    for (auto _ : state) {
        for (int i = 0; i < kPieces; ++i) {
            const Bytes& packed = c.packed[std::size_t(i)];
            std::size_t n = 0;
            if constexpr (kBaseline) {
                n = ring_decode(packed.data(), packed.size(), out.data(), out.size());
            } else {
                rp_decode(ctx, packed.data(), packed.size(), out.data(), out.size(), &n);
            }
            benchmark::DoNotOptimize(out.data());
            if (n != kPiece) state.SkipWithError("expanded to the wrong size");
        }
    }
    // Both expanders must give the original pieces back.
    for (int i = 0; i < kPieces; ++i) {
        const Bytes& packed = c.packed[std::size_t(i)];
        std::size_t n = 0;
        if constexpr (kBaseline) n = ring_decode(packed.data(), packed.size(), out.data(), out.size());
        else rp_decode(ctx, packed.data(), packed.size(), out.data(), out.size(), &n);
        if (n != kPiece || out != c.plain[std::size_t(i)]) state.SkipWithError("expanded bytes differ");
    }
    rp_context_free(ctx);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kPieces * std::int64_t(kPiece));
    state.SetLabel(kKindNames[state.range(0)]);
}

void BM_Decode(benchmark::State& state) { decode_bench<false>(state); }
void BM_DecodeBaselineRing(benchmark::State& state) { decode_bench<true>(state); }

BENCHMARK(BM_Encode)->DenseRange(0, 2);
BENCHMARK(BM_Decode)->DenseRange(0, 2);
BENCHMARK(BM_DecodeBaselineRing)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
