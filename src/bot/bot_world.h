// The bot's hold on the simulation: a copy of the whole turn state that can
// be taken and put back (so a plan can be tried and forgotten), the own-turn
// driver that runs a turn from chosen key strings exactly as a playing client
// does, and the watcher's replay of received seconds.
#pragma once

#include <string>

#include "game/game.h"

// A saved world: a plan is tried on the world and the saved one put back.
typedef World BotWorld;

void botworld_take(BotWorld *w);
void botworld_put(const BotWorld &w);

// The own turn in world w, frame by frame, through the game's own turn
// driver. Begin sets frame 0 and makes the turn the world's own; each call
// runs one frame with `keys` (cut to the key alphabet; "." once the turn is
// ending) and returns 1 when the turn is over after it. The key string
// actually used is left in w.keys[frame]. onSecond, when set, is called
// after every 50th frame with the second just completed.
void botturn_begin(World &w);
int botturn_frame(World &w, const char *keys, void (*onSecond)(int n) = nullptr);

// Keeps only the letters a frame step reads, in the order the wire carries
// them ("UDLR", one digit, "S", "E"), "." when none is left.
void botturn_cleanKeys(const char *in, char out[8]);

// Watcher: replays every received frame of w not replayed yet (w.frame up
// to w.secondsRecieved * 50) with the game's turn driver, adopting each
// snapshot after its second.
// Returns the number of snapshot fields that differed from the replay.
int botwatch_catchUp(World &w, int *secondsChecked);
