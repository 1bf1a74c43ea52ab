// The game's own key ids and their names. Every key handler, the held-key
// table and the controls use these ids; the shell translates the window
// system's key events into them (shell/keymap.cpp), so nothing below the
// shell knows which library delivers the keys. The ids keep the numbers the
// key handlers have always used: printable keys are the lower-case ASCII
// code of their unshifted character, the others are numbered from 256.
#pragma once

enum Key {
    KEY_UNKNOWN = 0,
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_RETURN = 13,
    KEY_PAUSE = 19,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_QUOTE = 39,
    KEY_COMMA = 44,
    KEY_MINUS = 45,
    KEY_PERIOD = 46,
    KEY_SLASH = 47,
    KEY_0 = 48, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9,
    KEY_SEMICOLON = 59,
    KEY_EQUALS = 61,
    KEY_LEFTBRACKET = 91,
    KEY_BACKSLASH = 92,
    KEY_RIGHTBRACKET = 93,
    KEY_BACKQUOTE = 96,
    KEY_a = 97, KEY_b, KEY_c, KEY_d, KEY_e, KEY_f, KEY_g, KEY_h, KEY_i, KEY_j, KEY_k, KEY_l, KEY_m,
    KEY_n, KEY_o, KEY_p, KEY_q, KEY_r, KEY_s, KEY_t, KEY_u, KEY_v, KEY_w, KEY_x, KEY_y, KEY_z,
    KEY_DELETE = 127,
    KEY_KP0 = 256, KEY_KP1, KEY_KP2, KEY_KP3, KEY_KP4, KEY_KP5, KEY_KP6, KEY_KP7, KEY_KP8, KEY_KP9,
    KEY_KP_PERIOD = 266,
    KEY_KP_DIVIDE,
    KEY_KP_MULTIPLY,
    KEY_KP_MINUS,
    KEY_KP_PLUS,
    KEY_KP_ENTER,
    KEY_KP_EQUALS,
    KEY_UP = 273,
    KEY_DOWN,
    KEY_RIGHT,
    KEY_LEFT,
    KEY_INSERT,
    KEY_HOME,
    KEY_END,
    KEY_PAGEUP,
    KEY_PAGEDOWN,
    KEY_F1 = 282, KEY_F2, KEY_F3, KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12,
    KEY_F13, KEY_F14, KEY_F15,
    KEY_NUMLOCK = 300,
    KEY_CAPSLOCK,
    KEY_SCROLLOCK,
    KEY_RSHIFT,
    KEY_LSHIFT,
    KEY_RCTRL,
    KEY_LCTRL,
    KEY_RALT,
    KEY_LALT,
    KEY_RMETA,
    KEY_LMETA,
    KEY_LSUPER,
    KEY_RSUPER,
    KEY_MODE,
    KEY_COMPOSE,
    KEY_HELP = 315,
    KEY_PRINT,
    KEY_SYSREQ,
    KEY_BREAK,
    KEY_MENU,
    KEY_POWER,
    KEY_EURO,
    KEY_UNDO,
    KEY_COUNT = 323  // size of a held-key table: every id is below it
};

// The name of a key id as the key bindings write it ("A", "Space", "Up",
// "Left Shift", "Keypad 1"), or null for an id without a name.
const char *keys_name(int key);
// The key id of a name (any case), or KEY_UNKNOWN.
int keys_byName(const char *name);
