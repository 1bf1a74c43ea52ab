// The numeric helpers of the simulation (angles in single precision,
// clamping, the segment crossing the rope uses to find its hook).
#pragma once

#include <cstddef>
#include <cstring>

// The bounded copy and formatting live in base; many files still reach
// them through this header.
#include "base/text.h"

// A copy into part of a buffer, known by pointer and size (size includes
// the terminator). Prefer misc_copy; this stays for the command line
// splitting and the menus' file names until they take whole arrays.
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

float misc_deg2rad(float deg);
float misc_rad2deg(float rad);
void misc_minMaxLimit(float *value, float min, float max);
int misc_segmentsIntersect(float ax1, float ay1, float ax2, float ay2, float bx1, float by1, float bx2, float by2,
                           float *outX, float *outY);
