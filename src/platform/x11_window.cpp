// Asks the X server about the game's window (see x11_window.h). video.cpp
// calls it when the window changes size or goes full screen. Xlib is looked
// up at run time in the copy SDL has loaded, so the game links no X library
// and still runs where there is no X at all.
#include "platform/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <dlfcn.h>

namespace {

struct Xlib {
    decltype(&XGetWindowAttributes) getWindowAttributes;
    decltype(&XInternAtom) internAtom;
    decltype(&XGetWindowProperty) getWindowProperty;
    decltype(&XFree) free;
    decltype(&XSync) sync;
    decltype(&XSetErrorHandler) setErrorHandler;
};

const Xlib *xlib() {
    static Xlib lib;
    static int state;  // 0 not looked up yet, 1 found, -1 not there
    if (state == 0) {
        state = -1;
        // Kept open: SDL holds the library as long as the program runs.
        void *x11 = dlopen("libX11.so.6", RTLD_NOW);
        if (x11) {
            lib.getWindowAttributes = (decltype(lib.getWindowAttributes))dlsym(x11, "XGetWindowAttributes");
            lib.internAtom = (decltype(lib.internAtom))dlsym(x11, "XInternAtom");
            lib.getWindowProperty = (decltype(lib.getWindowProperty))dlsym(x11, "XGetWindowProperty");
            lib.free = (decltype(lib.free))dlsym(x11, "XFree");
            lib.sync = (decltype(lib.sync))dlsym(x11, "XSync");
            lib.setErrorHandler = (decltype(lib.setErrorHandler))dlsym(x11, "XSetErrorHandler");
            if (lib.getWindowAttributes && lib.internAtom && lib.getWindowProperty && lib.free && lib.sync &&
                lib.setErrorHandler)
                state = 1;
        }
    }
    return state == 1 ? &lib : nullptr;
}

bool xWindowOf(SDL_Window *window, Display **display, Window *xwindow) {
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return *display != nullptr;
}

// The window a property names (0 when there is none, or no such window).
Window windowProperty(const Xlib &x, Display *display, Window of, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    Window found = 0;
    if (x.getWindowProperty(display, of, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == XA_WINDOW && format == 32 && count == 1)
        found = *(Window *)data;
    if (data) x.free(data);
    return found;
}

bool listsAtom(const Xlib &x, Display *display, Window of, Atom property, Atom wanted) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    bool found = false;
    // Window managers list about a hundred; a thousand is plenty.
    if (x.getWindowProperty(display, of, property, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == XA_ATOM && format == 32)
        for (unsigned long i = 0; i < count && !found; i++) found = ((Atom *)data)[i] == wanted;
    if (data) x.free(data);
    return found;
}

// A window that has gone answers with an error, which is no reason to end.
int ignoreErrors(Display *, XErrorEvent *) { return 0; }

}  // namespace

bool x11_windowSize(SDL_Window *window, int *width, int *height) {
    Display *display;
    Window xwindow;
    const Xlib *x = xlib();
    if (!x || !xWindowOf(window, &display, &xwindow)) return false;
    XWindowAttributes a;
    if (!x->getWindowAttributes(display, xwindow, &a) || a.width <= 0 || a.height <= 0) return false;
    *width = a.width;
    *height = a.height;
    return true;
}

bool x11_managerOffersFullscreen(SDL_Window *window) {
    Display *display;
    Window xwindow;
    const Xlib *x = xlib();
    if (!x || !xWindowOf(window, &display, &xwindow)) return true;
    XWindowAttributes a;
    if (!x->getWindowAttributes(display, xwindow, &a)) return true;
    Atom check = x->internAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom supported = x->internAtom(display, "_NET_SUPPORTED", False);
    Atom fullscreen = x->internAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    x->sync(display, False);
    auto previous = x->setErrorHandler(ignoreErrors);
    // A manager that has ended leaves its properties on the root window, but
    // its check window, which names itself, goes with it.
    Window manager = windowProperty(*x, display, a.root, check);
    bool running = manager != 0 && windowProperty(*x, display, manager, check) == manager;
    bool offers = running && listsAtom(*x, display, a.root, supported, fullscreen);
    x->sync(display, False);
    x->setErrorHandler(previous);
    return offers;
}

#else

bool x11_windowSize(SDL_Window *, int *, int *) { return false; }
bool x11_managerOffersFullscreen(SDL_Window *) { return true; }

#endif
