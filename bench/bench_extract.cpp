// The codec's own in-memory expansion rate over every piece of an archive, the floor that
// `dravik-cli extract` is measured against by bench/bench_extract.sh. The stored pieces are
// loaded first, so the timing holds only rp_decode. Also writes the text-like source tree the
// script packs into the archive.
//
//   bench_extract make-source DIR MEGABYTES     (a folder tree of text-like files)
//   DRAVIK_BENCH_ARCHIVE=a.fs bench_extract [--benchmark options]
#include <benchmark/benchmark.h>

#include "format/format.h"
#include "archive/open_archive.h"
#include "common/file_io.h"
#include "ringpack.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t next(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Lines of words from a made-up vocabulary, numbers and key=value pairs: compresses about as
// well as the games' text and script files.
Bytes text_like(std::size_t n, std::uint32_t seed) {
    static const std::vector<std::string> vocabulary = [] {
        const char* syllables[] = {"an", "do", "si", "war", "ta", "nk", "he", "x", "ma", "p", "su", "ply",
                                   "de", "pot", "at", "ck", "ra", "nge", "mo", "ve", "fu", "el", "am", "mo"};
        std::vector<std::string> v;
        std::uint32_t x = 7;
        for (int i = 0; i < 600; ++i) {
            std::string w;
            for (std::uint32_t s = 0, k = 1 + next(x) % 4; s < k; ++s) w += syllables[next(x) % 24];
            v.push_back(w);
        }
        return v;
    }();
    Bytes out;
    out.reserve(n + 64);
    std::uint32_t x = seed * 2654435761u + 1;
    while (out.size() < n) {
        std::string line;
        switch (next(x) % 3) {
            case 0:
                line = vocabulary[next(x) % vocabulary.size()] + "=" + std::to_string(next(x) % 1000);
                break;
            default:
                for (std::uint32_t w = 0, k = 3 + next(x) % 9; w < k; ++w)
                    line += vocabulary[next(x) % vocabulary.size()] + " ";
        }
        line += "\r\n";
        out.insert(out.end(), line.begin(), line.end());
    }
    out.resize(n);
    return out;
}

int make_source(const std::string& dir, std::uint64_t megabytes) {
    const std::uint64_t total = megabytes << 20;
    std::uint64_t written = 0;
    std::uint32_t x = 12345;
    for (int f = 0; written < total; ++f) {
        std::string folder = dir + "/DIR" + std::to_string(f % 8);
        std::filesystem::create_directories(folder);
        std::size_t size = 8192 + next(x) % (2 << 20);  // 8 KiB .. 2 MiB
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - written));
        Bytes b = text_like(size, static_cast<std::uint32_t>(f + 1));
        std::ofstream(folder + "/FILE" + std::to_string(f) + ".TXT", std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        written += size;
    }
    return 0;
}

// Every encoded piece of the archive, loaded once.
const std::vector<Bytes>& pieces(std::uint64_t& plain_bytes) {
    static std::vector<Bytes> all;
    static std::uint64_t plain = 0;
    if (all.empty()) {
        const char* path = std::getenv("DRAVIK_BENCH_ARCHIVE");
        if (!path) throw std::runtime_error("set DRAVIK_BENCH_ARCHIVE to an archive");
        dravik::Catalogue cat = dravik::open_archive(path);
        dravik::InputFile in(path);
        for (const auto& e : cat.entries) {
            if (e.version == 1 || e.packed_size < 8) continue;
            Bytes data = in.read_at(static_cast<std::uint64_t>(e.offset), static_cast<std::size_t>(e.packed_size));
            std::size_t n = static_cast<std::size_t>(dravik::fs::get_i32(data.data())) / 8;
            for (std::size_t k = 0; k < n; ++k) {
                std::size_t at = static_cast<std::size_t>(dravik::fs::get_i32(&data[8 * k]));
                std::size_t len = e.version == 3 ? static_cast<std::size_t>(dravik::fs::get_i32(&data[8 * k + 4]))
                                                 : dravik::fs::get_u16(&data[8 * k + 6]);
                if (len == 0) continue;
                all.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                                 data.begin() + static_cast<std::ptrdiff_t>(at + len));
            }
            plain += static_cast<std::uint64_t>(e.unpacked_size);
        }
    }
    plain_bytes = plain;
    return all;
}

void BM_DecodeArchivePieces(benchmark::State& state) {
    std::uint64_t plain = 0;
    const auto& all = pieces(plain);
    rp_context* ctx = rp_context_new();
    Bytes out(dravik::fs::kPieceSize);
    for (auto _ : state) {
        for (const auto& p : all) {
            std::size_t n = 0;
            rp_decode(ctx, p.data(), p.size(), out.data(), out.size(), &n);
            benchmark::DoNotOptimize(out.data());
        }
    }
    rp_context_free(ctx);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain));
}
BENCHMARK(BM_DecodeArchivePieces)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "make-source") return make_source(argv[2], std::stoull(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
