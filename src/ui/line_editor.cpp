// The line editor shared by the console, the chat line and the menus' edit
// fields. Characters come from the window system's text input, so every
// keyboard layout types what its keys show; keys only edit.
#include "ui/line_editor.h"

#include "client/keys.h"

void misc_keyboardInput(int key, char *text, int *length, int, bool) {
    if (key != KEY_BACKSPACE || *length <= 0) return;
    (*length)--;
    text[*length] = 0;
}

int misc_textInput(const char *typed, char *text, int *length, int maxLength, bool allowText) {
    int added = 0;
    for (const unsigned char *p = (const unsigned char *)typed; p && *p; p++) {
        // Every byte of a multi-byte character is 0x80 or above: all dropped.
        if (*p < 32 || *p > 126) continue;
        if (!allowText && (*p < '0' || *p > '9')) continue;
        if (*length >= maxLength) break;
        text[*length] = (char)*p;
        (*length)++;
        text[*length] = 0;
        added++;
    }
    return added;
}
