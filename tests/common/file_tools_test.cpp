// The file tools under every layer: a descriptor with one owner, transfers that say how far
// they got and why they stopped, and small files replaced whole.
#include "common/descriptor_io.h"
#include "common/durable_files.h"
#include "common/error.h"
#include "common/file_io.h"
#include "common/unique_fd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace dravik::test {
namespace {

namespace fsys = std::filesystem;
using ::testing::HasSubstr;

// fcntl with F_GETFD fails on a number that is not open, which tells whether a descriptor is still
// in use.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Each row: what is done with owners of two descriptors, and which of the two stay open.
TEST(UniqueFd, ClosesWhatItOwnsExactlyOnce) {
    struct Row {
        const char* what;
        std::function<void(int a, int b)> act;
        bool a_open, b_open;
    };
    // When an owner is reset to the descriptor it already holds, it must not close it. In the last
    // row, assigning over an owner closes b, the descriptor that owner held.
    const Row rows[] = {
        {"the owner goes", [](int a, int) { UniqueFd fd(a); }, false, true},
        {"released, then the owner goes", [](int a, int) { UniqueFd fd(a); EXPECT_EQ(fd.release(), a); EXPECT_FALSE(fd); }, true, true},
        {"reset to another", [](int a, int b) { UniqueFd fd(a); fd.reset(b); EXPECT_EQ(fd.get(), b); fd.release(); }, false, true},
        {"reset to the one it holds", [](int a, int) { UniqueFd fd(a); fd.reset(a); EXPECT_EQ(fd.get(), a); fd.release(); }, true, true},
        {"moved into a new owner", [](int a, int) { UniqueFd fd(a); UniqueFd other(std::move(fd)); EXPECT_FALSE(fd); EXPECT_EQ(other.release(), a); }, true, true},
        {"moved over an owner of another", [](int a, int b) { UniqueFd fd(a); UniqueFd other(b); other = std::move(fd); EXPECT_EQ(other.release(), a); }, true, false},
    };
    for (const Row& row : rows) {
        // Each row gets a fresh pair of descriptors, so closes done by one row cannot be credited
        // to another.
        const int a = open_null(), b = open_null();
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        row.act(a, b);
        EXPECT_EQ(is_open(a), row.a_open) << row.what;
        EXPECT_EQ(is_open(b), row.b_open) << row.what;
        // Closing whatever a row left open means the row's descriptors are not carried over into
        // the next rows.
        if (is_open(a)) ::close(a);
        if (is_open(b)) ::close(b);
    }
}

TEST(DescriptorIo, ATransferSaysHowFarItGotAndWhatStoppedIt) {
    TempDir tmp;
    const std::string path = tmp.file("f");
    write_text(path, "0123456789");
    // The file holds the ten bytes "0123456789", which the reads below use.
    const UniqueFd rw(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    // Opened write-only, so every write to /dev/full fails with ENOSPC, and the last row's read
    // through it fails with EBADF.
    const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(rw);
    char buffer[32] = {};
    struct Row {
        const char* what;
        std::function<Transfer()> act;
        std::size_t done;
        int error;
    };
    // Rows run in order on one file: the reads come before the write at offset 12, so the 20-byte
    // read at 6 still stops after 4 bytes at the end, 10.
    const Row rows[] = {
        {"a read inside the file", [&] { return read_fully_at(rw.get(), buffer, 4, 3); }, 4, 0},
        {"a read past the end stops there", [&] { return read_fully_at(rw.get(), buffer, 20, 6); }, 4, 0},
        {"a read at the end", [&] { return read_fully_at(rw.get(), buffer, 5, 10); }, 0, 0},
        {"a write past the end grows the file", [&] { return write_fully_at(rw.get(), "abc", 3, 12); }, 3, 0},
        {"a full disk", [&] { return write_fully_at(full.get(), "abc", 3, 0); }, 0, ENOSPC},
        {"a descriptor not open", [&] { return write_fully(-1, "abc", 3); }, 0, EBADF},
        {"a read through a descriptor opened for writing", [&] { return read_fully_at(full.get(), buffer, 3, 0); }, 0, EBADF},
    };
    for (const Row& row : rows) {
        // Only the /dev/full row is skipped when /dev/full could not be opened.
        if (!full && std::string(row.what) == "a full disk") continue;  // no /dev/full here
        const Transfer t = row.act();
        EXPECT_EQ(t.done, row.done) << row.what;
        EXPECT_EQ(t.error, row.error) << row.what << ": " << std::strerror(t.error);
    }
    // The write at 12, past the ten-byte end, leaves offsets 10 and 11 as a hole that reads back
    // as two zero bytes, 15 bytes in all.
    EXPECT_EQ(read_text(path), std::string("0123456789\0\0abc", 15));
}

TEST(DurableFiles, AFileIsReplacedWholeOrNotAtAll) {
    struct Row {
        const char* what;
        std::function<void(const TempDir&)> before;
        const char* path;  // inside the folder
        int error;
        const char* left;  // the file's text afterwards; null: nothing there
    };
    const Row rows[] = {
        {"a new file", [](const TempDir&) {}, "f", 0, "new"},
        {"over an older file", [](const TempDir& t) { write_text(t.file("f"), "old text, longer"); }, "f", 0, "new"},
        {"over a temporary left by a crash", [](const TempDir& t) { write_text(t.file(".f.new"), "half"); }, "f", 0, "new"},
        {"in a folder that is not there", [](const TempDir&) {}, "gone/f", ENOENT, nullptr},
        {"over a folder", [](const TempDir& t) { fsys::create_directory(t.file("f")); }, "f", EISDIR, nullptr},
    };
    for (const Row& row : rows) {
        // A folder per row keeps one row's leftovers from changing another's result.
        TempDir tmp;
        row.before(tmp);
        const std::string path = tmp.file(row.path);
        // replace_file_durably reports failure as the system's error number, with 0 for success,
        // instead of throwing.
        EXPECT_EQ(replace_file_durably(path, "new"), row.error) << row.what;
        // A null left means no regular file may be at the path; in the folder row the folder
        // itself stays.
        if (row.left)
            EXPECT_EQ(read_text(path), row.left) << row.what;
        else
            EXPECT_FALSE(fsys::is_regular_file(path)) << row.what;
        // Whatever happened, no temporary stays beside it.
        for (const auto& e : fsys::recursive_directory_iterator(tmp.path()))
            EXPECT_NE(e.path().extension(), ".new") << row.what << ": " << e.path();
    }
}

TEST(DurableFiles, AFailureNamesTheFileAndTheSystemsReason) {
    TempDir tmp;
    const std::string path = tmp.file("missing/f");
    try {
        // write_file_durably throws an Error of kind CannotWrite that carries the path, and its
        // text reads "<path>: cannot write: " followed by the system's message.
        write_file_durably(path, "text");
        FAIL() << "written into a folder that is not there";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::CannotWrite);
        EXPECT_EQ(e.file(), path);
        EXPECT_THAT(e.what(), HasSubstr(path + ": cannot write: " + std::strerror(ENOENT)));
    }
    // sync_folder also returns an error number: 0 for a folder that exists, ENOENT for one that
    // does not.
    EXPECT_EQ(sync_folder(tmp.path()), 0);
    EXPECT_EQ(sync_folder(tmp.file("missing")), ENOENT);
}

// A settings file a user made readable to others, or linked from elsewhere, stays so.
TEST(DurableFiles, AReplacedFileKeepsItsPermissionsAndItsLink) {
    TempDir tmp;
    const std::string real = tmp.file("real.ini"), link = tmp.file("link.ini");
    ASSERT_EQ(replace_file_durably(real, "one"), 0);
    // A newly made file is readable and writable by its owner only.
    EXPECT_EQ(fsys::status(real).permissions(), fsys::perms::owner_read | fsys::perms::owner_write);
    fsys::permissions(real, fsys::perms(0644));
    fsys::create_symlink(real, link);
    // Replacing through the link writes to the file it points at, and the link stays a link.
    ASSERT_EQ(replace_file_durably(link, "two"), 0);
    EXPECT_TRUE(fsys::is_symlink(link));
    EXPECT_EQ(read_whole_file(real), "two");
    EXPECT_EQ(fsys::status(real).permissions(), fsys::perms(0644));
}

}  // namespace
}  // namespace dravik::test
