// The shape of one stored LZSS stream, known without expanding it: how long a stream can be,
// whether a stream is whole, and how many plain bytes it expands to. Every reader and writer of
// pieces asks here: the builder and the reuse index for the longest stream, the reuse index
// whether an old stream is exactly what an encoder writes, the mount for a file's size before
// anyone reads it (expanding a whole archive just to list it would cost as much as extracting
// it).
//
// A stream is groups of a flag byte and then eight units, one per flag bit from the lowest: a
// set bit a literal (1 byte in, 1 out), a clear bit a match (2 bytes in, 3..18 out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace dravik {

// The longest stream an encoding of `n` plain bytes can be: every unit a literal, one flag byte
// for every eight. The codec's own rp_encode_bound says the same (a test holds them together).
inline constexpr std::size_t longest_stream(std::size_t n) { return n + (n + 7) / 8; }

// Whether `n` bytes form a stream with every unit complete, no group without a unit, and the
// flag bits of its last group's missing units clear: what the encoder writes, and nothing
// that only happens to expand to the same bytes with something left over.
bool stream_is_whole(const std::uint8_t* stream, std::size_t n);

// The plain size of the `n`-byte stream `stream`, counted exactly as PieceCodec::decode
// produces it: a flag byte, then per bit a literal (1 byte in, 1 out) or a match (2 bytes in,
// 3..18 out); a unit that is not whole at the end of the input ends the stream and counts
// nothing. std::nullopt when decode() with room for `cap` bytes would refuse the stream (its
// whole units add up to more than `cap`). Reads only stream[0..n).
std::optional<std::size_t> stream_plain_length(const std::uint8_t* stream, std::size_t n, std::size_t cap);

}  // namespace dravik
