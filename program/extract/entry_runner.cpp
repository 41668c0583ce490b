#include "extract/entry_runner.h"

#include "common/ascii_text.h"
#include "extract/extract_entry.h"
#include "extract/output_paths.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_set>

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
    explicit WorkerProgress(const std::atomic<bool>& stop) : stop_(stop) {}
    bool breathe() override { return stop_.load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>& stop_;
};

struct Outcome {
    bool done = false;
    std::uint64_t size = 0;
    std::exception_ptr error;
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// For every job, whether an earlier job writes the same target (compared with ASCII case
// folded, as a case-insensitive output folder would).
std::vector<bool> repeats_a_target(const std::vector<EntryJob>& jobs) {
    std::vector<bool> repeats(jobs.size(), false);
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (!jobs[i].target.empty()) repeats[i] = !seen.insert(ascii_upper(jobs[i].target)).second;
    return repeats;
}

class Pool {
public:
    Pool(const InputFile& archive, const Catalogue& catalogue, const std::vector<EntryJob>& jobs, unsigned threads)
        : archive_(archive), catalogue_(catalogue), jobs_(jobs), outcomes_(jobs.size()), window_(threads * 2),
          repeats_(repeats_a_target(jobs)), taken_(jobs.size(), false) {
        workers_.reserve(threads);
        try {
            for (unsigned t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
        } catch (...) {
            shut_down();
            throw;
        }
    }
    ~Pool() { shut_down(); }

    // Waits for job `i`; breathes on `progress` meanwhile. Returns its size or rethrows its error.
    std::uint64_t wait_for(std::size_t i, Progress& progress) {
        std::unique_lock lock(mutex_);
        while (!outcomes_[i].done) {
            if (done_cv_.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout) {
                lock.unlock();
                bool stop = progress.breathe();
                lock.lock();
                if (stop) throw Cancelled();
            }
        }
        Outcome o = std::move(outcomes_[i]);
        lock.unlock();
        if (o.error) std::rethrow_exception(o.error);
        return o.size;
    }

    // Job `i` has been reported in full (its size checked, its record written): the jobs that
    // waited for it may start.
    void reported(std::size_t i) {
        {
            std::lock_guard lock(mutex_);
            reported_ = i + 1;
        }
        work_cv_.notify_all();
    }

private:
    void work() {
        std::unique_ptr<MemoryPieces> pieces;
        WorkerProgress progress(stop_);
        for (;;) {
            std::size_t i = kNone;
            {
                std::unique_lock lock(mutex_);
                work_cv_.wait(lock, [&] { return stop_ || first_free_ >= jobs_.size() || (i = pick()) != kNone; });
                if (stop_ || i == kNone) return;
                taken_[i] = true;
                while (first_free_ < jobs_.size() && taken_[first_free_]) ++first_free_;
            }
            Outcome o;
            try {
                if (!pieces) pieces = std::make_unique<MemoryPieces>();
                const EntryJob& job = jobs_[i];
                o.size = ExtractEntry(archive_, catalogue_.entries[job.index], target_of(job), *pieces, progress);
            } catch (...) {
                o.error = std::current_exception();
            }
            o.done = true;
            {
                std::lock_guard lock(mutex_);
                outcomes_[i] = std::move(o);
            }
            done_cv_.notify_all();
        }
    }

    // The first job inside the window that no worker has taken and that may start: a job that
    // repeats an earlier job's target only once every job before it has been reported. kNone
    // when there is none yet. The first unreported job always may, so the command never waits
    // on itself.
    std::size_t pick() const {
        const std::size_t end = std::min(jobs_.size(), reported_ + window_);
        for (std::size_t i = first_free_; i < end; ++i)
            if (!taken_[i] && (!repeats_[i] || i == reported_)) return i;
        return kNone;
    }

    void shut_down() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_cv_.notify_all();
        for (auto& t : workers_)
            if (t.joinable()) t.join();
        workers_.clear();
    }

    const InputFile& archive_;
    const Catalogue& catalogue_;
    const std::vector<EntryJob>& jobs_;
    std::vector<Outcome> outcomes_;
    const std::size_t window_;
    std::mutex mutex_;
    std::condition_variable work_cv_, done_cv_;
    const std::vector<bool> repeats_;
    std::vector<bool> taken_;
    std::atomic<bool> stop_{false};
    std::size_t first_free_ = 0, reported_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace

void run_entries(const InputFile& archive, const Catalogue& catalogue, const std::vector<EntryJob>& jobs,
                 PieceCodec& shared, unsigned threads, Progress& progress, const EntryReports& reports) {
    if (threads <= 1 || jobs.size() <= 1) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            if (reports.before) reports.before(i);
            std::uint64_t size =
                ExtractEntry(archive, catalogue.entries[jobs[i].index], target_of(jobs[i]), shared, progress);
            if (reports.after) reports.after(i, size);
        }
        return;
    }
    Pool pool(archive, catalogue, jobs, threads);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (reports.before) reports.before(i);
        std::uint64_t size = pool.wait_for(i, progress);
        if (reports.after) reports.after(i, size);
        pool.reported(i);
    }
}

}  // namespace dravik
