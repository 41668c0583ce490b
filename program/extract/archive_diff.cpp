#include "extract/archive_diff.h"

#include "archive/open_archive.h"
#include "common/ascii_text.h"
#include "common/worker_pool.h"
#include "extract/extract_entry.h"
#include "pieces/entry_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace dravik {

namespace {

// Decodes the second side's entries on the worker of a pool and hands their plain bytes to
// the calling thread a piece at a time, a few pieces ahead at most. Once the reader has seen
// enough (discard()), the rest of the entry is still decoded, so that its damage is found, but
// its bytes are dropped; the pieces are counted, so that finish() checks for a stop once for
// each, and the worker stays at most a few uncounted pieces ahead. abandon() ends the decoding at its next piece.
class AheadDecoder {
public:
    // One job at a time. The pool counts the job taken back last as handled only at the next
    // take(), so the window holds two: the next job starts without that take().
    AheadDecoder() : pieces_([this](const std::uint8_t* b, std::size_t n) { push(b, n); }), pool_(1, 2) {}
    ~AheadDecoder() { abandon(); }
    AheadDecoder(const AheadDecoder&) = delete;
    AheadDecoder& operator=(const AheadDecoder&) = delete;

    // Starts decoding `entry` of `archive`; both must outlive the job (until finish() or
    // abandon()). The previous job must have been finished or abandoned.
    void start(const InputFile& archive, const FileEntry& entry) {
        {
            std::lock_guard lock(mutex_);
            chunks_.clear();
            discard_ = abandoned_ = done_ = false;
            dropped_ = 0;
        }
        pool_.submit([this, &archive, &entry](unsigned) {
            try {
                ExtractEntry(archive, entry, EntryTarget{}, pieces_, silent_progress());
            } catch (...) {
                end();
                throw;  // kept by the pool for finish()
            }
            end();
        });
        running_ = true;
    }

    // The next bytes of the entry into `chunk`; false at its end (or where its decoding failed).
    bool next(std::vector<std::uint8_t>& chunk) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !chunks_.empty() || done_; });
        if (chunks_.empty()) return false;
        spare_.push_back(std::move(chunk));
        chunk = std::move(chunks_.front());
        chunks_.pop_front();
        changed_.notify_all();
        return true;
    }

    // The reader wants no more bytes of this entry.
    void discard() {
        {
            std::lock_guard lock(mutex_);
            discard_ = true;
            dropped_ += chunks_.size();
            chunks_.clear();
        }
        changed_.notify_all();
    }

    // A checkpoint on `progress` for every piece dropped since the last call, which lets the
    // worker go on; waits for nothing. What the checkpoint throws (Cancelled) passes on; the
    // caller then abandons the job.
    void report_dropped(Progress& progress) {
        std::size_t pieces;
        {
            std::lock_guard lock(mutex_);
            pieces = std::exchange(dropped_, 0);
        }
        if (pieces == 0) return;
        changed_.notify_all();
        while (pieces-- > 0) progress.checkpoint();
    }

    // Waits until the entry is decoded in full, reporting its dropped pieces as they come, and
    // rethrows what stopped its decoding.
    void finish(Progress& progress) {
        discard();
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return dropped_ > 0 || done_; });
                if (dropped_ == 0) break;
            }
            report_dropped(progress);
        }
        running_ = false;
        pool_.take();
    }

    // Ends the job at its next piece and drops its error. For unwinding.
    void abandon() noexcept {
        if (!running_) return;
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        changed_.notify_all();
        running_ = false;
        try {
            pool_.take();
        } catch (...) {
        }
    }

