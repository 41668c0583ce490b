/*
 * Orders names by their ASCII-upper-cased bytes, then by length, then by raw bytes, and searches
 * text while ignoring ASCII case.
 */
#include "common/ascii_text.h"

#include <algorithm>

namespace dravik {

bool listing_order_less(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(ascii_upper(a[i]));
        const auto y = static_cast<unsigned char>(ascii_upper(b[i]));
        if (x != y) return x < y;
    }
    // Only names equal after folding reach the raw comparison, so "AB" (65) sorts before "ab"
    // (97).
    if (a.size() != b.size()) return a.size() < b.size();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// With an empty text, std::search returns end even for an empty needle, so the explicit empty
// check keeps that match.
bool contains_ignoring_ascii_case(std::string_view text, std::string_view needle) {
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                       [](char x, char y) { return ascii_upper(x) == ascii_upper(y); }) != text.end() ||
           needle.empty();
}

}  // namespace dravik
