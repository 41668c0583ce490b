/*
 * Starts dravik-cli, passing its streams, whether stderr is a terminal, and the mount commands to
 * run.
 */
#include "commands.h"

#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    dravik::cli::Console console{std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1};
    return dravik::cli::run(argc, argv, console, dravik::cli::add_mount_commands);
}
