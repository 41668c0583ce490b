#include "format/stream_shape.h"

#include <bit>

namespace dravik {

namespace {

// Bytes a match unit adds: its length nibble plus the shortest match, 3.
inline std::size_t match_length(const std::uint8_t* unit) { return static_cast<std::size_t>(unit[1] & 0x0F) + 3; }

}  // namespace

bool stream_is_whole(const std::uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const unsigned flags = s[i];
        // A whole group is its flag byte, one byte per literal and two per match.
        const std::size_t group = 17 - static_cast<std::size_t>(std::popcount(flags));
        if (n - i >= group) {
            i += group;
            continue;
        }
        // The last group, short of eight units: walk it unit by unit.
        ++i;
        for (int bit = 0; bit < 8; ++bit) {
            if (i == n) return bit > 0 && (flags >> bit) == 0;
            if ((flags >> bit) & 1u) {
                i += 1;
            } else {
                if (n - i < 2) return false;
                i += 2;
            }
        }
    }
    return true;
}

std::optional<std::size_t> stream_plain_length(const std::uint8_t* s, std::size_t n, std::size_t cap) {
    std::size_t i = 0;
    std::size_t plain = 0;
    while (i < n) {
        const unsigned flags = s[i];
        // A whole group is its flag byte, one byte per literal and two per match.
        const std::size_t literals = static_cast<std::size_t>(std::popcount(flags));
        const std::size_t group = 1 + literals + 2 * (8 - literals);
        if (n - i >= group) {
            std::size_t at = i + 1;
            std::size_t added = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if ((flags >> bit) & 1u) {
                    at += 1;
                    added += 1;
                } else {
                    added += match_length(s + at);
                    at += 2;
                }
            }
            // The codec refuses a unit that does not fit: the group as a whole fits or one of
            // its units is the one refused.
            if (added > cap - plain) return std::nullopt;
            plain += added;
            i = at;
            continue;
        }
        // The last group, short of a whole one: unit by unit until the input runs out.
        ++i;
        for (int bit = 0; bit < 8; ++bit) {
            std::size_t adds;
            if ((flags >> bit) & 1u) {
                if (i >= n) return plain;
                adds = 1;
                i += 1;
            } else {
                if (n - i < 2) return plain;
                adds = match_length(s + i);
                i += 2;
            }
            if (adds > cap - plain) return std::nullopt;
            plain += adds;
        }
    }
    return plain;
}

}  // namespace dravik
