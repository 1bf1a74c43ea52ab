// MD5 (RFC 1321) of a buffer: the map fingerprint that client and server
// compare before a game travels as its 32 lower-case hex digits. A digest of
// a few kilobytes once per map load; no library needed for it.
#pragma once

#include <cstddef>

struct Md5 {
    unsigned state[4];
    unsigned long long length;  // bytes hashed so far
    unsigned char block[64];
    unsigned used;              // bytes waiting in block
};

void md5_begin(Md5 *m);
void md5_add(Md5 *m, const void *data, std::size_t len);
void md5_finish(Md5 *m, unsigned char (&digest)[16]);

// The digest of one buffer, as 32 lower-case hex digits and a terminator.
void md5_hex(const void *data, std::size_t len, char (&out)[33]);
