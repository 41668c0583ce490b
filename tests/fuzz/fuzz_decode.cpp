// Any byte sequence is a stream: expanding it must stay inside both buffers, fill a short
// output exactly to its cap, and agree with an expansion that has room to spare.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ringpack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static rp_context* ctx = rp_context_new();
    // Exact-size copies, so that the sanitizer sees any read or write past either end.
    std::vector<std::uint8_t> in(data, data + size);
    const std::size_t room = size * 9;
    std::vector<std::uint8_t> full(room);
    std::size_t n = 0;
    if (!rp_decode(ctx, in.data(), in.size(), full.data(), full.size(), &n)) std::abort();
    if (n > room) std::abort();

    // A cap picked from the input: the result and the bytes must be the head of the full one.
    const std::size_t cap = size == 0 ? 0 : (std::size_t(data[0]) * 131 + size) % (n + 2);
    std::vector<std::uint8_t> capped(cap);
    std::size_t m = 0;
    const bool whole = rp_decode(ctx, in.data(), in.size(), capped.data(), cap, &m);
    if (whole != (cap >= n)) std::abort();
    if (m != (whole ? n : cap)) std::abort();
    if (m != 0 && std::memcmp(capped.data(), full.data(), m) != 0) std::abort();
    return 0;
}
