#include "extract/entry_runner.h"

#include "common/ascii_text.h"
#include "common/worker_pool.h"
#include "extract/extract_entry.h"
#include "extract/output_paths.h"

#include <atomic>
#include <memory>

namespace dravik {

namespace {

EntryTarget target_of(const EntryJob& job) {
    if (!job.root) return EntryTarget::at_path(job.target);
    EntryTarget t;
    t.path = job.target;
    t.folder = std::make_shared<const OutputFolder>(job.root->open_below(parent_of(job.relative)));
    std::size_t slash = job.relative.rfind('/');
    t.name = slash == std::string::npos ? job.relative : job.relative.substr(slash + 1);
    return t;
}

// Where the entry at hand stands, written by the worker that writes it and read by the caller
// while it waits for that entry.
struct EntryPosition {
    std::atomic<std::uint64_t> done{0}, total{0};
};

// A worker's view of progress: its entry's gauge goes to that entry's shared position, and it stops when
// the command stops.
class WorkerProgress final : public Progress {
public:
    WorkerProgress(const WorkerPool& pool, EntryPosition& gauge) : pool_(pool), position_(gauge) {}
    void gauge(Gauge which, std::uint64_t done, std::uint64_t total) override {
        if (which != Gauge::Entry) return;
        // `done` last, released: whoever reads it (acquiring) sees the `total` that goes with it.
        position_.total.store(total, std::memory_order_relaxed);
        position_.done.store(done, std::memory_order_release);
    }
    bool stop_requested() override { return pool_.stopping(); }

private:
    const WorkerPool& pool_;
    EntryPosition& position_;
};

// Entries whose targets are equal once ASCII letters are folded share a key; verifications
// (no target) have none.
std::string order_key(const EntryJob& job) { return job.target.empty() ? std::string() : ascii_upper(job.target); }

}  // namespace

void run_entries(const InputFile& archive, const Catalogue& catalogue, std::span<const EntryJob> jobs,
                 EntryPieces& shared, unsigned threads, Progress& progress, const EntryReports& reports,
                 std::size_t* complete) {
    std::size_t ignored = 0;
    std::size_t& written = complete ? *complete : ignored;
    written = 0;
    if (threads <= 1 || jobs.size() <= 1) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (reports.before) reports.before(i);
            std::uint64_t size =
                ExtractEntry(archive, catalogue.entries[jobs[i].index], target_of(jobs[i]), shared, progress);
            ++written;
            if (reports.after) reports.after(i, size);
        }
        return;
    }
    // A few entries per thread run ahead of the one being reported, so memory stays flat.
    // What the tasks use outlives the pool, which joins its threads when it ends.
    std::vector<std::unique_ptr<MemoryPieces>> pieces(threads);
    std::vector<std::uint64_t> sizes(jobs.size(), 0);
    const auto gauges = std::make_unique<EntryPosition[]>(jobs.size());
    const auto finished = std::make_unique<std::atomic<bool>[]>(jobs.size());
    std::size_t reported = 0;
    // Declared before the pool: the count is taken once the pool has joined its workers.
    struct CountComplete {
        std::size_t& written;
        const std::size_t& reported;
        const std::atomic<bool>* finished;
        std::size_t jobs;
        ~CountComplete() {
            written = reported;
            for (std::size_t j = reported; j < jobs; ++j) written += finished[j].load() ? 1 : 0;
        }
    } count_complete{written, reported, finished.get(), jobs.size()};
    WorkerPool pool(threads, static_cast<std::size_t>(threads) * 2);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        pool.submit(
            [&, i](unsigned worker) {
                if (!pieces[worker]) pieces[worker] = std::make_unique<MemoryPieces>();
                WorkerProgress worker_progress(pool, gauges[i]);
                sizes[i] = ExtractEntry(archive, catalogue.entries[jobs[i].index], target_of(jobs[i]), *pieces[worker],
                                        worker_progress);
                finished[i].store(true);
            },
            order_key(jobs[i]));
    }
    // The entry gauge follows the entry being reported, as it does on one thread.
    auto show_gauge = [&](std::size_t i) {
        const std::uint64_t done = gauges[i].done.load(std::memory_order_acquire);
        progress.gauge(Gauge::Entry, done, gauges[i].total.load(std::memory_order_relaxed));
    };
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (reports.before) reports.before(i);
        pool.take([&] {
            show_gauge(i);
            progress.checkpoint();
        });
        show_gauge(i);
        reported = i + 1;
        if (reports.after) reports.after(i, sizes[i]);
    }
}

}  // namespace dravik
