// An archive that declares far more than it weighs: ~2 MB whose records all share one piece
// table of 262,144 slots, every slot naming the same stored piece (16384 zero bytes, encoded),
// each record declaring 2^31-1 unpacked bytes (Battle Isle, VersionCode 3). Indexing it for
// reuse and the mount's length pass must cost what its bytes weigh, not what its records claim.
//
//   build/bench/bench_hostile make-archive PATH [RECORDS]   (default 10,000; for bench_hostile.sh)
//   build/bench/bench_hostile                               (both passes in process, 100 and 10,000 records)
#include "archive/piece_reuse.h"
#include "mount/archive_view.h"

#include "../tests/support/test_archive.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr std::size_t kSlots = 262144;  // a 2 MB piece table

std::string make_archive(const std::string& path, std::size_t records) {
    using namespace dravik;
    const test::Bytes data = test::one_piece_in_every_slot(fs::Game::BattleIsle, kSlots);
    test::TestArchive a;
    a.game = fs::Game::BattleIsle;
    a.dirs = {"D"};
    // Every record points at the EntryData written once for the first one (just after the lead byte).
    for (std::size_t i = 0; i < records; ++i) {
        test::TestEntry e = test::entry("F" + std::to_string(100000 + i) + ".DAT");
        if (i == 0) e.stored(data);
        e.record(1, static_cast<std::int32_t>(data.size()), 0x7FFFFFFF);
        a.entries.push_back(std::move(e));
    }
    return a.write(path);
}

const std::string& archive_of(std::size_t records) {
    static dravik::bench::ScratchFolder tmp;
    static std::map<std::size_t, std::string> made;
    auto [at, fresh] = made.try_emplace(records);
    if (fresh) at->second = make_archive(tmp.file("hostile" + std::to_string(records) + ".fs"), records);
    return at->second;
}

void BM_IndexForReuse(benchmark::State& state) {
    const std::string& path = archive_of(static_cast<std::size_t>(state.range(0)));
    dravik::MemoryPieceCodec codec;
    for (auto _ : state) {
        dravik::PieceReuse reuse(dravik::fs::Game::BattleIsle, {{path, true}}, codec);
        benchmark::DoNotOptimize(reuse.indexed());
    }
}
BENCHMARK(BM_IndexForReuse)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MountLengthPass(benchmark::State& state) {
    const std::string& path = archive_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto view = dravik::mount::ArchiveView::open(path);
        benchmark::DoNotOptimize(view->files().size());
    }
}
BENCHMARK(BM_MountLengthPass)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "make-archive") {
        make_archive(argv[2], argc == 4 ? std::stoull(argv[3]) : 10000);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        std::cerr << "usage: bench_hostile [make-archive PATH [RECORDS]]\n";
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
