// dravik-cli build over an existing archive: the target's pieces are taken unless --no-reuse,
// --reuse names further archives, and one of those that does not open is an error.
#include "run_cli.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dravik::test {
namespace {

// 50000 bytes of text: 4 pieces; 20000 bytes of one value: 2 pieces.
void tree(const TempDir& t) {
    std::filesystem::create_directories(t.file("src/maps"));
    std::string text;
    while (text.size() < 50000) text += "map row " + std::to_string(text.size() % 977) + "\n";
    // The loop overshoots 50000, so the text is cut back to exactly 50000 bytes, which keeps the
    // piece count at 4.
    text.resize(50000);
    write_text(t.file("src/maps/a.txt"), text);
    write_text(t.file("src/maps/b.bin"), std::string(20000, '\x11'));
}

// The extra options go after the two paths, so each call tests option order the same way.
CliResult build(const TempDir& t, const std::string& game, const std::string& target, std::vector<std::string> extra) {
    std::vector<std::string> args{"build", "--game", game, t.file("src"), target};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_cli(args);
}

// For each game and job count, the first build encodes all 6 pieces (4 + 2). Building again over
// the same target must reuse all 6 and produce the same bytes.
TEST(BuildReuse, RebuildOverTheTargetIsTheSameArchive) {
    for (std::string game : {"bi", "chaser"}) {
        for (std::string jobs : {"1", "2"}) {
            SCOPED_TRACE(game + " --jobs " + jobs);
            TempDir t;
            tree(t);
            auto first = build(t, game, t.file("a.fs"), {"--jobs", jobs});
            ASSERT_EQ(first.code, 0) << first.err;
            EXPECT_NE(first.out.find("(0 pieces reused, 6 encoded)"), std::string::npos) << first.out;
            const auto fresh = read_bytes(t.file("a.fs"));
            auto again = build(t, game, t.file("a.fs"), {"--jobs", jobs});
            ASSERT_EQ(again.code, 0) << again.err;
            EXPECT_NE(again.out.find("(6 pieces reused, 0 encoded)"), std::string::npos) << again.out;
            EXPECT_EQ(read_bytes(t.file("a.fs")), fresh);
        }
    }
}

TEST(BuildReuse, Options) {
    TempDir t;
    tree(t);
    ASSERT_EQ(build(t, "bi", t.file("orig.addon"), {}).code, 0);
    write_text(t.file("text.fs"), "no archive");
    // The target starts as a copy of orig.addon, so --no-reuse has a usable archive to ignore, and
    // its 6 fresh encodings must still equal orig.addon.
    std::filesystem::copy_file(t.file("orig.addon"), t.file("target.addon"));
    struct Case {
        const char* name;
        std::string target;
        std::vector<std::string> extra;
        int code;
        std::string summary;
    } cases[] = {
        {"--no-reuse", t.file("target.addon"), {"--no-reuse"}, 0, "(0 pieces reused, 6 encoded)"},
        {"--reuse", t.file("new.addon"), {"--reuse", t.file("orig.addon")}, 0, "(6 pieces reused, 0 encoded)"},
        {"--reuse twice", t.file("new2.addon"), {"--reuse", t.file("text.fs"), "--reuse", t.file("orig.addon")}, 1, ""},
        {"--reuse missing", t.file("new3.addon"), {"--reuse", t.file("missing.fs")}, 1, ""},
        {"a target that is no archive", t.file("text.fs"), {}, 0, "(0 pieces reused, 6 encoded)"},
        {"--reuse with --no-reuse", t.file("new4.addon"), {"--reuse", t.file("orig.addon"), "--no-reuse"}, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = build(t, "bi", c.target, c.extra);
        EXPECT_EQ(r.code, c.code) << r.err;
        // A failing case must leave no target, so none of the failing cases names a file that
        // already exists.
        if (c.code != 0) {
            EXPECT_FALSE(std::filesystem::exists(c.target));
            continue;
        }
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
        // Every successful case, whether it reused or encoded its pieces, must produce bytes equal
        // to orig.addon.
        EXPECT_EQ(read_bytes(c.target), read_bytes(t.file("orig.addon")));
    }
}

}  // namespace
}  // namespace dravik::test
