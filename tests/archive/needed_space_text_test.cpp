#include "archive/needed_space_text.h"

#include <gtest/gtest.h>

namespace dravik {
namespace {

TEST(NeededSpaceText, FollowsTheUnitTableAtEveryBoundary) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "2 kB"},  // kilobytes always round up
        {2047, "2 kB"},
        {2048, "3 kB"},
        {1048575, "1024 kB"},
        {1048576, "1 MB"},  // megabytes round down
        {1073741823, "1023 MB"},
        {1073741824, "1024 MB"},  // exactly 1 GiB is still shown in MB
        {1073741825, "> 1 GB"},
        {2147483648LL, "> 2 GB"},  // beyond what a 32-bit total could hold
        {6'000'000'000LL, "> 5 GB"},
        {-5, "-5 B"},
    };
    for (const auto& c : cases) EXPECT_EQ(needed_space_text(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace dravik
