/*
 * Builds once, through iconv, a table from each Windows-1250 byte to its code point and the
 * reverse map, then converts in both directions by table lookup, encoding and decoding UTF-8 by
 * hand.
 */
#include "common/text_encoding.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace dravik {
namespace {

struct Cp1250Table {
    std::array<char32_t, 256> to_unicode{};
    std::unordered_map<char32_t, unsigned char> from_unicode;
};

// iconv is asked once for each of the 256 bytes; conversions then run on the table, which
// keeps them fast and makes the two directions exact inverses of each other.
const Cp1250Table& table() {
    static Cp1250Table t;
    static std::once_flag once;
    // The first caller builds the table while any others wait, so it is built once even when
    // threads convert at the same time.
    std::call_once(once, [] {
        iconv_t cd = iconv_open("UTF-32LE", "CP1250");
        for (int b = 0; b < 256; ++b) {
            char32_t cp = static_cast<char32_t>(b);
            // Bytes below 0x80 keep their own value without asking iconv; so does every byte when
            // iconv_open fails or the byte does not convert.
            if (b >= 0x80 && cd != reinterpret_cast<iconv_t>(-1)) {
                char in = static_cast<char>(b);
                unsigned char out[4] = {};
                char* inp = &in;
                char* outp = reinterpret_cast<char*>(out);
                size_t inleft = 1, outleft = 4;
                // outleft == 0 means exactly one four-byte UTF-32LE unit came out, assembled here
                // low byte first.
                if (iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<size_t>(-1) && outleft == 0)
                    cp = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
                // Resets the conversion state so that one byte's failure cannot affect the next.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
            t.to_unicode[b] = cp;
            // emplace keeps the first byte stored for a code point.
            t.from_unicode.emplace(cp, static_cast<unsigned char>(b));
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    });
    return t;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string cp1250_to_utf8(std::string_view cp1250) {
    const auto& t = table();
    std::string out;
    out.reserve(cp1250.size() + cp1250.size() / 4);
    for (unsigned char b : cp1250) {
        if (b < 0x80) out += static_cast<char>(b);
        else append_utf8(out, t.to_unicode[b]);
    }
    return out;
}

std::optional<std::string> utf8_to_cp1250(std::string_view utf8) {
    const auto& t = table();
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        // The lead byte gives the length; a continuation byte or 0xF8 and above as a lead gives 0
        // and is refused.
        int len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > utf8.size()) return std::nullopt;
        // Keeps the lead byte's payload bits: for C4 8D, len is 2, cp starts as 0x04 and becomes
        // (0x04 << 6) | 0x0D = 0x10D.
        char32_t cp = b0 & (0x7F >> len);
        for (int k = 1; k < len; ++k) {
            const auto bk = static_cast<unsigned char>(utf8[i + k]);
            if ((bk & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (bk & 0x3F);
        }
        const char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min_for_len[len]) return std::nullopt;  // overlong forms are not valid UTF-8
        auto it = t.from_unicode.find(cp);
        // A code point that no Windows-1250 byte maps to is refused.
        if (it == t.from_unicode.end()) return std::nullopt;
        out += static_cast<char>(it->second);
        i += len;
    }
    return out;
}

}  // namespace dravik
