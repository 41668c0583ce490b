/*
 * Keeps submitted tasks in a deque of slots addressed by sequence number; workers pick runnable
 * slots under one mutex and run them outside it, and take() waits for the oldest, rethrows its
 * error and lets later tasks through. handled_ moves only in take(), which bounds the window and
 * releases tasks that repeat a key.
 */
#include "common/worker_pool.h"

#include "common/error.h"

#include <chrono>
#include <system_error>

namespace dravik {

// hardware_concurrency returns 0 when the count is not known.
unsigned default_thread_count() {
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : hw;
}

WorkerPool::WorkerPool(unsigned threads, std::size_t window, const ThreadStarter& start)
    : window_(window < 1 ? 1 : window) {
    if (threads < 1) threads = 1;
    threads_.reserve(threads);
    try {
        for (unsigned t = 0; t < threads; ++t) {
            auto run = [this, t] { work(t); };
            threads_.push_back(start ? start(run) : std::thread(run));
        }
    } catch (const std::system_error& e) {
        shut_down();
        throw Error(std::string("cannot start a worker thread: ") + e.what());
    }
}

WorkerPool::~WorkerPool() { shut_down(); }

void WorkerPool::shut_down() noexcept {
    {
        // stopping_ is set under the mutex so that a worker between its predicate check and its
        // wait cannot miss the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_cv_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

bool WorkerPool::stopping() const { return stopping_.load(std::memory_order_relaxed); }

std::size_t WorkerPool::pending() const {
    std::lock_guard lock(mutex_);
    return submitted_ - taken_;
}

void WorkerPool::submit(Task task, std::string key) {
    {
        std::lock_guard lock(mutex_);
        Slot s;
        s.task = std::move(task);
        // keys_ keeps every key for the pool's life: with keys a, b, a, the third task repeats its
        // key.
        s.repeats_key = !key.empty() && !keys_.insert(std::move(key)).second;
        slots_.push_back(std::move(s));
        ++submitted_;
    }
    work_cv_.notify_all();
}

WorkerPool::Slot* WorkerPool::pick(std::size_t& seq) {
    // The window counts from handled_: with handled_ 3, window 4 and 10 tasks submitted, tasks 3
    // to 6 may start.
    const std::size_t end = std::min(submitted_, handled_ + window_);
    for (std::size_t i = std::max(first_, handled_); i < end; ++i) {
        Slot& s = slot(i);
        // The oldest unhandled task may always start, so the caller never waits on itself.
        if (!s.taken_by_worker && (!s.repeats_key || i == handled_)) {
            seq = i;
            return &s;
        }
    }
    return nullptr;
}

void WorkerPool::work(unsigned worker) {
    for (;;) {
        Slot* s = nullptr;
        std::size_t seq = 0;  // of `s`
        Task task;
        {
            std::unique_lock lock(mutex_);
            work_cv_.wait(lock, [&] { return stopping_ || (s = pick(seq)) != nullptr; });
            // Tasks not yet started are dropped once the pool stops.
            if (stopping_) return;
            s->taken_by_worker = true;
            task = std::move(s->task);
        }
        std::exception_ptr error;
        try {
            task(worker);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            // Growing or popping the deque leaves `s` where it is: it is neither taken back nor popped yet.
            s->error = std::move(error);
            s->done = true;
        }
        done_cv_.notify_all();
    }
}

void WorkerPool::take(const std::function<void()>& while_waiting) {
    std::unique_lock lock(mutex_);
    // Every task taken back before this call has been handled by now.
    handled_ = taken_;
    // Slots before handled_ are no longer needed and are popped from the front.
    while (first_ < handled_) {
        slots_.pop_front();
        ++first_;
    }
    lock.unlock();
    // handled_ may have moved, widening the window or releasing a keyed task, so idle workers look
    // again.
    work_cv_.notify_all();
    lock.lock();
    Slot& s = slot(taken_);
    while (!s.done) {
        // while_waiting runs only after a 50 ms timeout; a wake-up for another task just loops.
        if (done_cv_.wait_for(lock, std::chrono::milliseconds(50)) == std::cv_status::timeout && while_waiting) {
            lock.unlock();
            while_waiting();
            lock.lock();
        }
    }
    ++taken_;
    std::exception_ptr error = std::move(s.error);
    lock.unlock();
    if (error) std::rethrow_exception(error);
}

}  // namespace dravik
