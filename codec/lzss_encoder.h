// Internal to the codec: the greedy LZSS compressor with its 256 binary search trees.
//
// The trees decide which of several equally long matches is coded, so they and their
// tie-breaks are kept exactly: the first equally long match met on the path down a tree
// wins, and a full-length match hands its tree place to the newer position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lzss_format.h"

namespace ringpack {

// The compressor's state: the ring with its repeated head and the tree links. Links hold
// positions 0..kNil, so 16 bits are enough and keep the tables in the first-level cache.
// A node's two child links sit side by side, so one load fetches both.
struct EncoderTables {
    static constexpr int kRight = 0;  // taken when the new string compares equal or greater
    static constexpr int kLeft = 1;
    std::uint8_t ring[kRingSize + kMaxMatch - 1];  // 4096..4112 repeat 0..16 once written
    // child[kRingSize + 1 + b][kRight] is the root of the tree for first byte b; entry kNil
    // absorbs writes made through empty links.
    std::uint16_t child[kRingSize + 1 + 256][2];
    std::uint16_t parent[kRingSize + 1];
    // The nodes met by the last one or two insertions, scratch of one call. A degenerate tree
    // holds every position in one chain, so a path can be as long as the ring.
    std::uint16_t path[2][kRingSize + 1];
};

// Compresses in[0..in_size) into out, which has room for encode_bound(in_size) bytes.
// Returns the compressed size. Starts from the fresh-library state whatever `tables` held.
std::size_t encode_memory(EncoderTables& tables, const std::uint8_t* in, std::size_t in_size,
                          std::uint8_t* out);

// Compresses the rest of `in` into `out`. Returns false when reading or writing failed (the
// output then holds what was coded up to the failure); neither file is closed.
bool encode_file(EncoderTables& tables, std::FILE* in, std::FILE* out);

}  // namespace ringpack
