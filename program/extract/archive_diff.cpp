#include "extract/archive_diff.h"

#include "archive/open_archive.h"
#include "common/ascii_text.h"
#include "extract/extract_entry.h"
#include "pieces/entry_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace dravik {

namespace {

// Decodes one entry at a time on a thread of its own and hands its plain bytes over in pieces,
// a few pieces ahead at most. Once the reader has seen enough (discard()), the rest of the
// entry is still decoded, so that its damage is found, but its bytes are dropped.
class BackgroundDecoder {
public:
    BackgroundDecoder()
        : pieces_([this](const std::uint8_t* b, std::size_t n) { push(b, n); }), thread_([this] { loop(); }) {}
    ~BackgroundDecoder() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    BackgroundDecoder(const BackgroundDecoder&) = delete;
    BackgroundDecoder& operator=(const BackgroundDecoder&) = delete;

    // Starts decoding `entry` of `archive`; both must outlive the job (until finish()). The
    // previous job must have been finished.
    void start(const InputFile& archive, const FileEntry& entry) {
        {
            std::lock_guard lock(mutex_);
            archive_ = &archive;
            entry_ = &entry;
            chunks_.clear();
            error_ = nullptr;
            discard_ = false;
            done_ = false;
            pending_ = true;
        }
        changed_.notify_all();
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
            chunks_.clear();
        }
        changed_.notify_all();
    }

    // Waits until the entry is decoded in full and rethrows what stopped its decoding.
    void finish() {
        discard();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return done_; });
        if (error_) std::rethrow_exception(error_);
    }

    // The same, for unwinding: the job's error is dropped.
    void finish_quietly() noexcept {
        try {
            finish();
        } catch (...) {
        }
    }

private:
    static constexpr std::size_t kAhead = 4;  // pieces decoded ahead of the reader

    void loop() {
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return pending_ || quit_; });
            if (quit_) return;
            pending_ = false;
            const InputFile& archive = *archive_;
            const FileEntry& entry = *entry_;
            lock.unlock();
            std::exception_ptr error;
            try {
                ExtractEntry(archive, entry, EntryTarget{}, pieces_, silent_progress());
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            done_ = true;
            changed_.notify_all();
        }
    }

    void push(const std::uint8_t* bytes, std::size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return chunks_.size() < kAhead || discard_ || quit_; });
        if (quit_) throw Cancelled();
        if (discard_) return;
        std::vector<std::uint8_t> chunk;
        if (!spare_.empty()) {
            chunk = std::move(spare_.back());
            spare_.pop_back();
        }
        chunk.assign(bytes, bytes + n);
        chunks_.push_back(std::move(chunk));
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> chunks_;
    std::vector<std::vector<std::uint8_t>> spare_;  // used buffers, so that pieces allocate nothing
    const InputFile* archive_ = nullptr;
    const FileEntry* entry_ = nullptr;
    std::exception_ptr error_;
    bool pending_ = false, done_ = true, discard_ = false, quit_ = false;
    MemoryPieces pieces_;  // used by the thread only
    std::thread thread_;  // last: starts once everything above is made
};

// Decodes entry `a` here and entry `b` on `helper` and tells whether their plain bytes differ.
// Both are decoded in full; an error of `a` is raised before one of `b`.
bool contents_differ(const InputFile& archive_a, const FileEntry& a, const InputFile& archive_b, const FileEntry& b,
                     BackgroundDecoder& helper, Progress& progress) {
    helper.start(archive_b, b);
    bool differ = false;
    std::vector<std::uint8_t> theirs;
    std::size_t at = 0;  // bytes of `theirs` already matched
    auto give_up = [&] {
        differ = true;
        helper.discard();
    };
    MemoryPieces mine([&](const std::uint8_t* bytes, std::size_t n) {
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
    } catch (...) {
        helper.finish_quietly();
        throw;
    }
    if (!differ && (at < theirs.size() || helper.next(theirs))) differ = true;  // `b` is longer
    helper.finish();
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
    BackgroundDecoder helper;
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
