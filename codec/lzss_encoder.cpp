#include "lzss_encoder.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ringpack {
namespace {

#if defined(__GNUC__)
#define RINGPACK_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define RINGPACK_ALWAYS_INLINE inline
#endif

constexpr int kRootBase = kRingSize + 1;
constexpr std::size_t kFileBuffer = 64 * 1024;

// Bytes 1..17 of the strings at a and b: the count of equal leading bytes (18 when all are
// equal); `less` tells whether a's first differing byte is below b's, as unsigned bytes.
inline int compare_tail(const std::uint8_t* a, const std::uint8_t* b, bool& less) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (int at = 1; at < 17; at += 8) {
        std::uint64_t wa, wb;
        std::memcpy(&wa, a + at, 8);
        std::memcpy(&wb, b + at, 8);
        if (const std::uint64_t diff = wa ^ wb) {
            const int shift = __builtin_ctzll(diff) & ~7;
            less = ((wa >> shift) & 0xFF) < ((wb >> shift) & 0xFF);
            return at + shift / 8;
        }
    }
    less = a[17] < b[17];
    return a[17] != b[17] ? 17 : kMaxMatch;
#else
    for (int i = 1; i < kMaxMatch; ++i) {
        if (a[i] != b[i]) {
            less = a[i] < b[i];
            return i;
        }
    }
    less = false;
    return kMaxMatch;
#endif
}

// The compressor over one byte source and one byte sink; both are small inline classes so
// that the per-byte steps compile to plain loads and stores.
template <class Source, class Sink>
class Compressor {
public:
    Compressor(EncoderTables& t, Source& src, Sink& sink) : t_(t), src_(src), sink_(sink) {}

    void run() {
        std::memset(&t_, 0, sizeof t_);  // the fresh-library state: everything zero
        for (int b = 0; b < 256; ++b) t_.child[kRootBase + b][kRight] = kNil;
        for (int p = 0; p < kRingSize; ++p) t_.parent[p] = kNil;
        std::memset(t_.ring, kInitialFill, kFirstWrite);

        std::uint8_t group[kMaxGroupBytes];
        group[0] = 0;
        int fill = 1;
        unsigned mask = 1;

        int s = 0;
        int r = kFirstWrite;
        int len = 0;
        for (int c; len < kMaxMatch && (c = src_.get()) >= 0; ++len) t_.ring[r + len] = std::uint8_t(c);
        if (len == 0) return;
        for (int i = 1; i <= kMaxMatch; ++i) insert(r - i);
        insert(r);

        do {
            if (match_length_ > len) match_length_ = len;
            if (match_length_ <= kThreshold) {
                match_length_ = 1;
                group[0] |= std::uint8_t(mask);
                group[fill++] = t_.ring[r];
            } else {
                group[fill++] = std::uint8_t(match_position_);
                group[fill++] = std::uint8_t(((match_position_ >> 4) & 0xF0) | (match_length_ - (kThreshold + 1)));
            }
            mask = (mask << 1) & 0xFF;
            if (mask == 0) {
                sink_.put(group, fill);
                group[0] = 0;
                fill = 1;
                mask = 1;
            }
            const int last = match_length_;
            int i = 0;
            for (int c; i < last && (c = src_.get()) >= 0; ++i) {
                remove(s);
                t_.ring[s] = std::uint8_t(c);
                if (s < kMaxMatch - 1) t_.ring[s + kRingSize] = std::uint8_t(c);
                s = (s + 1) & kRingMask;
                r = (r + 1) & kRingMask;
                insert(r);
            }
            for (; i < last; ++i) {
                remove(s);
                s = (s + 1) & kRingMask;
                r = (r + 1) & kRingMask;
                if (--len) insert(r);
            }
        } while (len > 0);
        if (fill > 1) sink_.put(group, fill);
    }

private:
    // Adds the string at r to its tree; leaves the longest match met on the way.
    // Called once per input byte from three places; a call per byte costs measurably.
    RINGPACK_ALWAYS_INLINE void insert(int r) {
        const std::uint8_t* const ring = t_.ring;
        std::uint16_t (*const child)[2] = t_.child;
        std::uint16_t* const parent = t_.parent;
        const std::uint8_t* key = ring + r;
        int p = kRootBase + key[0];
        int dir = kRight;
        child[r][kLeft] = child[r][kRight] = kNil;
        match_length_ = 0;
        for (;;) {
            const int next = child[p][dir];
            if (next == kNil) {
                child[p][dir] = std::uint16_t(r);
                parent[r] = std::uint16_t(p);
                return;
            }
            p = next;
            bool less;
            const int i = compare_tail(key, ring + p, less);
            dir = less ? kLeft : kRight;
            if (i > match_length_) {
                match_position_ = p;
                match_length_ = i;
                if (i >= kMaxMatch) break;
            }
        }
        // Same string: the newer position takes the older one's place, so later searches
        // meet the most recent occurrence.
        const int up = parent[p];
        parent[r] = std::uint16_t(up);
        child[r][kLeft] = child[p][kLeft];
        child[r][kRight] = child[p][kRight];
        parent[child[p][kLeft]] = std::uint16_t(r);
        parent[child[p][kRight]] = std::uint16_t(r);
        child[up][child[up][kRight] == p ? kRight : kLeft] = std::uint16_t(r);
        parent[p] = kNil;
    }

