// Setting every caption of the three windows from a language file.
//
// Both routines walk the same 56-row translation table (lang/) from top to bottom and set
// the control that each row names: controls of the main window are found by objectName,
// the chooser's and the about box's through main.chooser() / main.about().
#pragma once

#include <string>

class TForm1;

namespace dravik::ui {

// Run once by the main window's first showing. When the settings store holds no key yet, it
// is created with Jazyk=english.jazyk and the interface is translated with that file; then
// the stored name is read back (empty when the key or the value is missing or the store
// cannot be opened for reading and writing) and TranslateUI runs with it.
// Throws dravik::Error when the key cannot be created or written on the very first start;
// the caller shows it and skips the rest of the first showing.
void translateAtFirstShowing(TForm1& main);

// Translates with the strict lookup, file name inside langs/. An empty name changes nothing.
// A file that cannot be opened deletes the stored choice, shows the built-in "Error" box and
// ends the program with code 0 (through the lang core's ending hook, so tests can catch it);
// a missing tag ends the program inside the strict lookup after the earlier rows were set.
void TranslateUI(TForm1& main, const std::string& langFile);

// Translates with the lenient lookup from a full path; a missing tag gives an empty caption.
// A file that cannot be opened throws dravik::Error naming it, before any caption changes.
// Returns true when the captions were set.
bool ApplyLanguage(TForm1& main, const std::string& langFileFullPath);

}  // namespace dravik::ui
