// The window, its OpenGL state and 800 x 600 drawing space, and screenshots.
#pragma once

#include "platform/drawing_space.h"

struct SDL_WindowEvent;

// What the floors above the window do at its turns; the shell sets them
// (shell_connect) before video_init. A null one does nothing.
struct VideoHooks {
    // The window's icon: pixels of blue, green, red, opacity bytes, rows
    // from the bottom up, from malloc (freed here); null for none.
    unsigned char *(*readIcon)(int *width, int *height);
    // The window is open (video_init): 0, or 1 when the program cannot go on.
    int (*opened)();
    // The window is about to close (video_cleanup).
    void (*closing)();
    // Around the new video mode of video_reload: the textures let go and
    // loaded anew.
    void (*unloadTextures)();
    void (*loadTextures)();
};
void video_setHooks(const VideoHooks &hooks);

int video_init();
// The video system is started (video_init or a test's own SDL_Init).
bool video_started();
int video_setupOGL(int width, int height);
int video_takeScreenshot(const char *fileName);
// F12: a picture under a fresh name in the screenshots folder, named in the log.
void video_screenshot();
void video_cleanup();
// The vd_reload command: applies the video variables (size, full screen,
// vertical sync) to the window and reloads every texture owner (the hooks). Returns 0,
// or 1 when the mode was refused.
int video_reload();

// Opens the game's OpenGL window of width x height pixels (SDL's video must
// be started), full screen at that mode when asked, and applies the fixed
// OpenGL state. 0, or 1 when no window or context could be had. Tests and
// tools that draw without the menus open theirs here too.
int video_openWindow(int width, int height, int fullscreen);
// Shows the frame just drawn.
void video_swap();
// A window event: a new size keeps the letter-box and the video variables
// up to date; focus and minimising are remembered for the main loop.
void video_windowEvent(const SDL_WindowEvent &event);
// Alt+Enter and F11: between a window and full screen on the desktop's own
// mode, keeping the OpenGL context and its textures.
void video_toggleFullscreen();
// 1 while the window fills the screen (by vd_fullscreen, Alt+Enter or F11).
int video_isFullscreen();
// The window has the keyboard focus (assumed until it is told otherwise).
bool video_focused();
// The window is minimised or hidden: nothing drawn would be seen.
bool video_minimised();
// The window's size in the units of pointer events (0 x 0 without one).
void video_windowSize(int *width, int *height);

// Mirrors a picture of `height` rows of rowBytes bytes top to bottom; the
// middle row of an odd height stays. 0, or 1 when no row buffer was had.
int video_flipRows(unsigned char *pixels, int rowBytes, int height);
// Sanitizer builds: keeps the loaded GL driver mapped until exit so leak
// reports can name it (no effect in other builds). Call after a window opens.
void video_pinDriver();
// Drawable size last applied by video_setupOGL (pixels; larger than the
// window's size on a high-density display).
int video_width();
int video_height();
