// The letter-box of the 800 x 600 drawing space.
#include "render/drawing_space.h"

// Fits an 800 x 600 space centred into a window of whatever size, giving the spare margin in
// drawing units, and maps window points back through the same margins.
float video_xOffset;
float video_yOffset;

void video_computeOffsets(int width, int height, float *xOffset, float *yOffset) {
    const double fourThirds = 1.3333333333333333;
    *xOffset = 0;
    *yOffset = 0;
    if (width <= 0 || height <= 0) return;
    double ratio = (double)width / (double)height;
    // Halves the spare pixels, then scales them to units: 1920 x 1080 leaves 480, so 240 * 600 /
    // 1080 gives about 133.3 each side.
    if (ratio > fourThirds)
        *xOffset = (float)((width - height * fourThirds) / 2 * (600.0 / height));
    else if (ratio < fourThirds)
        *yOffset = (float)((height - width * 0.75) / 2 * (800.0 / width));
}

// Window y grows downward and space y upward, so wy 0 maps to 600 + yOffset.
void video_windowToSpace(float wx, float wy, int width, int height, float *x, float *y) {
    float xOffset, yOffset;
    video_computeOffsets(width, height, &xOffset, &yOffset);
    if (width <= 0 || height <= 0) {
        *x = *y = 0;
        return;
    }
    *x = -xOffset + wx / (float)width * (800 + 2 * xOffset);
    *y = 600 + yOffset - wy / (float)height * (600 + 2 * yOffset);
}
