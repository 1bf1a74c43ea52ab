// The name tables of the game and the text of its messages.
#include "game/game.h"

#include <cstring>

#include "base/text.h"

const char weapons[6][13] = {"Bazooka", "Grenade", "Dynamite", "Cluster Bomb", "Hamsters", "Killer Bee"};
const int weaponsCount = 6;
const char colors[GAME_PLAYERS][10] = {"^1red", "^3blue", "^2green", "^4yellow", "^6magenta", "^5cyan"};
const char gametypes[5][10] = {"Varlop", "FlyVarlop", "WxW", "Proper", "RopeRace"};

// Blast radius per weapon type; the cluster bomb's fragments have their own.
static const float blastRadii[6] = {75, 70, 75, 25, 50, 65};
static const float fragmentBlastRadius = 50;

float game_blastRadius(int type, int slot) {
    if (type < 0 || type >= 6) return 0;
    if (type == 3 && slot > 0) return fragmentBlastRadius;
    return blastRadii[type];
}

void game_clearEvents(GameEvents &events) {
    events.count = 0;
    events.lost = 0;
}

int game_messageText(const GameEvent &e, char (&out)[81]) {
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
