// Placeholder: the command is added when its core operation lands.
#include "commands.h"

namespace dravik::cli {
void add_extract_commands(CLI::App&, Console&) {}
}  // namespace dravik::cli
