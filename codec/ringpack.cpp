// The C API: the reentrant in-memory face and the two whole-file exports over it.
#include "ringpack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "lzss_decoder.h"
#include "lzss_encoder.h"
#include "lzss_format.h"

struct rp_context {
    ringpack::EncoderTables tables;
};
static_assert(std::is_trivially_default_constructible_v<rp_context>);

namespace {

// The library allocates with plain malloc so that it needs nothing of the C++ run time; every
// type it allocates is trivially constructible.
struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};

constexpr std::size_t kInputBlock = 64 * 1024;
constexpr std::size_t kOutputBlock = 64 * 1024;

// Opens both files the way the exports promise: the output is created only once the input is
// open, and a failure leaves nothing open.
struct OpenFiles {
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;

    bool open(const char* input_path, const char* output_path) {
        if (!input_path || !output_path) return false;
        in = std::fopen(input_path, "rb");
        if (!in) return false;
        out = std::fopen(output_path, "wb");
        if (!out) {
            std::fclose(in);
            in = nullptr;
            return false;
        }
        return true;
    }
    // False when closing lost buffered output.
    bool close() {
        bool ok = true;
        if (in) std::fclose(in);
        if (out && std::fclose(out) != 0) ok = false;
        in = out = nullptr;
        return ok;
    }
    ~OpenFiles() { close(); }
};

// Expands the whole of `in` into `out` through a window that keeps the last 4096 output
// bytes as the history of the next matches.
bool expand_file(std::FILE* in, std::FILE* out) {
    struct Buffers {
        std::uint8_t input[kInputBlock + ringpack::kMaxGroupBytes];
        std::uint8_t window[ringpack::kRingSize + kOutputBlock];
    };
    std::unique_ptr<Buffers, FreeMemory> b(static_cast<Buffers*>(std::malloc(sizeof(Buffers))));
    if (!b) return false;

    ringpack::ExpandCursor cursor;
    std::size_t kept = 0;  // unconsumed bytes of an unfinished unit at the front of b->input
    std::size_t op = 0;
    std::size_t flushed = 0;
    bool ok = true;
    const std::size_t cap = sizeof b->window;
    for (;;) {
        const std::size_t n = std::fread(b->input + kept, 1, kInputBlock, in);
        if (n == 0) {
            if (std::ferror(in)) ok = false;
            break;  // whatever is kept is a unit cut short by the end: it produces nothing
        }
        const std::size_t in_size = kept + n;
        std::size_t ip = 0;
        while (ringpack::expand_units(cursor, b->input, in_size, ip, b->window, op, cap) ==
               ringpack::ExpandStop::NeedRoom) {
            if (std::fwrite(b->window + flushed, 1, op - flushed, out) != op - flushed) ok = false;
            std::memmove(b->window, b->window + op - ringpack::kRingSize, ringpack::kRingSize);
            cursor.base += op - ringpack::kRingSize;
            op = flushed = ringpack::kRingSize;
        }
        kept = in_size - ip;
        std::memmove(b->input, b->input + ip, kept);
    }
    if (std::fwrite(b->window + flushed, 1, op - flushed, out) != op - flushed) ok = false;
    return ok;
}

}  // namespace

extern "C" {

RINGPACK_API const char* rp_version(void) { return "1.0.0"; }

RINGPACK_API rp_context* rp_context_new(void) { return static_cast<rp_context*>(std::malloc(sizeof(rp_context))); }

RINGPACK_API void rp_context_free(rp_context* ctx) { std::free(ctx); }

RINGPACK_API size_t rp_encode_bound(size_t plain_size) {
    const size_t flags = plain_size / 8 + (plain_size % 8 != 0);
    if (plain_size > std::numeric_limits<size_t>::max() - flags) return std::numeric_limits<size_t>::max();
    return plain_size + flags;
}

RINGPACK_API bool rp_encode(rp_context* ctx, const uint8_t* in, size_t in_size, uint8_t* out, size_t out_cap,
                            size_t* out_size) {
    if (!ctx || (!in && in_size != 0) || !out_size) return false;
    const size_t bound = rp_encode_bound(in_size);
    if (out_cap < bound || (!out && bound != 0)) return false;
    *out_size = in_size == 0 ? 0 : ringpack::encode_memory(ctx->tables, in, in_size, out);
    return true;
}

RINGPACK_API bool rp_decode(rp_context* ctx, const uint8_t* in, size_t in_size, uint8_t* out, size_t out_cap,
                            size_t* out_size) {
    if (!ctx || (!in && in_size != 0) || (!out && out_cap != 0) || !out_size) return false;
    ringpack::ExpandCursor cursor;
    size_t ip = 0;
    size_t op = 0;
    if (in_size == 0 ||
        ringpack::expand_units(cursor, in, in_size, ip, out, op, out_cap) == ringpack::ExpandStop::NeedInput) {
        *out_size = op;
        return true;
    }
    ringpack::expand_partial_unit(cursor, in, in_size, ip, out, op, out_cap);
    *out_size = out_cap;
    return false;
}

RINGPACK_API bool zakoduj(const char* input_path, const char* output_path) {
    std::unique_ptr<rp_context, FreeMemory> ctx(rp_context_new());
    if (!ctx) return false;
    OpenFiles files;
    if (!files.open(input_path, output_path)) return false;
    const bool coded = ringpack::encode_file(ctx->tables, files.in, files.out);
    return files.close() && coded;
}

RINGPACK_API bool odkoduj(const char* input_path, const char* output_path) {
    OpenFiles files;
    if (!files.open(input_path, output_path)) return false;
    const bool expanded = expand_file(files.in, files.out);
    return files.close() && expanded;
}

}  // extern "C"
