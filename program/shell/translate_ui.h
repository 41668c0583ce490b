// Setting every caption of the three windows from a language file.
//
// Both routines walk the 56-row translation table (lang/translation_table.h) from top to
// bottom and set the control that each row names: controls of the main window are found by
// objectName, the chooser's and the about box's as the main window's child windows named
// "Form3" and "logoform" (a window that does not exist yet is skipped). Menu rows address the main window's menu bar
// by position: top-level menu n, and entry k of it with the separator counted.
#pragma once

#include "lang/translation_table.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace dravik::ui {

// Run once by the main window's first showing. When the settings store holds no key yet, it
// is created with Jazyk=english.jazyk and the interface is translated with that file; then
// the stored name is read back (empty when the key or the value is missing or the store
// cannot be opened for reading and writing) and TranslateUI runs with it.
// Returns false when the key could not be created or written on the very first start: the
// error has been shown in an error box, the captions are the built-in ones, and the caller
// skips the rest of the first showing.
bool translateAtFirstShowing(QWidget& main);

// Translates with the strict lookup, file name inside lang_folder(). An empty name changes
// nothing. A file that cannot be opened deletes the stored choice, shows the built-in
// "Error" box and ends the program with code 0 (through lang_failure_handler(), which tests
// replace); a missing tag ends the program inside GetLangText after the earlier rows were set.
// TranslateUI uses its argument for every lookup, never the text of jazjaz. Both routines
// also switch Qt's own texts to the file's QtLocale (qt_translations.h).
void TranslateUI(QWidget& main, const std::string& langFile);

// Translates with the lenient lookup from a full path; a tag that is missing or has an empty
// text gives an empty caption. A file that cannot be opened throws dravik::Error naming it,
// before any caption changes. Returns true when the captions were set.
bool ApplyLanguage(QWidget& main, const std::string& langFileFullPath);

// The tags that every start asks the stored language for: the application title and every
// row of the translation table. A stored language file that lacks one is not used.
std::vector<std::string_view> tagsNeededAtStart();

// Sets one row's caption (exposed so the windows can show their built-in captions the same
// way). Does nothing when the row's window or control does not exist.
void setRowCaption(QWidget& main, const dravik::TranslationRow& row, const QString& text);

// The caption a row currently shows; std::nullopt when its window or control does not exist.
std::optional<QString> rowCaption(QWidget& main, const dravik::TranslationRow& row);

}  // namespace dravik::ui
