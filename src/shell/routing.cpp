// Where the window's events go: each key press, its typed text, the
// pointer, clicks and the wheel to the console, the menus, the chat line or
// the game; and what the window's turns (open, close, a new video mode) do
// to the menus and the console. shell_connect hands these to the window's
// code, which sits a floor below them.
#include "shell/input.h"
#include "shell/shell.h"

#include "client/bindings.h"
#include "client/client.h"
#include "console/console.h"
#include "map/map.h"
#include "platform/video.h"
#include "record/program_world.h"
#include "render/hud_draw.h"
#include "render/textures.h"
#include "render/ui_scale.h"
#include "ui/console_panel.h"
#include "ui/ui.h"
#include "ui/ui_replays.h"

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

static void keyDown(int key) {
    keyReceiver = input_route(key);
    // The key is still routed below: F12 in a game reaches the client too.
    if (bindings_actionOf(key) == BIND_SCREENSHOT) video_screenshot();
    // The menus, the console and the chat line want a keyboard.
    bool pad = key >= KEY_COUNT;
    switch (input_route(key)) {
    case INPUT_TO_CONSOLE_SWAP:
        // Where the console key is a dead key (a circumflex on a German
        // keyboard) its accent would land on the next letter typed.
        input_clearDeadKey();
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

static void windowKey() { keyReceiver = -1; }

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

static void mouseMotion(int x, int y, int dx, int dy) {
    // With the console open the pointer and the camera stand still.
    if (console_active) return;
    if (!ui_clientRunning)
        pointerAt(x, y);
    else
        cameraMotion(dx, dy);
}

static void mouseClick(int x, int y) {
    // With the console open a click never reaches the menus.
    if (ui_clientRunning && !console_active && hud_resultClick()) return;
    if (ui_clientRunning || console_active) {
        client_click((int)input_mouse[0], (int)input_mouse[1]);
    } else {
        pointerAt(x, y);
        ui_click(input_mouse[0], input_mouse[1]);
    }
}

// The wheel zooms the game's view and scrolls the list of recordings.
static void mouseWheel(int step) {
    if (console_active) return;
    if (ui_clientRunning)
        hud_wheel(step);
    else if (ui_place == UI_REPLAYS)
        ui_replaysWheel(step);
}

static void quit() { ui_quitNow = 1; }

// The pointer is the game's only in a game with the console closed; the
// console shows the system's, the menus draw their own.
static bool gameHoldsPointer() { return ui_clientRunning && !console_active; }
static bool systemPointer() { return console_active; }

// The game's icon, painted with the other pictures (a picture and its mask).
static unsigned char *readIcon(int *width, int *height) {
    return textures_readWithAlpha("graphics/ui/icon.png", "graphics/ui/icon_mask.png", width, height);
}

static int windowOpened() { return ui_init() ? 1 : 0; }

// The menus' pictures and sounds (the main loop has closed any game by now).
static void windowClosing() {
    if (!ui_clientRunning) ui_cleanup();
}

static void unloadTextures() {
    ui_unloadTextures();
    console_unloadTextures();
}

static void loadTextures() {
    ui_loadTextures();
    console_loadTextures();
}

void shell_connect() {
    input_setReceivers(InputReceivers{keyDown, windowKey, textInput, mouseMotion, mouseClick, mouseWheel, quit,
                                      gameHoldsPointer, systemPointer});
    video_setHooks(VideoHooks{readIcon, windowOpened, windowClosing, unloadTextures, loadTextures});
}
