// The codec's own in-memory expansion rate over every piece of an archive, the floor that
// `dravik-cli extract` is measured against by bench/bench_extract.sh. The stored pieces are
// loaded first, so the timing holds only rp_decode. Also writes the text-like source tree the
// script packs into the archive.
//
//   bench_extract make-source DIR MEGABYTES     (a folder tree of text-like files)
//   DRAVIK_BENCH_ARCHIVE=a.fs bench_extract [--benchmark options]
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "format/format.h"
#include "archive/open_archive.h"
#include "common/file_io.h"
#include "ringpack.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using dravik::bench::Bytes;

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
    if (argc == 4 && std::string(argv[1]) == "make-source") {
        // Text-like files of 8 KiB .. 2 MiB, as the games' text and script files compress.
        dravik::bench::write_sized_tree(argv[2], std::stoull(argv[3]), {dravik::bench::Kind::Text}, 8, 8192, 2 << 20);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
