// Taking pieces from earlier archives instead of encoding them again.
//
// Every piece is a stream of its own that starts from the codec's initial state, and the
// encoder is deterministic: the same encoder input (the plain piece, XORed with 212 for
// Battle Isle) always gives the same stream. A build may therefore copy the stored bytes of
// an old piece whose stored form expands to exactly the new piece's encoder input.
//
// Indexing: each archive is opened with all the checks of opening, and the piece table of every
// pieces entry is walked in catalogue order, slot by slot, until a slot that is bad (it or its
// stored piece lies outside the entry, or the piece does not expand within kPieceSize) or whose
// piece would take the entry past its output limit. Each stored piece is expanded to learn its
// encoder input; only a 64-bit hash of that input and where the stored bytes lie are kept, never
// the plain bytes. A piece the index cannot expand, or that lies outside its entry or the file,
// is left out; that is not an error.
//
// What records declare costs nothing: records sharing one EntryData (same Offset, PackedSize and
// Version) share one walk of its table, a later one only going on where an earlier one's limit
// stopped it, and a stored piece that many slots name is expanded once. Time and memory grow with
// the archive's bytes (some tens of bytes per distinct table and per distinct stored piece), not
// with the sizes its records declare nor the number of records pointing at the same bytes. The comparison is on encoder inputs,
// never on file bytes, so a piece of another game or layout can only match where its stored
// form really is the encoding of the new input.
//
// Taking (find): a hash hit is only a hint. The stored bytes are read again and accepted only
//  * for a stream: when it is whole (every unit complete, no flag byte without units, the
//    unused flag bits of its last group clear), no longer than an encoding can be, expands to
//    exactly the input, and the builder's choice would store a stream of that length (Chaser:
//    shorter than the piece, or 2 bytes for 1; Battle Isle: always);
//  * for a raw piece (Chaser builds only; Battle Isle stores every piece encoded): when its
//    bytes are exactly the input.
// A damaged or hostile old archive can therefore never put wrong bytes into a new one. A read
// that fails (the old file was truncated meanwhile) simply means "not found".
#pragma once

#include "format/format.h"
#include "common/file_io.h"
#include "common/progress.h"
#include "pieces/piece_codec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace dravik {

struct ReuseSource {
    std::string path;
    // true: an archive that cannot be opened throws (Error naming it); false: it is skipped
    // (a build target that is not an archive yet, or not at all).
    bool required = true;
};

class PieceReuse {
public:
    enum class Found { None, Stream, Raw };

    // Opens and indexes `sources` for a build of `game`; `codec` expands the old pieces.
    // Breathes after every entry and throws Cancelled when asked to stop.
    PieceReuse(fs::Game game, const std::vector<ReuseSource>& sources, PieceCodec& codec,
               Progress& progress = silent_progress());

    // Pieces that may be taken (distinct encoder inputs).
    std::size_t indexed() const { return index_.size(); }

    // Looks for stored bytes that hold the encoder input `input` (1..kPieceSize bytes) as the
    // build would store it; on success puts them into `stored` and says whether they are a
    // stream or a raw piece. `codec` checks a stream by expanding it. Safe to call from several
    // threads at once, each with its own codec.
    Found find(const std::uint8_t* input, std::size_t n, PieceCodec& codec, std::vector<std::uint8_t>& stored) const;

private:
    struct Location {
        std::uint32_t archive;
        std::uint32_t length;  // stored bytes (raw: the plain size)
        std::uint64_t offset;  // in the archive file
        bool raw;
    };
    void index_archive(std::uint32_t number, const std::string& path, PieceCodec& codec, Progress& progress);
    void add(std::uint64_t hash, const Location& where);

    fs::Game game_;
    std::vector<std::unique_ptr<InputFile>> archives_;
    std::unordered_map<std::uint64_t, Location> index_;
};

// The index's hash of an encoder input (its length included).
std::uint64_t piece_hash(const std::uint8_t* bytes, std::size_t n);

}  // namespace dravik
