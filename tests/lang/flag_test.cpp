#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/flag.h"

namespace dravik {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FlagHex, PairsDecodeByTheDigitRules) {
    struct Case {
        const char* hex;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"424D", {0x42, 0x4D}},
        {"ff00aB", {0xFF, 0x00, 0xAB}},
        {"424", {0x42}},          // an odd last digit is ignored
        {"4", {}},
        {"G1", {0x00}},           // first character not a digit: 0
        {"  ", {0x00}},
        {"7Z", {0x07}},           // second not a digit: the first digit alone
        {"f ", {0x0F}},
        {"-1", {0x00}},
        {"4g4D", {0x04, 0x4D}},   // a bad pair does not shift the pairs after it
    };
    for (const Case& c : cases) EXPECT_EQ(decode_flag_hex(c.hex), c.bytes) << "hex: [" << c.hex << "]";
}

Bytes bmp_header(std::uint32_t info_size, std::int32_t width, std::int32_t height) {
    Bytes b = {'B', 'M'};
    b.resize(14 + 40, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put32(14, info_size);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    return b;
}

TEST(FlagHex, BmpSizeReadsTheHeadersAndRefusesOtherBytes) {
    auto size = bmp_size(bmp_header(40, 14, 14));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 14);
    EXPECT_EQ(size->height, 14);

    size = bmp_size(bmp_header(124, 14, -14));  // top-down picture with a later header
    ASSERT_TRUE(size);
    EXPECT_EQ(size->height, 14);

    Bytes core = bmp_header(12, 0, 0);
    core[18] = 14;  // 16-bit width and height of the old header
    core[20] = 7;
    size = bmp_size(core);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 14);
    EXPECT_EQ(size->height, 7);

    Bytes not_bmp = bmp_header(40, 14, 14);
    not_bmp[0] = 'P';
    EXPECT_FALSE(bmp_size(not_bmp));
    Bytes cut = bmp_header(40, 14, 14);
    cut.resize(30);
    EXPECT_FALSE(bmp_size(cut));
    EXPECT_FALSE(bmp_size({}));
    EXPECT_FALSE(bmp_size(bmp_header(20, 14, 14)));
}

}  // namespace
}  // namespace dravik
