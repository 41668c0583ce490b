// How many plain bytes a stored LZSS stream expands to, found by walking its units without
// expanding them: a mount needs every file's size before anyone reads it, and expanding a
// whole archive just to list it would cost as much as extracting it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace dravik {

// The plain size of the `n`-byte stream `stream`, counted exactly as PieceCodec::decode
// produces it: a flag byte, then per bit a literal (1 byte in, 1 out) or a match (2 bytes in,
// 3..18 out); a unit that is not whole at the end of the input ends the stream and counts
// nothing. std::nullopt when decode() with room for `cap` bytes would refuse the stream (its
// whole units add up to more than `cap`). Reads only stream[0..n).
std::optional<std::size_t> stream_plain_length(const std::uint8_t* stream, std::size_t n, std::size_t cap);

}  // namespace dravik
