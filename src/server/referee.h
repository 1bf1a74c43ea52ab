// The server's own world of each game: it applies what the server sends,
// replays every second of a turn from its keys before relaying it, and the
// watchers and the next COORDS get what the keys really did, never what the
// turn's player claims. Everything here runs with `svRun.mut` held; only
// the replay of a second lets it go (referee_replay).
#pragma once

#include <mutex>

#include "net/net.h"

struct ClientSlot;

// Records that disagree this many times in one game remove their player
// (sv_referee 2).
const int refereeOffenceLimit = 3;

// Every message sent to all players passes here (GAME START, STATE, COORDS,
// TURN, GAME END): the world follows the game as a watcher's would.
void referee_sent(const NetMessage *m);

// SECOND from the turn's player, the one expected next.
enum RefereeSecond {
    REFEREE_RELAY,    // not refereed (sv_referee 0, practice): relay as it came
    REFEREE_TAKEN,    // taken: replayed and relayed by referee_replay
    REFEREE_REFUSED   // not a second this server takes (bad keys, not the next): ignored
};
int referee_second(ClientSlot *slot);

// After the slot's message has been handled, with `lock` (of svRun.mut)
// held: the second it brought is played on the server's world with the
// lock let go, so that the other connections go on meanwhile, and then
// relayed with the server's snapshot (unless an earlier send had to relay
// it first); a second that ends the turn ends it. Returns with the lock
// held; nothing to do when the slot brought no second.
void referee_replay(ClientSlot *slot, std::unique_lock<std::mutex> &lock);

// Before anything goes to all players: a second taken and not yet relayed
// goes out first, so that everybody receives the messages in the order
// the server took them.
void referee_flush();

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
