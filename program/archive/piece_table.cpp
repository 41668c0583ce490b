/*
 * Checks an entry's piece table slot by slot and hands each checked slot to a visitor as a
 * TablePiece; any damage throws DamagedPiece with a reason. TableSize comes from the first four
 * bytes. The slots are then fetched in batches through the caller's reader, so memory stays
 * bounded whatever TableSize claims.
 */
#include "archive/piece_table.h"

#include "pieces/piece_codec.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dravik {

namespace {
[[noreturn]] void damaged(const std::string& reason) { throw DamagedPiece(reason); }
}  // namespace

void walk_piece_table(const EntryLayout& layout, const EntryDataReader& read,
                      const std::function<void(const TablePiece&)>& visit, std::size_t first_slot) {
    const std::uint64_t packed = layout.packed;
    if (packed < 4) damaged("its data (" + std::to_string(packed) + " bytes) is too short for a piece table");
    std::uint8_t first[4];
    read(0, first, 4);
    // TableSize is signed on disk. A negative value, or one past the EntryData, is refused before
    // it is used as a count.
    const std::int32_t table_size = fs::get_i32(first);
    if (table_size < 0 || static_cast<std::uint64_t>(table_size) > packed)
        damaged("its piece table (" + std::to_string(table_size) + " bytes) does not fit its data (" +
                std::to_string(packed) + " bytes)");
    // Integer division ignores a trailing partial slot.
    const std::size_t slots = static_cast<std::size_t>(table_size) / fs::kSlotSize;
    if (slots == 0) damaged("its piece table holds no pieces");

    constexpr std::size_t kSlotsPerRead = 512;
    std::vector<std::uint8_t> table;
    // read_to starts at first_slot, so the first pass always fills the buffer. For example, with
    // first_slot 600 and 1500 slots, the reads cover slots 600–1111 and then 1112–1499.
    std::size_t read_from = first_slot, read_to = first_slot;  // the slots in `table`
    for (std::size_t k = first_slot; k < slots; ++k) {
        if (k == read_to) {
            read_from = k;
            read_to = std::min(slots, k + kSlotsPerRead);
            table.resize((read_to - read_from) * fs::kSlotSize);
            read(k * fs::kSlotSize, table.data(), table.size());
        }
        const fs::PieceSlot slot = fs::read_slot(*layout.format, &table[(k - read_from) * fs::kSlotSize]);
        if (slot.piece_offset < 0 || static_cast<std::uint64_t>(slot.piece_offset) > packed)
            damaged("piece " + std::to_string(k) + " starts at " + std::to_string(slot.piece_offset) +
                    ", outside its data (" + std::to_string(packed) + " bytes)");
        if (slot.stored_length < 0 || slot.stored_length > fs::kMaxStoredLength)
            damaged("piece " + std::to_string(k) + " has an impossible stored length " +
                    std::to_string(slot.stored_length));
        TablePiece piece;
        piece.index = k;
        piece.pos = static_cast<std::uint64_t>(slot.piece_offset);
        piece.encoded = slot.stored_length > 0;
        if (piece.encoded) {
            // piece.pos is at most packed, checked above, so packed - pos cannot wrap; comparing
            // against it avoids the overflow that pos + length could cause.
            if (static_cast<std::uint64_t>(slot.stored_length) > packed - piece.pos)
                damaged("piece " + std::to_string(k) + " (" + std::to_string(slot.stored_length) + " bytes at " +
                        std::to_string(piece.pos) + ") reaches past its data (" + std::to_string(packed) + " bytes)");
            piece.length = static_cast<std::size_t>(slot.stored_length);
        } else {
            // A raw piece is a whole kPieceSize or the rest of the EntryData; a piece starting
            // exactly at its end gets length 0.
            piece.length = static_cast<std::size_t>(std::min<std::uint64_t>(fs::kPieceSize, packed - piece.pos));
        }
        visit(piece);
    }
}

}  // namespace dravik
