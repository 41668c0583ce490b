// A modder's rebuild: a ~100 MB tree of 200 KB files built from scratch, then built again over
// its own archive after one file changed, both on one thread. The rebuild takes every
// unchanged piece from the old archive, so it should cost a small fraction of the first build.
//
//   build/bench/bench_rebuild                           (both builds, same tree, same run)
//   build/bench/bench_rebuild make-source DIR           (the tree alone, for bench_rebuild.sh)
//   build/bench/bench_rebuild change FILE SEED          (new contents for one file)
//
// The tree is generated once per run under $TMPDIR (or /tmp) and removed at exit.
#include "archive/archive_builder.h"
#include "archive/source_scan.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fsys = std::filesystem;

constexpr std::size_t kFileSize = 200 * 1024;
constexpr int kFiles = 500;

// Text from a made-up vocabulary (scripts, tables) for odd seeds, binary with runs and noise
// (pictures) for even ones.
void write_file(const std::string& path, std::uint32_t seed) {
    using dravik::bench::Kind;
    dravik::bench::write_file(path, dravik::bench::make(seed % 2 ? Kind::Text : Kind::Picture, kFileSize, seed));
}

std::string changed_file(const std::string& source) { return source + "/D7/f7.dat"; }

void make_source(const std::string& source) {
    for (int i = 0; i < kFiles; ++i)
        write_file(source + "/D" + std::to_string(i % 25) + "/f" + std::to_string(i) + ".dat",
                   1000u + static_cast<std::uint32_t>(i));
}

struct Tree {
    dravik::bench::ScratchFolder folder;
    std::string source = folder.file("src");
    Tree() { make_source(source); }
};

Tree& tree() {
    static Tree t;
    return t;
}

dravik::BuildRequest request(bool reuse) {
    dravik::BuildRequest r;
    r.source_folder = tree().source;
    r.dirs = dravik::scan_source_folder(r.source_folder);
    r.game = dravik::fs::Game::BattleIsle;
    r.target = tree().folder.file("out.addon");
    r.reuse_target = reuse;
    return r;
}

void BM_FirstBuild(benchmark::State& state) {
    dravik::BuildRequest r = request(false);
    for (auto _ : state) dravik::build_archive_in_memory(r, 1);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_FirstBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RebuildOneFileChanged(benchmark::State& state) {
    dravik::BuildRequest r = request(true);
    if (!fsys::exists(r.target)) dravik::build_archive_in_memory(request(false), 1);
    std::uint32_t seed = 1u << 20;
    dravik::BuildSummary s;
    for (auto _ : state) {
        state.PauseTiming();
        write_file(changed_file(tree().source), seed += 2);
        state.ResumeTiming();
        s = dravik::build_archive_in_memory(r, 1);
    }
    state.counters["reused"] = static_cast<double>(s.pieces_reused);
    state.counters["encoded"] = static_cast<double>(s.pieces_encoded);
}
BENCHMARK(BM_RebuildOneFileChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "make-source") {
        make_source(argv[2]);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "change") {
        write_file(argv[2], static_cast<std::uint32_t>(std::stoul(argv[3])));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
