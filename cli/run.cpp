/*
 * Builds the dravik-cli parser, registers the read, extract, build and diff commands plus any
 * extra set, then parses the arguments, which also runs the chosen command's callback. The outcome
 * becomes the exit status: diff's own status or 0 on success, 2 for a usage error, and 1 for any
 * exception thrown while a command runs.
 */
#include "commands.h"

#include "common/error.h"
#include "printable.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <ostream>
#include <string>

namespace dravik::cli {


int run(int argc, const char* const* argv, Console& console, CommandSet more) {
    CLI::App app{"Opens, extracts and builds the .fs and .addon containers of Battle Isle - The Andosia War and Chaser.",
                 "dravik-cli"};
    app.set_version_flag("--version", std::string("dravik-cli ") + DRAVIK_VERSION);
    // Exactly one subcommand is required, so a bare invocation is a parse error and exits with 2.
    app.require_subcommand(1);
    add_read_commands(app, console);
    add_extract_commands(app, console);
    add_build_command(app, console);
    int own_status = 0;  // set by a command with an exit status of its own (diff)
    add_diff_command(app, console, own_status);
    if (more) more(app, console);
    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& e) {
            // --help and --version end here as "successes" with exit code 0.
            int code = app.exit(e, console.out, console.err);
            return code == 0 ? 0 : 2;
        }
    } catch (const dravik::Error& e) {
        // Error messages can quote archive names, so they are escaped like any other printed text.
        console.err << "dravik-cli: " << printable(e.what()) << std::endl;
        return 1;
    } catch (const std::bad_alloc&) {
        console.err << "dravik-cli: out of memory" << std::endl;
        return 1;
    } catch (const std::exception& e) {
        console.err << "dravik-cli: " << printable(e.what()) << std::endl;
        return 1;
    }
    return own_status;
}

}  // namespace dravik::cli
