// Window, keyboard and mouse events: the held-key table and the routing of
// each press to the console, the menus, the chat line or the game. The main
// loop calls input_processEvents once a pass; the turn driver samples
// input_keys afterwards in the same thread. SDL's keys become the game's
// key ids here (platform/keymap.cpp); nothing past this file sees SDL's. Game
// controllers are opened when plugged in and closed when pulled out; their
// buttons and stick become key ids of their own (client/pad.h), held and
// routed like keys, so the bindings decide what each does.
#include "shell/input.h"

#include <vector>

#include "client/bindings.h"
#include "client/client.h"
#include "client/pad.h"
#include "console/console.h"
#include "game/game.h"
#include "map/map.h"
#include "render/ui_scale.h"
#include "render/drawing_space.h"
#include "render/hud_draw.h"
#include "platform/keymap.h"
#include "shell/video.h"
#include "ui/console_panel.h"
#include "ui/ui.h"
#include "ui/ui_replays.h"
#include "record/program_world.h"

static bool pointerHeld;  // relative mode is on
// The receiver of the last key press. The text a press types follows it
// and goes only to that same receiver: the T that opens the chat line, or
// the console key, types nothing into the line it opens.
static int keyReceiver = -1;

int input_route(int key) {
    if (bindings_actionOf(key) == BIND_CONSOLE) return INPUT_TO_CONSOLE_SWAP;
    if (console_active) return INPUT_TO_CONSOLE;
    if (!ui_clientRunning) return INPUT_TO_MENUS;
    if (console_chatterActive) return INPUT_TO_CHAT;
    return INPUT_TO_CLIENT;
}

// Where the console key is a dead key (a circumflex on a German keyboard)
// its accent would land on the next letter typed: restarting text input
// forgets it. Stopping text input also drops the text already queued, the
// letters typed right after the key (a fast typist, a slow frame): they
// are taken out first and put back in their order.
static void clearDeadKey() {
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
        keyReceiver = -1;
        video_toggleFullscreen();
        return;
    }
    input_keys[key] = 1;
    keyReceiver = input_route(key);
    // The key is still routed below: F12 in a game reaches the client too.
    if (bindings_actionOf(key) == BIND_SCREENSHOT) video_screenshot();
    // The menus, the console and the chat line want a keyboard.
    bool pad = key >= KEY_COUNT;
    switch (input_route(key)) {
    case INPUT_TO_CONSOLE_SWAP:
        // Where the console key is a dead key (a circumflex on a German
        // keyboard) its accent would land on the next letter typed.
        clearDeadKey();
        console_swap();
        break;
    case INPUT_TO_CONSOLE: if (!pad) console_keyDown(key); break;
    case INPUT_TO_MENUS: if (!pad) ui_keyDown(key); break;
    case INPUT_TO_CHAT: if (!pad) console_chatterKeyDown(key); break;
    case INPUT_TO_CLIENT:
        // A playback's own keys first; the result screen takes the keys
        // until the player goes back.
        if (ui_replaysGameKey(key)) break;
        if (!hud_resultKey(key)) client_keyDown(key);
        break;
    }
}

// Typed text goes where the keys go; the game itself takes none.
static void textInput(const char *typed) {
    int receiver = input_route(KEY_UNKNOWN);
    if (receiver != keyReceiver) return;
    switch (receiver) {
    case INPUT_TO_CONSOLE: console_textInput(typed); break;
    case INPUT_TO_MENUS: ui_textInput(typed); break;
    case INPUT_TO_CHAT: console_chatterTextInput(typed); break;
    default: break;
    }
}

// The menus follow the system pointer, at its place in the drawing space.
static void pointerAt(int x, int y) {
    int w = 0, h = 0;
    video_windowSize(&w, &h);
    if (w <= 0 || h <= 0) return;  // no window to place it in
    float sx, sy;
    // At the menus' scale, where their buttons are drawn.
    render_menuPoint((float)x, (float)y, w, h, &sx, &sy);
    if (sx < 0) sx = 0;
    if (sx > 800) sx = 800;
    if (sy < 0) sy = 0;
    if (sy > 600) sy = 600;
    input_mouse[0] = sx;
    input_mouse[1] = sy;
}

