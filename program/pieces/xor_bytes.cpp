/*
 * XORs a buffer with one byte value, eight bytes per step through a 64-bit word, then the leftover
 * tail bytes one at a time.
 */
#include "pieces/xor_bytes.h"

#include <cstring>

namespace dravik {

void xor_bytes(std::uint8_t* p, std::size_t n, std::uint8_t value) {
    const std::uint64_t wide = 0x0101010101010101ull * value;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        w ^= wide;
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i) p[i] ^= value;
}

}  // namespace dravik
