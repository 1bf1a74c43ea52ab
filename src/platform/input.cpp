// Window, keyboard, mouse and controller events: the held-key table and the
// controllers. The main loop calls input_processEvents once a pass; the turn
// driver samples input_keys afterwards in the same thread. SDL's keys become
// the game's key ids here (platform/keymap.cpp); nothing past this file sees
// SDL's. Game controllers are opened when plugged in and closed when pulled
// out; their buttons and stick become key ids of their own (client/pad.h),
// held and handed on like keys, so the bindings decide what each does. Where
// each event goes is the receivers' choice (shell/routing.cpp).
#include "platform/input.h"

#include <vector>

#include "client/keys.h"
#include "client/pad.h"
#include "console/console.h"
#include "platform/keymap.h"
#include "platform/video.h"

static InputReceivers receivers;

void input_setReceivers(const InputReceivers &r) { receivers = r; }

static bool pointerHeld;  // relative mode is on

// Restarting text input forgets a dead key's accent. Stopping text input
// also drops the text already queued, the letters typed right after the key
// (a fast typist, a slow frame): they are taken out first and put back in
// their order.
void input_clearDeadKey() {
    if (!SDL_IsTextInputActive()) return;
    std::vector<SDL_Event> queued;
    SDL_Event batch[32];
    int n;
    while ((n = SDL_PeepEvents(batch, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        queued.insert(queued.end(), batch, batch + n);
    SDL_StopTextInput();
    SDL_StartTextInput();
    if (!queued.empty()) SDL_PeepEvents(queued.data(), (int)queued.size(), SDL_ADDEVENT, 0, 0);
}

static void keyDown(int key, int mod) {
    if (key <= 0 || key >= INPUT_KEYS) return;
    // Alt+Enter and F11 belong to the window: neither fires nor jumps.
    if ((key == KEY_RETURN && (mod & KMOD_ALT)) || key == KEY_F11) {
        if (receivers.windowKey) receivers.windowKey();
        video_toggleFullscreen();
        return;
    }
    input_keys[key] = 1;
    if (receivers.keyDown) receivers.keyDown(key);
}

// The wheel's step, away from the player whichever way the system turns it.
static void wheel(const SDL_MouseWheelEvent &w) {
    if (w.y == 0 || !receivers.wheel) return;
    receivers.wheel((w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.y : w.y) > 0 ? 1 : -1);
}

// ---- game controllers ----

// The controllers plugged in, found by the instance id their events carry,
// with what each holds so that pulling one out lets go of it.
struct OpenPad {
    SDL_GameController *controller;
    SDL_JoystickID id;
    PadState stick;
    unsigned char held[PAD_BUTTONS];
};
static const int maxPads = 8;
static OpenPad pads[maxPads];
static int padCount;

static OpenPad *padOf(SDL_JoystickID id) {
    for (int i = 0; i < padCount; i++)
        if (pads[i].id == id) return &pads[i];
    return nullptr;
}

static void padKeys(const PadKey *keys, int n) {
    for (int i = 0; i < n; i++) {
        if (keys[i].down)
            keyDown(keys[i].key, KMOD_NONE);
        else
            input_keys[keys[i].key] = 0;
    }
}

static void padAdded(int deviceIndex) {
    if (padCount >= maxPads || !SDL_IsGameController(deviceIndex)) return;
    SDL_GameController *controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) {
        console_print("  input: a controller could not be opened: %s", SDL_GetError());
        return;
    }
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // One already open (reported again at start) is not opened twice.
    if (padOf(id)) {
        SDL_GameControllerClose(controller);
        return;
    }
    pads[padCount++] = OpenPad{controller, id, {}, {}};
    const char *name = SDL_GameControllerName(controller);
    console_print("  input: controller \"%s\" plugged in.", name ? name : "");
}

static void padRemoved(SDL_JoystickID id) {
    OpenPad *p = padOf(id);
    if (!p) return;
    PadKey keys[2];
    padKeys(keys, pad_releaseStick(p->stick, keys));
    for (int b = 0; b < PAD_BUTTONS; b++)
        if (p->held[b]) input_keys[KEY_PAD_A + b] = 0;
    SDL_GameControllerClose(p->controller);
    *p = pads[--padCount];
    console_print("  input: controller pulled out.");
}

static void padButton(const SDL_ControllerButtonEvent &e, bool down) {
    OpenPad *p = padOf(e.which);
    PadKey keys[2];
    int n = p ? pad_button(e.button, down, keys) : 0;
    if (n) p->held[e.button] = (unsigned char)down;
    padKeys(keys, n);
}

static void padAxis(const SDL_ControllerAxisEvent &e) {
    OpenPad *p = padOf(e.which);
    if (!p) return;
    PadKey keys[2];
    padKeys(keys, pad_axis(p->stick, e.axis, e.value, keys));
}

int input_openControllers() {
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return 0;
    // The controllers already plugged in arrive as "added" events.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) < 0) {
        console_print("  input: no game controllers: %s", SDL_GetError());
        return 1;
    }
    return 0;
}

int input_controllerCount() { return padCount; }

int input_handleEvent(const SDL_Event *event) {
    switch (event->type) {
    case SDL_KEYDOWN:
        if (event->key.repeat && !input_keysRepeat()) return 0;
        keyDown(keymap_fromSdl(event->key.keysym), event->key.keysym.mod);
        return 0;
    case SDL_KEYUP: {
        int key = keymap_fromSdl(event->key.keysym);
        if (key > 0 && key < INPUT_KEYS) input_keys[key] = 0;
        return 0;
    }
    case SDL_TEXTINPUT:
        if (receivers.text) receivers.text(event->text.text);
        return 0;
    case SDL_MOUSEMOTION: {
        const SDL_MouseMotionEvent &m = event->motion;
        if (receivers.motion) receivers.motion(m.x, m.y, m.xrel, m.yrel);
        return 0;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (receivers.click) receivers.click(event->button.x, event->button.y);
        return 0;
    case SDL_MOUSEWHEEL: wheel(event->wheel); return 0;
    case SDL_WINDOWEVENT: video_windowEvent(event->window); return 0;
    case SDL_CONTROLLERDEVICEADDED: padAdded(event->cdevice.which); return 0;
    case SDL_CONTROLLERDEVICEREMOVED: padRemoved(event->cdevice.which); return 0;
    case SDL_CONTROLLERBUTTONDOWN: padButton(event->cbutton, true); return 0;
    case SDL_CONTROLLERBUTTONUP: padButton(event->cbutton, false); return 0;
    case SDL_CONTROLLERAXISMOTION: padAxis(event->caxis); return 0;
    case SDL_QUIT:
        if (receivers.quit) receivers.quit();
        return 1;
    default: return 0;
    }
}

int input_updatePointer() {
    static int cursorShown = -1;  // the system pointer's visibility as last set
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    bool want = receivers.gameHoldsPointer && receivers.gameHoldsPointer() && video_focused();
    if (want != pointerHeld) {
        // A refused relative mode leaves the pointer the system's.
        if (SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE) == 0 || !want) {
            pointerHeld = want;
            console_logOnly(want ? "  input: pointer taken." : "  input: pointer released.");
        }
    }
    // Over the menus the game draws its own pointer; the console shows the system's.
    int show = receivers.systemPointer && receivers.systemPointer() ? 1 : 0;
    if (show != cursorShown) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
        cursorShown = show;
    }
    return pointerHeld ? 1 : 0;
}

static int eventsSeen;
int input_eventCount() { return eventsSeen; }

int input_processEvents() {
    SDL_Event event;
    int quit = 0;
    while (SDL_PollEvent(&event))
        if (eventsSeen++, input_handleEvent(&event)) {
            quit = 1;
            break;
        }
    input_updatePointer();
    return quit;
}