    // Takes the string at p out of its tree, if it is in one.
    inline void remove(int p) {
        std::uint16_t (*const child)[2] = t_.child;
        std::uint16_t* const parent = t_.parent;
        const int up = parent[p];
        if (up == kNil) return;
        int q;
        if (child[p][kRight] == kNil) {
            q = child[p][kLeft];
        } else if (child[p][kLeft] == kNil) {
            q = child[p][kRight];
        } else {
            q = child[p][kLeft];
            if (child[q][kRight] != kNil) {
                do q = child[q][kRight]; while (child[q][kRight] != kNil);
                child[parent[q]][kRight] = child[q][kLeft];
                parent[child[q][kLeft]] = parent[q];
                child[q][kLeft] = child[p][kLeft];
                parent[child[p][kLeft]] = std::uint16_t(q);
            }
            child[q][kRight] = child[p][kRight];
            parent[child[p][kRight]] = std::uint16_t(q);
        }
        parent[q] = std::uint16_t(up);
        // A root has only a right link, so a node hanging from a root is its right child.
        child[up][child[up][kRight] == p ? kRight : kLeft] = std::uint16_t(q);
        parent[p] = kNil;
    }

    static constexpr int kRight = EncoderTables::kRight;
    static constexpr int kLeft = EncoderTables::kLeft;
    EncoderTables& t_;
    Source& src_;
    Sink& sink_;
    int match_position_ = 0;
    int match_length_ = 0;
};

struct MemorySource {
    const std::uint8_t* at;
    const std::uint8_t* end;
    int get() { return at < end ? *at++ : -1; }
};

struct MemorySink {
    std::uint8_t* at;
    void put(const std::uint8_t* bytes, int n) {
        std::memcpy(at, bytes, std::size_t(n));
        at += n;
    }
};

// Reads in large blocks; a read error ends the input like the end of the file, and is kept.
class FileSource {
public:
    explicit FileSource(std::FILE* f) : f_(f) {}
    int get() {
        if (at_ == end_ && !refill()) return -1;
        return *at_++;
    }
    bool failed() const { return failed_; }

private:
    bool refill() {
        if (done_) return false;
        const std::size_t n = std::fread(buf_, 1, sizeof buf_, f_);
        if (n == 0) {
            done_ = true;
            failed_ = std::ferror(f_) != 0;
            return false;
        }
        at_ = buf_;
        end_ = buf_ + n;
        return true;
    }
    std::FILE* f_;
    std::uint8_t buf_[kFileBuffer];
    const std::uint8_t* at_ = buf_;
    const std::uint8_t* end_ = buf_;
    bool done_ = false;
    bool failed_ = false;
};

class FileSink {
public:
    explicit FileSink(std::FILE* f) : f_(f) {}
    void put(const std::uint8_t* bytes, int n) {
        if (fill_ + std::size_t(n) > sizeof buf_) flush();
        std::memcpy(buf_ + fill_, bytes, std::size_t(n));
        fill_ += std::size_t(n);
    }
    bool flush() {
        if (fill_ != 0 && std::fwrite(buf_, 1, fill_, f_) != fill_) failed_ = true;
        fill_ = 0;
        return !failed_;
    }

private:
    std::FILE* f_;
    std::uint8_t buf_[kFileBuffer];
    std::size_t fill_ = 0;
    bool failed_ = false;
};

}  // namespace

std::size_t encode_memory(EncoderTables& tables, const std::uint8_t* in, std::size_t in_size,
                          std::uint8_t* out) {
    MemorySource src{in, in + in_size};
    MemorySink sink{out};
    Compressor<MemorySource, MemorySink>(tables, src, sink).run();
    return std::size_t(sink.at - out);
}

bool encode_file(EncoderTables& tables, std::FILE* in, std::FILE* out) {
    struct Buffers {
        explicit Buffers(std::FILE* i, std::FILE* o) : src(i), sink(o) {}
        FileSource src;
        FileSink sink;
    };
    // 128 KiB of buffers: too much for the stack of an arbitrary caller's thread. Plain
    // malloc keeps the library free of the C++ run time.
    void* memory = std::malloc(sizeof(Buffers));
    if (!memory) return false;
    auto* b = new (memory) Buffers(in, out);
    Compressor<FileSource, FileSink>(tables, b->src, b->sink).run();
    const bool ok = b->sink.flush() && !b->src.failed();
    b->~Buffers();
    std::free(memory);
    return ok;
}

}  // namespace ringpack
