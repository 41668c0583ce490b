// The program's one notion of "the same letters in another case": ASCII letters only. Names are
// Windows-1250 bytes, and folding only a..z keeps every other byte as it is, so the rules below
// never depend on the machine's locale.
#pragma once

#include <string>
#include <string_view>

namespace dravik {

inline char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

// The listing order of every folder the program reads (source folders, language files): names
// compared by their ASCII-upper-cased bytes, ties broken by the raw bytes, so a build does not
// depend on the file system and the order is total.
bool listing_order_less(std::string_view a, std::string_view b);

// Whether `needle` occurs in `text` when ASCII letters are compared without case and every
// other byte exactly (an empty needle occurs everywhere). The one search rule: the window's
// file list search (shell/file_search) and `dravik-cli extract/verify --match` both call it.
bool contains_ignoring_ascii_case(std::string_view text, std::string_view needle);

}  // namespace dravik
