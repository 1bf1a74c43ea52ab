// Key names: one row per named key id, written as the window system names
// its keys (the names the key bindings use): a printable key is its
// character, letters in capitals, the others a word ("Return", "Left Shift",
// "Keypad 1").
#include "client/keys.h"

#include <strings.h>

// Translates between key ids and key names in both directions by walking one constant table from
// the top and returning the first match. Since both lookups read the same rows, a row added here
// works both ways at once. Nothing is changed at run time, so calls need no order. A failed lookup
// gives null in one direction and KEY_UNKNOWN in the other.
struct KeyName {
    int key;
    const char *name;
};

// Each id and each name occurs once, so a name found for an id leads back to that id. The spelling
// matters beyond display: lobby_help.cpp compares these strings with "Up", "Left Shift" or "1" to
// group keys, so a renamed row would no longer be grouped there.
static const KeyName keyNames[] = {
    {KEY_BACKSPACE, "Backspace"}, {KEY_TAB, "Tab"}, {KEY_RETURN, "Return"}, {KEY_PAUSE, "Pause"},
    {KEY_ESCAPE, "Escape"}, {KEY_SPACE, "Space"}, {KEY_QUOTE, "'"}, {KEY_COMMA, ","}, {KEY_MINUS, "-"},
    {KEY_PERIOD, "."}, {KEY_SLASH, "/"}, {KEY_0, "0"}, {KEY_1, "1"}, {KEY_2, "2"}, {KEY_3, "3"},
    {KEY_4, "4"}, {KEY_5, "5"}, {KEY_6, "6"}, {KEY_7, "7"}, {KEY_8, "8"}, {KEY_9, "9"},
    {KEY_SEMICOLON, ";"}, {KEY_EQUALS, "="}, {KEY_LEFTBRACKET, "["}, {KEY_BACKSLASH, "\\"},
    {KEY_RIGHTBRACKET, "]"}, {KEY_BACKQUOTE, "`"},
    {KEY_a, "A"}, {KEY_b, "B"}, {KEY_c, "C"}, {KEY_d, "D"}, {KEY_e, "E"}, {KEY_f, "F"}, {KEY_g, "G"},
    {KEY_h, "H"}, {KEY_i, "I"}, {KEY_j, "J"}, {KEY_k, "K"}, {KEY_l, "L"}, {KEY_m, "M"}, {KEY_n, "N"},
    {KEY_o, "O"}, {KEY_p, "P"}, {KEY_q, "Q"}, {KEY_r, "R"}, {KEY_s, "S"}, {KEY_t, "T"}, {KEY_u, "U"},
    {KEY_v, "V"}, {KEY_w, "W"}, {KEY_x, "X"}, {KEY_y, "Y"}, {KEY_z, "Z"}, {KEY_DELETE, "Delete"},
    {KEY_KP0, "Keypad 0"}, {KEY_KP1, "Keypad 1"}, {KEY_KP2, "Keypad 2"}, {KEY_KP3, "Keypad 3"},
    {KEY_KP4, "Keypad 4"}, {KEY_KP5, "Keypad 5"}, {KEY_KP6, "Keypad 6"}, {KEY_KP7, "Keypad 7"},
    {KEY_KP8, "Keypad 8"}, {KEY_KP9, "Keypad 9"}, {KEY_KP_PERIOD, "Keypad ."}, {KEY_KP_DIVIDE, "Keypad /"},
    {KEY_KP_MULTIPLY, "Keypad *"}, {KEY_KP_MINUS, "Keypad -"}, {KEY_KP_PLUS, "Keypad +"},
    {KEY_KP_ENTER, "Keypad Enter"}, {KEY_KP_EQUALS, "Keypad ="},
    {KEY_UP, "Up"}, {KEY_DOWN, "Down"}, {KEY_RIGHT, "Right"}, {KEY_LEFT, "Left"}, {KEY_INSERT, "Insert"},
    {KEY_HOME, "Home"}, {KEY_END, "End"}, {KEY_PAGEUP, "PageUp"}, {KEY_PAGEDOWN, "PageDown"},
    {KEY_F1, "F1"}, {KEY_F2, "F2"}, {KEY_F3, "F3"}, {KEY_F4, "F4"}, {KEY_F5, "F5"}, {KEY_F6, "F6"},
    {KEY_F7, "F7"}, {KEY_F8, "F8"}, {KEY_F9, "F9"}, {KEY_F10, "F10"}, {KEY_F11, "F11"}, {KEY_F12, "F12"},
    {KEY_F13, "F13"}, {KEY_F14, "F14"}, {KEY_F15, "F15"},
    {KEY_NUMLOCK, "Numlock"}, {KEY_CAPSLOCK, "CapsLock"}, {KEY_SCROLLOCK, "ScrollLock"},
    {KEY_RSHIFT, "Right Shift"}, {KEY_LSHIFT, "Left Shift"}, {KEY_RCTRL, "Right Ctrl"},
    {KEY_LCTRL, "Left Ctrl"}, {KEY_RALT, "Right Alt"}, {KEY_LALT, "Left Alt"}, {KEY_LSUPER, "Left GUI"},
    {KEY_RSUPER, "Right GUI"}, {KEY_MODE, "ModeSwitch"}, {KEY_COMPOSE, "Application"}, {KEY_HELP, "Help"},
    {KEY_PRINT, "PrintScreen"}, {KEY_SYSREQ, "SysReq"}, {KEY_MENU, "Menu"}, {KEY_POWER, "Power"},
    {KEY_UNDO, "Undo"},
    // The controller's (client/pad.h), named as no keyboard key is.
    {KEY_PAD_A, "Pad A"}, {KEY_PAD_B, "Pad B"}, {KEY_PAD_X, "Pad X"}, {KEY_PAD_Y, "Pad Y"},
    {KEY_PAD_BACK, "Pad Back"}, {KEY_PAD_GUIDE, "Pad Guide"}, {KEY_PAD_START, "Pad Start"},
    {KEY_PAD_LEFTSTICK, "Pad Left Stick"}, {KEY_PAD_RIGHTSTICK, "Pad Right Stick"},
    {KEY_PAD_LEFTSHOULDER, "Pad Left Shoulder"}, {KEY_PAD_RIGHTSHOULDER, "Pad Right Shoulder"},
    {KEY_PAD_UP, "Pad Up"}, {KEY_PAD_DOWN, "Pad Down"}, {KEY_PAD_LEFT, "Pad Left"}, {KEY_PAD_RIGHT, "Pad Right"},
    {KEY_STICK_LEFT, "Stick Left"}, {KEY_STICK_RIGHT, "Stick Right"}, {KEY_STICK_UP, "Stick Up"},
    {KEY_STICK_DOWN, "Stick Down"},
};
static const int keyNamesCount = sizeof keyNames / sizeof keyNames[0];

// The result points at a string literal, so it stays valid and must not be freed. Some ids have no
// row, KEY_BREAK and KEY_EURO among them, so callers test for null before building a string from
// it.
const char *keys_name(int key) {
    for (int i = 0; i < keyNamesCount; i++)
        if (keyNames[i].key == key) return keyNames[i].name;
    return nullptr;
}

// The whole name must match apart from case: "left shift" gives KEY_LSHIFT, while "Shift" alone
// gives KEY_UNKNOWN.
int keys_byName(const char *name) {
    // strcasecmp must not be handed a null pointer.
    if (!name) return KEY_UNKNOWN;
    for (int i = 0; i < keyNamesCount; i++)
        if (strcasecmp(keyNames[i].name, name) == 0) return keyNames[i].key;
    // No row holds KEY_UNKNOWN, so this result can't be mistaken for a key that was found.
    return KEY_UNKNOWN;
}
