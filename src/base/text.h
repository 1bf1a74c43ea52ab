// Text in fixed buffers: the one bounded copy and bounded formatting every
// module uses. The destination is always an array, so its size comes with
// it; the result is always terminated and cut to fit, never grown.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Copies src into the size bytes at dst, cut to fit; dst is always
// terminated (a size of 0 writes nothing). A null src gives an empty text.
// Returns the length stored. Prefer misc_copy where dst is an array.
inline int misc_copyN(char *dst, std::size_t size, const char *src) {
    if (size == 0) return 0;
    std::size_t n = 0;
    if (src)
        while (n + 1 < size && src[n]) {
            dst[n] = src[n];
            n++;
        }
    dst[n] = 0;
    return (int)n;
}

// Copies src into the array dst, cut to fit; dst is always terminated. A
// null src gives an empty text. Returns the length stored.
// GCC's -O3 array-bounds check, once this is inlined with a short literal,
// takes reads the loop never reaches (it stops at the terminator) for reads
// past the literal's end.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
template <std::size_t N>
inline int misc_copy(char (&dst)[N], const char *src) {
    return misc_copyN(dst, N, src);
}
#pragma GCC diagnostic pop

// Formats the variable arguments of the function it stands in (the ones
// after its parameter `format`) into the array dst, cut to fit and always
// terminated. A macro: only the variadic function itself can reach them.
#define TEXT_FORMAT_ARGS(dst, format)                      \
    do {                                                   \
        va_list textArgs_;                                 \
        va_start(textArgs_, format);                       \
        std::vsnprintf(dst, sizeof(dst), format, textArgs_); \
        va_end(textArgs_);                                 \
    } while (0)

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
