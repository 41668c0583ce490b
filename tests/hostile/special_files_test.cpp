// Paths that are not regular files where a file is read: a named pipe with no writer must be
// refused at once, not waited on (opening one for reading blocks until a writer comes).
#include "commands.h"
#include "common/error.h"
#include "lang/lang_file.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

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
        std::vector<std::string> args = {"dravik-cli", command, pipe};
        if (std::string(command) == "extract") args.push_back(tmp.file("out"));
        std::vector<const char*> argv;
        for (const auto& a : args) argv.push_back(a.c_str());
        std::ostringstream out, err;
        cli::Console console{out, err, false};
        EXPECT_EQ(cli::run(static_cast<int>(argv.size()), argv.data(), console), 1);
        EXPECT_THAT(err.str(), HasSubstr(pipe));
    }
    EXPECT_THROW(ReadLangTag(pipe, "Tag"), Error);
}

}  // namespace
}  // namespace dravik
