/*
 * Reads a speed factor from the environment once and keeps it; anything but a whole number from 1
 * to 50 counts as 1.
 */
#include "base/timescale.h"

#include <cstdlib>

int timescale_parse(const char *text) {
    if (!text || !*text) return 1;
    int n = 0;
    for (const char *p = text; *p; p++) {
        if (*p < '0' || *p > '9') return 1;
        n = n * 10 + (*p - '0');
        // Testing after each digit keeps n at 509 or less, so long input cannot overflow.
        if (n > 50) return 1;
    }
    return n >= 1 ? n : 1;
}

int timescale_factor() {
    static const int factor = timescale_parse(std::getenv("TARNWICK_TIME_SCALE"));
    return factor;
}
