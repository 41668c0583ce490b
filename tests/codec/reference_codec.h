// A deliberately plain LZSS coder, written step by step from the codec's description with
// static tables and simple loops, as the yardstick for the library's tuned one.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace codec_test::reference {

// Ring positions wrap by masking with N - 1, so N must stay a power of two.
constexpr int N = 4096;
// Longest match and look-ahead size. Stored lengths run from THRESHOLD + 1 to F, so length minus
// three fits in four bits.
constexpr int F = 18;
// Matches of THRESHOLD bytes or fewer are sent as literals.
constexpr int THRESHOLD = 2;
// NIL is index N, one past the last ring position. lson and dad have a slot at N, so writes
// through a NIL child in insert_string and delete_string land in that spare slot.
constexpr int NIL = N;

// As on a freshly loaded library: zero everywhere, then each call fills its spaces.
struct State {
    // The F - 1 bytes past N mirror ring[0..F-2], so comparing F bytes from any position never has
    // to wrap.
    std::uint8_t ring[N + F - 1];
    std::int32_t lson[N + 1];
    // Entries N + 1 to N + 256 are roots, one for each first byte; a root's right child is the top
    // of that byte's tree.
    std::int32_t rson[N + 257];
    std::int32_t dad[N + 1];
    int match_position;
    int match_length;
};

// Walks the tree for the string's first byte. At each node it compares up to F bytes, takes the
// sign of the first difference as the branch and keeps the longest match with its node. On a full
// F-byte match r replaces the old node, so later matches point at the newer copy.
inline void insert_string(State& st, int r) {
    int cmp = 1;
    const std::uint8_t* key = &st.ring[r];
    int p = N + 1 + key[0];
    st.rson[r] = st.lson[r] = NIL;
    st.match_length = 0;
    for (;;) {
        if (cmp >= 0) {
            if (st.rson[p] != NIL) {
                p = st.rson[p];
            } else {
                st.rson[p] = r;
                st.dad[r] = p;
                return;
            }
        } else {
            if (st.lson[p] != NIL) {
                p = st.lson[p];
            } else {
                st.lson[p] = r;
                st.dad[r] = p;
                return;
            }
        }
        int i;
        // Byte 0 is skipped because every string in one tree shares it; leaving the loop with i
        // means i equal bytes.
        for (i = 1; i < F; i++) {
            cmp = int(key[i]) - int(st.ring[p + i]);
            if (cmp != 0) break;
        }
        if (i > st.match_length) {
            st.match_position = p;
            st.match_length = i;
            if (i >= F) break;
        }
    }
    // Puts r in p's place: r takes p's parent and both children, those nodes are pointed back at
    // r, and p is marked as out of the tree.
    st.dad[r] = st.dad[p];
    st.lson[r] = st.lson[p];
    st.rson[r] = st.rson[p];
    st.dad[st.lson[p]] = r;
    st.dad[st.rson[p]] = r;
    if (st.rson[st.dad[p]] == p) st.rson[st.dad[p]] = r;
    else st.lson[st.dad[p]] = r;
    st.dad[p] = NIL;
}

// Removes the string at p from its tree. A node with two children is replaced by the rightmost
// node of its left subtree, after that node's own left child has moved up into its spot.
inline void delete_string(State& st, int p) {
    // Positions never inserted, or already replaced in insert_string, have dad NIL and are
    // skipped.
    if (st.dad[p] == NIL) return;
    int q;
    if (st.rson[p] == NIL) {
        q = st.lson[p];
    } else if (st.lson[p] == NIL) {
        q = st.rson[p];
    } else {
        q = st.lson[p];
        if (st.rson[q] != NIL) {
            while (st.rson[q] != NIL) q = st.rson[q];
            st.rson[st.dad[q]] = st.lson[q];
            st.dad[st.lson[q]] = st.dad[q];
            st.lson[q] = st.lson[p];
            st.dad[st.lson[p]] = q;
        }
        st.rson[q] = st.rson[p];
        st.dad[st.rson[p]] = q;
    }
    st.dad[q] = st.dad[p];
    if (st.rson[st.dad[p]] == p) st.rson[st.dad[p]] = q;
    else st.lson[st.dad[p]] = q;
    st.dad[p] = NIL;
}

