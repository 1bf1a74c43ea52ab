// MD5 as RFC 1321 gives it: 64-byte blocks, four rounds of sixteen steps,
// little-endian words, and the length in bits at the end. Used for the map
// fingerprint by the map loader and the tests.
#include "base/md5.h"

#include <cstring>

namespace {

// Left-rotation amounts, one per step; each row serves one round of sixteen steps.
const unsigned shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32), written out so that no libm is involved.
const unsigned sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must lie in 1..31, since a shift by 32 is undefined; the table holds 4 to 23.
unsigned rotl(unsigned x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// Mixes one full 64-byte block into the state; md5_add calls it whenever its buffer fills.
void transform(unsigned (&state)[4], const unsigned char *block) {
    unsigned w[16];
    // Words are built byte by byte, low byte first, so the result does not depend on the machine's
    // byte order or on alignment.
    for (int i = 0; i < 16; i++)
        w[i] = (unsigned)block[4 * i] | (unsigned)block[4 * i + 1] << 8 | (unsigned)block[4 * i + 2] << 16 |
               (unsigned)block[4 * i + 3] << 24;
    unsigned a = state[0], b = state[1], c = state[2], d = state[3];
    for (unsigned i = 0; i < 64; i++) {
        unsigned f, g;
        if (i < 16) {
            // Bitwise choice: where b has a 1 the bit comes from c, elsewhere from d.
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits all sixteen words in its own order; here steps 16, 17 and 18 read
            // words 1, 6 and 11.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Unsigned sums wrap modulo 2^32, as MD5 requires. The new value is computed before a, b,
        // c and d move along, because it needs the old ones.
        unsigned next = b + rotl(a + f + sines[i] + w[g], shifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void md5_begin(Md5 *m) {
    m->state[0] = 0x67452301;
    m->state[1] = 0xefcdab89;
    m->state[2] = 0x98badcfe;
    m->state[3] = 0x10325476;
    m->length = 0;
    m->used = 0;
}

// Between calls used stays below 64, because a full block is hashed at once; data may therefore
// arrive in pieces of any size.
void md5_add(Md5 *m, const void *data, std::size_t len) {
    const unsigned char *p = (const unsigned char *)data;
    m->length += len;
    while (len > 0) {
        std::size_t take = 64 - m->used;
        if (take > len) take = len;
        std::memcpy(m->block + m->used, p, take);
        m->used += (unsigned)take;
        p += take;
        len -= take;
        if (m->used == 64) {
            transform(m->state, m->block);
            m->used = 0;
        }
    }
}

void md5_finish(Md5 *m, unsigned char (&digest)[16]) {
    // Taken before padding, because md5_add counts the pad bytes into length too.
    unsigned long long bits = m->length * 8;
    unsigned char pad[72];
    // Pads to 56 modulo 64, leaving eight bytes for the bit length. With used = 3, padLen is 53
    // and 3 + 53 + 8 = 64. With used = 56, padLen is 64, so pad needs its full 72 bytes.
    std::size_t padLen = (m->used < 56 ? 56 : 120) - m->used;
    std::memset(pad, 0, sizeof pad);
    pad[0] = 0x80;
    for (int i = 0; i < 8; i++) pad[padLen + i] = (unsigned char)(bits >> (8 * i));
    unsigned long long keep = m->length;
    md5_add(m, pad, padLen + 8);
    // length again counts the message alone. The state has absorbed the padding, so md5_begin must
    // come before the next message.
    m->length = keep;
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) digest[4 * i + k] = (unsigned char)(m->state[i] >> (8 * k));
}

void md5_hex(const void *data, std::size_t len, char (&out)[33]) {
    Md5 m;
    md5_begin(&m);
    md5_add(&m, data, len);
    unsigned char digest[16];
    md5_finish(&m, digest);
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 16; i++) {
        // High half of the byte first, so 0x0a becomes "0a".
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    out[32] = 0;
}
