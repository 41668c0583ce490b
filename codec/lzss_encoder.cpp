#include "lzss_encoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// Where the time goes: nearly all of it is the walk down a tree, one node after another, each
// step a load and a compare whose outcome is a coin toss. These make it cheaper without
// changing a single tree link:
//  * The child choice is made without a branch, on 8 or 16 bytes compared at once as
//    big-endian numbers, so a step costs its latency and no mispredicted branch.
//  * Two insertions into different trees are stepped together, so that one's loads overlap
//    the other's compares. Tree operations on different trees commute, so the trees end up
//    exactly as one-at-a-time insertion leaves them.
//  * An insertion only records its path; the longest match is worked out from the path, and
//    only at the positions where the coder codes a unit (a match's inner positions are only
//    inserted). Where no string met agrees in bytes 1 and 2, even that is skipped.

namespace ringpack {
namespace {

#if defined(__GNUC__)
#define RINGPACK_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define RINGPACK_ALWAYS_INLINE inline
#endif

constexpr int kRootBase = kRingSize + 1;
constexpr std::size_t kFileBuffer = 64 * 1024;
constexpr int kRight = EncoderTables::kRight;
constexpr int kLeft = EncoderTables::kLeft;

// 8 bytes as a big-endian number: numbers compare like the byte strings.
inline std::uint64_t load_be64(const std::uint8_t* at) {
    std::uint64_t v;
    std::memcpy(&v, at, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return v;
#else
    return __builtin_bswap64(v);
#endif
}

// Both links of a node in one word: the right link in the low half, the left in the high.
inline std::uint32_t load_links(const std::uint16_t (&links)[2]) {
    return std::uint32_t(links[kRight]) | std::uint32_t(links[kLeft]) << 16;
}

// The link to follow from a node whose bytes 1..16 are nhi:nlo: the left one when the key
// khi:klo sorts below them, else the right one; `less` tells which. The outcome is a coin
// toss, so it must not become a branch, and the compilers turn it into one when left alone.
RINGPACK_ALWAYS_INLINE unsigned follow(std::uint64_t khi, std::uint64_t klo, std::uint64_t nhi, std::uint64_t nlo,
                                       std::uint32_t links, bool& less) {
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned next = links & 0xFFFF;
    std::uint64_t borrow = khi;
    asm("cmp %[nlo], %[klo]\n\t"
        "sbb %[nhi], %[borrow]\n\t"
        "cmovb %[left], %[next]\n\t"
        "setb %[less]"
        : [borrow] "+r"(borrow), [next] "+r"(next), [less] "=q"(less)
        : [klo] "r"(klo), [nlo] "r"(nlo), [nhi] "r"(nhi), [left] "r"(links >> 16)
        : "cc");
    return next;
#else
    less = khi < nhi || (khi == nhi && klo < nlo);
    return less ? links >> 16 : links & 0xFFFF;
#endif
}

// As follow, on bytes 1..8 alone; `equal` tells that they are equal (then the choice is
// still open and the right link is returned).
RINGPACK_ALWAYS_INLINE unsigned follow8(std::uint64_t khi, std::uint64_t nhi, std::uint32_t links, bool& less,
                                        bool& equal) {
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned next = links & 0xFFFF;
    asm("cmp %[nhi], %[khi]\n\t"
        "cmovb %[left], %[next]\n\t"
        "setb %[less]\n\t"
        "sete %[equal]"
        : [next] "+r"(next), [less] "=q"(less), [equal] "=q"(equal)
        : [khi] "r"(khi), [nhi] "r"(nhi), [left] "r"(links >> 16)
        : "cc");
    return next;
#else
    less = khi < nhi;
    equal = khi == nhi;
    return less ? links >> 16 : links & 0xFFFF;
#endif
}

// One insertion on its way down: the node to compare next, and the link that led there.
struct Walk {
    std::uint64_t hi, lo;  // bytes 1..16 of the new string, big-endian
    int r;                 // the position being inserted
    int next;              // kNil once the link is empty
    int at;                // the node (or root) whose link on `side` holds `next`
    int side;
    int depth;             // nodes compared so far, in the walk's path
    bool full;             // r took the place of path[depth - 1], an equal string
    // The least of hi ^ (bytes 1..8 of a node met): its leading zero bytes tell how far the
    // best match met so far agrees in bytes 1..8.
    std::uint64_t nearest;
};

// The compressor over one byte source and one byte sink; both are small inline classes so
// that the per-byte steps compile to plain loads and stores.
template <class Source, class Sink>
class Compressor {
public:
    Compressor(EncoderTables& t, Source& src, Sink& sink) : t_(t), src_(src), sink_(sink) {}

    void run() {
        // The fresh-library state: everything zero (the paths are only scratch).
        std::memset(&t_, 0, offsetof(EncoderTables, path));
        for (int b = 0; b < 256; ++b) t_.child[kRootBase + b][kRight] = kNil;
        for (int p = 0; p < kRingSize; ++p) t_.parent[p] = kNil;
        std::memset(t_.ring, kInitialFill, kFirstWrite);

        for (int c; ahead_ < kMaxMatch && (c = src_.get()) >= 0; ++ahead_)
            t_.ring[kFirstWrite + ahead_] = std::uint8_t(c);
        if (ahead_ == 0) return;
        for (int i = 1; i <= kMaxMatch; ++i) {
            Walk w = start(kFirstWrite - i);
            finish(w, t_.path[0]);
        }
        r_ = kFirstWrite;
        Walk first = start(r_);
        finish(first, t_.path[0]);
        code(first, t_.path[0]);

        // Every position is inserted in turn, whatever the coder makes of it; the coder only
        // decides at which positions it asks for the match.
        for (;;) {
            const int c1 = src_.get();
            if (c1 < 0) {
                if (!slide(c1)) break;
                continue;
            }
            const int c2 = src_.get();
            const std::uint8_t* const ring = t_.ring;
            const int s1 = (s_ + 1) & kRingMask;
            const int r1 = (r_ + 1) & kRingMask;
            const int r2 = (r_ + 2) & kRingMask;
            // The next two insertions may go together when they go into different trees and
            // the second removal does not touch the first one's tree (its string, before c2
            // lands, starts with the byte that names its tree).
            if (c2 >= 0 && ring[r1] != ring[r2] && (t_.parent[s1] == kNil || ring[s1] != ring[r1])) {
                remove(s_);
                put_byte(s_, c1);
                remove(s1);
                put_byte(s1, c2);
                s_ = (s_ + 2) & kRingMask;
                r_ = r2;
                Walk a = start(r1);
                Walk b = start(r2);
                walk_pair(a, b);
                code(a, t_.path[0]);
                code(b, t_.path[1]);
            } else {
                slide(c1);
                if (!slide(c2)) break;
            }
        }
        if (fill_ > 1) sink_.put(group_, fill_);
    }

private:
    void put_byte(int s, int c) {
        t_.ring[s] = std::uint8_t(c);
        if (s < kMaxMatch - 1) t_.ring[s + kRingSize] = std::uint8_t(c);
    }

    // Moves the window on by one position: the oldest string leaves its tree, c (or the end
    // of the input, c < 0) enters the ring, and the next position goes into its tree.
    // False when the look-ahead has run out.
    bool slide(int c) {
        remove(s_);
        if (c >= 0) put_byte(s_, c);
        else if (--ahead_ == 0) return false;
        s_ = (s_ + 1) & kRingMask;
        r_ = (r_ + 1) & kRingMask;
        Walk w = start(r_);
        finish(w, t_.path[0]);
        code(w, t_.path[0]);
        return true;
    }

    Walk start(int r) {
        const std::uint8_t* key = t_.ring + r;
        t_.child[r][kLeft] = t_.child[r][kRight] = kNil;
        const int root = kRootBase + key[0];
        return Walk{load_be64(key + 1), load_be64(key + 9), r, t_.child[root][kRight], root, kRight, 0, false,
                    ~std::uint64_t(0)};
    }

    // Walks on until w.r is in its tree, recording the nodes met in path.
    RINGPACK_ALWAYS_INLINE void finish(Walk& w, std::uint16_t* path) {
        const std::uint8_t* const ring = t_.ring;
        const std::uint64_t hi = w.hi, lo = w.lo;
        int next = w.next, at = w.at, side = w.side;
        std::uint64_t nearest = w.nearest;
        std::uint16_t* out = path + w.depth;
        for (;;) {
            if (next == kNil) {
                t_.child[at][side] = std::uint16_t(w.r);
                t_.parent[w.r] = std::uint16_t(at);
                break;
            }
            const std::uint64_t nhi = load_be64(ring + next + 1);
            const std::uint64_t nlo = load_be64(ring + next + 9);
            const std::uint32_t links = load_links(t_.child[next]);
            *out++ = std::uint16_t(next);
            nearest = std::min(nearest, hi ^ nhi);
            bool less;
            at = next;
            if (((hi ^ nhi) | (lo ^ nlo)) == 0) [[unlikely]] {
                const int a = ring[w.r + 17];
                const int b = ring[next + 17];
                if (a == b) {
                    replace(next, w.r);
                    w.full = true;
                    break;
                }
                less = a < b;
                next = int(less ? links >> 16 : links & 0xFFFF);
            } else {
                next = int(follow(hi, lo, nhi, nlo, links, less));
            }
            side = less ? kLeft : kRight;
        }
        w.depth = int(out - path);
        w.nearest = nearest;
    }

    // Two insertions into different trees, stepped together while both go on down and
    // neither meets a string equal in bytes 1..8; each is then finished on its own.
    RINGPACK_ALWAYS_INLINE void walk_pair(Walk& a, Walk& b) {
        const std::uint8_t* const ring = t_.ring;
        const std::uint64_t ahi = a.hi, bhi = b.hi;
        int an = a.next, bn = b.next;
        bool al = false, bl = false;
        std::uint16_t* ap = t_.path[0];
        std::uint16_t* bp = t_.path[1];
        std::uint64_t anear = a.nearest, bnear = b.nearest;
        for (;;) {
            if ((an == kNil) | (bn == kNil)) break;
            const std::uint64_t anhi = load_be64(ring + an + 1);
            const std::uint32_t alinks = load_links(t_.child[an]);
            const std::uint64_t bnhi = load_be64(ring + bn + 1);
            const std::uint32_t blinks = load_links(t_.child[bn]);
            bool aless, bless, aeq, beq;
            const int anext = int(follow8(ahi, anhi, alinks, aless, aeq));
            const int bnext = int(follow8(bhi, bnhi, blinks, bless, beq));
            if (aeq | beq) [[unlikely]] break;
            *ap++ = std::uint16_t(an);
            *bp++ = std::uint16_t(bn);
            anear = std::min(anear, ahi ^ anhi);
            bnear = std::min(bnear, bhi ^ bnhi);
            an = anext;
            bn = bnext;
            al = aless;
            bl = bless;
        }
        a.nearest = anear;
        b.nearest = bnear;
        resume(a, t_.path[0], int(ap - t_.path[0]), an, al);
        resume(b, t_.path[1], int(bp - t_.path[1]), bn, bl);
        finish(a, t_.path[0]);
        finish(b, t_.path[1]);
    }

    // Brings a walk that was stepped in walk_pair up to date.
    static void resume(Walk& w, const std::uint16_t* path, int depth, int next, bool less) {
        if (depth > 0) {
            w.at = path[depth - 1];
            w.side = less ? kLeft : kRight;
        }
        w.depth = depth;
        w.next = next;
    }

    // The coder's step at w.r: a unit, unless the last match still covers this position.
    void code(const Walk& w, const std::uint16_t* path) {
        if (skip_ > 0) {
            --skip_;
            return;
        }
        int length = 0;
        int position = 0;
        if (w.full) {
            length = kMaxMatch;
            position = path[w.depth - 1];
        } else if ((w.nearest >> 48) != 0) {
            length = 1;  // no string met agrees in bytes 1 and 2: a literal
        } else {
            // The longest match on the path; of equally long ones the first met.
            const std::uint8_t* const ring = t_.ring;
            for (int j = 0; j < w.depth; ++j) {
                const int q = path[j];
                const std::uint64_t xhi = w.hi ^ load_be64(ring + q + 1);
                const std::uint64_t xlo = w.lo ^ load_be64(ring + q + 9);
                // Equal leading bytes among 1..17, byte 17 being unequal here.
                const int zhi = __builtin_clzll(xhi | 1) >> 3;
                const int zlo = xlo ? __builtin_clzll(xlo) >> 3 : 8;
                const int i = 1 + (xhi ? zhi : 8 + zlo);
                const bool longer = i > length;
                length = longer ? i : length;
                position = longer ? q : position;
            }
        }
        // Near the end of the input the compare ran over bytes that are not input.
        if (length > ahead_) length = ahead_;
        if (length <= kThreshold) {
            length = 1;
            group_[0] |= std::uint8_t(mask_);
            group_[fill_++] = t_.ring[w.r];
        } else {
            group_[fill_++] = std::uint8_t(position);
            group_[fill_++] = std::uint8_t(((position >> 4) & 0xF0) | (length - (kThreshold + 1)));
        }
        mask_ = (mask_ << 1) & 0xFF;
        if (mask_ == 0) {
            sink_.put(group_, fill_);
            group_[0] = 0;
            fill_ = 1;
            mask_ = 1;
        }
        skip_ = length - 1;
    }

    // The string at r equals the one at p: r takes p's place, so later searches meet the
    // most recent occurrence.
    void replace(int p, int r) {
        std::uint16_t (*const child)[2] = t_.child;
        std::uint16_t* const parent = t_.parent;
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
    void remove(int p) {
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

    EncoderTables& t_;
    Source& src_;
    Sink& sink_;
    int s_ = 0;      // the oldest position, the next to leave its tree
    int r_ = 0;      // the newest position in the trees
    int ahead_ = 0;  // input bytes from r_ on: the look-ahead
    int skip_ = 0;   // positions after r_ that the last coded match covers
    std::uint8_t group_[kMaxGroupBytes] = {};
    int fill_ = 1;
    unsigned mask_ = 1;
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
