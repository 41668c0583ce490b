/*
 * Encodes pieces in three ways that share one length check: through two work files and the file
 * codec, with one in-memory context on the caller's thread, or with a pool of threads that each
 * own a context. In the pool, submit queues shared jobs. Workers pop them under the mutex, encode
 * outside it and mark them done. finish blocks on job_done until its own job is marked, then
 * rethrows any stored error as Error.
 */
#include "archive/piece_encoder.h"

#include "archive/source_scan.h"
#include "common/error.h"
#include "common/file_io.h"
#include "ringpack.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace dravik {

// The upper limit is the codec's own bound for plain_size, the same size encode_piece reserves as
// output room.
void check_encoded_length(std::size_t plain_size, std::size_t encoded_size, const std::string& what) {
    // A non-empty piece always encodes to at least one flag byte and one unit.
    if (encoded_size < 2 || encoded_size > rp_encode_bound(plain_size))
        throw Error(what + ": the codec gave " + std::to_string(encoded_size) + " bytes for a piece of " +
                    std::to_string(plain_size) + " bytes, which cannot be its encoding");
}

void encode_piece(rp_context* ctx, const std::vector<std::uint8_t>& plain, std::vector<std::uint8_t>& out) {
    // The output is sized to the bound before encoding so the codec has room, then shrunk to the n
    // bytes it wrote.
    out.resize(rp_encode_bound(plain.size()));
    std::size_t n = 0;
    if (!rp_encode(ctx, plain.data(), plain.size(), out.data(), out.size(), &n))
        throw Error("codec: could not encode a piece of " + std::to_string(plain.size()) + " bytes");
    check_encoded_length(plain.size(), n, "codec");
    out.resize(n);
}

// ---- through the work files

WorkDirPieceEncoder::WorkDirPieceEncoder(std::string work_dir)
    : plain_path_(join_disk_path(work_dir, "fs_kusok.tmp")), encoded_path_(join_disk_path(work_dir, "fs_kusok.lzs")) {}

void WorkDirPieceEncoder::finish(PieceJob& job) {
    {
        // Scoped so the plain work file is closed before the codec opens it by path.
        OutputFile f(plain_path_, OutputFile::Mode::Truncate);
        f.write(job.plain);
        f.close();
    }
    // An earlier piece's stream must never pass for this one's when the codec fails.
    remove_file_quietly(encoded_path_);
    if (!zakoduj(plain_path_.c_str(), encoded_path_.c_str()))
        throw Error(plain_path_ + ": the codec could not encode this piece");
    InputFile in(encoded_path_);
    // The length is checked before the stream is read in, so a failing check leaves job.encoded
    // untouched.
    check_encoded_length(job.plain.size(), in.size(), encoded_path_);
    job.encoded = in.read_at(0, static_cast<std::size_t>(in.size()));
}

// ---- in memory, one thread

MemoryPieceEncoder::MemoryPieceEncoder() : ctx_(rp_context_new()) {
    if (!ctx_) throw Error("codec: cannot create a coding context");
}

MemoryPieceEncoder::~MemoryPieceEncoder() { rp_context_free(ctx_); }

void MemoryPieceEncoder::finish(PieceJob& job) { encode_piece(ctx_, job.plain, job.encoded); }

// ---- in memory, N threads

struct ParallelPieceEncoder::Pool {
    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable job_done;
    std::deque<std::shared_ptr<PieceJob>> queue;
    bool stopping = false;
    std::vector<rp_context*> contexts;
    std::vector<std::thread> threads;

    // The lock is held only to take a job and to publish its result, so workers encode in
    // parallel.
    void run(rp_context* ctx) {
        for (;;) {
            std::shared_ptr<PieceJob> job;
            {
                std::unique_lock lock(mutex);
                work_ready.wait(lock, [&] { return stopping || !queue.empty(); });
                // A worker returns once stopping is set, even with jobs left in the queue.
                if (stopping) return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            std::string error;
            std::vector<std::uint8_t> out;
            try {
                encode_piece(ctx, job->plain, out);
            } catch (const std::exception& e) {
                // The failure is kept as text so one bad piece does not end the thread; finish
                // rethrows it on the caller's thread.
                error = e.what();
            }
            {
                std::lock_guard lock(mutex);
                // Written under the lock because finish reads done under it.
                job->encoded = std::move(out);
                job->error = std::move(error);
                job->done = true;
            }
            // notify_all, because each waiter waits for a different job and notify_one could wake
            // the wrong one.
            job_done.notify_all();
        }
    }
};

ParallelPieceEncoder::ParallelPieceEncoder(unsigned threads) : pool_(std::make_unique<Pool>()) {
    // Zero is raised to one, so at least one worker always exists.
    if (threads < 1) threads = 1;
    for (unsigned i = 0; i < threads; ++i) {
        rp_context* ctx = rp_context_new();
        // No thread has started yet, so freeing the contexts made so far is enough before
        // throwing.
        if (!ctx) {
            for (auto* c : pool_->contexts) rp_context_free(c);
            throw Error("codec: cannot create a coding context");
        }
        pool_->contexts.push_back(ctx);
    }
    for (auto* ctx : pool_->contexts) pool_->threads.emplace_back([this, ctx] { pool_->run(ctx); });
}

ParallelPieceEncoder::~ParallelPieceEncoder() {
    {
        std::lock_guard lock(pool_->mutex);
        pool_->stopping = true;
        // Waiting jobs are dropped; a job a worker already took is finished before it sees
        // stopping.
        pool_->queue.clear();
    }
    pool_->work_ready.notify_all();
    for (auto& t : pool_->threads) t.join();
    // Freed only after join, when no worker can still use a context.
    for (auto* c : pool_->contexts) rp_context_free(c);
}

// Four pieces per thread may be in flight; for example, 3 threads give a window of 12.
std::size_t ParallelPieceEncoder::window() const { return pool_->threads.size() * 4; }

void ParallelPieceEncoder::submit(const std::shared_ptr<PieceJob>& job) {
    {
        std::lock_guard lock(pool_->mutex);
        // Reset under the lock so a reused job cannot look finished from an earlier run.
        job->done = false;
        pool_->queue.push_back(job);
    }
    pool_->work_ready.notify_one();
}

void ParallelPieceEncoder::finish(PieceJob& job) {
    std::unique_lock lock(pool_->mutex);
    pool_->job_done.wait(lock, [&] { return job.done; });
    if (!job.error.empty()) throw Error(job.error);
}

std::unique_ptr<PieceEncoder> make_memory_encoder(unsigned jobs) {
    // 0 and 1 both give the single-thread encoder.
    if (jobs <= 1) return std::make_unique<MemoryPieceEncoder>();
    return std::make_unique<ParallelPieceEncoder>(jobs);
}

}  // namespace dravik
