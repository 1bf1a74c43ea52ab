// The window and its OpenGL context (SDL 1.2), the fixed GL state every
// drawer relies on, the 800 x 600 drawing space with its letter-box offsets,
// screenshots and the vd_reload re-creation of the window. main() calls
// video_init and video_cleanup; the vd_reload command calls video_reload;
// F12 and the movie recorder call video_takeScreenshot.
#include "shell/video.h"

#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "base/paths.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "ui/console_panel.h"
#include "ui/ui.h"


// The window as last applied by video_setupOGL.
static int swidth;
static int sheight;

int video_width() { return swidth; }
int video_height() { return sheight; }

#if defined(__SANITIZE_ADDRESS__)
static int pinObject(struct dl_phdr_info *info, std::size_t, void *) {
    const char *name = info->dlpi_name;
    if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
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

static void requestFramebuffer() {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, commands_vd_vsync ? 1 : 0);
}

static SDL_Surface *openWindow(int fullscreen) {
    Uint32 flags = SDL_OPENGL;
    if (fullscreen) flags |= SDL_FULLSCREEN;
    return SDL_SetVideoMode(commands_vd_width, commands_vd_height, 0, flags);
}

// Only relative motion is used and the game draws its own pointer. A new
// window (start, vd_reload) must take the grab again or keys go elsewhere.
static void grabPointer() {
    // The system pointer goes to the middle of the window while it is still
    // an ordinary pointer: once hidden and grabbed, a warp only moves SDL's
    // idea of it, and a pointer that some other program left near an edge
    // loses the motion that runs into that edge. SDL measures the first
    // motion from (0, 0); the motions of getting here are dropped below, so
    // the menu pointer does not leap at the first touch of the mouse.
    SDL_WarpMouse((Uint16)(commands_vd_width / 2), (Uint16)(commands_vd_height / 2));
    SDL_ShowCursor(SDL_DISABLE);
    SDL_WM_GrabInput(SDL_GRAB_ON);
    SDL_PumpEvents();
    SDL_Event motion;
    while (SDL_PeepEvents(&motion, 1, SDL_GETEVENT, SDL_MOUSEMOTIONMASK) > 0) {
    }
}

int video_init() {
    console_print("Initializing video...");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) {
        console_print("^1FAILED!!!");
        return 1;
    }
    SDL_EnableKeyRepeat(500, 30);
    requestFramebuffer();
    if (!openWindow(commands_vd_fullscreen)) {
        console_print("^1FAILED!!!");
        console_print("Trying 800x600 windowed mode...");
        // Through the command processor, so the configuration saves the fallback.
        commands_process("vd_width 800");
        commands_process("vd_height 600");
        commands_process("vd_fullscreen 0");
        requestFramebuffer();
        if (!openWindow(0)) {
            console_print("^1FAILED!!!");
            return 1;
        }
    }
    SDL_WM_SetCaption("Tarnwick", "Tarnwick");
    video_pinDriver();
    video_setupOGL(commands_vd_width, commands_vd_height);
    grabPointer();
    console_print("^2DONE");
    return ui_init() ? 1 : 0;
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
    unsigned char *pixels = (unsigned char *)std::malloc(rowBytes * (std::size_t)sheight);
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
    // Bytes red, green, blue, unused: the BMP writer stores true colours, 24-bit.
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceFrom(pixels, swidth, sheight, 32, (int)rowBytes, 0xFF, 0xFF00, 0xFF0000, 0);
    if (!surface) {
        console_print("video: failed to alloc memory for screenshot");
        std::free(pixels);
        return 1;
    }
    int failed = SDL_SaveBMP(surface, fileName) != 0;
    SDL_FreeSurface(surface);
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
    // The menus' pictures and sounds (video_run has closed any game by now).
    if (!ui_clientRunning) ui_cleanup();
    console_print("Cleaning video...");
    SDL_ShowCursor(SDL_ENABLE);
    SDL_Quit();
    console_print("^2DONE");
}

int video_reload() {
    console_print("Unloading textures...");
    ui_unloadTextures();
    console_unloadTextures();
    console_print("^2DONE");

    requestFramebuffer();
    console_print("Setting the video mode...");
    int failed = 0;
    if (openWindow(commands_vd_fullscreen)) {
        video_pinDriver();
        video_setupOGL(commands_vd_width, commands_vd_height);
        grabPointer();
        console_print("^2DONE");
    } else {
        // No fallback here: the settings keep what failed, as asked.
        console_print("^1FAILED!!!");
        failed = 1;
    }

    console_print("Reloading textures...");
    ui_loadTextures();
    console_loadTextures();
    console_print("^2DONE");
    return failed;
}
