// Held keys to the key string of a frame; the order of the letters is the
// wire's ("UDLR", digit, "S", "E").
#include "client/controls.h"

#include <cstring>

#include "client/keys.h"

static_assert(CONTROLS_KEYS >= KEY_COUNT, "the held-key table covers every key id");

void controls_keyString(unsigned char (&held)[CONTROLS_KEYS], bool typing, char (&out)[8]) {
    std::memset(out, 0, sizeof out);
    int n = 0;
    if (!typing) {
        if (held[KEY_UP] || held[KEY_w]) out[n++] = 'U';
        if (held[KEY_DOWN] || held[KEY_s]) out[n++] = 'D';
        if (held[KEY_LEFT] || held[KEY_a]) out[n++] = 'L';
        if (held[KEY_RIGHT] || held[KEY_d]) out[n++] = 'R';
        for (int d = 0; d < 5; d++)
            if (held[KEY_1 + d]) {
                out[n++] = (char)('1' + d);
                break;
            }
        if (held[KEY_SPACE]) {
            out[n++] = 'S';
            // One rope action per press, however long Space is held.
            held[KEY_SPACE] = 0;
        }
        if (held[KEY_RETURN]) out[n++] = 'E';
    }
    if (n == 0) out[0] = '.';
}
