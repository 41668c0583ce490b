#include "extract/entry_runner.h"

#include "common/ascii_text.h"
#include "common/worker_pool.h"
#include "extract/extract_entry.h"
#include "extract/output_paths.h"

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

// A worker's view of progress: no gauges, and a stop when the command stops.
class WorkerProgress final : public Progress {
public:
    void watch(const WorkerPool& pool) { pool_ = &pool; }
    bool breathe() override { return pool_->stopping(); }

private:
    const WorkerPool* pool_ = nullptr;
};

// Entries whose targets are equal once ASCII letters are folded share a key; verifications
// (no target) have none.
std::string order_key(const EntryJob& job) { return job.target.empty() ? std::string() : ascii_upper(job.target); }

}  // namespace

void run_entries(const InputFile& archive, const Catalogue& catalogue, const std::vector<EntryJob>& jobs,
                 EntryPieces& shared, unsigned threads, Progress& progress, const EntryReports& reports) {
    if (threads <= 1 || jobs.size() <= 1) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (reports.before) reports.before(i);
            std::uint64_t size =
                ExtractEntry(archive, catalogue.entries[jobs[i].index], target_of(jobs[i]), shared, progress);
            if (reports.after) reports.after(i, size);
        }
        return;
    }
    // A few entries per thread run ahead of the one being reported, so memory stays flat.
    // What the tasks use outlives the pool, which joins its threads when it ends.
    std::vector<std::unique_ptr<MemoryPieces>> pieces(threads);
    std::vector<std::uint64_t> sizes(jobs.size(), 0);
    WorkerProgress worker_progress;
    WorkerPool pool(threads, static_cast<std::size_t>(threads) * 2);
    worker_progress.watch(pool);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        pool.submit(
            [&, i](unsigned worker) {
                if (!pieces[worker]) pieces[worker] = std::make_unique<MemoryPieces>();
                sizes[i] = ExtractEntry(archive, catalogue.entries[jobs[i].index], target_of(jobs[i]), *pieces[worker],
                                        worker_progress);
            },
            order_key(jobs[i]));
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (reports.before) reports.before(i);
        pool.take([&] {
            progress.checkpoint();
        });
        if (reports.after) reports.after(i, sizes[i]);
    }
}

}  // namespace dravik
