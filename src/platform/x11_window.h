// What the X server itself says of the game's window, for the few answers
// SDL gets wrong there: SDL takes a size it asked the window manager for as
// granted, and without a window manager nobody grants it.
#pragma once

struct SDL_Window;

// The window's size as the X server has it. False where the window is not
// an X window (Wayland, other systems) or the server could not be asked:
// then SDL's own figures are all there is.
bool x11_windowSize(SDL_Window *window, int *width, int *height);
// False only for an X window whose screen has no running window manager
// that offers full screen (_NET_WM_STATE_FULLSCREEN): there SDL's desktop
// full screen changes nothing on the screen.
bool x11_managerOffersFullscreen(SDL_Window *window);
