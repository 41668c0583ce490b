// Compressing and expanding must give every input back, through a reused context.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ringpack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static rp_context* ctx = rp_context_new();
    std::vector<std::uint8_t> packed(rp_encode_bound(size));
    std::size_t n = 0;
    if (!rp_encode(ctx, data, size, packed.data(), packed.size(), &n)) std::abort();
    if (n > packed.size()) std::abort();
    packed.resize(n);  // exact size: a read past the stream's end is caught

    std::vector<std::uint8_t> back(size);
    std::size_t m = 0;
    if (!rp_decode(ctx, packed.data(), packed.size(), back.data(), back.size(), &m)) std::abort();
    if (m != size || (size != 0 && std::memcmp(back.data(), data, size) != 0)) std::abort();
    return 0;
}
