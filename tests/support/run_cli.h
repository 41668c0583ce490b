// Runs one dravik-cli command line in-process and captures what it printed.
#pragma once

#include "commands.h"

#include <sstream>
#include <string>
#include <vector>

namespace dravik::test {

struct CliResult {
    int code;
    std::string out, err;
};

// `args` are the words after the program name. `terminal` pretends stderr is a terminal, so the
// progress bar is drawn.
inline CliResult run_cli(std::vector<std::string> args, bool terminal = false) {
    args.insert(args.begin(), "dravik-cli");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    cli::Console console{out, err, terminal};
    int code = cli::run(static_cast<int>(argv.size()), argv.data(), console);
    return {code, out.str(), err.str()};
}

}  // namespace dravik::test
