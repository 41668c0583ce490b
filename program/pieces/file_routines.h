// The two whole-file routines of the work-file way of extraction (pieces/entry_pieces.h).
// Both go through common/file_io.h and raise dravik::Error naming the file on any failure.
#pragma once

#include "common/file_io.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dravik {

// Appends the whole of `source` to the end of the file `name` inside `folder`, creating it
// when it does not exist (a symbolic link there is refused, not followed). An empty source
// leaves an existing destination unchanged; a missing source is an Error and creates nothing.
// Returns the number of bytes appended.
std::uint64_t AppendFile(const OutputFolder& folder, const std::string& name, const std::string& source);

// XORs every byte of the file `name` inside `folder` with `value`, in place (a symbolic link
// there is refused, not followed). Applying it twice with the same value restores the file;
// an empty file stays empty. A missing file is an Error.
void XorFile(const OutputFolder& folder, const std::string& name, std::uint8_t value);

// XORs `n` bytes at `p` with `value` (eight at a time: for a Battle Isle entry this otherwise
// costs as much as expanding it).
void xor_bytes(std::uint8_t* p, std::size_t n, std::uint8_t value);

}  // namespace dravik
