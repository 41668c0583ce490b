// ringpack: the LZSS codec of the FS containers.
//
// Stream format: groups of one flag byte and up to eight units; flag bit k (LSB first)
// set = literal byte, clear = two-byte match (A, B): ring position A | (B >> 4) << 8,
// length (B & 15) + 3. A 4096-byte ring starts with spaces at 0..4077 and the first
// write at 4078. No header, no length, no end marker.
//
// Two faces over one codec:
//  * zakoduj / odkoduj: whole-file compression and expansion by path, the C ABI that the
//    program binds by symbol name. Each call uses its own private context, so calls may
//    overlap safely.
//  * the reentrant in-memory API (rp_*): one rp_context per caller (per thread); nothing
//    is shared between contexts, so different threads may code at the same time.
//
// Every call, of either face, starts as on a freshly loaded library (ring positions
// 4078..4112 cleared to zero), so the compressed bytes depend on the input alone.
#ifndef RINGPACK_H
#define RINGPACK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#if defined(__GNUC__)
#define RINGPACK_API __attribute__((visibility("default")))
#else
#define RINGPACK_API
#endif

// Compresses the file at `input_path` into `output_path` (created or truncated); files of
// any size are streamed. Returns false, touching nothing, when the input cannot be opened
// (or a path is NULL); returns false when the output cannot be created, with the input closed
// again and no file left open. Returns false too when reading the input or writing the output
// fails part-way (disk full, I/O error): the output then holds only what was coded before the
// failure and must not be used. Otherwise true. Both files are closed before returning.
RINGPACK_API bool zakoduj(const char* input_path, const char* output_path);

// Expands the stream in the file at `input_path` into `output_path`, with the same
// result and file rules as zakoduj. Any byte sequence is a valid stream: a damaged or
// foreign one expands to whatever its units describe (true); a unit cut short by the end of
// the input produces nothing. A match that reaches back before the first output byte reads
// the ring's initial content: spaces, or zeros at ring positions 4078..4095.
RINGPACK_API bool odkoduj(const char* input_path, const char* output_path);

// The codec's own version, "MAJOR.MINOR.PATCH". The stream format never changes with it.
RINGPACK_API const char* rp_version(void);

typedef struct rp_context rp_context;

// A coding context: the ring, the match-finding trees and their scratch (about 46 KB).
// Returns NULL only when memory is exhausted. A context may be reused for any number of calls,
// one at a time; what an earlier call left in it never changes a later call's output.
RINGPACK_API rp_context* rp_context_new(void);
RINGPACK_API void rp_context_free(rp_context* ctx);  // NULL is accepted

// Largest compressed size of `plain_size` input bytes: every unit a literal, plus one flag
// byte per group of eight. rp_encode never writes more than this.
RINGPACK_API size_t rp_encode_bound(size_t plain_size);

// Compresses `in[0..in_size)` into `out`, whose capacity `out_cap` must be at least
// rp_encode_bound(in_size). On success stores the compressed size in *out_size and returns
// true. Returns false, writing nothing through out_size, when an argument is NULL (in and out
// may be NULL when in_size is 0) or out_cap is too small.
RINGPACK_API bool rp_encode(rp_context* ctx, const uint8_t* in, size_t in_size,
                            uint8_t* out, size_t out_cap, size_t* out_size);

// Expands the stream `in[0..in_size)` into `out[0..out_cap)`. Never reads outside `in` nor
// writes outside `out`, whatever the input. Stores the number of bytes written in *out_size.
// Returns true when the whole stream was expanded; false when a NULL argument was given
// (*out_size untouched) or when the output would exceed out_cap: then *out_size is out_cap
// and `out` holds the first out_cap expanded bytes.
// A stream expands to at most 9 bytes per input byte (18 per two-byte match plus its flag
// share), so out_cap = 9 * in_size always suffices. Bytes of `out` past *out_size may have
// been overwritten (the expander copies in fixed-size steps). `in` and `out` must not overlap.
// `in` may be NULL when in_size is 0, `out` when out_cap is 0.
RINGPACK_API bool rp_decode(rp_context* ctx, const uint8_t* in, size_t in_size,
                            uint8_t* out, size_t out_cap, size_t* out_size);

#ifdef __cplusplus
}
#endif

#endif
