// The piece table of an entry stored in pieces (Version 2 or 3), walked slot by slot with every
// check a reader needs before it touches a piece. Extraction and the mount both walk it here,
// so they accept and refuse exactly the same tables.
//
// The EntryData begins with TableSize (int32) and TableSize / 8 slots. Refused, with a
// DamagedPiece whose message is the reason (the caller adds the archive and the entry):
//  * EntryData shorter than 4 bytes, a TableSize below 0 or past the EntryData, no slot at all;
//  * a slot whose PieceOffset lies outside the EntryData, whose StoredLength is below 0 or
//    above 65535, or whose stored piece reaches past the EntryData.
// A StoredLength of 0 is a raw piece: a whole piece, or what is left of the EntryData.
#pragma once

#include "archive/entry_layout.h"
#include "format/format.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace dravik {

struct TablePiece {
    std::size_t index = 0;
    std::uint64_t pos = 0;    // where its stored bytes begin in the EntryData
    std::size_t length = 0;   // stored bytes (raw: the plain bytes)
    bool encoded = false;     // one LZSS stream; otherwise raw
};

// Reads `n` bytes at `pos` of the EntryData (the walk keeps every read inside it).
using EntryDataReader = std::function<void(std::uint64_t pos, void* buffer, std::size_t n)>;

// Checks each slot of the table of an entry laid out as `layout` (stored in pieces: checked by
// check_entry_bounds, layout.format->pieces) in order from `first_slot` and hands it to `visit`
// before checking the next, so a visitor that stops (throws) reads no slot after its piece. A
// walk that goes on from where an earlier one stopped passes the first slot not yet visited;
// TableSize is checked again, the slots before it are not read. Slots are read 512 at a time,
// never into a buffer that grows with what the table claims. Whatever `read` or `visit` throws
// passes through. Returns normally only when every slot has been visited.
void walk_piece_table(const EntryLayout& layout, const EntryDataReader& read,
                      const std::function<void(const TablePiece&)>& visit, std::size_t first_slot = 0);

}  // namespace dravik
