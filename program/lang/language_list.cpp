/*
 * Builds the chooser's list. list_language_files keeps a folder's entries with a case-blind .jazyk
 * ending whose stat shows a regular file, then sorts and caps them. read_language_list then reads
 * three tags from each file in that order. A failing file ends the reading and keeps the entries
 * read before it.
 */
#include "lang/language_list.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "common/ascii_text.h"
#include "common/error.h"
#include "lang/flag.h"
#include "lang/lang_file.h"

namespace dravik {

namespace {

bool has_language_extension(const std::string& name) {
    static constexpr std::string_view kExtension = ".JAZYK";
    if (name.size() < kExtension.size()) return false;
    const std::size_t start = name.size() - kExtension.size();
    for (std::size_t i = 0; i < kExtension.size(); ++i)
        if (ascii_upper(name[start + i]) != kExtension[i]) return false;
    return true;
}

}  // namespace

std::vector<std::string> list_language_files(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (!has_language_extension(name)) continue;
        struct stat st {};
        // stat rather than lstat, so a link counts by what it leads to; a failing stat drops the
        // entry.
        if (::stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), listing_order_less);
    // The cap comes after the sort, so the kept names are the first in listing order, not the
    // first read.
    if (names.size() > kMaxLanguages) names.resize(kMaxLanguages);
    return names;
}

LanguageEntry read_language_entry(const std::string& folder, const std::string& file_name) {
    LanguageEntry entry;
    entry.path = folder + file_name;
    entry.file_name = file_name;
    entry.flag = decode_flag_hex(ReadLangTag(entry.path, "FlagData"));
    entry.name = ReadLangTag(entry.path, "LanguageName");
    entry.author = ReadLangTag(entry.path, "Author");
    return entry;
}

LanguageList read_language_list(const std::string& folder) {
    LanguageList list;
    for (const std::string& name : list_language_files(folder)) {
        try {
            list.entries.push_back(read_language_entry(folder, name));
        } catch (const Error& e) {
            list.error = e.what();
            break;
        }
    }
    return list;
}

}  // namespace dravik
