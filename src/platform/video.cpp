// The window and its OpenGL context (SDL2), the fixed GL state every
// drawer relies on, the 800 x 600 drawing space with its letter-box offsets,
// screenshots, resizing, full screen and vd_reload. main() calls
// video_init and video_cleanup; the vd_reload command calls video_reload;
// F12 and the movie recorder call video_takeScreenshot.
#include "platform/video.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_opengl.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <strings.h>
#include <link.h>
#endif

#include "base/paths.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "platform/x11_window.h"

static VideoHooks hooks;

void video_setHooks(const VideoHooks &h) { hooks = h; }

// The window as last applied by video_setupOGL.
static int swidth;
static int sheight;

int video_width() { return swidth; }
int video_height() { return sheight; }

#if defined(__SANITIZE_ADDRESS__)
static int pinObject(struct dl_phdr_info *info, std::size_t, void *) {
    const char *name = info->dlpi_name;
    // The GL driver, and what SDL loads itself on a Wayland desktop.
    static const char *const pinned[] = {"_dri.so", "libgallium", "libEGL", "libwayland", "libdecor", "libxkbcommon"};
    for (const char *part : pinned)
        if (name && std::strstr(name, part)) {
            dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            break;
        }
    return 0;
}
#endif

void video_pinDriver() {
#if defined(__SANITIZE_ADDRESS__)
    // Sanitizer builds only: the GL driver is unloaded when the display
    // closes, and its few allocations of a lifetime would then be reported
    // from an unnamed module that no suppression can match. Kept loaded,
    // they carry the driver's name.
    dl_iterate_phdr(pinObject, nullptr);
#endif
}

static SDL_Window *window;
static SDL_GLContext context;
static Uint32 windowId;
static bool focused = true;
static bool minimised;

bool video_focused() { return focused; }
bool video_minimised() { return minimised; }

// The window's size in points as last seen by setupForDrawable.
static int pointsWidth;
static int pointsHeight;
// SDL's size and the X server's differed then: looked at again each frame.
static bool sizeUnsettled;

void video_windowSize(int *width, int *height) {
    *width = window ? pointsWidth : 0;
    *height = window ? pointsHeight : 0;
}

static void requestFramebuffer() {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

static void applyVsync() { SDL_GL_SetSwapInterval(commands_vd_vsync ? 1 : 0); }

// The drawing follows the drawable, which a high-density display makes
// larger than the window's size in points. SDL counts a size it asked the
// window manager for as granted before it is (and for good when nobody
// grants it); the X window's own size, where there is one, is what the
// picture fills. Until the two agree the X size is watched each frame:
// SDL sends no event when the grant finally arrives at the size it
// already reported.
static void setupForDrawable() {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    SDL_GetWindowSize(window, &pw, &ph);
    int xw, xh;
    sizeUnsettled = false;
    if (x11_windowSize(window, &xw, &xh)) {
        sizeUnsettled = xw != pw || xh != ph;
        w = pw = xw;
        h = ph = xh;
    }
    pointsWidth = pw;
    pointsHeight = ph;
    video_setupOGL(w, h);
}

// The game's icon; without it the window manager shows its own.
static void setIcon() {
    int w, h;
    unsigned char *pixels = hooks.readIcon ? hooks.readIcon(&w, &h) : nullptr;
    if (!pixels) return;
    // The file's rows run bottom to top, a surface's top to bottom.
    if (video_flipRows(pixels, w * 4, h) == 0) {
        // Bytes blue, green, red, opacity: one little-endian 32-bit ARGB word.
        SDL_Surface *icon =
            SDL_CreateRGBSurfaceFrom(pixels, w, h, 32, w * 4, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
        if (icon) {
            SDL_SetWindowIcon(window, icon);
            SDL_FreeSurface(icon);
        }
    }
    std::free(pixels);
}

// Full screen made by the game itself where no window manager offers one:
// a window without a frame over the whole display, and the window it was.
static bool ownFullscreen;
static SDL_Rect windowed;

static void closeWindow() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
    ownFullscreen = false;
}

static int enterOwnFullscreen() {
    int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds;
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0) return 1;
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    windowed.w = pointsWidth;
    windowed.h = pointsHeight;
    ownFullscreen = true;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_RaiseWindow(window);
    return 0;
}

// Back to the frame; the size and place are the caller's to give.
static void leaveOwnFullscreen() {
    ownFullscreen = false;
    SDL_SetWindowBordered(window, SDL_TRUE);
}

// A full-screen mode needs one of the display's own modes at least that
// large; SDL would otherwise quietly take a smaller one.
static bool displayHasMode(int width, int height) {
    SDL_DisplayMode want{}, closest{};
    want.w = width;
    want.h = height;
    return SDL_GetClosestDisplayMode(0, &want, &closest) != nullptr;
}

