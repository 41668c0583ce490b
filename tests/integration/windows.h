// The program's three windows as start-up creates them, for one test.
#pragma once

#include "shell/about_box.h"
#include "shell/build_tab.h"
#include "shell/extract_tab.h"
#include "shell/language_chooser.h"
#include "shell/main_window.h"
#include "shell/manual_view.h"

#include <memory>

namespace dravik::test {

using ui::AboutBox;
using ui::LanguageChooser;
using ui::MainWindow;

// main is declared first, so it is made before the chooser and about box that are built with it
// and is destroyed after them. The destructor detaches them from main before deleting them, about
// box first.
struct Windows {
    MainWindow main;
    std::unique_ptr<LanguageChooser> chooser;
    std::unique_ptr<AboutBox> about;

    Windows() {
        chooser = std::make_unique<LanguageChooser>(main);
        about = std::make_unique<AboutBox>(main);
        main.setSecondaryWindows(chooser.get(), about.get());
    }
    ~Windows() {
        main.setSecondaryWindows(nullptr, nullptr);
        about.reset();
        chooser.reset();
    }
};

}  // namespace dravik::test
