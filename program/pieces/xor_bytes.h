// Battle Isle's data is XORed with one value byte by byte; the codec never sees it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik {

// XORs `n` bytes at `p` with `value`, eight at a time: for a Battle Isle entry a byte loop
// otherwise costs as much as expanding it. Applying it twice restores the bytes.
void xor_bytes(std::uint8_t* p, std::size_t n, std::uint8_t value);

}  // namespace dravik
