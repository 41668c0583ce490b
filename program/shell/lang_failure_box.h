// What a failed lookup of the current language does in the desktop program: an error box
// with the built-in caption and text, then the process ends at once with the given code.
#pragma once

namespace dravik::ui {

// Installs the box-and-exit handler for GetLangText.
void install_lang_failure_box();

}  // namespace dravik::ui
