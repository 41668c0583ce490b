// Archive names and language files are Windows-1250 bytes. On disk and on screen they are
// UTF-8. Both directions use one mapping, so an extracted tree packs back to the same names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// Windows-1250 bytes to UTF-8. Never fails: the five byte values that Windows-1250 leaves
// undefined (0x81 0x83 0x88 0x90 0x98) map to the C1 control of the same value, so every
// byte string converts, and converts back unchanged.
std::string cp1250_to_utf8(std::string_view cp1250);

// UTF-8 to Windows-1250. std::nullopt when the text holds a character that has no
// Windows-1250 byte, or is not valid UTF-8; the caller then refuses the name.
std::optional<std::string> utf8_to_cp1250(std::string_view utf8);

}  // namespace dravik
