/*
 * Linear scans of kTranslationTable return the English text of the first matching row, or an empty
 * view when no row matches.
 */
#include "lang/translation_table.h"

namespace dravik {

std::string_view builtin_caption(std::string_view window, std::string_view control) {
    for (const TranslationRow& row : kTranslationTable) {
        // Menu and column rows share their control name among several rows, so they are skipped.
        if (row.property == UiProperty::MenuTitle || row.property == UiProperty::MenuEntry ||
            row.property == UiProperty::ColumnHeading)
            continue;
        if (row.window == window && row.control == control) return row.english;
    }
    return {};
}

std::string_view builtin_text_of_tag(std::string_view tag) {
    for (const TranslationRow& row : kTranslationTable)
        if (row.tag == tag) return row.english;
    return {};
}

}  // namespace dravik
