#include "bot/bot_world.h"

#include <cstring>

#include "record/record.h"
#include "record/program_world.h"

void botworld_take(BotWorld *w) {
    *w = world;
}

void botworld_put(const BotWorld &w) {
    world = w;
}

void botturn_cleanKeys(const char *in, char out[8]) {
    static const char order[] = "UDLR";
    int n = 0;
    for (const char *c = order; *c; c++)
        if (std::strchr(in, *c)) out[n++] = *c;
    for (char d = '1'; d <= '5'; d++)
        if (std::strchr(in, d)) {
            out[n++] = d;
            break;
        }
    if (std::strchr(in, 'S')) out[n++] = 'S';
    if (std::strchr(in, 'E')) out[n++] = 'E';
    if (n == 0) out[n++] = '.';
    out[n] = 0;
}

void botturn_begin() {
    world.frame = 0;
}

// The escape count and the time limit, as the turn driver counts them on
// the player's and the watchers' side alike.
static void countEscapeAndTime() {
    if (world.escape != 0) {
        world.escape += 1;
        if (world.escape == 500) {
            world.rope = 0;
            world.hooked = 0;
            world.roperep = 1;
            if (world.preparetoend == 0) world.preparetoend = 1;
        }
    }
    if (world.frame >= world.timelimit * 50 && world.preparetoend == 0 && world.escape == 0) {
        world.preparetoend = 1;
        world.rope = 0;
        world.hooked = 0;
        world.roperep = 1;
    }
}

int botturn_frame(const char *keys, void (*onSecond)(int n)) {
    int frame = world.frame;
    if (frame >= GAME_MAX_FRAMES) return 1;
    if (frame == 0) {
        prepareTurn(world);
        world.end = 0;
        world.preparetoend = 0;
    }
    if (world.preparetoend == 0) {
        botturn_cleanKeys(keys, world.keys[frame]);
    } else {
        std::strcpy(world.keys[frame], ".");
        world.preparetoend += 1;
        if (world.preparetoend >= 250 && (world.escape == 0 || world.escape >= 500)) world.end = 1;
    }
    // A bot plays no sound and shows no message: the frame's events go.
    GameEvents events;
    doFrame(world, frame, events);
    world.frame = frame + 1;
    frame += 1;
    if (frame % 50 == 0 && onSecond) onSecond(frame / 50 - 1);
    countEscapeAndTime();
    if (frame >= GAME_MAX_FRAMES || (frame % 50 == 0 && world.end)) {
        world.end = 0;
        world.preparetoend = 0;
        return 1;
    }
    return 0;
}

int botwatch_catchUp(int *secondsChecked) {
    int diffs = 0;
    for (;;) {
        int frame = world.frame;
        if (frame == 0) {
            prepareTurn(world);
            world.preparetoend = 0;
        }
        if (frame >= GAME_MAX_FRAMES || frame >= world.secondsRecieved * 50) break;
        GameEvents events;
        doFrame(world, frame, events);
        world.frame = frame + 1;
        frame += 1;
        if (frame % 50 == 0) {
            TurnRecord mine;
            record_take(world, &mine);
            diffs += record_compare(mine, world.ess[frame / 50 - 1]);
            if (secondsChecked) (*secondsChecked)++;
            unpackEss(world, frame / 50 - 1);
        }
        countEscapeAndTime();
    }
    return diffs;
}
