// The world of a game, the turn's controls, the hand-over from the network
// thread, and their name tables; game_resetWorld gives tests and a new
// client connection a known starting state.
#include "game/game.h"

#include <cstring>

#include "base/text.h"

// Holds the display names and blast radii, the global game state, and the functions that reset or
// read them. game_resetWorld puts the shared globals back to their starting values and empties the
// event list through game_clearEvents, while game_messageText turns one recorded event into
// display text. The weapon number indexes both the names and the radii, so the two tables must
// keep the same order.
const char *const weapons[6] = {"Bazooka", "Grenade", "Dynamite", "Cluster Bomb", "Hamsters", "Killer Bee"};
const int weaponsCount = 6;
const char *const colors[GAME_PLAYERS] = {"^1red", "^3blue", "^2green", "^4yellow", "^6magenta", "^5cyan"};
const char *const gametypes[5] = {"Varlop", "FlyVarlop", "WxW", "Proper", "RopeRace"};

// Blast radius per weapon type; the cluster bomb's fragments have their own.
static const float blastRadii[6] = {75, 70, 75, 25, 50, 65};
static const float fragmentBlastRadius = 50;

// Slot matters for type 3 alone: slot 0 gives the table's 25, slot 2 gives 50. A type outside 0 to
// 5 gives 0 instead of reading past the table.
float game_blastRadius(int type, int slot) {
    if (type < 0 || type >= 6) return 0;
    if (type == 3 && slot > 0) return fragmentBlastRadius;
    return blastRadii[type];
}

GameWorld game_world;
GameControls game_controls;
GameHandover game_handover;
GameEvents game_events;

void game_resetWorld() {
    game_world = GameWorld{};
    game_controls = GameControls{};
    // The hand-over is reset field by field, so a field added to it needs its own line here.
    game_handover.frame = 0;
    game_handover.gameInProgress = 0;
    game_handover.doTheJob = 0;
    game_handover.playTheJob = 0;
    game_handover.secondsRecieved = 0;
    std::memset(game_handover.ess, 0, sizeof game_handover.ess);
    game_clearEvents();
    game_resetStatics();
}

void game_clearEvents() {
    game_events.count = 0;
    game_events.lost = 0;
}

int game_messageText(const GameEvent &e, char (&out)[81]) {
    // Emptied first, so an event of another kind or an unknown message leaves an empty string.
    out[0] = 0;
    if (e.kind != GAME_EVENT_MESSAGE) return 0;
    switch (e.what) {
    case GAME_MESSAGE_WALLS_LEFT:
        if (e.value > 1)
            misc_format(out, "^1%d^0 more walls to go!", e.value);
        else if (e.value == 1)
            misc_format(out, "^1%d^0 more wall to go!", e.value);
        else
            misc_copy(out, "^1That's all!");
        return (int)std::strlen(out);
    case GAME_MESSAGE_FUSE:
        misc_format(out, "Fuse time changed to %d", e.value);
        return (int)std::strlen(out);
    case GAME_MESSAGE_PICKED_UP: {
        const char *name = e.value >= 0 && e.value < weaponsCount ? weapons[e.value] : "?";
        misc_format(out, "Picked up weapon: ^1%s^0.", name);
        return (int)std::strlen(out);
    }
    case GAME_MESSAGE_FLIGHT:
        return misc_copy(out, "^1Flight accepted!");
    default:
        return 0;
    }
}
