#include "shell/lang_failure_box.h"

#include "common/text_encoding.h"
#include "lang/lang_file.h"
#include "shell/dialogs.h"

#include <cstdlib>

namespace dravik::ui {

namespace {

class LangFailureBox final : public LangFailureHandler {
public:
    void show_error(const std::string& caption, const std::string& text) override {
        dialogs().messageBox(nullptr, QString::fromStdString(cp1250_to_utf8(caption)),
                             QString::fromStdString(cp1250_to_utf8(text)), BoxIcon::Error, BoxButtons::Ok);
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
