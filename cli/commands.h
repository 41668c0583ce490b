// dravik-cli: the scripting face of the core. Each command is added to the CLI11 app by its
// own file; run() parses, dispatches and maps failures to the exit status:
//   0 done; 1 the input or the disk refused (one line on stderr naming the file and the
//   reason); 2 wrong usage.
#pragma once

#include <iosfwd>

namespace CLI {
class App;
}

namespace dravik::cli {

// What a command writes to. `err_is_terminal` decides whether a progress bar is drawn.
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool err_is_terminal = false;
};

// info, list.
void add_read_commands(CLI::App& app, Console& console);
// extract, verify.
void add_extract_commands(CLI::App& app, Console& console);
// build.
void add_build_command(CLI::App& app, Console& console);
// diff. It sets `status` itself (0 same, 1 different, 2 trouble, as diff(1)) and reports its
// own failures; run() returns `status` when the command ran.
void add_diff_command(CLI::App& app, Console& console, int& status);

// mount, unmount. They need libfuse, which only the program itself links (the in-process
// tests do not), so main() hands them to run() instead of run() naming them.
void add_mount_commands(CLI::App& app, Console& console);
using CommandSet = void (*)(CLI::App& app, Console& console);

// The --jobs default of every command that works on several threads: one per processor, at
// least 1.
unsigned default_jobs();

// Runs one command line. Commands report failure by throwing dravik::Error (exit 1);
// usage errors exit 2. `more` adds commands of the program's own (mount). Never throws.
int run(int argc, const char* const* argv, Console& console, CommandSet more = nullptr);

}  // namespace dravik::cli
