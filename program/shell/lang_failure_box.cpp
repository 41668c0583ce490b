#include "shell/lang_failure_box.h"

#include "shell/cp1250_text.h"
#include "lang/lang_file.h"
#include "shell/dialogs.h"

#include <cstdlib>

namespace dravik::ui {

namespace {

class LangFailureBox final : public LangFailureHandler {
public:
    void show_error(const std::string& caption, const std::string& text) override {
        dialogs().messageBox(nullptr, fromCp1250(caption),
                             fromCp1250(text), BoxIcon::Error, BoxButtons::Ok);
    }
    [[noreturn]] void terminate(int exit_code) override {
        // Nothing of the program may run after the box: no event loop, no window handlers.
        std::_Exit(exit_code);
    }
};

}  // namespace

void install_lang_failure_box() {
    static LangFailureBox box;
    set_lang_failure_handler(&box);
}

}  // namespace dravik::ui
