#include "pieces/piece_codec.h"

#include "common/file_io.h"
#include "ringpack.h"

#include <new>

namespace dravik {

namespace {

std::string expands_too_far(std::size_t index, std::size_t cap) {
    return "piece " + std::to_string(index) + " expands to more than " + std::to_string(cap) + " bytes";
}

void write_whole(const std::string& path, const std::uint8_t* bytes, std::size_t n) {
    OutputFile f(path, OutputFile::Mode::Truncate);
    f.write(bytes, n);
    f.close();
}

}  // namespace

void check_encoded_length(std::size_t plain_size, std::size_t encoded_size, const std::string& what) {
    // A non-empty piece always encodes to at least one flag byte and one unit.
    if (encoded_size < 2 || encoded_size > rp_encode_bound(plain_size))
        throw Error(what + ": the codec gave " + std::to_string(encoded_size) + " bytes for a piece of " +
                    std::to_string(plain_size) + " bytes, which cannot be its encoding");
}

// ---- in memory

MemoryPieceCodec::MemoryPieceCodec() : ctx_(rp_context_new()) {
    if (!ctx_) throw std::bad_alloc();
}

MemoryPieceCodec::~MemoryPieceCodec() { rp_context_free(ctx_); }

void MemoryPieceCodec::encode(const std::uint8_t* plain, std::size_t n, std::vector<std::uint8_t>& out) {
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
    if (!rp_decode(ctx_, stored, n, out, cap, &plain)) throw DamagedPiece(expands_too_far(index, cap));
    return plain;
}

// ---- through the work files

WorkFilePieceCodec::WorkFilePieceCodec(WorkFolder folder) : folder_(std::move(folder)) {}

void WorkFilePieceCodec::encode(const std::uint8_t* plain, std::size_t n, std::vector<std::uint8_t>& out) {
    const std::string plain_path = folder_.file(kWorkPlainPiece);
    const std::string encoded_path = folder_.file(kWorkEncodedPiece);
    write_whole(plain_path, plain, n);
    // An earlier piece's stream must never pass for this one's when the codec fails.
    remove_file_quietly(encoded_path);
    if (!zakoduj(plain_path.c_str(), encoded_path.c_str()))
        throw Error(plain_path + ": the codec could not encode this piece");
    InputFile in(encoded_path);
    check_encoded_length(n, in.size(), encoded_path);
    out = in.read_at(0, static_cast<std::size_t>(in.size()));
}

void WorkFilePieceCodec::keep_raw(const std::uint8_t* bytes, std::size_t n) { write_whole(stored_path(), bytes, n); }

std::uint64_t WorkFilePieceCodec::decode_to_file(std::size_t index, const std::uint8_t* stored, std::size_t n,
                                                 std::size_t cap) {
    keep_raw(stored, n);
    // The codec only fails when it cannot open one of its two files: a work folder fault.
    if (!odkoduj(stored_path().c_str(), expanded_path().c_str()))
        throw Error(stored_path() + ": the codec could not expand it into " + expanded_path());
    remove_file_quietly(stored_path());
    const std::uint64_t size = InputFile(expanded_path()).size();
    if (size > cap) throw DamagedPiece(expands_too_far(index, cap));
    return size;
}

std::size_t WorkFilePieceCodec::decode(std::size_t index, const std::uint8_t* stored, std::size_t n,
                                       std::uint8_t* out, std::size_t cap) {
    const auto size = static_cast<std::size_t>(decode_to_file(index, stored, n, cap));
    if (size > 0) InputFile(expanded_path()).read_at(0, out, size);
    return size;
}

}  // namespace dravik
