/*
 * Turns a FlagData hex text into BMP bytes and reads a picture's width and height from its
 * headers. hex_value maps one digit to 0..15 or -1, le16 and le32 read little-endian fields, and
 * bmp_size picks the header layout by the info header's size field at offset 14.
 */
#include "lang/flag.h"

#include <cstdlib>

namespace dravik {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

}  // namespace

std::vector<std::uint8_t> decode_flag_hex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        int high = hex_value(hex[i]);
        int low = hex_value(hex[i + 1]);
        // For example, "4G" gives 4 and "G4" gives 0, as the header promises.
        int value = high < 0 ? 0 : low < 0 ? high : high * 16 + low;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::optional<BmpSize> bmp_size(const std::vector<std::uint8_t>& bmp) {
    constexpr std::size_t kFileHeader = 14;
    // 18 bytes are the fewest that hold the file header and the info header's size field.
    if (bmp.size() < kFileHeader + 4 || bmp[0] != 'B' || bmp[1] != 'M') return std::nullopt;
    std::uint32_t info_size = le32(bmp, kFileHeader);
    if (info_size == 12) {  // the core header: 16-bit sizes
        if (bmp.size() < kFileHeader + 12) return std::nullopt;
        return BmpSize{static_cast<int>(le16(bmp, 18)), static_cast<int>(le16(bmp, 20))};
    }
    if (info_size < 40 || bmp.size() < kFileHeader + 40) return std::nullopt;
    auto width = static_cast<std::int32_t>(le32(bmp, 18));
    auto height = static_cast<std::int32_t>(le32(bmp, 22));
    // INT32_MIN has no positive counterpart, so negating it would overflow.
    if (width < 0 || height == INT32_MIN) return std::nullopt;
    return BmpSize{width, height < 0 ? -height : height};
}

}  // namespace dravik
