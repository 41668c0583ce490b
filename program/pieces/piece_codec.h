// One piece through the codec: a plain piece of at most 16384 bytes becomes one LZSS stream,
// and one stored stream becomes at most a piece of plain bytes. Builds, extraction and
// anything else that touches single pieces (a preview, a mount) go through this interface.
//
// MemoryPieceCodec is the reentrant in-memory codec, one rp_context per object. An object is
// used by one thread at a time; objects share nothing. (The codec's whole-file exports
// `zakoduj` and `odkoduj` wrap the same in-memory API for callers of the library.)
#pragma once

#include "common/error.h"
#include "format/format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct rp_context;

namespace dravik {

// Raised for a stored piece that the codec cannot turn into at most `cap` plain bytes. The
// message is the reason only; whoever reads the entry adds the archive and the entry.
class DamagedPiece : public Error {
public:
    using Error::Error;
};

// Raised for bytes that would take an entry past its entry_output_limit; none of them were
// written.
class OutputLimitReached : public DamagedPiece {
public:
    using DamagedPiece::DamagedPiece;
};

class PieceCodec {
public:
    virtual ~PieceCodec() = default;

    // Encodes one plain piece of 1..kPieceSize bytes into `out` (replacing its contents).
    // Throws Error when the codec fails or gives a stream that cannot be the encoding of the
    // piece (empty, or longer than the codec's own bound); such a stream is never returned.
    virtual void encode(const std::uint8_t* plain, std::size_t n, std::vector<std::uint8_t>& out) = 0;

    // Decodes the stored stream `stored` (n bytes) into `out`, which has room for `cap` bytes
    // (at most kPieceSize is useful), and returns the plain size. A stream that would expand to
    // more than `cap` bytes throws DamagedPiece (`index` names the piece in its message) and
    // leaves `out` unspecified; Error when the work files cannot be written or read.
    virtual std::size_t decode(std::size_t index, const std::uint8_t* stored, std::size_t n, std::uint8_t* out,
                               std::size_t cap) = 0;
};

class MemoryPieceCodec final : public PieceCodec {
public:
    MemoryPieceCodec();  // throws std::bad_alloc when the codec cannot make a context
    ~MemoryPieceCodec() override;
    MemoryPieceCodec(const MemoryPieceCodec&) = delete;
    MemoryPieceCodec& operator=(const MemoryPieceCodec&) = delete;

    void encode(const std::uint8_t* plain, std::size_t n, std::vector<std::uint8_t>& out) override;
    std::size_t decode(std::size_t index, const std::uint8_t* stored, std::size_t n, std::uint8_t* out,
                       std::size_t cap) override;

private:
    rp_context* ctx_;
};

// Throws Error unless a stream of `encoded_size` bytes can be the encoding of a piece of
// `plain_size` bytes; `what` names the source of the stream.
void check_encoded_length(std::size_t plain_size, std::size_t encoded_size, const std::string& what);

}  // namespace dravik
