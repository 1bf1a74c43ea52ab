// The line editor shared by the console, the chat line and the menus' edit
// fields: one key press adds, or removes, at most one character, on a fixed
// US keyboard layout. Shift is read from the keyboard's modifier state as it
// was when the key went down (input_keyMod).
#include "ui/line_editor.h"

#include <SDL.h>

// The modifier state of the key press comes from the shell's event handling
// (the editor lives with the menus and panels that use it, beside the shell).
#include "shell/input.h"

struct ShiftedKey {
    int key;
    char plain;
    char shifted;
};

// Punctuation keys and their shifted characters (digits are handled apart).
static const ShiftedKey punctuation[] = {
    {',', ',', '<'}, {'.', '.', '>'}, {'/', '/', '?'},  {';', ';', ':'},  {'\'', '\'', '"'},
    {'[', '[', '{'}, {']', ']', '}'}, {'\\', '\\', '|'}, {'-', '-', '_'}, {'=', '=', '+'},
};
static const int punctuationCount = sizeof punctuation / sizeof punctuation[0];

static const char shiftedDigits[] = ")!@#$%^&*(";

// The character key gives, or 0 when it adds nothing.
static char characterOf(int key, bool shift, bool allowText) {
    if (key >= '0' && key <= '9') return shift && allowText ? shiftedDigits[key - '0'] : (char)key;
    if (!allowText) return 0;
    if (key >= 'a' && key <= 'z') return shift ? (char)(key - 'a' + 'A') : (char)key;
    if (key == ' ') return ' ';
    for (int i = 0; i < punctuationCount; i++)
        if (punctuation[i].key == key) return shift ? punctuation[i].shifted : punctuation[i].plain;
    return 0;
}

void misc_keyboardInput(int key, char *text, int *length, int maxLength, bool allowText) {
    if (key == KEY_BACKSPACE) {
        if (*length > 0) {
            (*length)--;
            text[*length] = 0;
        }
        return;
    }
    if (*length >= maxLength) return;
    bool shift = (input_keyMod() & KMOD_SHIFT) != 0;
    char ch = characterOf(key, shift, allowText);
    if (!ch) return;
    text[*length] = ch;
    (*length)++;
    text[*length] = 0;
}