// The window takes a new size and mode; the context and its textures stay.
static int applyMode(int width, int height, int fullscreen) {
    if (ownFullscreen) leaveOwnFullscreen();
    if (SDL_SetWindowFullscreen(window, 0) != 0) return 1;
    SDL_SetWindowSize(window, width, height);
    if (fullscreen) {
        if (!displayHasMode(width, height)) return 1;
        SDL_DisplayMode mode;
        if (SDL_GetWindowDisplayMode(window, &mode) != 0) return 1;
        mode.w = width;
        mode.h = height;
        if (SDL_SetWindowDisplayMode(window, &mode) != 0) return 1;
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) return 1;
    }
    applyVsync();
    setupForDrawable();
    return 0;
}

int video_openWindow(int width, int height, int fullscreen) {
    // SDL_Quit (tests, between their windows) takes the window with it.
    if (window && SDL_GetWindowFromID(windowId) != window) {
        window = nullptr;
        context = nullptr;
    }
    // A second open changes the window (tests of several sizes).
    if (window) return applyMode(width, height, fullscreen);
    ownFullscreen = false;
    if (fullscreen && !displayHasMode(width, height)) return 1;
    requestFramebuffer();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    window = SDL_CreateWindow("Tarnwick", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (!window) return 1;
    windowId = SDL_GetWindowID(window);
    context = SDL_GL_CreateContext(window);
    if (!context) {
        SDL_DestroyWindow(window);
        window = nullptr;
        return 1;
    }
    applyVsync();
    setIcon();
    video_pinDriver();
    setupForDrawable();
    return 0;
}

void video_swap() {
    if (!window) return;
    SDL_GL_SwapWindow(window);
    int w, h;
    if (sizeUnsettled && x11_windowSize(window, &w, &h) && (w != swidth || h != sheight)) setupForDrawable();
}

static bool isFullscreen() { return ownFullscreen || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }

void video_windowEvent(const SDL_WindowEvent &event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        setupForDrawable();
        // A window the player sized is the size kept for the next start;
        // the display's size while full screen is not. The event's own
        // figures may be SDL's belief (see setupForDrawable).
        if (!isFullscreen() && !commands_vd_fullscreen && pointsWidth > 0 && pointsHeight > 0) {
            commands_vd_width = pointsWidth;
            commands_vd_height = pointsHeight;
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: focused = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: focused = false; break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: minimised = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED: minimised = false; break;
    default: break;
    }
}

int video_isFullscreen() {
    if (!window) return 0;
    return ownFullscreen || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void video_toggleFullscreen() {
    if (!window) return;
    if (ownFullscreen) {
        leaveOwnFullscreen();
        SDL_SetWindowSize(window, windowed.w, windowed.h);
        SDL_SetWindowPosition(window, windowed.x, windowed.y);
        setupForDrawable();
        return;
    }
    bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    // SDL's desktop full screen is a request to the window manager: with
    // none that takes it (a bare X server) the window would stay as it was.
    if (!full && !x11_managerOffersFullscreen(window)) {
        if (enterOwnFullscreen() != 0) console_print("  video: could not switch full screen: %s", SDL_GetError());
        setupForDrawable();
        return;
    }
    if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        console_print("  video: could not switch full screen: %s", SDL_GetError());
        return;
    }
    setupForDrawable();
}

bool video_started() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

int video_init() {
    console_print("Initializing video...");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) {
        console_print("^1FAILED!!!");
        console_print("  video: no display to open the window on: %s (DISPLAY=%s, WAYLAND_DISPLAY=%s)",
                      SDL_GetError(), std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "",
                      std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "");
        return 1;
    }
    // Without any display SDL falls back to drawing off screen, where no
    // player sees the game: unless asked for by name, that is no window.
    const char *driver = SDL_GetCurrentVideoDriver();
    const char *asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(asked && std::strstr(asked, driver))) {
        console_print("^1FAILED!!!");
        console_print("  video: no display to open the window on (DISPLAY and WAYLAND_DISPLAY unset or not"
                      " reachable; SDL offered only its %s driver)",
                      driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 1;
    }
    if (video_openWindow(commands_vd_width, commands_vd_height, commands_vd_fullscreen)) {
        console_print("^1FAILED!!!");
        console_print("  video: couldn't open a %dx%d%s OpenGL window: %s", commands_vd_width, commands_vd_height,
                      commands_vd_fullscreen ? " full-screen" : "", SDL_GetError());
        console_print("Trying 800x600 windowed mode...");
        // Through the command processor, so the configuration saves the fallback.
        commands_process("vd_width 800");
        commands_process("vd_height 600");
        commands_process("vd_fullscreen 0");
        if (video_openWindow(800, 600, 0)) {
            console_print("^1FAILED!!!");
            console_print("  video: couldn't open an OpenGL window: %s", SDL_GetError());
            return 1;
        }
    }
    console_print("^2DONE");
    return hooks.opened ? hooks.opened() : 0;
}

