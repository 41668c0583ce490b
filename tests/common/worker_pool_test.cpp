// The worker pool: outcomes in the order handed over, errors with their type, tasks that share a
// key one after another, and a clean end when a thread cannot be started.
#include "common/error.h"
#include "common/worker_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace dravik {
namespace {

// Events from several threads, and a wait for one of them (30 s only guards against a hang).
struct Log {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> events;

    void add(const std::string& e) {
        {
            std::lock_guard lock(m);
            events.push_back(e);
        }
        cv.notify_all();
    }
    bool wait_for(const std::string& e) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(30),
                           [&] { return std::find(events.begin(), events.end(), e) != events.end(); });
    }
    std::ptrdiff_t at(const std::string& e) {
        std::lock_guard lock(m);
        return std::find(events.begin(), events.end(), e) - events.begin();
    }
};

struct Refused : Error {
    using Error::Error;
};

TEST(WorkerPool, OutcomesComeBackInTheOrderHandedOverWithTheirErrorType) {
    Log log;
    std::vector<int> results(4, 0);
    WorkerPool pool(2, 8);
    // Task 0 ends only after task 1 has ended: the finishing order is 1, 0.
    pool.submit([&](unsigned) {
        EXPECT_TRUE(log.wait_for("1 done"));
        results[0] = 10;
    });
    pool.submit([&](unsigned) {
        results[1] = 11;
        log.add("1 done");
    });
    pool.submit([&](unsigned) { throw Refused("task 2 refused"); });
    pool.submit([&](unsigned) { results[3] = 13; });
    pool.take();
    EXPECT_EQ(results[0], 10);
    pool.take();
    EXPECT_EQ(results[1], 11);
    try {
        pool.take();
        ADD_FAILURE() << "no error";
    } catch (const Refused& e) {
        EXPECT_STREQ(e.what(), "task 2 refused");
    }
    EXPECT_EQ(pool.pending(), 1u);
}

// A task that repeats an earlier task's key starts only after the caller has taken back and
// handled every task before it. Task 0 is held until a worker starts task 2: a pool that
// ignored the key would have started task 1 (the older one) on the free worker first. Tasks
// without a key are not held back.
TEST(WorkerPool, TasksSharingAKeyRunAfterEveryEarlierTaskIsHandled) {
    for (bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "shared key" : "no key");
        Log log;
        WorkerPool pool(2, 8);
        pool.submit(
            [&](unsigned) {
                log.add("0 start");
                // Without keys task 1 runs beside task 0.
                EXPECT_TRUE(log.wait_for(keyed ? "2 start" : "1 start"));
            },
            keyed ? "OUT/A" : "");
        pool.submit([&](unsigned) { log.add("1 start"); }, keyed ? "OUT/A" : "");
        pool.submit([&](unsigned) { log.add("2 start"); }, "OUT/B");
        pool.take();
        log.add("0 handled");
        pool.take();
        pool.take();
        if (keyed) {
            EXPECT_LT(log.at("2 start"), log.at("1 start"));
            EXPECT_GT(log.at("1 start"), log.at("0 handled"));
        }
    }
}

TEST(WorkerPool, WaitingLetsTheCallerStop) {
    Log log;
    WorkerPool pool(2, 4);
    pool.submit([&](unsigned) { EXPECT_TRUE(log.wait_for("stopping")); });
    int ticks = 0;
    EXPECT_THROW(pool.take([&] {
        if (++ticks == 2) throw Cancelled();
    }), Cancelled);
    log.add("stopping");  // the pool's end waits for the running task
}

TEST(WorkerPool, AThreadThatCannotStartEndsThePoolCleanly) {
    Log log;
    int started = 0;
    auto start = [&](std::function<void()> run) {
        if (++started == 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread([run, &log] {
            run();
            log.add("first worker ended");
        });
    };
    try {
        WorkerPool pool(3, 6, start);
        ADD_FAILURE() << "started";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot start a worker thread"), std::string::npos) << e.what();
    }
    EXPECT_EQ(started, 2);
    EXPECT_EQ(log.at("first worker ended"), 0);  // joined before the constructor threw
}

}  // namespace
}  // namespace dravik
