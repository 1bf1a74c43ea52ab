// The numeric helpers of the simulation (angles in single precision,
// clamping, the segment crossing the rope uses to find its hook).
#pragma once

#include <cstddef>
#include <cstring>

// The bounded copy and formatting live in base; many files still reach
// them through this header.
#include "base/text.h"

float misc_deg2rad(float deg);
float misc_rad2deg(float rad);
void misc_minMaxLimit(float *value, float min, float max);
int misc_segmentsIntersect(float ax1, float ay1, float ax2, float ay2, float bx1, float by1, float bx2, float by2,
                           float *outX, float *outY);
