// Reading a small file whole (language files, the settings): the bytes as they are, and a
// refusal in the system's words for whatever is not a regular file.
#include "common/error.h"
#include "common/file_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "temp_dir.h"

namespace {

using dravik::Error;
using dravik::ErrorKind;
using dravik::read_whole_file;
using dravik::test::TempDir;
using ::testing::HasSubstr;

TEST(ReadWholeFile, GivesEveryByteAsStored) {
    TempDir tmp;
    std::string big(70000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i % 256);
    const std::string cases[] = {std::string(), std::string("Tag;Text;\r\n\x1A\0;", 14), big};
    for (const std::string& bytes : cases) {
        dravik::test::write_text(tmp.file("f"), bytes);
        EXPECT_EQ(read_whole_file(tmp.file("f")), bytes) << bytes.size() << " bytes";
    }
}

TEST(ReadWholeFile, RefusesWhatCannotBeReadInTheSystemsWords) {
    TempDir tmp;
    std::filesystem::create_directory(tmp.file("folder"));
    ASSERT_EQ(::mkfifo(tmp.file("pipe").c_str(), 0600), 0);  // no writer: reading it would wait
    const struct {
        const char* name;
        int err;
    } cases[] = {{"missing", ENOENT}, {"folder", EISDIR}, {"pipe", EINVAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            read_whole_file(tmp.file(c.name));
            ADD_FAILURE() << "read";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::CannotOpen);
            EXPECT_EQ(e.reason(), std::strerror(c.err));
            EXPECT_EQ(std::string(e.what()), tmp.file(c.name) + ": cannot open: " + std::strerror(c.err));
        }
    }
}

}  // namespace
