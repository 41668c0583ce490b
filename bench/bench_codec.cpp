// Throughput of the codec on 16 KiB pieces, the size archives store, against the plain
// coders as the baselines: the tree coder of the tests (tests/codec/reference_codec.h) for
// compression and a byte-at-a-time ring expander for expansion. Goals: encode at least 2x
// and decode at least 2x their baselines on the mixed corpus.
//
// Compare side by side in one run, repeated and interleaved, since the machine is shared
// (one command line):
//   build/bench/bench_codec --benchmark_filter=mixed --benchmark_repetitions=9
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "reference_codec.h"
#include "ringpack.h"

namespace {

using dravik::bench::Bytes;

constexpr std::size_t kPiece = 16384;
constexpr int kPiecesPerKind = 6;

enum Kind { kCode, kText, kZeroRuns, kNoise, kKinds };
const char* const kKindNames[] = {"code", "text", "zero-runs", "noise"};

// Code stands in for program binaries, text for scripts, sparse data for data sections, noise
// for already compressed pictures and sounds.
Bytes make_piece(Kind kind, std::uint32_t seed) {
    static constexpr dravik::bench::Kind kGenerated[] = {dravik::bench::Kind::Code, dravik::bench::Kind::Text,
                                                         dravik::bench::Kind::Sparse, dravik::bench::Kind::Noise};
    return dravik::bench::make(kGenerated[kind], kPiece, seed * kKinds + kind);
}

struct Corpus {
    std::vector<Bytes> plain;
    std::vector<Bytes> packed;
};

// The pieces of one kind, or of all kinds for kKinds (the mixed corpus).
const Corpus& corpus(int kind) {
    static Corpus all[kKinds + 1];
    Corpus& c = all[kind];
    if (c.plain.empty()) {
        rp_context* ctx = rp_context_new();
        for (int k = 0; k < kKinds; ++k) {
            if (kind != kKinds && kind != k) continue;
            for (int i = 1; i <= kPiecesPerKind; ++i) {
                c.plain.push_back(make_piece(Kind(k), std::uint32_t(i)));
                Bytes out(rp_encode_bound(kPiece));
                std::size_t n = 0;
                if (!rp_encode(ctx, c.plain.back().data(), kPiece, out.data(), out.size(), &n))
                    throw std::runtime_error("rp_encode failed");
                out.resize(n);
                if (out != codec_test::reference::encode(c.plain.back()))
                    throw std::runtime_error("the encoder differs from the plain coder");
                c.packed.push_back(std::move(out));
            }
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

void set_counters(benchmark::State& state, const Corpus& c) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c.plain.size() * kPiece));
}

void encode_product(benchmark::State& state, int kind) {
    const Corpus& c = corpus(kind);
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
    set_counters(state, c);
    state.counters["ratio"] = double(packed) / double(state.iterations() * c.plain.size() * kPiece);
}

void encode_reference(benchmark::State& state, int kind) {
    const Corpus& c = corpus(kind);
    for (auto _ : state) {
        for (const Bytes& piece : c.plain) benchmark::DoNotOptimize(codec_test::reference::encode(piece).data());
    }
    set_counters(state, c);
}

template <bool kReference>
void decode(benchmark::State& state, int kind) {
    const Corpus& c = corpus(kind);
    rp_context* ctx = rp_context_new();
    Bytes out(kPiece);
    auto run = [&](const Bytes& packed) {
        std::size_t n = 0;
        if constexpr (kReference) n = ring_decode(packed.data(), packed.size(), out.data(), out.size());
        else rp_decode(ctx, packed.data(), packed.size(), out.data(), out.size(), &n);
        return n;
    };
    for (auto _ : state) {
        for (const Bytes& packed : c.packed) {
            if (run(packed) != kPiece) state.SkipWithError("expanded to the wrong size");
            benchmark::DoNotOptimize(out.data());
        }
    }
    for (std::size_t i = 0; i < c.packed.size(); ++i) {
        if (run(c.packed[i]) != kPiece || out != c.plain[i]) state.SkipWithError("expanded bytes differ");
    }
    rp_context_free(ctx);
    set_counters(state, c);
}

}  // namespace

int main(int argc, char** argv) {
    for (int kind = 0; kind <= kKinds; ++kind) {
        const std::string name = kind == kKinds ? "mixed" : kKindNames[kind];
        benchmark::RegisterBenchmark(("encode/" + name).c_str(), encode_product, kind);
        benchmark::RegisterBenchmark(("encode_plain/" + name).c_str(), encode_reference, kind);
        benchmark::RegisterBenchmark(("decode/" + name).c_str(), decode<false>, kind);
        benchmark::RegisterBenchmark(("decode_plain/" + name).c_str(), decode<true>, kind);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
