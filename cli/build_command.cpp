// Placeholder: the command is added when its core operation lands.
#include "commands.h"

namespace dravik::cli {
void add_build_command(CLI::App&, Console&) {}
}  // namespace dravik::cli
