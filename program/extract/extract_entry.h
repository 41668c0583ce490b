// ExtractEntry: one catalogue entry written out as a plain file.
//
// The EntryData is checked before it is used: an entry whose data lies outside the archive,
// whose piece table is empty or reaches past its EntryData, whose slots point outside it or
// give a StoredLength below 0 or above 65535, whose Version is not 1, 2 or 3, a piece that
// expands to more than 16384 bytes (or that the codec cannot expand), or an entry that would
// expand to more than entry_output_limit(UnpackedSize) bytes (format/format.h; writing stops
// before the byte that would cross it, and a stored Version 1 entry is refused by its record) is
// refused with an ArchiveError of kind EntryDamaged naming the archive, the entry and the reason.
// An entry refused by its record alone leaves an earlier file at the target untouched; any
// later failure, a stop request (Cancelled) or a full disk included, removes the target: a
// file that is there after ExtractEntry failed is never a truncated one.
//
// A piece that expands to fewer bytes than it should, or pieces that add up to another size
// than UnpackedSize within that bound, are not errors: the returned size shows it and the
// caller decides.
#pragma once

#include "archive/catalogue.h"
#include "archive/entry_layout.h"
#include "common/file_io.h"
#include "common/progress.h"
#include "pieces/entry_pieces.h"

#include <cstdint>
#include <string>

namespace dravik {

// Writes `entry` of the open `archive` to `target` and returns the size of the file written.
// The target is reached only through its folder handle, so no symbolic link below that folder
// is followed, even one swapped in while writing; any file there is replaced, never appended
// to, and a symbolic link there is replaced by the file, not followed. `target` empty
// (EntryTarget{}): the entry is decoded and checked but nothing is written (a verification).
// An empty entry (both sizes 0) reads nothing of the archive, whatever its Offset and Version.
// Reports the entry's gauge (Gauge::Entry, 0..UnpackedSize) and a checkpoint after every
// piece (Cancelled when the face asks to stop).
std::uint64_t ExtractEntry(const InputFile& archive, const FileEntry& entry, const EntryTarget& target,
                           EntryPieces& pieces, Progress& progress);

}  // namespace dravik
