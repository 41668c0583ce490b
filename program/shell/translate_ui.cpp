#include "shell/translate_ui.h"

namespace dravik::ui {

void translateAtFirstShowing(TForm1&) {}

void TranslateUI(TForm1&, const std::string&) {}

bool ApplyLanguage(TForm1&, const std::string&) { return false; }

}  // namespace dravik::ui
