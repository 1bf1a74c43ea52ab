// The window, its OpenGL state and 800 x 600 drawing space, screenshots and
// the 50 Hz main loop.
#pragma once

extern float video_xOffset;
extern float video_yOffset;

int video_init();
int video_setupOGL(int width, int height);
int video_takeScreenshot(const char *fileName);
void video_cleanup();
int video_run();
