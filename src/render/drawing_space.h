// The 800 x 600 drawing space every drawer uses, and its letter-box: a
// window of another shape shows bands, measured here in drawing-space units.
// The window (video_setupOGL) sets the offsets; the drawers read them.
#pragma once

extern float video_xOffset;
extern float video_yOffset;

// The letter-box offsets, in drawing-space units, of a width x height window.
void video_computeOffsets(int width, int height, float *xOffset, float *yOffset);
// A point of a width x height window (pixels from the top-left corner) in
// drawing-space units, letter-box bands included.
void video_windowToSpace(float wx, float wy, int width, int height, float *x, float *y);
