// The letter-box of the 800 x 600 drawing space.
#include "render/drawing_space.h"

float video_xOffset;
float video_yOffset;

void video_computeOffsets(int width, int height, float *xOffset, float *yOffset) {
    const double fourThirds = 1.3333333333333333;
    *xOffset = 0;
    *yOffset = 0;
    // A window without area keeps zero offsets and skips the divisions below.
    if (width <= 0 || height <= 0) return;
    double ratio = (double)width / (double)height;
    // Half the surplus pixels, scaled to drawing units: 1920 x 1080 leaves 240 a side, times 600 /
    // 1080 gives xOffset 133.3.
    if (ratio > fourThirds)
        *xOffset = (float)((width - height * fourThirds) / 2 * (600.0 / height));
    else if (ratio < fourThirds)
        *yOffset = (float)((height - width * 0.75) / 2 * (800.0 / width));
}
