// The 800 x 600 drawing space every drawer uses, and its letter-box: a
// window of another shape shows bands, measured here in drawing-space units.
// The window (video_setupOGL) sets the offsets; the drawers read them.
// Also the arithmetic of the interface's scale: how many pixels one unit
// of the menus, the game's screen and the console takes.
#pragma once

extern float video_xOffset;
extern float video_yOffset;
// The window's drawable size in pixels (set with the offsets; 0 before).
extern int video_pixelWidth;
extern int video_pixelHeight;

// The letter-box offsets, in drawing-space units, of a width x height window.
void video_computeOffsets(int width, int height, float *xOffset, float *yOffset);
// A point of a width x height window (pixels from the top-left corner) in
// drawing-space units, letter-box bands included.
void video_windowToSpace(float wx, float wy, int width, int height, float *x, float *y);

// Pixels a drawing unit takes for an interface scale of `percent` (pixels
// per unit in hundredths: 100 draws capitals about 12 pixels tall) on a
// width x height window, never more than leaves a needW x needH space for
// the screen's layout. 0 is the classic look: the 800 x 600 space fills
// the window, as large as it fits. Values below 50 count as 50.
float video_uiPixels(int percent, int width, int height, float needW, float needH);
// The offsets of a width x height window drawn at `pixels` per unit with
// the 800 x 600 space in its middle: negative when the window holds less.
void video_offsetsAt(float pixels, int width, int height, float *xOffset, float *yOffset);
// video_windowToSpace for a window drawn at `pixels` per unit.
void video_windowToSpaceAt(float wx, float wy, int width, int height, float pixels, float *x, float *y);