inline std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& input) {
    static State st;
    // Zeroed on every call, so ring bytes this call never writes read as zeros in comparisons.
    // That includes the mirror area and the look-ahead past a short input.
    std::memset(&st, 0, sizeof st);
    std::vector<std::uint8_t> out;
    std::size_t next = 0;
    auto get = [&]() -> int { return next < input.size() ? input[next++] : -1; };

    for (int i = N + 1; i <= N + 256; i++) st.rson[i] = NIL;
    for (int i = 0; i < N; i++) st.dad[i] = NIL;
    // A group holds one flag byte plus at most eight two-byte matches, 17 bytes in all.
    std::uint8_t code[17];
    code[0] = 0;
    int code_ptr = 1;
    std::uint8_t mask = 1;
    int s = 0;
    int r = N - F;
    for (int i = s; i < r; i++) st.ring[i] = ' ';
    int len = 0;
    int c;
    for (len = 0; len < F && (c = get()) != -1; len++) st.ring[r + len] = std::uint8_t(c);
    if (len == 0) return out;
    // Seeds the trees with the F strings just before r, which lie in the space area, so early
    // input can match runs of spaces.
    for (int i = 1; i <= F; i++) insert_string(st, r - i);
    insert_string(st, r);
    do {
        // Near the end fewer than F bytes remain, and a match must not run past them.
        if (st.match_length > len) st.match_length = len;
        if (st.match_length <= THRESHOLD) {
            st.match_length = 1;
            code[0] |= mask;
            code[code_ptr++] = st.ring[r];
        } else {
            code[code_ptr++] = std::uint8_t(st.match_position);
            // The low eight bits of the position go first, its high four bits fill the top nibble
            // of the second byte, and length minus three fills the low nibble. For example,
            // position 4078 with length 3 gives 0xEE, 0xF0.
            code[code_ptr++] = std::uint8_t(((st.match_position >> 4) & 0xF0) | (st.match_length - (THRESHOLD + 1)));
        }
        mask = std::uint8_t(mask << 1);
        // After eight items the mask has shifted out to zero, which means the group is full.
        if (mask == 0) {
            out.insert(out.end(), code, code + code_ptr);
            code[0] = 0;
            code_ptr = 1;
            mask = 1;
        }
        const int last = st.match_length;
        int i;
        for (i = 0; i < last && (c = get()) != -1; i++) {
            delete_string(st, s);
            st.ring[s] = std::uint8_t(c);
            // Keeps the mirror past N in step with the first F - 1 ring bytes.
            if (s < F - 1) st.ring[s + N] = std::uint8_t(c);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            insert_string(st, r);
        }
        // Once input has run out, the window still advances by the rest of the item while len
        // shrinks; nothing is inserted once the look-ahead is empty.
        while (i++ < last) {
            delete_string(st, s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) insert_string(st, r);
        }
    } while (len > 0);
    // Flushes a last group of fewer than eight items; its unused flag bits stay zero.
    if (code_ptr > 1) out.insert(out.end(), code, code + code_ptr);
    return out;
}

// The ring expander, byte by byte, as the stream's description reads.
inline std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& input) {
    // The ring starts with zeros and spaces in its first N - F positions, as in the encoder, and
    // writing begins at N - F.
    std::uint8_t ring[N] = {};
    std::memset(ring, ' ', N - F);
    std::vector<std::uint8_t> out;
    std::size_t next = 0;
    auto get = [&]() -> int { return next < input.size() ? input[next++] : -1; };
    int r = N - F;
    unsigned flags = 0;
    for (;;) {
        int c;
        // The 0xFF00 added to each flag byte counts its eight items: after eight shifts bit 8 is
        // clear and the next byte is read as flags. Since flags starts at 0, the first byte is
        // always read as flags.
        if (((flags >>= 1) & 256) == 0) {
            if ((c = get()) == -1) break;
            flags = unsigned(c) | 0xFF00;
        }
        if (flags & 1) {
            // A stream that ends inside an item simply ends the output there, with no error.
            if ((c = get()) == -1) break;
            out.push_back(std::uint8_t(c));
            ring[r++] = std::uint8_t(c);
            r &= N - 1;
        } else {
            int i, j;
            if ((i = get()) == -1) break;
            if ((j = get()) == -1) break;
            i |= (j & 0xF0) << 4;
            j = (j & 0x0F) + THRESHOLD;
            // Copies j + 1 bytes, from 3 to 18, one at a time, and each byte enters the ring
            // before the next is read. A match starting just behind r therefore repeats bytes it
            // has only just written.
            for (int k = 0; k <= j; k++) {
                c = ring[(i + k) & (N - 1)];
                out.push_back(std::uint8_t(c));
                ring[r++] = std::uint8_t(c);
                r &= N - 1;
            }
        }
    }
    return out;
}

}  // namespace codec_test::reference
