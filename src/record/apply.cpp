// Received messages into the world (see apply.h).
#include "record/apply.h"

#include <climits>

#include "base/number.h"

namespace {

// The fields of one message in order; the first bad one fails them all.
struct Fields {
    const char *const *lines;
    int count;
    int next;
    int failed;

    int num(long long lo, long long hi) {
        int v = 0;
        if (next >= count || !lines[next] || number_parse(lines[next], lo, hi, &v)) failed = 1;
        next++;
        return failed ? 0 : v;
    }
};

}  // namespace

int record_applyTurn(World &world, const char *const *lines, int count) {
    Fields f{lines, count, 1, 0};
    const int player = f.num(0, GAME_PLAYERS - 1);
    const int ball = f.num(0, GAME_BALLS - 1);
    const int wind = f.num(-100, 100);
    const bool crate = count == 7;
    int dropX = 0, dropY = 0, dropType = 0;
    if (crate) {
        if (!game_typeRule(world.gametype).crate) return 1;
        dropX = f.num(INT_MIN, INT_MAX);
        dropY = f.num(INT_MIN, INT_MAX);
        dropType = f.num(0, WEAPON_TYPES - 1);
    }
    if (f.failed || !world.players[player].used) return 1;
    world.turn = player;
    world.turnBall = ball;
    world.wind = wind;
    if (crate) {
        world.dropPos[0] = dropX;
        world.dropPos[1] = dropY;
        world.dropType = dropType;
    }
    return 0;
}
