// The server's own world of each game: it applies what the server sends,
// replays every second of a turn from its keys before relaying it, and the
// watchers and the next COORDS get what the keys really did, never what the
// turn's player claims. Everything here runs with `svRun.mut` held.
#pragma once

#include "net/net.h"

struct ClientSlot;

// Records that disagree this many times in one game remove their player
// (sv_referee 2).
const int refereeOffenceLimit = 3;

// Every message sent to all players passes here (GAME START, STATE, COORDS,
// TURN, GAME END): the world follows the game as a watcher's would.
void referee_sent(const NetMessage *m);

// SECOND from the turn's player, the one expected next. Returns what the
// caller does next.
enum RefereeSecond {
    REFEREE_RELAY,     // not refereed (sv_referee 0, practice): relay as it came
    REFEREE_RELAYED,   // replayed and relayed with the server's snapshot
    REFEREE_TURN_OVER, // ... and the replay says the turn is over: end it now
    REFEREE_REFUSED,   // not a second this server takes (bad keys): ignored
    REFEREE_REMOVED    // its player has been removed for his records
};
int referee_second(ClientSlot *slot);

// SYNC from the turn's player: 1 when the referee has dealt with it (the
// turn already ended from the server's state, or ends from it now); 0 when
// the SYNC is to be taken as it is (not refereed).
int referee_sync(ClientSlot *slot);

// The server's state at the end of the turn into the player records, for
// the COORDS that follow.
void referee_endTurnState();

// Counters of the current (or last) game, for tests and the log.
struct RefereeCounts {
    int secondsReplayed;
    int replaced;  // records that disagreed beyond rounding (offences)
    int drift;     // records that differed only within float rounding
};
RefereeCounts referee_counts();
