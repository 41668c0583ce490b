#include "commands.h"

#include "common/error.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <ostream>
#include <string>

namespace dravik::cli {

namespace {

// A failure is one line on stderr. Names from an archive may hold line feeds or terminal
// escapes; they are shown as \xNN so they can neither split the line nor drive the terminal.
std::string one_line(const char* message) {
    std::string out;
    for (const char* p = message; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

int run(int argc, const char* const* argv, Console& console) {
    CLI::App app{"Opens, extracts and builds the .fs and .addon containers of Battle Isle - The Andosia War and Chaser.",
                 "dravik-cli"};
    app.set_version_flag("--version", std::string("dravik-cli ") + DRAVIK_VERSION);
    app.require_subcommand(1);
    add_read_commands(app, console);
    add_extract_commands(app, console);
    add_build_command(app, console);
    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& e) {
            // --help and --version end here as "successes" with exit code 0.
            int code = app.exit(e, console.out, console.err);
            return code == 0 ? 0 : 2;
        }
    } catch (const dravik::Error& e) {
        console.err << "dravik-cli: " << one_line(e.what()) << std::endl;
        return 1;
    } catch (const std::bad_alloc&) {
        console.err << "dravik-cli: out of memory" << std::endl;
        return 1;
    } catch (const std::exception& e) {
        console.err << "dravik-cli: " << one_line(e.what()) << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace dravik::cli
