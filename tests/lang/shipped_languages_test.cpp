// Checks every language file that ships with the program: complete, in a working order, and
// with a flag the chooser can show.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/text_encoding.h"
#include "lang/extra_texts.h"
#include "lang/flag.h"
#include "lang/lang_file.h"
#include "lang/language_list.h"
#include "lang/translation_table.h"
#include "lang/vocabulary.h"
#include "temp_dir.h"

namespace dravik {
namespace {

const std::string kShippedFolder = std::string(DRAVIK_SOURCE_DIR) + "/data/langs/";

std::vector<std::string_view> lines_of(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        std::size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        bytes.remove_prefix(lf + 1);
    }
    return lines;
}

// The vocabulary and the tags that later releases read leniently.
std::vector<std::string_view> every_tag() {
    std::vector<std::string_view> tags(kLangVocabulary.begin(), kLangVocabulary.end());
    for (const ExtraText& extra : kExtraTexts) tags.push_back(extra.tag);
    tags.push_back(kQtLocaleTag);
    return tags;
}

// A lookup matches by prefix: a new tag that began a tag of the vocabulary (or of its own
// kind), or was begun by one, would answer or be answered by the wrong line in files that
// lack it, whatever order a translator chose.
TEST(ShippedLanguages, NewTagsShareNoPrefixWithAnyOtherTag) {
    std::vector<std::string_view> added;
    for (const ExtraText& extra : kExtraTexts) {
        added.push_back(extra.tag);
        EXPECT_FALSE(extra.english.empty()) << extra.tag;
    }
    added.push_back(kQtLocaleTag);
    for (std::string_view tag : added)
        for (std::string_view other : every_tag()) {
            if (other == tag) continue;
            EXPECT_FALSE(other.starts_with(tag)) << tag << " begins " << other;
            EXPECT_FALSE(tag.starts_with(other)) << other << " begins " << tag;
        }
}

TEST(ShippedLanguages, EveryTagHasANonEmptyTextOnItsOwnLine) {
    const std::vector<std::string> files = list_language_files(kShippedFolder);
    ASSERT_NE(std::find(files.begin(), files.end(), "english.jazyk"), files.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string bytes = test::read_text(kShippedFolder + file);
        const std::vector<std::string_view> lines = lines_of(bytes);
        ASSERT_NE(std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return l.starts_with("#END"); }),
                  lines.end());
        for (std::string_view tag : every_tag()) {
            // The line that a lookup stops at must be the tag's own line: a line of a longer tag
            // standing before it would answer the lookup with the wrong text.
            std::string_view answering;
            for (std::string_view line : lines) {
                if (line.starts_with(tag) || line.starts_with("#END")) {
                    answering = line;
                    break;
                }
            }
            const std::string own = std::string(tag) + ";";
            EXPECT_TRUE(answering.starts_with(own)) << tag << " is answered by [" << answering.substr(0, 40) << "]";
            const std::string text = ReadLangTag(kShippedFolder + file, std::string(tag));
            EXPECT_FALSE(text.empty()) << tag;
            EXPECT_EQ(answering.substr(own.size()), text + ";") << tag;
        }
        const std::vector<std::uint8_t> flag = decode_flag_hex(ReadLangTag(kShippedFolder + file, "FlagData"));
        const auto size = bmp_size(flag);
        ASSERT_TRUE(size) << "FlagData is not a BMP";
        EXPECT_EQ(size->width, kFlagSize);
        EXPECT_EQ(size->height, kFlagSize);
    }
}

TEST(ShippedLanguages, EnglishUsesTheBuiltInCaptions) {
    const std::string english = kShippedFolder + "english.jazyk";
    for (const TranslationRow& row : kTranslationTable) {
        // The built-in disclaimer is Slovak; the English file says it in English.
        if (row.tag == "About_Warring") continue;
        EXPECT_EQ(ReadLangTag(english, std::string(row.tag)), row.english) << row.tag;
    }
}

TEST(ShippedLanguages, NamesAreWindows1250) {
    struct Case {
        const char* file;
        const char* utf8_name;
    };
    for (const Case& c : {Case{"english.jazyk", "English"}, Case{"slovak.jazyk", "Sloven\u010dina"},
                          Case{"czech.jazyk", "\u010ce\u0161tina"}, Case{"german.jazyk", "Deutsch"}}) {
        EXPECT_EQ(cp1250_to_utf8(ReadLangTag(kShippedFolder + c.file, "LanguageName")), c.utf8_name) << c.file;
    }
}

}  // namespace
}  // namespace dravik
