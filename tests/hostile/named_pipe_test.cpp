// Paths that are not regular files where a file is read or written: a named pipe must be
// refused at once, not waited on (opening one blocks until the other end is opened).
#include "common/error.h"
#include "extract/extract_commands.h"
#include "lang/lang_file.h"
#include "run_cli.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace dravik {
namespace {

using test::TempDir;
using ::testing::HasSubstr;

TEST(SpecialFiles, ANamedPipeIsRefusedWithoutWaiting) {
    TempDir tmp;
    const std::string pipe = tmp.file("pipe.fs");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const char* command : {"info", "list", "verify", "extract"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, pipe};
        if (std::string(command) == "extract") args.push_back(tmp.file("out"));
        test::CliResult r = test::run_cli(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_THAT(r.err, HasSubstr(pipe));
    }
    EXPECT_THROW(ReadLangTag(pipe, "Tag"), Error);
}

TEST(SpecialFiles, ANamedPipeInPlaceOfTheSizeLogIsRefusedWithoutWaiting) {
    TempDir tmp;
    const std::string log = tmp.file("error_log.txt");
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    try {
        append_error_log(tmp.path() + "/", SizeMismatch{0, "MAPS\\A.MAP", 10, 9});
        FAIL() << "writing into a named pipe was not refused";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr(log));
        EXPECT_THAT(e.what(), HasSubstr("not a regular file"));
    }
}

}  // namespace
}  // namespace dravik
