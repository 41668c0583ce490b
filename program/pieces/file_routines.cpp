/*
 * Copies or XORs whole files block by block through the file_io wrappers. AppendFile opens the
 * source before creating the destination, then append_whole reads fixed-size blocks by offset and
 * writes each one at the destination's end. XorFile opens one file both for reading and in Update
 * mode, and xor_whole rewrites each block at the offset it was read from. Both close the output
 * after the last block.
 */
#include "pieces/file_routines.h"

#include "common/file_io.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dravik {

namespace {
constexpr std::size_t kAppendBlock = 16384;
constexpr std::size_t kXorBlock = 20480;
}  // namespace

void xor_bytes(std::uint8_t* p, std::size_t n, std::uint8_t value) {
    // Multiplying by a word with 1 in every byte repeats value into all eight bytes, so one 64-bit
    // XOR covers eight bytes: 0x5A gives 0x5A5A5A5A5A5A5A5A.
    const std::uint64_t wide = 0x0101010101010101ull * value;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        // memcpy in and out instead of a pointer cast, because p need not be aligned to eight
        // bytes.
        std::memcpy(&w, p + i, 8);
        w ^= wide;
        std::memcpy(p + i, &w, 8);
    }
    // The 0..7 bytes left over: n = 13 takes one wide step and leaves 5 here.
    for (; i < n; ++i) p[i] ^= value;
}

namespace {

std::uint64_t append_whole(const InputFile& in, OutputFile out) {
    std::vector<std::uint8_t> block(kAppendBlock);
    std::uint64_t total = 0;
    for (std::uint64_t at = 0; at < in.size();) {
        // The last block is whatever remains: a 40000-byte source gives 16384, 16384 and 7232; an
        // empty source skips the loop and writes nothing.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), in.size() - at));
        in.read_at(at, block.data(), n);
        out.write(block.data(), n);
        at += n;
        total += n;
    }
    out.close();
    return total;
}

void xor_whole(const InputFile& in, OutputFile out, std::uint8_t value) {
    std::vector<std::uint8_t> block(kXorBlock);
    for (std::uint64_t at = 0; at < in.size();) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), in.size() - at));
        in.read_at(at, block.data(), n);
        xor_bytes(block.data(), n, value);
        // Writing at the same offset overwrites the block, so the file keeps its size.
        out.write_at(at, block.data(), n);
        at += n;
    }
    out.close();
}

}  // namespace

// The source is opened first so that a missing source leaves no new destination behind.
std::uint64_t AppendFile(const OutputFolder& folder, const std::string& name, const std::string& source) {
    InputFile in(source);
    return append_whole(in, OutputFile(folder, name, OutputFile::Mode::Append));
}

// Each block is written back where it was read (not appended: O_APPEND would ignore the offset).
void XorFile(const OutputFolder& folder, const std::string& name, std::uint8_t value) {
    InputFile in(folder, name);
    // Both handles name the same file; each block is read before it is written back, so no byte is
    // XORed twice.
    xor_whole(in, OutputFile(folder, name, OutputFile::Mode::Update), value);
}

}  // namespace dravik
