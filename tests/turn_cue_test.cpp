// The turn's sounds for a player looking away: one cue when the own turn
// begins, one tick as each of the last five seconds begins, nothing else.
#include <gtest/gtest.h>

#include <string>

#include "client/game_events.h"

namespace {
// Plays frames first..last of a turn of `limit` seconds and writes which
// frames called for a cue ("T@0" own turn, "t@200" a tick).
std::string run(int ownTurn, int limit, int first, int last, int escapeFrom = -1, int prepareUntil = -1) {
    ClientCueState st;
    std::string out;
    for (int f = first; f <= last; f++) {
        int escape = escapeFrom >= 0 && f >= escapeFrom ? f - escapeFrom + 1 : 0;
        int prepare = f < prepareUntil ? prepareUntil - f : 0;
        ClientTurnCue c = client_turnCue(st, 1, ownTurn, prepare, escape, limit, prepare ? 0 : f);
        if (c == CLIENT_CUE_TURN) out += "T@" + std::to_string(f) + " ";
        if (c == CLIENT_CUE_TICK) out += "t@" + std::to_string(f) + " ";
    }
    return out;
}
}  // namespace

TEST(TurnCue, OwnTurnThenTheLastFiveSecondsTick) {
    struct Case {
        const char *what;
        std::string got, want;
    } cases[] = {
        // 10 s turn: the own cue at once, ticks at 5,4,3,2,1 s left.
        {"own turn", run(1, 10, 0, 500), "T@0 t@250 t@300 t@350 t@400 t@450 "},
        {"watched turn", run(0, 10, 0, 500), "t@250 t@300 t@350 t@400 t@450 "},
        // A turn of 3 s starts inside the last five: its first frame ticks with
        // the cue only (one sound at a time), then each new second.
        {"short own turn", run(1, 3, 0, 150), "T@0 t@50 t@100 "},
        // Fired at frame 100: the escape runs on its own clock, no ticks.
        {"shot fired", run(1, 10, 0, 500, 100), "T@0 "},
        // The countdown before the turn does not tick.
        {"getting ready", run(1, 10, 0, 200, -1, 100), "T@0 "},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // The cue again only after the turn went to someone else; a game's end
    // stops the ticks.
    ClientCueState st;
    EXPECT_EQ(client_turnCue(st, 1, 1, 0, 0, 45, 0), CLIENT_CUE_TURN);
    EXPECT_EQ(client_turnCue(st, 1, 1, 0, 0, 45, 1), CLIENT_CUE_NONE);
    EXPECT_EQ(client_turnCue(st, 1, 0, 0, 0, 45, 0), CLIENT_CUE_NONE);
    EXPECT_EQ(client_turnCue(st, 1, 1, 0, 0, 45, 0), CLIENT_CUE_TURN);
    EXPECT_EQ(client_turnCue(st, 0, 1, 0, 0, 45, 2240), CLIENT_CUE_NONE);
}