// In a game the motion moves the camera. The map is the network thread's
// (it loads it while the window already takes events): read under the
// client's lock.
static void cameraMotion(int dx, int dy) {
    input_mouse[0] += dx * INPUT_SENSIVITY;
    input_mouse[1] -= dy * INPUT_SENSIVITY;  // the drawing space's y points up
    client_lock();
    Map *map = world.map;
    if (map && map->loaded) {
        if (input_mouse[0] < map->viewLeft) input_mouse[0] = (float)map->viewLeft;
        if (input_mouse[0] > map->viewRight) input_mouse[0] = (float)map->viewRight;
        if (input_mouse[1] < 0) input_mouse[1] = 0;
        if (input_mouse[1] > map->viewTop) input_mouse[1] = (float)map->viewTop;
        // The player has taken the camera.
        if (client_cameraFollow == 0) client_cameraFollow = 1;
    }
    client_unlock();
}

static void mouseMotion(const SDL_MouseMotionEvent &m) {
    // With the console open the pointer and the camera stand still.
    if (console_active) return;
    if (!ui_clientRunning)
        pointerAt(m.x, m.y);
    else
        cameraMotion(m.xrel, m.yrel);
}

static void mouseClick(const SDL_MouseButtonEvent &b) {
    // With the console open a click never reaches the menus.
    if (ui_clientRunning && !console_active && hud_resultClick()) return;
    if (ui_clientRunning || console_active) {
        client_click((int)input_mouse[0], (int)input_mouse[1]);
    } else {
        pointerAt(b.x, b.y);
        ui_click(input_mouse[0], input_mouse[1]);
    }
}

// The wheel zooms the game's view and scrolls the list of recordings.
static void mouseWheel(const SDL_MouseWheelEvent &w) {
    if (w.y == 0 || console_active) return;
    int step = (w.direction == SDL_MOUSEWHEEL_FLIPPED ? -w.y : w.y) > 0 ? 1 : -1;
    if (ui_clientRunning)
        hud_wheel(step);
    else if (ui_place == UI_REPLAYS)
        ui_replaysWheel(step);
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
    case SDL_TEXTINPUT: textInput(event->text.text); return 0;
    case SDL_MOUSEMOTION: mouseMotion(event->motion); return 0;
    case SDL_MOUSEBUTTONDOWN: mouseClick(event->button); return 0;
    case SDL_MOUSEWHEEL: mouseWheel(event->wheel); return 0;
    case SDL_WINDOWEVENT: video_windowEvent(event->window); return 0;
    case SDL_CONTROLLERDEVICEADDED: padAdded(event->cdevice.which); return 0;
    case SDL_CONTROLLERDEVICEREMOVED: padRemoved(event->cdevice.which); return 0;
    case SDL_CONTROLLERBUTTONDOWN: padButton(event->cbutton, true); return 0;
    case SDL_CONTROLLERBUTTONUP: padButton(event->cbutton, false); return 0;
    case SDL_CONTROLLERAXISMOTION: padAxis(event->caxis); return 0;
    case SDL_QUIT: ui_quitNow = 1; return 1;
    default: return 0;
    }
}

int input_updatePointer() {
    static int cursorShown = -1;  // the system pointer's visibility as last set
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    bool want = ui_clientRunning && !console_active && video_focused();
    if (want != pointerHeld) {
        // A refused relative mode leaves the pointer the system's.
        if (SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE) == 0 || !want) {
            pointerHeld = want;
            console_logOnly(want ? "  input: pointer taken." : "  input: pointer released.");
        }
    }
    // Over the menus the game draws its own pointer; the console shows the system's.
    int show = console_active ? 1 : 0;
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
