// The fields of a turn snapshot (what SECOND carries after its keys), as one
// table in wire order. Taking a snapshot, adopting it, writing, reading and
// comparing it all walk this table, so a field is added in one place.
//
// Each entry: X(type, field, label, world, lo, hi)
//   type   int or float (floats travel as their bit pattern)
//   field  the member of TurnRecordBall, TurnRecordWeapon or TurnRecord
//   label  its name in reports
//   world  where it lives: a member of Ball / Weapon, or the control value
//   lo, hi the range a received integer must lie in (unused for floats)
#pragma once

#include <climits>

#include "game/game.h"

// For player 0..5, ball 0..3.
#define GAME_SNAPSHOT_BALL(X)                 \
    X(int, health, "health", health, 0, INT_MAX) \
    X(float, x, "x", x, 0, 0)                 \
    X(float, y, "y", y, 0, 0)                 \
    X(float, vx, "vx", vx, 0, 0)              \
    X(float, vy, "vy", vy, 0, 0)

// For weapon slot 0..4.
#define GAME_SNAPSHOT_WEAPON(X)                                  \
    X(int, active, "active", active, 0, 1)                       \
    X(int, boomTime, "boomTime", boomTime, 0, 50)                \
    X(int, fuse, "fuse", fuse, 0, GAME_MAX_FRAMES)               \
    X(int, facingRight, "facingRight", facingRight, 0, 1)        \
    X(float, x, "x", x, 0, 0)                                    \
    X(float, y, "y", y, 0, 0)                                    \
    X(float, vx, "vx", vx, 0, 0)                                 \
    X(float, vy, "vy", vy, 0, 0)

// The control values, once.
#define GAME_SNAPSHOT_CONTROL(X)                                            \
    X(int, side, "side", world.side, 0, 1)                          \
    X(float, aim, "aim", world.aim, 0, 0)                           \
    X(int, rope, "rope", world.rope, 0, 1)                          \
    X(float, ropeang, "ropeang", world.ropeang, 0, 0)               \
    X(float, ropelen, "ropelen", world.ropelen, 0, 0)               \
    X(int, hooked, "hooked", world.hooked, 0, 1)                    \
    X(float, hookPos[0], "hookPos x", world.hookPos[0], 0, 0)       \
    X(float, hookPos[1], "hookPos y", world.hookPos[1], 0, 0)       \
    X(int, roperep, "roperep", world.roperep, 0, 1)                 \
    X(float, omega, "omega", world.omega, 0, 0)                     \
    X(int, drop, "drop", world.drop, 0, 1)                          \
    X(int, walls2go, "walls2go", world.walls2go, 0, GAME_MAX_WALLS)

#define GAME_SNAPSHOT_COUNT_ONE(type, field, label, world, lo, hi) +1
enum {
    GAME_SNAPSHOT_BALL_FIELDS = 0 GAME_SNAPSHOT_BALL(GAME_SNAPSHOT_COUNT_ONE),
    GAME_SNAPSHOT_WEAPON_FIELDS = 0 GAME_SNAPSHOT_WEAPON(GAME_SNAPSHOT_COUNT_ONE),
    GAME_SNAPSHOT_CONTROL_FIELDS = 0 GAME_SNAPSHOT_CONTROL(GAME_SNAPSHOT_COUNT_ONE),
    // Lines of a snapshot on the wire: 120 + 40 + 12.
    GAME_SNAPSHOT_FIELDS = GAME_PLAYERS * GAME_BALLS * GAME_SNAPSHOT_BALL_FIELDS +
                           GAME_WEAPONS * GAME_SNAPSHOT_WEAPON_FIELDS + GAME_SNAPSHOT_CONTROL_FIELDS
};
// Every field is one 4-byte word: the record holds exactly the table.
static_assert(sizeof(TurnRecord) == 4 * GAME_SNAPSHOT_FIELDS, "TurnRecord and the snapshot table agree");

// Copies the current world into a snapshot.
void game_takeSnapshot(const World &world, TurnRecord *rec);
// Adopts a snapshot: every field of the table goes into the world; what the
// snapshot does not hold stays as it is.
void game_applySnapshot(World &world, const TurnRecord &rec);
