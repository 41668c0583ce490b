// One owner of a staging folder at a time: a second one is refused and told who holds it, in
// the same process as in another, and the folder is free again once its owner has gone, however
// it went.
#include "mount/staging_lock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace dravik::test {
namespace {

using mount::StagingLock;

// The holder a second owner is told of; nothing when it takes the lock.
std::optional<std::string> refusal(const std::string& folder) {
    try {
        StagingLock second = StagingLock::acquire(folder, "second owner");
        return std::nullopt;
    } catch (const StagingLock::Held& held) {
        EXPECT_NE(std::string(held.what()).find(folder + ": in use by "), std::string::npos) << held.what();
        return held.holder();
    }
}

// Each row: what becomes of the first owner, and who a second owner is then told holds the
// folder (nothing: the second takes it).
TEST(StagingLock, ASecondOwnerIsRefusedAndToldWhoHoldsTheFolder) {
    struct Row {
        const char* what;
        std::function<void(std::optional<StagingLock>& first, const std::string& folder)> then;
        std::optional<std::string> told;
    };
    const Row rows[] = {
        {"the first owner lives", [](auto&, const auto&) {}, "first owner (pid 1)"},
        {"it said anew who it is", [](auto& first, const auto&) { first->describe("first owner, detached (pid 2)"); },
         "first owner, detached (pid 2)"},
        {"it said it in fewer words", [](auto& first, const auto&) { first->describe("first"); }, "first"},
        {"it went", [](auto& first, const auto&) { first.reset(); }, std::nullopt},
        {"it was moved to another object that went", [](auto& first, const auto& folder) {
             StagingLock moved(std::move(*first));
             first.reset();  // the moved-from object lets go of nothing
             EXPECT_EQ(StagingLock::holder_of(folder), "first owner (pid 1)");
         }, std::nullopt},
    };
    for (const Row& row : rows) {
        TempDir tmp;
        const std::string folder = tmp.file("staging");
        std::optional<StagingLock> first;
        first.emplace(StagingLock::acquire(folder, "first owner (pid 1)"));
        EXPECT_EQ(first->path(), folder + ".lock");
        row.then(first, folder);
        EXPECT_EQ(refusal(folder), row.told) << row.what;
        EXPECT_EQ(StagingLock::holder_of(folder), row.told) << row.what;
        first.reset();
        EXPECT_EQ(StagingLock::holder_of(folder), std::nullopt) << row.what;
        EXPECT_EQ(folder_listing(tmp.path()), std::vector<std::string>{}) << row.what << ": the lock file stays";
    }
}

// A lock file whose owner was killed holds nothing: the next owner takes it and says who it is.
TEST(StagingLock, AFileLeftByAKilledOwnerHoldsNothing) {
    TempDir tmp;
    const std::string folder = tmp.file("staging");
    write_text(folder + ".lock", "an owner that was killed (pid 3)\n");
    EXPECT_EQ(StagingLock::holder_of(folder), std::nullopt);
    const StagingLock lock = StagingLock::acquire(folder, "the next owner");
    EXPECT_EQ(StagingLock::holder_of(folder), "the next owner");
    EXPECT_EQ(read_text(folder + ".lock"), "the next owner\n");
}

// As a mount detaches: the process that took the lock forks the one that serves and leaves
// with _exit(); the serving child holds the lock on, until it ends.
TEST(StagingLock, AChildMadeByForkHoldsItOnAfterItsParentLeft) {
    TempDir tmp;
    const std::string folder = tmp.file("staging");
    int go[2], ready[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        ::close(go[1]);
        ::close(ready[0]);
        try {
            const StagingLock lock = StagingLock::acquire(folder, "starting (pid 4)");
            const pid_t server = ::fork();
            if (server < 0) ::_exit(3);
            if (server == 0) {
                char c = 0;
                if (::read(go[0], &c, 1) < 0) ::_exit(4);
                ::_exit(0);  // killed, as far as the lock is concerned: nothing is cleaned up
            }
            const char ok = 'k';
            if (::write(ready[1], &ok, 1) != 1) ::_exit(5);
            ::_exit(0);
        } catch (...) {
            ::_exit(2);
        }
    }
    ::close(go[0]);
    ::close(ready[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);

    EXPECT_EQ(refusal(folder), "starting (pid 4)") << "the starter's exit let the lock go";
    ::close(go[1]);  // the serving child ends
    std::optional<std::string> holder = StagingLock::holder_of(folder);
    for (int k = 0; k < 1000 && holder; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        holder = StagingLock::holder_of(folder);
    }
    EXPECT_EQ(holder, std::nullopt) << "the lock outlived its last holder";
    EXPECT_EQ(refusal(folder), std::nullopt);
}

}  // namespace
}  // namespace dravik::test
