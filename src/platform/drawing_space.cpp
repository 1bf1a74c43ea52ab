// The letter-box of the 800 x 600 drawing space and the interface's scale.
#include "platform/drawing_space.h"

float video_xOffset;
float video_yOffset;
int video_pixelWidth;
int video_pixelHeight;

void video_computeOffsets(int width, int height, float *xOffset, float *yOffset) {
    const double fourThirds = 1.3333333333333333;
    *xOffset = 0;
    *yOffset = 0;
    if (width <= 0 || height <= 0) return;
    double ratio = (double)width / (double)height;
    // A 1920 x 1080 window is wider than 4:3: (1920 - 1440) / 2 = 240 pixels a side, times 600 /
    // 1080 gives 133.3 units. Exactly 4:3 leaves both offsets 0.
    if (ratio > fourThirds)
        *xOffset = (float)((width - height * fourThirds) / 2 * (600.0 / height));
    else if (ratio < fourThirds)
        *yOffset = (float)((height - width * 0.75) / 2 * (800.0 / width));
}

// The window's y grows downwards, the space's upwards: wy = 0 gives 600 + yOffset, wy = height
// gives -yOffset.
void video_windowToSpace(float wx, float wy, int width, int height, float *x, float *y) {
    float xOffset, yOffset;
    video_computeOffsets(width, height, &xOffset, &yOffset);
    // Without this return the divisions below would divide by zero.
    if (width <= 0 || height <= 0) {
        *x = *y = 0;
        return;
    }
    *x = -xOffset + wx / (float)width * (800 + 2 * xOffset);
    *y = 600 + yOffset - wy / (float)height * (600 + 2 * yOffset);
}

float video_uiPixels(int percent, int width, int height, float needW, float needH) {
    if (width <= 0 || height <= 0) return 1;
    float fill = (float)width / 800 < (float)height / 600 ? (float)width / 800 : (float)height / 600;
    // Tested before the clamp, which would turn 0 into 50.
    if (percent == 0) return fill;
    if (percent < 50) percent = 50;
    float pixels = (float)percent / 100;
    // The layout keeps its room: a scale the window cannot hold is brought
    // down to the largest it can.
    float room = (float)width / needW < (float)height / needH ? (float)width / needW : (float)height / needH;
    // At 1920 x 1080 with an 800 x 600 need, percent 200 asks for 2 but room is 1.8, so 1.8 wins.
    // Room can also go below the floor of 50 percent.
    return pixels < room ? pixels : room;
}

// Both offsets can be nonzero at once: 1920 x 1080 at 1.5 gives 240 and 60.
void video_offsetsAt(float pixels, int width, int height, float *xOffset, float *yOffset) {
    if (pixels <= 0 || width <= 0 || height <= 0) {
        *xOffset = *yOffset = 0;
        return;
    }
    *xOffset = ((float)width / pixels - 800) / 2;
    *yOffset = ((float)height / pixels - 600) / 2;
}

void video_windowToSpaceAt(float wx, float wy, int width, int height, float pixels, float *x, float *y) {
    float xOffset, yOffset;
    video_offsetsAt(pixels, width, height, &xOffset, &yOffset);
    // Only pixels divides below, so an empty window needs no return here.
    if (pixels <= 0) {
        *x = *y = 0;
        return;
    }
    *x = -xOffset + wx / pixels;
    *y = 600 + yOffset - wy / pixels;
}
