/*
 * Copies the text byte for byte but turns each control byte below 0x20 and DEL (0x7F) into an
 * uppercase \xNN escape, leaving bytes from 0x80 up, and so UTF-8 sequences, untouched.
 */
#include "printable.h"

#include <cstdio>

namespace dravik::cli {

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace dravik::cli
