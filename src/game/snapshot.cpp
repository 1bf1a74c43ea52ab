// Taking and adopting a turn snapshot, field by field from the table.
#include "game/snapshot.h"

#include <cstring>
#include <type_traits>

void game_takeSnapshot(const World &world, TurnRecord *rec) {
    std::memset(rec, 0, sizeof *rec);
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            const Ball &s = world.players[p].balls[b];
            TurnRecordBall &d = rec->balls[p][b];
#define TAKE(type, field, label, world, lo, hi) d.field = s.world;
            GAME_SNAPSHOT_BALL(TAKE)
        }
    for (int w = 0; w < GAME_WEAPONS; w++) {
        const Weapon &s = world.weap[w];
        TurnRecordWeapon &d = rec->weapons[w];
        GAME_SNAPSHOT_WEAPON(TAKE)
    }
#undef TAKE
// Control entries carry a whole expression such as world.side, so the function's argument has to
// be named world.
#define TAKE(type, field, label, world, lo, hi) rec->field = world;
    GAME_SNAPSHOT_CONTROL(TAKE)
#undef TAKE
}

void game_applySnapshot(World &world, const TurnRecord &rec) {
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &d = world.players[p].balls[b];
            const TurnRecordBall &s = rec.balls[p][b];
// The cast narrows the record's int to the member's own type, as for facingRight, an unsigned char
// in Weapon; lo and hi are not checked here.
#define APPLY(type, field, label, world, lo, hi) d.world = (std::remove_reference_t<decltype(d.world)>)s.field;
            GAME_SNAPSHOT_BALL(APPLY)
        }
    for (int w = 0; w < GAME_WEAPONS; w++) {
        Weapon &d = world.weap[w];
        const TurnRecordWeapon &s = rec.weapons[w];
        GAME_SNAPSHOT_WEAPON(APPLY)
    }
#undef APPLY
// decltype of an array element such as world.hookPos[0] is float&, so stripping the reference
// leaves a plain value cast.
#define APPLY(type, field, label, world, lo, hi) world = (std::remove_reference_t<decltype(world)>)rec.field;
    GAME_SNAPSHOT_CONTROL(APPLY)
#undef APPLY
}
