// Small helpers shared by every subsystem: bounded text copies, the numeric
// helpers of the simulation, the frame pacer and the line editor.
#pragma once

#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Copies src into dst, cut to fit; dst is always terminated. Returns the length stored.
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

// The same for a destination known only by pointer and size (size includes the terminator).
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

// Bounded formatting into a fixed buffer; the result is always terminated and cut to fit.
template <std::size_t N>
__attribute__((format(printf, 2, 3))) inline int misc_format(char (&dst)[N], const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int r = std::vsnprintf(dst, N, format, ap);
    va_end(ap);
    return r;
}

float misc_deg2rad(float deg);
float misc_rad2deg(float rad);
void misc_minMaxLimit(float *value, float min, float max);
int misc_segmentsIntersect(float ax1, float ay1, float ax2, float ay2, float bx1, float by1, float bx2, float by2,
                           float *outX, float *outY);
int misc_waitFrame(int ms);
void misc_keyboardInput(int key, char *text, int *length, int maxLength, bool allowText);
