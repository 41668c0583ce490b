/*
 * Wraps the ringpack C codec for single pieces. Each MemoryPieceCodec owns one rp_context from
 * construction to destruction. encode sizes its output to rp_encode_bound and checks the length
 * the codec reports. decode turns any refusal by rp_decode into DamagedPiece.
 */
#include "pieces/piece_codec.h"

#include "ringpack.h"

#include <new>

namespace dravik {

namespace {

std::string expands_too_far(std::size_t index, std::size_t cap) {
    return "piece " + std::to_string(index) + " expands to more than " + std::to_string(cap) + " bytes";
}

}  // namespace

void check_encoded_length(std::size_t plain_size, std::size_t encoded_size, const std::string& what) {
    // A non-empty piece always encodes to at least one flag byte and one unit.
    if (encoded_size < 2 || encoded_size > rp_encode_bound(plain_size))
        throw Error(what + ": the codec gave " + std::to_string(encoded_size) + " bytes for a piece of " +
                    std::to_string(plain_size) + " bytes, which cannot be its encoding");
}

MemoryPieceCodec::MemoryPieceCodec() : ctx_(rp_context_new()) {
    // A null context is reported as out of memory, so an object never exists without a context.
    if (!ctx_) throw std::bad_alloc();
}

MemoryPieceCodec::~MemoryPieceCodec() { rp_context_free(ctx_); }

void MemoryPieceCodec::encode(const std::uint8_t* plain, std::size_t n, std::vector<std::uint8_t>& out) {
    // The buffer is first grown to the codec's worst case so rp_encode has room, then cut to the
    // bytes actually written.
    out.resize(rp_encode_bound(n));
    std::size_t written = 0;
    if (!rp_encode(ctx_, plain, n, out.data(), out.size(), &written))
        throw Error("codec: could not encode a piece of " + std::to_string(n) + " bytes");
    check_encoded_length(n, written, "codec");
    out.resize(written);
}

std::size_t MemoryPieceCodec::decode(std::size_t index, const std::uint8_t* stored, std::size_t n,
                                     std::uint8_t* out, std::size_t cap) {
    std::size_t plain = 0;
    // Every failure of rp_decode is reported as expansion past cap, e.g. index 3 and cap 16384
    // give "piece 3 expands to more than 16384 bytes".
    if (!rp_decode(ctx_, stored, n, out, cap, &plain)) throw DamagedPiece(expands_too_far(index, cap));
    return plain;
}

}  // namespace dravik
