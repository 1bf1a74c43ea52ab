// Received messages into the world (see apply.h).
#include "record/apply.h"

#include <climits>
#include <cstring>

#include "base/number.h"
#include "base/text.h"
#include "record/record.h"

namespace {

// The fields of one message in order; the first bad one fails them all.
struct Fields {
    // The message as received, the name at index 0 included, so the callers here start `next` at 1
    // or later.
    const char *const *lines;
    int count;
    int next;
    int failed;

    // A failure sticks: once one field is bad, every later call returns 0 as well. Callers can
    // therefore read a run of fields and test `failed` once, and a value used as an index before
    // that test is still 0.
    int num(long long lo, long long hi) {
        int v = 0;
        if (next >= count || !lines[next] || number_parse(lines[next], lo, hi, &v)) failed = 1;
        next++;
        return failed ? 0 : v;
    }
    // A float carried as the integer of its bit pattern; one that is not a
    // finite number would poison the world.
    float flt() {
        // NaN is the one value unequal to itself; an infinity minus itself gives NaN, which is
        // unequal to 0.
        float v = record_bitsFloat(num(INT_MIN, INT_MAX));
        if (v != v || v - v != 0.0f) failed = 1;
        return failed ? 0 : v;
    }
};

}  // namespace

int record_applyTurn(World &world, const char *const *lines, int count) {
    Fields f{lines, count, 1, 0};
    const int player = f.num(0, GAME_PLAYERS - 1);
    const int ball = f.num(0, GAME_BALLS - 1);
    const int wind = f.num(-100, 100);
    // Seven lines are the name, player, ball, wind and the crate's three fields. Any other count
    // is read as a turn without a crate.
    const bool crate = count == 7;
    int dropX = 0, dropY = 0, dropType = 0;
    if (crate) {
        if (!game_typeRule(world.gametype).crate) return 1;
        dropX = f.num(INT_MIN, INT_MAX);
        dropY = f.num(INT_MIN, INT_MAX);
        dropType = f.num(0, WEAPON_TYPES - 1);
    }
    // The last check comes before the first write, so a refused message changes nothing in the
    // world.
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

int record_readCoords(const char *const *lines, int count, RecordCoords *out) {
    Fields f{lines, count, 1, 0};
    const int k = f.num(1, GAME_PLAYERS);
    const int b = f.num(1, GAME_BALLS);
    // Name, k and b make 3 lines, then each team has its player and 3 lines per ball. With k = 2
    // and b = 4 that is 3 + 2 * 13 = 29.
    if (f.failed || count != 3 + k * (3 * b + 1)) return 1;
    RecordCoords c{};
    c.balls = b;
    for (int t = 0; t < k; t++) {
        // The team is read through a copy, so its player index can fail on its own: that ends the
        // list and keeps the teams before it. A bad ball field after a good index refuses the
        // whole message.
        Fields one = f;
        const int player = one.num(0, GAME_PLAYERS - 1);
        if (one.failed) break;
        c.player[t] = player;
        for (int i = 0; i < b; i++) {
            c.health[t][i] = one.num(INT_MIN, INT_MAX);
            c.x[t][i] = one.flt();
            c.y[t][i] = one.flt();
        }
        if (one.failed) return 1;
        f = one;
        // Counted only once the whole team has been read; what a broken-off team left in `c` lies
        // beyond `teams`.
        c.teams++;
    }
    *out = c;
    return 0;
}

int record_applyCoords(World &world, const RecordCoords &c) {
    int differing = 0;
    for (int t = 0; t < c.teams; t++)
        for (int i = 0; i < c.balls; i++) {
            Ball &ball = world.players[c.player[t]].balls[i];
            // Compared before the values are overwritten, and by bit pattern, so 0.0 and -0.0
            // count as different. A ball adds at most one, however many of its values differ.
            if (ball.health != c.health[t][i] || record_floatBits(ball.x) != record_floatBits(c.x[t][i]) ||
                record_floatBits(ball.y) != record_floatBits(c.y[t][i]))
                differing++;
            ball.health = c.health[t][i];
            ball.alive = ball.health != 0 ? 1 : 0;
            ball.x = c.x[t][i];
            ball.y = c.y[t][i];
        }
    return differing;
}

void record_readState(const char *const *lines, int count, RecordState *out) {
    out->inProgress = -1;
    out->count = 0;
    if (count > 1 && lines[1]) {
        if (!std::strcmp(lines[1], "IN PROGRESS")) out->inProgress = 1;
        if (!std::strcmp(lines[1], "WAITING FOR PLAYERS")) out->inProgress = 0;
    }
    const int most = (int)(sizeof out->entries / sizeof out->entries[0]);
    // Takes only whole groups of four lines: with count 10 the groups start at 2 and 6, and a
    // shorter rest is dropped.
    for (int i = 2; i + 3 < count && out->count < most; i += 4) {
        // Each entry gets a fresh reader at its own first line; only the index is a number, the
        // other three lines are compared or copied as text.
        Fields f{lines, count, i, 0};
        const int index = f.num(0, GAME_PLAYERS - 1);
        if (f.failed || !lines[i + 1] || !lines[i + 2] || !lines[i + 3]) break;
        RecordState::Entry &e = out->entries[out->count++];
        e.index = index;
        e.ready = std::strcmp(lines[i + 1], "READY") == 0;
        e.inGame = std::strcmp(lines[i + 2], "INGAME") == 0;
        misc_copy(e.name, lines[i + 3]);
    }
}

void record_applyState(World &world, const RecordState &state) {
    if (state.inProgress >= 0) world.gameInProgress = (unsigned char)state.inProgress;
    for (int p = 0; p < GAME_PLAYERS; p++) {
        Player &pl = world.players[p];
        // Every record is cleared first, so one missing from the table ends up unused and the
        // later of two entries for one index wins.
        pl.used = pl.ready = pl.inGame = 0;
        std::memset(pl.name, 0, sizeof pl.name);
    }
    for (int i = 0; i < state.count; i++) {
        const RecordState::Entry &e = state.entries[i];
        Player &pl = world.players[e.index];
        pl.used = 1;
        pl.ready = e.ready;
        pl.inGame = e.inGame;
        std::memcpy(pl.name, e.name, sizeof pl.name);
    }
}

void record_applyGameStart(World &world) {
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            // Health and positions are left alone here; record_applyCoords later sets `alive` from
            // the health it receives.
            world.players[p].balls[b].alive = 0;
            world.players[p].balls[b].facingRight = 0;
        }
    world.doTheJob = 0;
    world.playTheJob = 0;
    world.gameInProgress = 1;
    world.turn = -1;
}

void record_applyGameEnd(World &world) {
    world.gameInProgress = 0;
    world.turn = -1;
    world.wind = 0;
    world.doTheJob = 0;
    world.playTheJob = 0;
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) world.players[p].balls[b].health = 0;
    world.frame = 0;
}
