// The line editor shared by the console, the chat line and the menus' edit
// fields. Characters come from the window system's text input, so every
// keyboard layout types what its keys show; keys only edit.
#include "ui/line_editor.h"

#include <cstring>

#include "base/utf8.h"
#include "client/keys.h"

void misc_keyboardInput(int key, char *text, int *length, int, bool) {
    if (key != KEY_BACKSPACE || *length <= 0) return;
    *length = (int)utf8_back(text, (std::size_t)*length);
    text[*length] = 0;
}

int misc_textInput(const char *typed, char *text, int *length, int maxLength, bool allowText, int maxBytes) {
    if (!typed) return 0;
    int added = 0, chars = utf8_count(text, (std::size_t)*length);
    std::size_t n = std::strlen(typed);
    for (std::size_t at = 0; at < n;) {
        unsigned cp;
        int k = utf8_decode(typed + at, n - at, &cp);
        const char *bytes = typed + at;
        at += (std::size_t)k;
        // A bad sequence (the replacement read from real bytes) is not typed text.
        if (cp == UTF8_REPLACEMENT && !(k == 3 && std::memcmp(bytes, "\xEF\xBF\xBD", 3) == 0)) continue;
        if (cp < 32 || (cp >= 127 && cp < 160)) continue;
        if (!allowText && (cp < '0' || cp > '9')) continue;
        if (chars >= maxLength || *length + k > maxBytes) break;
        std::memcpy(text + *length, bytes, (std::size_t)k);
        *length += k;
        text[*length] = 0;
        chars++;
        added++;
    }
    return added;
}
