// Text in fixed buffers: the one bounded copy and bounded formatting every
// module uses. The destination is always an array, so its size comes with
// it; the result is always terminated and cut to fit, never grown.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Copies src into dst, cut to fit; dst is always terminated. A null src
// gives an empty text. Returns the length stored.
// GCC's -O3 array-bounds check, once this is inlined with a short literal,
// takes reads the loop never reaches (it stops at the terminator) for reads
// past the literal's end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
template <std::size_t N>
inline int misc_copy(char (&dst)[N], const char *src) {
    std::size_t n = 0;
    if (src)
        while (n + 1 < N && src[n]) {
            dst[n] = src[n];
            n++;
        }
    dst[n] = 0;
    return (int)n;
}
#pragma GCC diagnostic pop

// Bounded formatting into a fixed buffer; the result is always terminated
// and cut to fit. Returns what vsnprintf returns (the untruncated length).
template <std::size_t N>
__attribute__((format(printf, 2, 3))) inline int misc_format(char (&dst)[N], const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = std::vsnprintf(dst, N, format, ap);
    va_end(ap);
    return r;
}
