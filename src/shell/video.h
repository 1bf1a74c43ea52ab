// The window, its OpenGL state and 800 x 600 drawing space, and screenshots.
#pragma once

// The letter-box offsets live with the drawers.
#include "render/drawing_space.h"


int video_init();
int video_setupOGL(int width, int height);
int video_takeScreenshot(const char *fileName);
// F12: a picture under a fresh name in the screenshots folder, named in the log.
void video_screenshot();
void video_cleanup();
// The vd_reload command: re-creates the window from the video variables and
// reloads every texture owner. Returns 0, or 1 when the mode was refused.
int video_reload();

// Mirrors a picture of `height` rows of rowBytes bytes top to bottom; the
// middle row of an odd height stays. 0, or 1 when no row buffer was had.
int video_flipRows(unsigned char *pixels, int rowBytes, int height);
// Sanitizer builds: keeps the loaded GL driver mapped until exit so leak
// reports can name it (no effect in other builds). Call after a window opens.
void video_pinDriver();
// Window size last applied by video_setupOGL.
int video_width();
int video_height();
