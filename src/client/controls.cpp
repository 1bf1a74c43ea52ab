// Held keys to the key string of a frame; the order of the letters is the
// wire's ("UDLR", digit, "S", "E").
#include "client/controls.h"

#include <SDL/SDL_keysym.h>

#include <cstring>

static_assert(CONTROLS_KEYS >= SDLK_LAST, "the held-key table covers every SDL 1.2 key symbol");

void controls_keyString(unsigned char (&held)[CONTROLS_KEYS], bool typing, char (&out)[8]) {
    std::memset(out, 0, sizeof out);
    int n = 0;
    if (!typing) {
        if (held[SDLK_UP] || held[SDLK_w]) out[n++] = 'U';
        if (held[SDLK_DOWN] || held[SDLK_s]) out[n++] = 'D';
        if (held[SDLK_LEFT] || held[SDLK_a]) out[n++] = 'L';
        if (held[SDLK_RIGHT] || held[SDLK_d]) out[n++] = 'R';
        for (int d = 0; d < 5; d++)
            if (held[SDLK_1 + d]) {
                out[n++] = (char)('1' + d);
                break;
            }
        if (held[SDLK_SPACE]) {
            out[n++] = 'S';
            // One rope action per press, however long Space is held.
            held[SDLK_SPACE] = 0;
        }
        if (held[SDLK_RETURN]) out[n++] = 'E';
    }
    if (n == 0) out[0] = '.';
}
