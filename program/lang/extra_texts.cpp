/*
 * Gives a tag's text from a language file when the file yields a non-empty one, and otherwise the
 * built-in English text found by a linear scan of kExtraTexts.
 */
#include "lang/extra_texts.h"

#include "common/error.h"
#include "lang/lang_file.h"

namespace dravik {

std::string_view extra_text_english(std::string_view tag) {
    for (const ExtraText& text : kExtraTexts)
        if (text.tag == tag) return text.english;
    return {};
}

std::string lenient_lang_text(const std::string& file_name, std::string_view tag) {
    std::string text;
    try {
        // An empty file name skips the read, so the English text is used.
        if (!file_name.empty()) text = ReadLangTag(lang_folder() + file_name, std::string(tag));
    } catch (const Error&) {
        // An unreadable file reads as one without the tag.
    }
    return text.empty() ? std::string(extra_text_english(tag)) : text;
}

}  // namespace dravik