int video_setupOGL(int width, int height) {
    swidth = width;
    sheight = height;
    glShadeModel(GL_SMOOTH);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, width, height);
    video_computeOffsets(width, height, &video_xOffset, &video_yOffset);
    video_pixelWidth = width;
    video_pixelHeight = height;
    return 0;
}

int video_flipRows(unsigned char *pixels, int rowBytes, int height) {
    if (rowBytes <= 0 || height <= 1) return 0;
    unsigned char *row = (unsigned char *)std::malloc((std::size_t)rowBytes);
    if (!row) return 1;
    for (int i = 0; i < height / 2; i++) {
        unsigned char *a = pixels + (std::size_t)i * rowBytes;
        unsigned char *b = pixels + (std::size_t)(height - 1 - i) * rowBytes;
        std::memcpy(row, a, (std::size_t)rowBytes);
        std::memcpy(a, b, (std::size_t)rowBytes);
        std::memcpy(b, row, (std::size_t)rowBytes);
    }
    std::free(row);
    return 0;
}

int video_takeScreenshot(const char *fileName) {
    if (swidth <= 0 || sheight <= 0) return 1;
    std::size_t rowBytes = (std::size_t)swidth * 4;
    // Zeroed: where the drawable is smaller than the size last applied,
    // glReadPixels (Mesa's) writes nothing past it, and the file would
    // carry whatever the memory held before.
    unsigned char *pixels = (unsigned char *)std::calloc(rowBytes * (std::size_t)sheight, 1);
    if (!pixels) {
        console_print("video: failed to alloc memory for screenshot");
        return 1;
    }
    // Called between frames (F12 is read before drawing, movie frames right
    // after the swap). The default read buffer, the back one, still holds the
    // last finished frame on Mesa and the common drivers; the front buffer of
    // a window the X server has not exposed reads back black.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, swidth, sheight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // OpenGL's first row is the bottom one, a surface's the top one.
    if (video_flipRows(pixels, (int)rowBytes, sheight)) {
        console_print("video: failed to alloc memory for screenshot");
        std::free(pixels);
        return 1;
    }
    // Bytes red, green, blue, unused; stored as 24-bit colours. A name ending
    // in .bmp (the movie frames, written every other frame) is saved as BMP,
    // which costs no compression time; anything else as PNG.
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceFrom(pixels, swidth, sheight, 32, (int)rowBytes, 0xFF, 0xFF00, 0xFF0000, 0);
    SDL_Surface *rgb = surface ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0) : nullptr;
    if (surface) SDL_FreeSurface(surface);
    if (!rgb) {
        console_print("video: failed to alloc memory for screenshot");
        std::free(pixels);
        return 1;
    }
    std::size_t length = std::strlen(fileName);
    bool bmp = length >= 4 && strcasecmp(fileName + length - 4, ".bmp") == 0;
    int failed = (bmp ? SDL_SaveBMP(rgb, fileName) : IMG_SavePNG(rgb, fileName)) != 0;
    SDL_FreeSurface(rgb);
    std::free(pixels);
    if (failed) console_print("  video: could not write %s.", fileName);
    return failed;
}

void video_screenshot() {
    PathText file;
    if (paths_newScreenshot(&file, std::time(nullptr)) != 0) {
        console_print("  video: no folder or free name for a screenshot.");
        return;
    }
    if (video_takeScreenshot(file.text) == 0) console_logOnly("Screenshot saved to %s", file.text);
}

void video_cleanup() {
    if (hooks.closing) hooks.closing();
    console_print("Cleaning video...");
    // Pinned once more: some of them are loaded after the window opened.
    video_pinDriver();
    closeWindow();
    SDL_Quit();
    console_print("^2DONE");
}

int video_reload() {
    console_print("Unloading textures...");
    if (hooks.unloadTextures) hooks.unloadTextures();
    console_print("^2DONE");

    console_print("Setting the video mode...");
    int failed = 0;
    if (window && applyMode(commands_vd_width, commands_vd_height, commands_vd_fullscreen) == 0) {
        console_print("^2DONE");
    } else {
        // No fallback here: the settings keep what failed, as asked.
        console_print("^1FAILED!!!");
        failed = 1;
    }

    console_print("Reloading textures...");
    if (hooks.loadTextures) hooks.loadTextures();
    console_print("^2DONE");
    return failed;
}
