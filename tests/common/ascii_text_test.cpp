#include "common/ascii_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dravik::contains_ignoring_ascii_case;

// The search rule shared by the file list and `--match`, on Windows-1250 names.
TEST(SearchRule, SubstringWithOnlyAsciiLettersFolded) {
    struct Case {
        const char* text;
        std::string needle;
        bool found;
    };
    const Case cases[] = {
        {"MAPS\\A.MAP", "map", true},
        {"MAPS\\A.MAP", "s\\a", true},  // across the folder part
        {"MAPS\\A.MAP", "", true},
        {"MAPS\\A.MAP", "maps/a", false},
        {"MAPS\\A.MAP", "A.MAPX", false},                // longer than what is left
        {"D\\\x8A" "ARKA", "\x9A", false},                // Š and š: no folding beyond ASCII
        {"D\\\x8A" "ARKA", "\x8A" "ark", true},
        {"DATA\\\xC8" "AJ.TXT", "\xE8" "aj", false},      // Č and č
        {"A\x81" "B", "\x81" "b", true},                  // a byte Windows-1250 leaves undefined
        {"", "", true},
        {"", "a", false},
        {"@[", "`{", false},                              // neighbours of the letters stay apart
        {"a{z", "A{Z", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contains_ignoring_ascii_case(c.text, c.needle), c.found) << c.text << " / " << c.needle;
}

}  // namespace
