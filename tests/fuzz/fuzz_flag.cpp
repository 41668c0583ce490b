// Any text as a FlagData entry: decoding gives one byte per pair of characters, and reading
// the picture size of any bytes (decoded or not) stays inside them.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "lang/flag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view hex(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> decoded = dravik::decode_flag_hex(hex);
    if (decoded.size() != size / 2) std::abort();
    (void)dravik::bmp_size(decoded);
    // Exact-size copy so a read past the end is seen.
    std::vector<std::uint8_t> raw(data, data + size);
    if (auto s = dravik::bmp_size(raw); s && (s->width < 0 || s->height < 0)) std::abort();
    return 0;
}
