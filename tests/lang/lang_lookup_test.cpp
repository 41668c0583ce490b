/*
 * Tests the language-file lookup. find_lang_text scans text line by line for the first line that
 * starts with a tag, or with "#END", and returns the text after the first ';' up to the next ';'
 * or the line end. ReadLangTag does the same for a file it reads from disk, and GetLangText looks
 * up a file name inside the folder set by set_lang_folder. GetLangText reports failures through
 * the handler installed with set_lang_failure_handler. The fixture installs a recording handler
 * that throws from terminate; the last test installs none, so the real process ends under
 * EXPECT_EXIT.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/error.h"
#include "lang/lang_file.h"
#include "temp_dir.h"

namespace dravik {
namespace {

using test::TempDir;
using test::write_text;

// Stands in for the error box and the end of the process: records what would have been
// shown, then leaves GetLangText by an exception instead of ending the test program.
struct ProcessEnded {
    // The code GetLangText passed to terminate, carried out of it by the exception so that
    // exit_code_of can return it.
    int exit_code;
};

// Joins caption and text with '|' into one string, so one comparison checks both parts of each
// message shown.
class RecordingFailureHandler : public LangFailureHandler {
public:
    void show_error(const std::string& caption, const std::string& text) override {
        shown.push_back(caption + "|" + text);
    }
    // Throwing keeps the [[noreturn]] promise: control never returns into GetLangText after
    // terminate, just as it would not after a real process end.
    [[noreturn]] void terminate(int exit_code) override { throw ProcessEnded{exit_code}; }
    std::vector<std::string> shown;
};

class GetLangTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is given with its trailing separator; the tests then pass bare names such as
        // "my.jazyk" to GetLangText and expect it to find dir.file of that name.
        set_lang_folder(dir.slash());
        set_lang_failure_handler(&handler);
    }
    void TearDown() override {
        // Resetting both globals keeps later tests, including the handler-less EXPECT_EXIT test,
        // from seeing this folder or a pointer to a handler that is about to be destroyed.
        set_lang_folder("");
        set_lang_failure_handler(nullptr);
    }
    // The exit code GetLangText ended with, or -1 when it returned.
    int exit_code_of(const std::string& file, const std::string& tag) {
        // The returned text is dropped; only whether terminate ran matters here, and the thrown
        // ProcessEnded is the only way out of terminate.
        try {
            GetLangText(file, tag);
        } catch (const ProcessEnded& e) {
            return e.exit_code;
        }
        return -1;
    }
    // Members, so both outlive every GetLangText call and SetUp can register the handler's
    // address.
    TempDir dir;
    RecordingFailureHandler handler;
};

// One line of a language file and the text that a lookup of "Tab1" should give for it.
struct LineCase {
    const char* line;
    std::optional<std::string> text;  // nullopt: the line does not answer Tab1
};

TEST(LangLookup, OneLineAnsweringTab1) {
    // "Tab1   ;Extract;" shows that the text starts after the first ';' following the tag, not
    // right after the tag. " Tab1" and "tab1" show that the match is anchored at the line start
    // and case-sensitive. "Tab1_Source" answers because only the line's start is compared with the
    // tag.
    const std::vector<LineCase> cases = {
        {"Tab1;Extract;", "Extract"},
        {"Tab1   ;Extract;", "Extract"},
        {"Tab1;Extract", "Extract"},
        {"Tab1;Extract;rest", "Extract"},
        {"Tab1; Extract ;", " Extract "},
        {"Tab1;;", ""},
        {"Tab1", ""},             // no ';' after the tag: empty text, scan still stops
        {"Tab1_Source;Src;", "Src"},  // prefix test: a longer tag answers a shorter lookup
        {"Tab1x;a;b;", "a"},
        {" Tab1;Extract;", std::nullopt},
        {"tab1;Extract;", std::nullopt},
        {"Tab;Extract;", std::nullopt},
        {"", std::nullopt},
    };
    for (const LineCase& c : cases) {
        // Each case runs twice, with and without a line end, so the last line of a file behaves
        // like any other.
        EXPECT_EQ(find_lang_text(std::string(c.line) + "\n", "Tab1"), c.text) << "line: [" << c.line << "]";
        // The same without a line end: the last line of a file.
        EXPECT_EQ(find_lang_text(c.line, "Tab1"), c.text) << "last line: [" << c.line << "]";
    }
}

TEST(LangLookup, FirstAnsweringLineWinsEvenWhenEmpty) {
    // Traced: a lookup of "Tab1" meets "Tab1_Source;Source;" before "Tab1;Extract;" and stops
    // there. "Empty;;" stops the scan with "", so "late" is never reached.
    const std::string file =
        "Other;x;\n"
        "Tab1_Source;Source;\n"
        "Tab1;Extract;\n"
        "Empty;;\n"
        "Empty;late;\n";
    EXPECT_EQ(find_lang_text(file, "Tab1"), "Source");
    EXPECT_EQ(find_lang_text(file, "Tab1_Source"), "Source");
    // An empty text is a found result, distinct from nullopt.
    EXPECT_EQ(find_lang_text(file, "Empty"), "");
    EXPECT_EQ(find_lang_text(file, "Missing"), std::nullopt);
}

TEST(LangLookup, EndLineStopsEveryLookupButComesAfterTheTagTest) {
    EXPECT_EQ(find_lang_text("#END\nTab1;Extract;\n", "Tab1"), std::nullopt);
    // Any line that merely begins with "#END" ends the scan, whatever follows on it.
    EXPECT_EQ(find_lang_text("Tab2;x;\n#END of the file, notes follow\nTab1;Extract;\n", "Tab1"), std::nullopt);
    EXPECT_EQ(find_lang_text("Tab1;Extract;\n#END\n", "Tab1"), "Extract");
    // "#EN" is not the end line; "#END" is tested after the tag on the same line.
    EXPECT_EQ(find_lang_text("#EN\nTab1;a;\n", "Tab1"), "a");
    // The tag test comes first, so the "#END;notes;" line answers a lookup of "#END" itself.
    EXPECT_EQ(find_lang_text("#END;notes;\n", "#END"), "notes");
    // Ctrl-Z hides the rest of its line, leaving that line empty rather than an end line, so the
    // scan goes on to Tab1.
    EXPECT_EQ(find_lang_text("\x1A#END\nTab1;a;\n", "Tab1"), "a");
}

TEST(LangLookup, LineEndsCarriageReturnsAndCtrlZ) {
    const std::string lf = "A;alpha;\nTab1;Extract;\nB;beta\n";
    const std::string crlf = "A;alpha;\r\nTab1;Extract;\r\nB;beta\r\n";
    // CRLF files must give the same answers as LF files for every tag.
    for (const char* tag : {"A", "Tab1", "B"}) EXPECT_EQ(find_lang_text(lf, tag), find_lang_text(crlf, tag)) << tag;
    EXPECT_EQ(find_lang_text(crlf, "B"), "beta");

    // A lone CR is dropped from its line, wherever it stands, and does not end the line.
    EXPECT_EQ(find_lang_text("Ta\rb1;Ex\rtract;\n", "Tab1"), "Extract");
    // A CR does not end a line, so this is one line beginning with "X" and no line begins with
    // "Tab1".
    EXPECT_EQ(find_lang_text("X;x;\rTab1;a;\n", "Tab1"), std::nullopt);
    EXPECT_EQ(find_lang_text("Tab1;a\r\r\nB;b;\r\n", "B"), "b");

    // Ctrl-Z hides the rest of its line only.
    EXPECT_EQ(find_lang_text("Tab1;Ext\x1Aract;\nB;b;\n", "Tab1"), "Ext");
    // The literal is split because "\x1Ab1" would be read as one longer hex escape. The first line
    // becomes "Ta" and does not match, so the second line answers.
    EXPECT_EQ(find_lang_text("Ta\x1A" "b1;x;\nTab1;second;\n", "Tab1"), "second");
    // A Ctrl-Z at the end of one line leaves the following lines readable.
    EXPECT_EQ(find_lang_text("Tab1;a;\x1A\nB;b;\n", "B"), "b");
}

// Lines of 40000 and 70000 bytes are longer than 65535, so a 16-bit length or counter would wrap
// and cut them.
TEST(LangLookup, LinesLongerThanSixteenBitsAreReadWhole) {
    const std::string text(70000, 'x');
    const std::string file = std::string(40000, 'n') + "\nTab1;" + text + ";\nB;b;\n";
    EXPECT_EQ(find_lang_text(file, "Tab1"), text);
    EXPECT_EQ(find_lang_text(file, "B"), "b");
}

// ReadLangTag gives "" both for an empty text and for a missing tag, and reads the file on every
// call, so the rewrite at the next step is seen. Only a file that cannot be read throws.
TEST(LangLookup, ReadLangTagReadsTheFileAnewAndRefusesWhatCannotBeRead) {
    TempDir dir;
    const std::string path = dir.file("x.jazyk");
    write_text(path, "FlagData;;\nLanguageName;First;\n");
    EXPECT_EQ(ReadLangTag(path, "LanguageName"), "First");
    EXPECT_EQ(ReadLangTag(path, "FlagData"), "");
    EXPECT_EQ(ReadLangTag(path, "Author"), "");
    write_text(path, "LanguageName;Second;\n");
    EXPECT_EQ(ReadLangTag(path, "LanguageName"), "Second");

    EXPECT_THROW(ReadLangTag(dir.file("missing.jazyk"), "Author"), Error);
    // A directory carrying the file's name exists, yet cannot be read as a file.
    ASSERT_EQ(::mkdir(dir.file("folder.jazyk").c_str(), 0755), 0);
    EXPECT_THROW(ReadLangTag(dir.file("folder.jazyk"), "Author"), Error);
}

// Spaces around the text are kept and CRLF line ends are handled.
TEST_F(GetLangTextTest, ReturnsTheTextOfTheNamedFileInTheLanguageFolder) {
    write_text(dir.file("my.jazyk"), "Caption_Dravik;Dravik;\r\nDialog_Error; Error ;\r\n");
    EXPECT_EQ(GetLangText("my.jazyk", "Dialog_Error"), " Error ");
    // A successful lookup shows nothing.
    EXPECT_TRUE(handler.shown.empty());
}

TEST_F(GetLangTextTest, MissingFileShowsTheFileMessageAndEndsWithZero) {
    // A missing file shows the file message and ends with 0.
    EXPECT_EQ(exit_code_of("absent.jazyk", "Caption_Dravik"), 0);
    ASSERT_EQ(handler.shown.size(), 1u);
    EXPECT_EQ(handler.shown[0], "Error|Unable to load language file. Please reinstall and restart program!");
}

TEST_F(GetLangTextTest, MissingOrEmptyTagShowsTheTagMessage) {
    write_text(dir.file("l.jazyk"),
               "Empty;;\n"
               "Empty;late text;\n"
               "#END\n"
               "After;hidden;\n");
    // "Empty" is found with no text, "After" lies behind #END, and "Nowhere" is absent; all three
    // must give the same tag message.
    for (const char* tag : {"Empty", "After", "Nowhere"}) {
        // Cleared for each tag, so the size check counts only this lookup's message.
        handler.shown.clear();
        EXPECT_EQ(exit_code_of("l.jazyk", tag), 0) << tag;
        ASSERT_EQ(handler.shown.size(), 1u) << tag;
        EXPECT_EQ(handler.shown[0],
                  std::string("Error|Unable to load String Tag \"") + tag + "\". Please reinstall program!");
    }
}

// No handler is installed here, so the default path runs. EXPECT_EXIT matches the message against
// the dying process's standard error.
TEST(GetLangTextDefault, EndsTheProcessWithZeroAfterSayingWhy) {
    TempDir dir;
    set_lang_folder(dir.slash());
    write_text(dir.file("l.jazyk"), "Tab1;;\n");
    // "\\." escapes the dot for the regex.
    EXPECT_EXIT(GetLangText("absent.jazyk", "Tab1"), ::testing::ExitedWithCode(0),
                "Unable to load language file\\. Please reinstall and restart program!");
    EXPECT_EXIT(GetLangText("l.jazyk", "Tab1"), ::testing::ExitedWithCode(0),
                "Unable to load String Tag \"Tab1\"\\. Please reinstall program!");
    // Restores the default folder for later tests.
    set_lang_folder("");
}

}  // namespace
}  // namespace dravik
