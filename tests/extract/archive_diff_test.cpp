// The comparison of two archives as a long operation: it checks for a stop after the pieces of both
// sides, and a stop ends it at the piece in hand instead of after the entries in hand. The
// results and errors of the comparison are checked through the CLI (tests/cli).
#include "common/file_io.h"
#include "extract/archive_diff.h"
#include "hook_guard.h"
#include "temp_dir.h"
#include "test_archive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace dravik {
namespace {

using test::Bytes;
using test::entry;
using test::TempDir;
using test::TestArchive;

constexpr std::size_t kLarge = 256 * fs::kPieceSize;  // 4 MiB, many read windows long

// Counts the stop checks and asks for a stop from check `stop_at` on.
struct StopAt : Progress {
    explicit StopAt(int at) : stop_at(at) {}
    int stop_at;
    int checks = 0;
    std::atomic<bool> stopped{false};
    bool stop_requested() override {
        if (++checks < stop_at) return false;
        stopped = true;
        return true;
    }
};

// The bytes read from either archive once the stop was asked for, on any thread.
struct ReadsAfterStop : FaultHook {
    explicit ReadsAfterStop(const StopAt& p) : progress(p) {}
    const StopAt& progress;
    std::atomic<std::uint64_t> bytes{0};
    int on_read(const std::string&, std::uint64_t, std::size_t n) override {
        if (progress.stopped) bytes += n;
        return 0;
    }
};

TestArchive one_entry(Bytes content) {
    TestArchive a;
    a.dirs = {"D"};
    a.entries = {entry("BIG.DAT", std::move(content)).mode(test::PieceMode::Raw)};
    return a;
}

Bytes flipped(Bytes b, std::size_t at) {
    b[at] ^= 1;
    return b;
}

TEST(ArchiveDiff, AStopEndsBothSidesAtThePieceInHand) {
    const Bytes large = test::noise(kLarge);
    struct Case {
        const char* what;
        Bytes first, second;
        int stop_at;  // the stop check that asks for the stop
    };
    const std::vector<Case> cases = {
        {"changed in its last byte, stopped on the second piece", large, flipped(large, kLarge - 1), 2},
        {"changed in its first byte, stopped while the first side goes on", large, flipped(large, 0), 3},
        {"a short first side, stopped while the second side goes on", flipped(Bytes(large.begin(), large.begin() + 10), 0),
         large, 3},
        {"a short second side, stopped while the first side goes on", large,
         flipped(Bytes(large.begin(), large.begin() + 10), 0), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string a = one_entry(c.first).write(tmp.file("a.fs"));
        const std::string b = one_entry(c.second).write(tmp.file("b.fs"));
        StopAt progress(c.stop_at);
        ReadsAfterStop reads(progress);
        test::HookGuard guard(&reads);
        EXPECT_THROW(diff_archives(a, b, progress), Cancelled);
        EXPECT_EQ(progress.checks, c.stop_at);
        // At most the read window of the piece in hand on the second side, far from the rest
        // of a 4 MiB entry.
        EXPECT_LT(reads.bytes.load(), kLarge / 4);
    }
}

TEST(ArchiveDiff, BreathesAfterEveryPieceOfEitherSide) {
    const Bytes large = test::noise(64 * fs::kPieceSize - 100);  // 64 pieces, the last one not full
    const Bytes head(large.begin(), large.begin() + 10);
    struct Case {
        const char* what;
        Bytes first, second;
        int checks;
    };
    const std::vector<Case> cases = {
        {"the same entry: the first side's pieces", large, large, 64},
        // The second side's first piece is compared; its other 63 are decoded past the
        // difference or the first side's end.
        {"a change in the first piece: the pieces of both sides", large, flipped(large, 5), 64 + 63},
        {"a short first side: its piece and the second side's others", head, large, 1 + 63},
        {"a short second side: the first side's pieces", large, head, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const std::string a = one_entry(c.first).write(tmp.file("a.fs"));
        const std::string b = one_entry(c.second).write(tmp.file("b.fs"));
        StopAt progress(1 << 30);
        const std::vector<DiffLine> lines = diff_archives(a, b, progress);
        EXPECT_EQ(lines.size(), c.first == c.second ? 0u : 1u);
        EXPECT_EQ(progress.checks, c.checks);
    }
}

}  // namespace
}  // namespace dravik
