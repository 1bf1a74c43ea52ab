/*
 * Copies the global world out and back, and drives game_step in two modes told apart by doTheJob.
 * In an own turn, botturn_begin sets that flag and botturn_frame then steps once per call with the
 * caller's keys until the step clears it. When watching, botwatch_catchUp steps through the
 * received seconds and stops as soon as the flag is set. Hooks reach their state through a context
 * pointer to a local that lives as long as the call.
 */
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

// The longest result, four directions, a digit, S and E, is seven characters, so with the
// terminator it just fills `out`. "5RS2U" becomes "UR2S": the lowest digit wins.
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

void botturn_begin(World &w) {
    w.frame = 0;
    w.prepare = 0;
    w.gameInProgress = 1;
    w.doTheJob = 1;
}

namespace {

void readKeys(void *context, char (&keys)[8]) {
    botturn_cleanKeys(static_cast<const char *>(context), keys);
}

struct SecondHook {
    void (*onSecond)(int n);
};

struct Watch {
    int diffs;
    int *checked;
};

}  // namespace

int botturn_frame(World &w, const char *keys, void (*onSecond)(int n)) {
    if (!w.doTheJob) return 1;
    GameKeySource source{readKeys, const_cast<char *>(keys)};
    SecondHook second{onSecond};
    const GameTurnHooks hooks{[](void *c, const World &, int n) {
                                  const SecondHook &h = *static_cast<const SecondHook *>(c);
                                  if (h.onSecond) h.onSecond(n);
                              },
                              nullptr, nullptr, &second};
    // A bot plays no sound and shows no message: the frame's events go.
    GameEvents events;
    game_step(w, &source, events, &hooks);
    return w.doTheJob ? 0 : 1;
}

// Adds to `*secondsChecked` without resetting it, so the caller sets the start value; null skips
// the count.
int botwatch_catchUp(World &w, int *secondsChecked) {
    Watch watch{0, secondsChecked};
    const GameTurnHooks hooks{nullptr, nullptr,
                              [](void *c, const World &at, int n) {
                                  Watch &x = *static_cast<Watch *>(c);
                                  TurnRecord mine;
                                  record_take(at, &mine);
                                  x.diffs += record_compare(mine, at.ess[n]);
                                  if (x.checked) (*x.checked)++;
                              },
                              &watch};
    GameEvents events;
    for (int guard = 0; guard < GAME_MAX_FRAMES + 2; guard++) {
        if (!w.gameInProgress || !w.playTheJob || w.doTheJob) break;
        int f = w.frame;
        // With two seconds received, frames 0 to 99 are stepped and frame 100 waits.
        bool more = f < GAME_MAX_FRAMES && f < w.secondsRecieved * 50;
        // At frame 0 the replay puts the turn's start in place even before
        // its first second has come.
        if (!more && f != 0) break;
        game_step(w, nullptr, events, &hooks);
        if (!more) break;
    }
    return watch.diffs;
}
