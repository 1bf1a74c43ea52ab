// The name tables of the game and the text of its messages.
#include "base/i18n.h"
#include "game/game.h"

#include <cstring>

#include "base/text.h"

const char weapons[6][13] = {"Bazooka", "Grenade", "Dynamite", "Cluster Bomb", "Hamsters", "Killer Bee"};
const int weaponsCount = 6;
const char colors[GAME_PLAYERS][10] = {"^1red", "^3blue", "^2green", "^4yellow", "^6magenta", "^5cyan"};
const char gametypes[5][10] = {"Varlop", "FlyVarlop", "WxW", "Proper", "RopeRace"};

// In the order of WeaponType: blast, fragment blast, fuse, dropped, faces
// the thrower, flies, wind, fragments' wind, hops, bursts on a wall,
// fragments burst on a wall, contact distance, fragments, followers.
static const WeaponRule weaponRules[WEAPON_TYPES] = {
    {75, 0, FUSE_NONE, 0, 0, 0, 0.16, 0, 0, 1, 0, 15, 0, 0},     // bazooka
    {70, 0, FUSE_CHOSEN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},       // grenade
    {75, 0, FUSE_FIXED, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},        // dynamite
    {25, 50, FUSE_CHOSEN, 0, 0, 0, 0, 0.1, 0, 0, 1, 0, 4, 0},    // cluster bomb
    {50, 0, FUSE_FIXED, 1, 1, 0, 0, 0, 1, 0, 0, 20, 0, 2},       // hamsters
    {65, 0, FUSE_CHOSEN, 0, 1, 1, 0, 0, 0, 1, 0, 15, 0, 0},      // killer bee
};
static const WeaponRule noWeapon = {0, 0, FUSE_NONE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// In the order of GameType: crate, firing, targets, flight, crate healing.
static const GameTypeRule typeRules[GAMETYPES] = {
    {1, 1, 0, 0, 0},   // Varlop
    {1, 1, 0, 1, 0},   // FlyVarlop
    {1, 1, 1, 0, 0},   // WxW
    {1, 1, 0, 0, 20},  // Proper
    {0, 0, 0, 0, 0},   // RopeRace
};
static const GameTypeRule noType = {1, 1, 0, 0, 0};

const WeaponRule &game_weaponRule(int type) {
    return type >= 0 && type < WEAPON_TYPES ? weaponRules[type] : noWeapon;
}

const GameTypeRule &game_typeRule(int type) {
    return type >= 0 && type < GAMETYPES ? typeRules[type] : noType;
}

float game_blastRadius(int type, int slot) {
    const WeaponRule &r = game_weaponRule(type);
    if (slot > 0 && r.fragments) return r.fragmentBlastRadius;
    return r.blastRadius;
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
            misc_format(out, tr("^1%d^0 more walls to go!"), e.value);
        else if (e.value == 1)
            misc_format(out, tr("^1%d^0 more wall to go!"), e.value);
        else
            misc_copy(out, tr("^1That's all!"));
        return (int)std::strlen(out);
    case GAME_MESSAGE_FUSE:
        misc_format(out, tr("Fuse time changed to %d"), e.value);
        return (int)std::strlen(out);
    case GAME_MESSAGE_PICKED_UP: {
        const char *name = e.value >= 0 && e.value < weaponsCount ? weapons[e.value] : "?";
        misc_format(out, tr("Picked up weapon: ^1%s^0."), tr(name));
        return (int)std::strlen(out);
    }
    case GAME_MESSAGE_FLIGHT:
        return misc_copy(out, tr("^1Flight accepted!"));
    default:
        return 0;
    }
}
