// The 50 Hz pacing of the main loop.
#include "shell/pacer.h"

#include <SDL/SDL.h>

int misc_waitFrame(int ms) {
    static int next_tick = 0;
    int now = (int)SDL_GetTicks();
    // Sleep through most of the wait, and spin only through the last two
    // milliseconds: a sleep alone would start the frame late by the
    // scheduler's slack.
    if (next_tick - now > 2) SDL_Delay((Uint32)(next_tick - now - 2));
    now = (int)SDL_GetTicks();
    while (now < next_tick) now = (int)SDL_GetTicks();
    next_tick = now + ms;
    return next_tick;
}
