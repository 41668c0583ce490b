// Internal to the codec: the fixed numbers of the stream and the ring both sides model.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ringpack {

inline constexpr int kRingSize = 4096;      // positions 0..4095, arithmetic modulo this
inline constexpr int kRingMask = kRingSize - 1;
inline constexpr int kMaxMatch = 18;        // longest match, also the look-ahead
inline constexpr int kThreshold = 2;        // matches this short or shorter go out as literals
inline constexpr int kFirstWrite = kRingSize - kMaxMatch;  // 4078: where the first output byte lands
inline constexpr int kNil = kRingSize;      // empty tree link
inline constexpr std::uint8_t kInitialFill = 0x20;         // positions 0..kFirstWrite-1 start as spaces

// Ring positions kFirstWrite.. and the repeated copy past kRingSize start as zero, as on a
// freshly loaded library; a match that reaches back before the first output byte reads this.
inline constexpr std::uint8_t initial_ring_byte(int position) {
    return position < kFirstWrite ? kInitialFill : 0;
}

// Largest stream a group of eight units can take: flag byte plus eight two-byte matches.
inline constexpr std::size_t kMaxGroupBytes = 1 + 8 * 2;

}  // namespace ringpack
