// Internal to the codec: the LZSS expander.
//
// It keeps no ring: a match reads straight from the output already produced, which lies at a
// fixed distance behind the write position, and from the ring's initial content while the
// output is shorter than that distance. That gives the same bytes as a ring model, with
// plain copies instead of modulo arithmetic per byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ringpack {

// Where an expansion stands between two calls of expand_units.
struct ExpandCursor {
    std::uint32_t flags = 0;  // flag byte of the current group; bits above 7 count its units
    std::uint64_t base = 0;   // output index of buf[0]
};

enum class ExpandStop {
    NeedInput,  // the next unit is not whole in the input (nothing of it was consumed)
    NeedRoom,   // the next unit is whole but does not fit into buf[op..cap) (nothing consumed)
};

// Expands whole units from in[ip..in_size) into buf[op..cap), advancing ip and op.
// buf[0..op) holds the output from index cursor.base on; it must include the last 4096 output
// bytes (or all of them while fewer were produced), i.e. base is 0 or at most output - 4096.
// Writes only inside buf[op..cap); may scribble up to 17 bytes past the new op (still inside cap).
ExpandStop expand_units(ExpandCursor& cursor, const std::uint8_t* in, std::size_t in_size,
                        std::size_t& ip, std::uint8_t* buf, std::size_t& op, std::size_t cap);

// After NeedRoom: expands as much of that one unit as fits and fills buf up to cap.
void expand_partial_unit(ExpandCursor& cursor, const std::uint8_t* in, std::size_t in_size,
                         std::size_t ip, std::uint8_t* buf, std::size_t op, std::size_t cap);

}  // namespace ringpack
