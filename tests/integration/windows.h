// The program's three windows as start-up creates them, for one test.
#pragma once

#include "integration/Tlogoform.h"
#include "shell/TForm1.h"
#include "shell/TForm3.h"

#include <memory>

namespace dravik::test {

struct Windows {
    TForm1 main;
    std::unique_ptr<TForm3> chooser;
    std::unique_ptr<Tlogoform> about;

    Windows() {
        chooser = std::make_unique<TForm3>(main);
        about = std::make_unique<Tlogoform>(main);
        main.setSecondaryWindows(chooser.get(), about.get());
    }
    ~Windows() {
        main.setSecondaryWindows(nullptr, nullptr);
        about.reset();
        chooser.reset();
    }
};

}  // namespace dravik::test
