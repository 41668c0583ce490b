// Text from an archive (names) can hold line feeds or terminal escapes. Whatever the CLI prints
// as plain text goes through printable(), which shows such bytes as \xNN, so a name can neither
// split a line that scripts read nor drive the user's terminal.
#pragma once

#include <string>
#include <string_view>

namespace dravik::cli {

std::string printable(std::string_view text);

}  // namespace dravik::cli
