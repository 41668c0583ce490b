// Turning one plain piece (at most 16384 bytes, already XORed for Battle Isle) into its LZSS
// stream. The builder hands pieces over in archive order and takes them back in the same
// order, so an encoder that works ahead on other threads still yields the same archive.
//
// Three encoders:
//  * WorkDirPieceEncoder: through the work files "fs_kusok.tmp" and "fs_kusok.lzs" and the
//    codec's file function `zakoduj` (the desktop program's way);
//  * MemoryPieceEncoder: the reentrant in-memory codec on the calling thread;
//  * ParallelPieceEncoder: the in-memory codec on N threads, one codec context each.
// All three write the same bytes: every piece is a stream of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct rp_context;

namespace dravik {

struct PieceJob {
    std::vector<std::uint8_t> plain;    // the piece as stored raw
    std::vector<std::uint8_t> encoded;  // its stream, once finish() has returned
    // Kept by ParallelPieceEncoder under its lock.
    bool done = false;
    std::string error;
};

class PieceEncoder {
public:
    virtual ~PieceEncoder() = default;
    // How many pieces may be handed over before the oldest is taken back (1: one at a time).
    virtual std::size_t window() const { return 1; }
    // Hands a non-empty piece over; an encoder may start on it at once.
    virtual void submit(const std::shared_ptr<PieceJob>& /*job*/) {}
    // Returns when job.encoded holds the stream of job.plain. Throws Error when the codec
    // fails or gives a stream that cannot be the encoding of the piece (empty, or longer than
    // the codec's own bound); such a stream is never stored.
    virtual void finish(PieceJob& job) = 0;
};

class WorkDirPieceEncoder : public PieceEncoder {
public:
    // `work_dir` is the folder of the work files (ending in '/' or not).
    explicit WorkDirPieceEncoder(std::string work_dir);
    void finish(PieceJob& job) override;
    const std::string& plain_path() const { return plain_path_; }
    const std::string& encoded_path() const { return encoded_path_; }

private:
    std::string plain_path_;
    std::string encoded_path_;
};

class MemoryPieceEncoder : public PieceEncoder {
public:
    MemoryPieceEncoder();  // throws Error when the codec cannot make a context
    ~MemoryPieceEncoder() override;
    MemoryPieceEncoder(const MemoryPieceEncoder&) = delete;
    MemoryPieceEncoder& operator=(const MemoryPieceEncoder&) = delete;
    void finish(PieceJob& job) override;

private:
    rp_context* ctx_;
};

class ParallelPieceEncoder : public PieceEncoder {
public:
    // `threads` >= 1 worker threads. Throws Error when a codec context cannot be made.
    explicit ParallelPieceEncoder(unsigned threads);
    ~ParallelPieceEncoder() override;  // drops waiting pieces and joins the workers
    std::size_t window() const override;
    void submit(const std::shared_ptr<PieceJob>& job) override;
    void finish(PieceJob& job) override;

private:
    struct Pool;
    std::unique_ptr<Pool> pool_;
};

// The in-memory encoder for `jobs` threads: MemoryPieceEncoder for 1, ParallelPieceEncoder above.
std::unique_ptr<PieceEncoder> make_memory_encoder(unsigned jobs);

// Encodes one piece with `ctx` into `out`. Throws Error when the codec refuses.
void encode_piece(rp_context* ctx, const std::vector<std::uint8_t>& plain, std::vector<std::uint8_t>& out);

// Throws Error unless `encoded` can be the stream of a `plain_size`-byte piece.
void check_encoded_length(std::size_t plain_size, std::size_t encoded_size, const std::string& what);

}  // namespace dravik
