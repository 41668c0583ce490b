// Placeholder until the codec lands: every call fails.
#include "ringpack.h"

extern "C" {
bool zakoduj(const char*, const char*) { return false; }
bool odkoduj(const char*, const char*) { return false; }
const char* rp_version(void) { return "0.0.0"; }
rp_context* rp_context_new(void) { return nullptr; }
void rp_context_free(rp_context*) {}
size_t rp_encode_bound(size_t n) { return n + (n + 7) / 8; }
bool rp_encode(rp_context*, const uint8_t*, size_t, uint8_t*, size_t, size_t*) { return false; }
bool rp_decode(rp_context*, const uint8_t*, size_t, uint8_t*, size_t, size_t*) { return false; }
}
