// Held keys to the key string of a frame; the order of the letters is the
// wire's ("UDLR", digit, "S", "E"). Whatever key or button is bound to an
// action, the same letter travels.
#include "client/controls.h"

#include <cstring>

#include "client/bindings.h"

void controls_keyString(unsigned char (&held)[CONTROLS_KEYS], bool typing, int fuse, char (&out)[8]) {
    std::memset(out, 0, sizeof out);
    int n = 0;
    if (!typing) {
        if (bindings_held(held, BIND_UP)) out[n++] = 'U';
        if (bindings_held(held, BIND_DOWN)) out[n++] = 'D';
        if (bindings_held(held, BIND_LEFT)) out[n++] = 'L';
        if (bindings_held(held, BIND_RIGHT)) out[n++] = 'R';
        // The lowest digit wins; a fuse step counts as its digit held.
        int digit = 0;
        for (int d = 5; d >= 1; d--)
            if (bindings_held(held, BIND_FUSE1 + d - 1)) digit = d;
        const int steps[2][2] = {{BIND_FUSE_DOWN, fuse - 1}, {BIND_FUSE_UP, fuse + 1}};
        for (const auto &step : steps)
            if (bindings_takePress(held, step[0]) && step[1] >= 1 && step[1] <= 5 && (!digit || step[1] < digit))
                digit = step[1];
        if (digit) out[n++] = (char)('0' + digit);
        // One rope action per press, however long the key is held.
        if (bindings_takePress(held, BIND_ROPE)) out[n++] = 'S';
        if (bindings_held(held, BIND_FIRE)) out[n++] = 'E';
    }
    if (n == 0) out[0] = '.';
}
