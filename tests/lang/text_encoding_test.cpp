/*
 * Checks that cp1250_to_utf8 and utf8_to_cp1250 map a list of letters each way and pass ASCII
 * through unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/text_encoding.h"

namespace dravik {
namespace {

// The Slovak and Czech letters of the language files, in Windows-1250 and in UTF-8.
TEST(TextEncoding, SlovakAndCzechLettersConvertBothWays) {
    // The two strings list the same letters in the same order, so each conversion must yield
    // exactly the other string.
    const std::string cp1250 =
        "\xe1\xe4\xe8\xef\xe9\xec\xed\xe5\xbe\xf2\xf3\xf4\xe0\xf8\x9a\x9d\xfa\xf9\xfd\x9e"
        "\xc1\xc4\xc8\xcf\xc9\xcc\xcd\xc5\xbc\xd2\xd3\xd4\xc0\xd8\x8a\x8d\xda\xd9\xdd\x8e";
    const std::string utf8 =
        "\u00e1\u00e4\u010d\u010f\u00e9\u011b\u00ed\u013a\u013e\u0148\u00f3\u00f4\u0155\u0159\u0161\u0165\u00fa"
        "\u016f\u00fd\u017e"
        "\u00c1\u00c4\u010c\u010e\u00c9\u011a\u00cd\u0139\u013d\u0147\u00d3\u00d4\u0154\u0158\u0160\u0164\u00da"
        "\u016e\u00dd\u017d";
    EXPECT_EQ(cp1250_to_utf8(cp1250), utf8);
    EXPECT_EQ(utf8_to_cp1250(utf8), cp1250);
    // Plain ASCII, like the tag lines of the language files, must come out byte for byte.
    EXPECT_EQ(cp1250_to_utf8("Tab1; Extract ;"), "Tab1; Extract ;");
}

}  // namespace
}  // namespace dravik
