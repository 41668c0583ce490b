// Opening a 65,535-entry archive, without and with the staging lists the desktop program
// writes. Run: build/bench/bench_open
#include "archive/open_archive.h"
#include "archive/opening_lists.h"

#include "../tests/support/test_archive.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

namespace {

// Built once per run: a Battle Isle archive of 65,535 entries over 200 directories, each holding
// the same 24 bytes of text, kept in a scratch folder that removes it at the end.
struct Fixture {
    dravik::bench::ScratchFolder tmp;
    std::string archive;
    Fixture() {
        dravik::test::TestArchive a;
        a.game = dravik::fs::Game::BattleIsle;
        for (int d = 0; d < 200; ++d) a.dirs.push_back("DATA\\SET" + std::to_string(d));
        const auto content = dravik::bench::make(dravik::bench::Kind::Text, 24, 1);
        // Entry i goes to directory i % 200, so directories 0..134 get 328 entries and the other
        // 65 get 327.
        for (int i = 0; i < 65535; ++i)
            a.entries.push_back(dravik::test::entry("FILE" + std::to_string(i) + ".DAT", content, i % 200).code(0));
        archive = a.write(tmp.file("big.fs"));
    }
};

// The function-local static builds the archive on first use, outside any timed loop, and both
// benchmarks then open the same file.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Open65535(benchmark::State& state) {
    const std::string& path = fixture().archive;
    for (auto _ : state) {
        auto cat = dravik::open_archive(path);
        benchmark::DoNotOptimize(cat.entries.data());
    }
    state.counters["entries"] = 65535;
}
BENCHMARK(BM_Open65535)->Unit(benchmark::kMillisecond);

void BM_Open65535WithStaging(benchmark::State& state) {
    const std::string& path = fixture().archive;
    for (auto _ : state) {
        auto cat = dravik::open_archive(path);
        // Written into the fixture's own folder on every iteration, so the difference from
        // BM_Open65535 is the cost of the lists.
        dravik::write_opening_lists(fixture().tmp.path(), cat);
        benchmark::DoNotOptimize(cat.entries.data());
    }
}
BENCHMARK(BM_Open65535WithStaging)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
