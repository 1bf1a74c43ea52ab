// One table from SDL key symbols to the game's key ids. Symbols below 256
// (ASCII and Latin-1 characters) are the same number in both; every other
// key the game knows has a row here. Rebinding and other input sources go
// through the game's ids and names, never through these symbols.
#include "platform/keymap.h"

#include "client/keys.h"

struct KeyMapRow {
    SDL_Keycode sdl;
    int key;
};

static const KeyMapRow keyMapRows[] = {
    {SDLK_KP_0, KEY_KP0}, {SDLK_KP_1, KEY_KP1}, {SDLK_KP_2, KEY_KP2}, {SDLK_KP_3, KEY_KP3},
    {SDLK_KP_4, KEY_KP4}, {SDLK_KP_5, KEY_KP5}, {SDLK_KP_6, KEY_KP6}, {SDLK_KP_7, KEY_KP7},
    {SDLK_KP_8, KEY_KP8}, {SDLK_KP_9, KEY_KP9}, {SDLK_KP_PERIOD, KEY_KP_PERIOD},
    {SDLK_KP_DIVIDE, KEY_KP_DIVIDE}, {SDLK_KP_MULTIPLY, KEY_KP_MULTIPLY}, {SDLK_KP_MINUS, KEY_KP_MINUS},
    {SDLK_KP_PLUS, KEY_KP_PLUS}, {SDLK_KP_ENTER, KEY_KP_ENTER}, {SDLK_KP_EQUALS, KEY_KP_EQUALS},
    {SDLK_UP, KEY_UP}, {SDLK_DOWN, KEY_DOWN}, {SDLK_RIGHT, KEY_RIGHT}, {SDLK_LEFT, KEY_LEFT},
    {SDLK_INSERT, KEY_INSERT}, {SDLK_HOME, KEY_HOME}, {SDLK_END, KEY_END}, {SDLK_PAGEUP, KEY_PAGEUP},
    {SDLK_PAGEDOWN, KEY_PAGEDOWN}, {SDLK_F1, KEY_F1}, {SDLK_F2, KEY_F2}, {SDLK_F3, KEY_F3},
    {SDLK_F4, KEY_F4}, {SDLK_F5, KEY_F5}, {SDLK_F6, KEY_F6}, {SDLK_F7, KEY_F7}, {SDLK_F8, KEY_F8},
    {SDLK_F9, KEY_F9}, {SDLK_F10, KEY_F10}, {SDLK_F11, KEY_F11}, {SDLK_F12, KEY_F12},
    {SDLK_F13, KEY_F13}, {SDLK_F14, KEY_F14}, {SDLK_F15, KEY_F15}, {SDLK_NUMLOCKCLEAR, KEY_NUMLOCK},
    {SDLK_CAPSLOCK, KEY_CAPSLOCK}, {SDLK_SCROLLLOCK, KEY_SCROLLOCK}, {SDLK_RSHIFT, KEY_RSHIFT},
    {SDLK_LSHIFT, KEY_LSHIFT}, {SDLK_RCTRL, KEY_RCTRL}, {SDLK_LCTRL, KEY_LCTRL}, {SDLK_RALT, KEY_RALT},
    {SDLK_LALT, KEY_LALT}, {SDLK_RGUI, KEY_RSUPER}, {SDLK_LGUI, KEY_LSUPER}, {SDLK_MODE, KEY_MODE},
    {SDLK_APPLICATION, KEY_COMPOSE}, {SDLK_HELP, KEY_HELP}, {SDLK_PRINTSCREEN, KEY_PRINT},
    {SDLK_SYSREQ, KEY_SYSREQ}, {SDLK_PAUSE, KEY_PAUSE}, {SDLK_MENU, KEY_MENU}, {SDLK_POWER, KEY_POWER},
    {SDLK_UNDO, KEY_UNDO},
};
static const int keyMapRowsCount = sizeof keyMapRows / sizeof keyMapRows[0];

int keymap_fromSdl(const SDL_Keysym &keysym) {
    if (keysym.scancode == SDL_SCANCODE_GRAVE) return KEY_BACKQUOTE;
    SDL_Keycode sym = keysym.sym;
    // A backquote elsewhere on the layout is an ordinary key: only the
    // key by position opens the console.
    if (sym == SDLK_BACKQUOTE) return KEY_UNKNOWN;
    if (sym > 0 && sym < 256) return (int)sym;
    for (int i = 0; i < keyMapRowsCount; i++)
        if (keyMapRows[i].sdl == sym) return keyMapRows[i].key;
    return KEY_UNKNOWN;
}

SDL_Keycode keymap_toSdl(int key) {
    // The table first: Pause kept its old number below 256.
    for (int i = 0; i < keyMapRowsCount; i++)
        if (keyMapRows[i].key == key) return keyMapRows[i].sdl;
    if (key > 0 && key < 256) return (SDL_Keycode)key;
    return SDLK_UNKNOWN;
}
