// UTF-8 as the game's texts carry it: names, chat and the server's texts
// travel as their bytes; what is cut is cut between characters, and a bad
// sequence is read as U+FFFD without harm to its reader.
#pragma once

#include <cstddef>

#define UTF8_REPLACEMENT 0xFFFDu

// Reads one character from s (at most n bytes available, n >= 1): stores
// its code point in *cp and returns the bytes it takes (1-4). A bad or cut
// sequence, an overlong form, a surrogate or a value past U+10FFFF gives
// U+FFFD and takes the bytes up to the first that cannot continue it
// (never fewer than 1).
int utf8_decode(const char *s, std::size_t n, unsigned *cp);

// Bytes of s (its whole length n, or more than maxBytes of it) that hold
// whole characters only, at most maxBytes:
// the cut never falls inside a multi-byte letter. A bad sequence counts as
// one character per byte it takes.
std::size_t utf8_cut(const char *s, std::size_t n, std::size_t maxBytes);

// Number of characters in the first n bytes of s.
int utf8_count(const char *s, std::size_t n);

// Start of the character that ends at byte n of s (0 < n): what Backspace
// removes.
std::size_t utf8_back(const char *s, std::size_t n);

// Writes cp as UTF-8 into out (room for 4); returns the bytes written.
int utf8_encode(unsigned cp, char *out);

// Copies src into dst (size bytes, at least 1), cut between characters;
// always terminated. Returns the length stored.
int utf8_copy(char *dst, std::size_t size, const char *src);
template <std::size_t N>
inline int utf8_copy(char (&dst)[N], const char *src) {
    return utf8_copy(dst, N, src);
}
