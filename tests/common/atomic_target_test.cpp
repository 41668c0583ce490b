// A file written beside its target and renamed over it: writers of one target keep each
// other's temporaries.
#include "common/atomic_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace dravik::test {
namespace {

namespace fsys = std::filesystem;

// The writer's own lock is what keeps a second writer of the same target from taking its
// temporary, with data in it already, for stale.
TEST(StaleTemporaries, AWriterKeepsItsTemporaryFromAnotherWriterOfTheTarget) {
    TempDir out;
    const std::string target = out.file("pack.fs");
    const std::string text = "the first writer's archive";
    AtomicTarget first(target);
    first.file().write(text.data(), text.size());
    {
        AtomicTarget second(target);
        EXPECT_TRUE(fsys::exists(first.temp_path()));
        EXPECT_TRUE(fsys::exists(second.temp_path()));
    }
    first.commit();
    EXPECT_EQ(read_text(target), text);
    EXPECT_EQ(folder_listing(out.path()), std::vector<std::string>{"pack.fs"});
}

}  // namespace
}  // namespace dravik::test
