// Placeholder: the command is added when its core operation lands.
#include "commands.h"

namespace dravik::cli {
void add_read_commands(CLI::App&, Console&) {}
}  // namespace dravik::cli
