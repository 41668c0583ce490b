// The one pool of worker threads of the core, used by building (pieces encoded ahead of the
// writing), by extraction (entries written on several threads) and by the comparison of two
// archives (one side decoded beside the other). No other thread is started by the core.
//
// The caller hands tasks over in order (submit) and takes them back in the same order (take),
// always on its own thread; whatever a face is shown therefore follows that order, not the
// timing of the workers. A task writes its result into storage the caller owns; take() returns
// only after the task has ended, so the caller may read that storage then.
//
// What may run at once: any of the tasks not yet taken back, at most `window` of them counted
// from the oldest, each on one worker. Tasks start in the order they were handed over, except:
//
// Tasks that share a key: a task whose key is not empty and equals the key of an earlier task
// starts only once every task before it has been taken back AND handled, that is, once the
// caller has called take() for it (the caller handles a task's outcome between the take() that
// returned it and the next take()). Such a task therefore never runs beside an earlier task of
// its key, and whatever the caller did with the outcomes before it (reporting, writing records,
// stopping) has happened first; with any number of threads the effect is that of one thread.
// Tasks with an empty key are not ordered this way. The extraction of entries that write one
// file relies on this.
//
// Errors: an exception thrown by a task is kept as it is (std::exception_ptr, its type intact)
// and rethrown by the take() that reaches the task; tasks after it are not started once the
// pool ends. Ending the pool (its destructor, after an error or a stop) drops the tasks not
// started, lets running ones end (they should look at stopping()) and joins every thread.
// When a thread cannot be started (std::thread throws std::system_error), the threads already
// started are stopped and joined and the constructor throws Error naming the reason.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace dravik {

// Threads for work that keeps every processor busy: one per processor, at least 1.
unsigned default_thread_count();

class WorkerPool {
public:
    // Runs on worker number `worker` (0 .. threads-1): per-worker state (a codec context) may
    // be kept in a slot per worker.
    using Task = std::function<void(unsigned worker)>;
    // How a worker thread is started; replaced by tests to make the start fail.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // `threads` >= 1 workers (0 counts as 1); `window` >= 1 tasks may run ahead of the oldest.
    WorkerPool(unsigned threads, std::size_t window, const ThreadStarter& start = {});
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(threads_.size()); }
    std::size_t window() const { return window_; }
    // Tasks handed over and not yet taken back.
    std::size_t pending() const;

    // Hands `task` over as the newest; `key` as described above.
    void submit(Task task, std::string key = {});

    // Waits for the oldest task not yet taken back and rethrows what it threw. While waiting,
    // `while_waiting` (if set) is called on this thread about every 50 ms; what it throws passes
    // on (a stop request). Must not be called with nothing pending.
    void take(const std::function<void()>& while_waiting = {});

    // True once the pool is ending: a running task may stop early.
    bool stopping() const;

private:
    struct Slot {
        Task task;
        bool repeats_key = false;
        bool taken_by_worker = false;
        bool done = false;
        std::exception_ptr error;
    };

    void work(unsigned worker);
    // The oldest task a worker may start now; nullptr when none. Under the lock.
    Slot* pick(std::size_t& seq);
    Slot& slot(std::size_t seq) { return slots_[seq - first_]; }
    void shut_down() noexcept;

    const std::size_t window_;
    mutable std::mutex mutex_;
    std::condition_variable work_cv_, done_cv_;
    std::deque<Slot> slots_;         // tasks first_ .. first_ + size - 1
    std::size_t first_ = 0;          // sequence number of slots_.front()
    std::size_t submitted_ = 0;      // sequence number of the next task handed over
    std::size_t handled_ = 0;        // tasks before this one have been taken back and handled
    std::size_t taken_ = 0;          // tasks taken back
    std::unordered_set<std::string> keys_;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

}  // namespace dravik
