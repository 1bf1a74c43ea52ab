// Numeric helpers of the simulation (angles, clamping, the segment crossing
// the rope uses to find its hook). Called by the frame step in game.cpp and
// the drawing code.
#include "game/misc.h"

// Single precision on purpose: every client must round the same way.
static const float miscPi = 3.1415927f;

float misc_deg2rad(float deg) {
    return deg * miscPi / 180.0f;
}

float misc_rad2deg(float rad) {
    return rad * 180.0f / miscPi;
}

void misc_minMaxLimit(float *value, float min, float max) {
    if (*value <= min)
        *value = min;
    else if (*value >= max)
        *value = max;
}

static float minf(float a, float b) {
    return a < b ? a : b;
}

static float maxf(float a, float b) {
    return a > b ? a : b;
}

// Every intermediate is kept as a float so that all clients find the same hook.
int misc_segmentsIntersect(float ax1, float ay1, float ax2, float ay2, float bx1, float by1, float bx2, float by2,
                           float *outX, float *outY) {
    if (minf(bx1, bx2) > maxf(ax1, ax2) || minf(ax1, ax2) > maxf(bx1, bx2) || minf(by1, by2) > maxf(ay1, ay2) ||
        minf(ay1, ay2) > maxf(by1, by2))
        return 0;

    float ax = ax2 - ax1, ay = ay2 - ay1;
    float bx = bx2 - bx1, by = by2 - by1;
    float w = (bx1 - ax1) * ay - (by1 - ay1) * ax;
    float g = (bx2 - ax1) * ay - (by2 - ay1) * ax;
    float f = (ax1 - bx1) * by - (ay1 - by1) * bx;
    float e = (ax2 - bx1) * by - (ay2 - by1) * bx;
    // With an end point of B on A's line the bounding boxes decide.
    if (w != 0 && g != 0) {
        int proper = (w > 0 && g < 0 && f < 0 && e > 0) || (w < 0 && g > 0 && f > 0 && e < 0);
        if (!proper) return 0;
    }

    int aVertical = ax1 == ax2, bVertical = bx1 == bx2;
    if (aVertical && bVertical) return 0;

    float x, y;
    if (aVertical) {
        float cb = (by2 - by1) / (bx2 - bx1);
        float ib = by1 - bx1 * cb;
        x = ax1;
        y = ax1 * cb + ib;
    } else {
        float ca = (ay2 - ay1) / (ax2 - ax1);
        float ia = ay1 - ax1 * ca;
        if (bVertical) {
            x = bx1;
        } else {
            float cb = (by2 - by1) / (bx2 - bx1);
            float ib = by1 - bx1 * cb;
            // Collinear segments that overlap have no single crossing point:
            // report none rather than divide by zero.
            if (cb == ca) return 0;
            x = (ia - ib) / (cb - ca);
        }
        y = ia + ca * x;
    }
    if (outX) *outX = x;
    if (outY) *outY = y;
    return 1;
}
