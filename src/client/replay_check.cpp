// The replay check of a watching client: before the turn driver adopts a
// received snapshot, the world the replay reached is compared with it field
// by field, bit for bit; differences are counted and the first one named.
#include <cstring>

#include "client/client.h"
#include "console/console.h"
#include "game/misc.h"
#include "record/record.h"

// Counts one field and remembers the first that differed, for the report.
struct Diff {
    int count;
    char first[81];
    void check(int bad, const char *what, int p, int b) {
        if (!bad) return;
        if (!count) misc_format(first, "%s %d.%d", what, p, b);
        count++;
    }
    void checkF(float a, float e, const char *what, int p, int b) {
        check(std::memcmp(&a, &e, sizeof a) != 0, what, p, b);
    }
};

int client_checkReplay(int n) {
    if (n < 0 || n >= GAME_MAX_SECONDS) return 0;
    TurnRecord now;
    record_take(&now);
    const TurnRecord &e = client_ess[n];
    Diff d{0, ""};
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            const TurnRecordBall &x = now.balls[p][b], &y = e.balls[p][b];
            d.check(x.health != y.health, "ball health", p, b);
            d.checkF(x.x, y.x, "ball x", p, b);
            d.checkF(x.y, y.y, "ball y", p, b);
            d.checkF(x.vx, y.vx, "ball vx", p, b);
            d.checkF(x.vy, y.vy, "ball vy", p, b);
        }
    for (int w = 0; w < GAME_WEAPONS; w++) {
        const TurnRecordWeapon &x = now.weapons[w], &y = e.weapons[w];
        d.check(x.active != y.active, "weapon active", w, 0);
        d.check(x.boomTime != y.boomTime, "weapon boomTime", w, 0);
        d.check(x.fuse != y.fuse, "weapon fuse", w, 0);
        d.check(x.facingRight != y.facingRight, "weapon facingRight", w, 0);
        d.checkF(x.x, y.x, "weapon x", w, 0);
        d.checkF(x.y, y.y, "weapon y", w, 0);
        d.checkF(x.vx, y.vx, "weapon vx", w, 0);
        d.checkF(x.vy, y.vy, "weapon vy", w, 0);
    }
    d.check(now.side != e.side, "side", 0, 0);
    d.checkF(now.aim, e.aim, "aim", 0, 0);
    d.check(now.rope != e.rope, "rope", 0, 0);
    d.checkF(now.ropeang, e.ropeang, "ropeang", 0, 0);
    d.checkF(now.ropelen, e.ropelen, "ropelen", 0, 0);
    d.check(now.hooked != e.hooked, "hooked", 0, 0);
    d.checkF(now.hookPos[0], e.hookPos[0], "hookPos x", 0, 0);
    d.checkF(now.hookPos[1], e.hookPos[1], "hookPos y", 0, 0);
    d.check(now.roperep != e.roperep, "roperep", 0, 0);
    d.checkF(now.omega, e.omega, "omega", 0, 0);
    d.check(now.drop != e.drop, "drop", 0, 0);
    d.check(now.walls2go != e.walls2go, "walls2go", 0, 0);
    client_replayChecks++;
    if (d.count) {
        client_replayMismatches += d.count;
        console_print("  client: replay out of step in %d fields at second %d (first: %s).", d.count, n, d.first);
    }
    return d.count;
}
