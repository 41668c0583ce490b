#include "lzss_decoder.h"

#include <cstring>

#include "lzss_format.h"

namespace ringpack {
namespace {

struct Match {
    std::uint32_t position;  // ring position of the first byte copied
    std::uint32_t length;    // 3..18
};

inline Match parse_match(const std::uint8_t* at) {
    return {std::uint32_t(at[0]) | (std::uint32_t(at[1] & 0xF0) << 4), std::uint32_t(at[1] & 0x0F) + kThreshold + 1};
}

// How far behind the output index `produced` the ring position `position` was last written:
// 1..4096 (a match starting at the write position itself reads what is 4096 bytes back).
inline std::uint32_t distance_back(std::uint64_t produced, std::uint32_t position) {
    const std::uint32_t write = std::uint32_t(kFirstWrite + produced) & kRingMask;
    const std::uint32_t d = (write - position) & kRingMask;
    return d == 0 ? kRingSize : d;
}

// Copies `count` bytes of a match byte by byte: each one is either earlier output or, before
// the first output byte, the ring's initial content at the same position.
inline void copy_match_slow(std::uint8_t* buf, std::size_t op, std::uint64_t base, std::uint32_t d,
                            std::uint32_t count) {
    const std::uint64_t produced = base + op;
    for (std::uint32_t k = 0; k < count; ++k) {
        const std::int64_t from = std::int64_t(produced + k) - std::int64_t(d);
        buf[op + k] = from >= 0 ? buf[std::size_t(std::uint64_t(from) - base)]
                                : initial_ring_byte(int((kFirstWrite + from) & kRingMask));
    }
}

// Copies a whole match; buf has room for 18 bytes at op, so fixed-size copies may run past
// the match's own length.
inline void copy_match_fast(std::uint8_t* buf, std::size_t op, std::uint64_t base, Match m) {
    const std::uint32_t d = distance_back(base + op, m.position);
    if (base + op < d) {
        copy_match_slow(buf, op, base, d, m.length);
        return;
    }
    std::uint8_t* dst = buf + op;
    const std::uint8_t* src = dst - d;
    if (d >= 8) {
        // Each 8-byte step reads only bytes written before it starts, so this also serves
        // matches that overlap their own output by 8 or more bytes.
        std::memcpy(dst, src, 8);
        std::memcpy(dst + 8, src + 8, 8);
        std::memcpy(dst + 16, src + 16, 2);
    } else if (d == 1) {
        std::memset(dst, *src, kMaxMatch);
    } else {
        for (std::uint32_t k = 0; k < m.length; ++k) dst[k] = src[k];
    }
}

}  // namespace

ExpandStop expand_units(ExpandCursor& cursor, const std::uint8_t* in, std::size_t in_size, std::size_t& ip_ref,
                        std::uint8_t* buf, std::size_t& op_ref, std::size_t cap) {
    std::size_t ip = ip_ref;
    std::size_t op = op_ref;
    std::uint32_t flags = cursor.flags;
    const std::uint64_t base = cursor.base;
    ExpandStop stop;

    for (;;) {
        std::uint32_t f = flags >> 1;
        std::size_t at = ip;
        if ((f & 0x100) == 0) {
            // A group starts. When the whole group is in the input and all of it fits, it
            // goes without any further bound checks.
            if (in_size - ip >= kMaxGroupBytes && cap - op >= 8 * kMaxMatch) {
                const std::uint32_t bits = in[ip++];
                if (bits == 0xFF) {
                    std::memcpy(buf + op, in + ip, 8);
                    ip += 8;
                    op += 8;
                } else {
                    for (int k = 0; k < 8; ++k) {
                        if (bits & (1u << k)) {
                            buf[op++] = in[ip++];
                        } else {
                            const Match m = parse_match(in + ip);
                            ip += 2;
                            copy_match_fast(buf, op, base, m);
                            op += m.length;
                        }
                    }
                }
                flags = 0;
                continue;
            }
            if (at >= in_size) {
                stop = ExpandStop::NeedInput;
                break;
            }
            f = std::uint32_t(in[at++]) | 0xFF00;
        }
        if (f & 1) {
            if (at >= in_size) {
                stop = ExpandStop::NeedInput;
                break;
            }
            if (op >= cap) {
                stop = ExpandStop::NeedRoom;
                break;
            }
            buf[op++] = in[at++];
        } else {
            if (in_size - at < 2) {
                stop = ExpandStop::NeedInput;
                break;
            }
            const Match m = parse_match(in + at);
            if (cap - op < m.length) {
                stop = ExpandStop::NeedRoom;
                break;
            }
            at += 2;
            if (cap - op >= kMaxMatch) {
                copy_match_fast(buf, op, base, m);
            } else {
                copy_match_slow(buf, op, base, distance_back(base + op, m.position), m.length);
            }
            op += m.length;
        }
        ip = at;
        flags = f;
    }

    cursor.flags = flags;
    ip_ref = ip;
    op_ref = op;
    return stop;
}

void expand_partial_unit(ExpandCursor& cursor, const std::uint8_t* in, std::size_t in_size, std::size_t ip,
                         std::uint8_t* buf, std::size_t op, std::size_t cap) {
    std::uint32_t f = cursor.flags >> 1;
    if ((f & 0x100) == 0) {
        if (ip >= in_size) return;
        f = std::uint32_t(in[ip++]) | 0xFF00;
    }
    if (f & 1) {
        if (ip < in_size && op < cap) buf[op] = in[ip];
        return;
    }
    if (in_size - ip < 2) return;
    const Match m = parse_match(in + ip);
    const std::size_t room = cap - op;
    const std::uint32_t n = room < m.length ? std::uint32_t(room) : m.length;
    copy_match_slow(buf, op, cursor.base, distance_back(cursor.base + op, m.position), n);
}

}  // namespace ringpack
