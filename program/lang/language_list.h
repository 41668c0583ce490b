// The installed languages as the chooser lists them: every "*.jazyk" file in the language
// folder, each with the name, translator and flag its file gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

// The chooser holds this many languages (its pick is one byte); further files are not listed.
inline constexpr std::size_t kMaxLanguages = 256;

// The names of the language files in `folder` (ending in '/'): entries whose name ends in
// ".jazyk" (letters in any case) and that are regular files (hidden ones too; a symbolic
// link counts when it leads to a regular file; folders never count). Sorted by their
// ASCII-upper-cased bytes, ties by raw bytes; the first kMaxLanguages of that order.
// A folder that is missing or cannot be listed gives no names.
std::vector<std::string> list_language_files(const std::string& folder);

struct LanguageEntry {
    std::string path;                 // folder + file name
    std::string file_name;            // what the stored choice and GetLangText take
    std::string name;                 // LanguageName, "" when missing (Windows-1250 bytes)
    std::string author;               // Author, "" when missing (Windows-1250 bytes)
    std::vector<std::uint8_t> flag;   // the decoded FlagData; empty when the file has none
};

// One entry, read with ReadLangTag. Throws Error when the file cannot be opened or read.
LanguageEntry read_language_entry(const std::string& folder, const std::string& file_name);

// Every language in list_language_files order. Reading stops at the first file that fails:
// the entries before it are kept and `error` holds the failure's message ("" when none).
// The chooser shows picture 0 (the question mark) for an entry whose `flag` is empty or does
// not load as a picture.
struct LanguageList {
    std::vector<LanguageEntry> entries;
    std::string error;
};
LanguageList read_language_list(const std::string& folder);

}  // namespace dravik
