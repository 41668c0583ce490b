// Scanning and building: the source-folder scan over 5,000 directories, and building an
// archive of a generated ~100 MB tree (text-like and binary files) with 1 and 2 threads next
// to the codec's own in-memory rate over the same pieces.
//
//   build/bench/bench_build --benchmark_counters_tabular=true
//
// Times are wall-clock; the CPU column is the whole process (all threads), so on a busy
// machine CPU time shows what the threads cost and wall time what they gained.
//
// The trees are generated once per run under $TMPDIR (or /tmp) and removed at exit.
#include "archive/archive_builder.h"
#include "archive/source_scan.h"
#include "bench_support.h"
#include "ringpack.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;
using dravik::bench::Kind;
using dravik::bench::ScratchFolder;

struct BigTree {
    ScratchFolder folder;
    std::string source;
    std::uint64_t bytes = 0;
    std::vector<std::vector<std::uint8_t>> pieces;
    BigTree() {
        source = folder.file("src");
        const std::size_t file_size = 256 * 1024 + 777;
        for (int i = 0; i < 400; ++i) {
            // Text like the games' scripts and tables, binary like their pictures and sound.
            const auto data = dravik::bench::make(i % 2 ? Kind::Text : Kind::Picture, file_size,
                                                  static_cast<std::uint32_t>(1000 + i));
            dravik::bench::write_file(source + "/D" + std::to_string(i % 20) + (i % 3 ? "/sub" : "") + "/f" +
                                          std::to_string(i) + (i % 2 ? ".txt" : ".bin"),
                                      data);
            bytes += data.size();
            for (std::size_t at = 0; at < data.size(); at += 16384) {
                std::size_t n = std::min<std::size_t>(16384, data.size() - at);
                pieces.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                                    data.begin() + static_cast<std::ptrdiff_t>(at + n));
            }
        }
    }
};

BigTree& big_tree() {
    static BigTree tree;
    return tree;
}

struct DirTree {
    ScratchFolder folder;
    DirTree() {
        // 10 + 10*10 + 10*10*49 = 5,010 directories, three levels deep.
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b)
                for (int c = 0; c < 49; ++c)
                    fsys::create_directories(folder.file("L") + std::to_string(a) + "/M" + std::to_string(b) +
                                             "/N" + std::to_string(c));
    }
};

void BM_ScanFiveThousandDirectories(benchmark::State& state) {
    static DirTree tree;
    std::size_t n = 0;
    for (auto _ : state) n = dravik::scan_source_folder(tree.folder.path()).size();
    state.counters["dirs"] = static_cast<double>(n);
}
BENCHMARK(BM_ScanFiveThousandDirectories)->Unit(benchmark::kMillisecond);

void BM_CodecEncodeInMemory(benchmark::State& state) {
    auto& tree = big_tree();
    rp_context* ctx = rp_context_new();
    std::vector<std::uint8_t> out(rp_encode_bound(16384));
    for (auto _ : state) {
        for (const auto& p : tree.pieces) {
            std::size_t n = 0;
            rp_encode(ctx, p.data(), p.size(), out.data(), out.size(), &n);
            benchmark::DoNotOptimize(n);
        }
    }
    rp_context_free(ctx);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree.bytes));
}
BENCHMARK(BM_CodecEncodeInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(2);

void BM_BuildInMemory(benchmark::State& state) {
    auto& tree = big_tree();
    dravik::BuildRequest r;
    r.source_folder = tree.source;
    r.dirs = dravik::scan_source_folder(tree.source);
    r.game = state.range(1) ? dravik::fs::Game::Chaser : dravik::fs::Game::BattleIsle;
    r.target = tree.folder.file("out.fs");
    for (auto _ : state) dravik::build_archive_in_memory(r, static_cast<unsigned>(state.range(0)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tree.bytes));
    state.SetLabel(std::string(state.range(1) ? "chaser" : "bi") + " jobs " + std::to_string(state.range(0)));
}
BENCHMARK(BM_BuildInMemory)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
