// Flag pictures of language files: the FlagData entry is a whole BMP file written as
// hexadecimal digits, two per byte, high digit first, with no separators.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace dravik {

// The size a flag is drawn at in the chooser's list.
inline constexpr int kFlagSize = 14;

// The bytes of a FlagData text. Every pair of characters gives one byte: both hexadecimal
// digits (either letter case) give their value; a pair whose first character is not a
// digit gives 0; a pair whose second character is not a digit gives the first digit's value
// alone. An odd last character is ignored. Never fails.
std::vector<std::uint8_t> decode_flag_hex(std::string_view hex);

// Width and height of a BMP picture, read from its headers (the core and the Windows 3
// header; a negative height of a top-down picture is given as positive). std::nullopt when
// the bytes do not begin with "BM" or are too short for the header they announce.
struct BmpSize {
    int width;
    int height;
};
std::optional<BmpSize> bmp_size(const std::vector<std::uint8_t>& bmp);

}  // namespace dravik