private:
    static constexpr std::size_t kAhead = 4;  // pieces decoded ahead of the reader

    // On the worker: one piece's bytes.
    void push(const std::uint8_t* bytes, std::size_t n) {
        std::unique_lock lock(mutex_);
        // Dropped pieces wait for their stop checks as kept ones wait for the reader, so a stop
        // finds the worker at most kAhead pieces further, however the threads are scheduled.
        changed_.wait(lock, [this] { return (discard_ ? dropped_ : chunks_.size()) < kAhead || abandoned_; });
        if (abandoned_) throw Cancelled();
        if (discard_) {
            ++dropped_;
        } else {
            std::vector<std::uint8_t> chunk;
            if (!spare_.empty()) {
                chunk = std::move(spare_.back());
                spare_.pop_back();
            }
            chunk.assign(bytes, bytes + n);
            chunks_.push_back(std::move(chunk));
        }
        changed_.notify_all();
    }

    // On the worker: the entry ended, decoded in full or not.
    void end() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::vector<std::vector<std::uint8_t>> spare_;  // used buffers, so that pieces allocate nothing
    std::size_t dropped_ = 0;  // pieces whose bytes were dropped, not yet reported with a stop check
    bool discard_ = false, abandoned_ = false, done_ = false;
    bool running_ = false;  // a job was started and not yet taken back (the reader's own)
    MemoryPieces pieces_;   // used by the worker only
    WorkerPool pool_;       // last: its worker ends before anything above goes
};

// Decodes entry `a` here and entry `b` on `helper` and tells whether their plain bytes differ.
// Both are decoded in full; an error of `a` is raised before one of `b`.
bool contents_differ(const InputFile& archive_a, const FileEntry& a, const InputFile& archive_b, const FileEntry& b,
                     AheadDecoder& helper, Progress& progress) {
    helper.start(archive_b, b);
    bool differ = false;
    std::vector<std::uint8_t> theirs;
    std::size_t at = 0;  // bytes of `theirs` already matched
    auto give_up = [&] {
        differ = true;
        helper.discard();
    };
    MemoryPieces mine([&](const std::uint8_t* bytes, std::size_t n) {
        // Past a difference `b` is decoded only for its damage: its pieces are reported here,
        // as `a` goes on, so that it keeps decoding beside `a` and not after it.
        if (differ) helper.report_dropped(progress);
        while (n > 0 && !differ) {
            if (at == theirs.size()) {
                at = 0;
                if (!helper.next(theirs)) {
                    give_up();  // `b` is shorter
                    return;
                }
            }
            const std::size_t m = std::min(n, theirs.size() - at);
            if (std::memcmp(bytes, theirs.data() + at, m) != 0) {
                give_up();
                return;
            }
            bytes += m;
            n -= m;
            at += m;
        }
    });
    try {
        ExtractEntry(archive_a, a, EntryTarget{}, mine, progress);
        if (!differ && (at < theirs.size() || helper.next(theirs))) differ = true;  // `b` is longer
        helper.finish(progress);
    } catch (...) {
        helper.abandon();
        throw;
    }
    return differ;
}

// The entry that extraction leaves for each folded name.
std::map<std::string, const FileEntry*> surviving_entries(const Catalogue& cat) {
    std::map<std::string, const FileEntry*> out;
    for (const FileEntry& e : cat.entries) out[ascii_upper(e.name)] = &e;
    return out;
}

}  // namespace

std::vector<DiffLine> diff_archives(const std::string& first, const std::string& second, Progress& progress) {
    const Catalogue cat_a = open_archive(first);
    const Catalogue cat_b = open_archive(second);
    const InputFile archive_a(first), archive_b(second);
    const auto names_a = surviving_entries(cat_a);
    const auto names_b = surviving_entries(cat_b);

    // Entries on one side only are decoded too: one that extraction would refuse is an error
    // here as well, not a line of the result.
    MemoryPieces check_only;
    auto check = [&](const InputFile& archive, const FileEntry& e) {
        ExtractEntry(archive, e, EntryTarget{}, check_only, progress);
    };

    std::vector<DiffLine> lines;
    AheadDecoder helper;
    auto a = names_a.begin();
    auto b = names_b.begin();
    while (a != names_a.end() || b != names_b.end()) {
        if (b == names_b.end() || (a != names_a.end() && a->first < b->first)) {
            check(archive_a, *a->second);
            lines.push_back({a->second->name, DiffStatus::Removed});
            ++a;
        } else if (a == names_a.end() || b->first < a->first) {
            check(archive_b, *b->second);
            lines.push_back({b->second->name, DiffStatus::Added});
            ++b;
        } else {
            if (contents_differ(archive_a, *a->second, archive_b, *b->second, helper, progress))
                lines.push_back({b->second->name, DiffStatus::Changed});
            ++a;
            ++b;
        }
    }
    return lines;
}

}  // namespace dravik
