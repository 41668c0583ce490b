/*
 * Checks kTranslationTable against kLangVocabulary, and checks the built-in lookups. Every row
 * uses a vocabulary tag with non-empty English, no control is set twice, and no vocabulary tag is
 * listed twice. builtin_caption and builtin_text_of_tag return stored text, or "" when none
 * exists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "common/text_encoding.h"
#include "lang/translation_table.h"
#include "lang/vocabulary.h"

namespace dravik {
namespace {

TEST(TranslationTable, RowsUseVocabularyTagsAndAddressEachControlOnce) {
    std::set<std::string> targets;
    for (const TranslationRow& row : kTranslationTable) {
        EXPECT_NE(std::find(kLangVocabulary.begin(), kLangVocabulary.end(), row.tag), kLangVocabulary.end())
            << row.tag;
        EXPECT_FALSE(row.english.empty()) << row.tag;
        // The window, control, menu and index together name one target; the set's insert reports
        // false on a repeat.
        const std::string target = std::string(row.window) + "/" + std::string(row.control) + "/" +
                                   std::to_string(row.menu) + "/" + std::to_string(row.index);
        EXPECT_TRUE(targets.insert(target).second) << "set twice: " << target;
    }
    // A set drops duplicates, so a smaller size means that some tag is listed twice.
    std::set<std::string_view> vocabulary(kLangVocabulary.begin(), kLangVocabulary.end());
    EXPECT_EQ(vocabulary.size(), kLangVocabulary.size()) << "a tag is listed twice";
}

TEST(TranslationTable, BuiltInTextsAreWindows1250) {
    // The text is compared after conversion, so the built-in text must be stored in Windows-1250.
    EXPECT_EQ(cp1250_to_utf8(builtin_text_of_tag("About_Warring")),
              "Autor neberie \u017eiadnu zodpovednos\u0165 za \u0161kody sp\u00f4soben\u00e9 "
              "nespr\u00e1vnym pou\u017e\u00edvan\u00edm!!");
    EXPECT_EQ(builtin_caption("TForm1", "kde_ulozit"), "Browse");
    EXPECT_EQ(builtin_caption("Tlogoform", "Label1"), "For games:");
    EXPECT_EQ(builtin_caption("TForm1", "Label1"), "Path:");
    EXPECT_EQ(builtin_caption("TForm1", "statistiky"), "Ready");
    // An unknown control, and a tag without built-in text, both give "".
    EXPECT_EQ(builtin_caption("TForm1", "tl_nonexistent"), "");
    EXPECT_EQ(builtin_text_of_tag("Dialog_Error"), "");
}

}  // namespace
}  // namespace dravik
