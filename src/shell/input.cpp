// Window, keyboard and mouse events: the held-key table and the routing of
// each press to the console, the menus, the chat line or the game. The main
// loop calls input_processEvents once a pass; the turn driver samples
// input_keys afterwards in the same thread.
#include "shell/input.h"

#include <SDL/SDL.h>

#include "client/client.h"
#include "console/console.h"
#include "game/game.h"
#include "map/map.h"
#include "render/hud_draw.h"
#include "shell/video.h"
#include "ui/console_panel.h"
#include "ui/ui.h"
#include "ui/ui_replays.h"

unsigned char input_keys[INPUT_KEYS];
float input_mouse[2];

static const int keyBackquote = 96;
static int pressMod = -1;  // modifiers of the press being handled; -1 outside one

int input_keyMod() { return pressMod >= 0 ? pressMod : (int)SDL_GetModState(); }
static const int keyF12 = 293;

int input_route(int key) {
    if (key == keyBackquote) return INPUT_TO_CONSOLE_SWAP;
    if (console_active) return INPUT_TO_CONSOLE;
    if (!ui_clientRunning) return INPUT_TO_MENUS;
    if (console_chatterActive) return INPUT_TO_CHAT;
    return INPUT_TO_CLIENT;
}

static void keyDown(int key) {
    if (key < 0 || key >= INPUT_KEYS) return;
    input_keys[key] = 1;
    // The key is still routed below: F12 in a game reaches the client too.
    if (key == keyF12) video_screenshot();
    switch (input_route(key)) {
    case INPUT_TO_CONSOLE_SWAP: console_swap(); break;
    case INPUT_TO_CONSOLE: console_keyDown(key); break;
    case INPUT_TO_MENUS: ui_keyDown(key); break;
    case INPUT_TO_CHAT: console_chatterKeyDown(key); break;
    case INPUT_TO_CLIENT:
        // The result screen takes the keys until the player goes back.
        if (!hud_resultKey(key)) client_keyDown(key);
        break;
    }
}

static void mouseMotion(int dx, int dy) {
    // With the console open the pointer and the camera stand still.
    if (console_active) return;
    input_mouse[0] += dx * INPUT_SENSIVITY;
    input_mouse[1] -= dy * INPUT_SENSIVITY;  // the drawing space's y points up
    if (!ui_clientRunning) {
        if (input_mouse[0] < 0) input_mouse[0] = 0;
        if (input_mouse[0] > 800) input_mouse[0] = 800;
        if (input_mouse[1] < 0) input_mouse[1] = 0;
        if (input_mouse[1] > 600) input_mouse[1] = 600;
        return;
    }
    Map *map = client_map;
    if (map && map->loaded) {
        if (input_mouse[0] < map->viewLeft) input_mouse[0] = (float)map->viewLeft;
        if (input_mouse[0] > map->viewRight) input_mouse[0] = (float)map->viewRight;
        if (input_mouse[1] < 0) input_mouse[1] = 0;
        if (input_mouse[1] > map->viewTop) input_mouse[1] = (float)map->viewTop;
        // The player has taken the camera.
        if (client_cameraFollow == 0) client_cameraFollow = 1;
    }
}

static void mouseClick(int button) {
    // The wheel zooms the game's view and scrolls the list of recordings.
    if (button == SDL_BUTTON_WHEELUP || button == SDL_BUTTON_WHEELDOWN) {
        if (ui_clientRunning && !console_active) hud_wheel(button == SDL_BUTTON_WHEELUP ? 1 : -1);
        if (!ui_clientRunning && !console_active && ui_place == UI_REPLAYS)
            ui_replaysWheel(button == SDL_BUTTON_WHEELUP ? 1 : -1);
        return;
    }
    // With the console open a click never reaches the menus.
    if (ui_clientRunning && !console_active && hud_resultClick()) return;
    if (ui_clientRunning || console_active)
        client_click((int)input_mouse[0], (int)input_mouse[1]);
    else
        ui_click(input_mouse[0], input_mouse[1]);
}

int input_handleEvent(const SDL_Event *event) {
    switch (event->type) {
    case SDL_KEYDOWN:
        pressMod = (int)event->key.keysym.mod;
        keyDown((int)event->key.keysym.sym);
        pressMod = -1;
        return 0;
    case SDL_KEYUP: {
        int key = (int)event->key.keysym.sym;
        if (key >= 0 && key < INPUT_KEYS) input_keys[key] = 0;
        return 0;
    }
    case SDL_MOUSEMOTION: mouseMotion(event->motion.xrel, event->motion.yrel); return 0;
    case SDL_MOUSEBUTTONDOWN: mouseClick(event->button.button); return 0;
    case SDL_QUIT: ui_quitNow = 1; return 1;
    default: return 0;
    }
}

int input_processEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (input_handleEvent(&event)) return 1;
    return 0;
}
