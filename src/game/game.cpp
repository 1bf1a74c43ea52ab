// The deterministic simulation: the turn driver (game_do, called by the main
// loop once per 20 ms frame), the frame step doFrame that the playing client
// and every watcher run from the same key strings, ball motion and wall
// collisions, the rope, the weapons with their explosions and falling
// damage, and unpackEss, which adopts a received snapshot.
//
// Every step reads only the world (game.h), the map and the frame's key
// string; the order of the steps and the float arithmetic are part of the
// game: a watcher that did anything differently would drift from the player
// between two snapshots. Sounds and messages leave as events (game_events)
// for the client to play and show.
#include "game/game.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "game/broadphase.h"
#include "game/misc.h"
#include "game/snapshot.h"
#include "map/map.h"

GameStatics game_statics = {3, 0, 0, -1, 0};
void (*game_onSecond)(int n) = nullptr;
void (*game_onSync)() = nullptr;
void (*game_onReplayed)(int n) = nullptr;

// The file statics keep their names; they live in game_statics so a test can
// reset them in one go.
static int &fuseTime = game_statics.fuseTime;
static unsigned char &flight = game_statics.flight;
static unsigned char &flightSide = game_statics.flightSide;
static int &colIndex = game_statics.colIndex;
static unsigned char &end = game_statics.end;

void game_resetStatics() {
    game_statics = GameStatics{3, 0, 0, -1, 0};
}

static const float gamePi = 3.1415927f;

static void emit(GameEventKind kind, int what, int value) {
    if (game_events.count >= GAME_EVENTS_MAX) {
        game_events.lost++;
        return;
    }
    GameEvent &e = game_events.list[game_events.count++];
    e.frame = game_frame.load(std::memory_order_relaxed);
    e.kind = (unsigned char)kind;
    e.what = (unsigned char)what;
    e.value = value;
}

static void sound(GameSound which) {
    emit(GAME_EVENT_SOUND, which, 0);
}

static void message(GameMessage which, int value) {
    emit(GAME_EVENT_MESSAGE, which, value);
}

static double cosd(float deg) {
    return std::cos((double)misc_deg2rad(deg));
}

static double sind(float deg) {
    return std::sin((double)misc_deg2rad(deg));
}

static float fdist(float dx, float dy) {
    return (float)std::sqrt((double)(dx * dx + dy * dy));
}

static int has(const char *keys, char c) {
    return std::strchr(keys, c) != nullptr;
}

static int playerInPlay(int p) {
    return client_players[p].used && client_players[p].inGame;
}

static int ballInPlay(int p, int b) {
    return playerInPlay(p) && client_players[p].balls[b].alive;
}

static int isTurnBall(int p, int b) {
    return p == client_turn && b == client_turnBall;
}

static int turnValid() {
    return client_turn >= 0 && client_turn < GAME_PLAYERS && client_turnBall >= 0 && client_turnBall < GAME_BALLS;
}

static Ball &turnBall() {
    return client_players[client_turn].balls[client_turnBall];
}

// The end sequence of a turn: the rope is taken away and locked.
static void startEnd() {
    game_preparetoend = 1;
    game_rope = 0;
    game_hooked = 0;
    game_roperep = 1;
}

static int isWall(const MapElement &e) {
    return e.kind == MAP_WALL || e.kind == MAP_TARGET;
}

// The slope, its sine and cosine and the intercept of a sloped wall, kept
// per element: the very same float values the wall test would compute, only
// not again for every object in every frame. An entry is valid while its
// element still has the end points it was computed from.
struct SlopeCache {
    int x1, y1, x2, y2;
    unsigned char valid;
    float s, sn, cs, b;
};
static SlopeCache slopeCache[GAME_MAX_WALLS];

static const SlopeCache &slopeOf(int i, const MapElement &el) {
    // A map never holds more elements than the cache; should one ever, the
    // extra ones share a scratch entry that is recomputed each time.
    static SlopeCache scratch;
    SlopeCache &c = i < GAME_MAX_WALLS ? slopeCache[i] : scratch;
    if (i >= GAME_MAX_WALLS) c.valid = 0;
    if (!c.valid || c.x1 != el.x1 || c.y1 != el.y1 || c.x2 != el.x2 || c.y2 != el.y2) {
        c.x1 = el.x1;
        c.y1 = el.y1;
        c.x2 = el.x2;
        c.y2 = el.y2;
        // Float division: the slope of a wall is rarely a whole number.
        // The differences go through double so that no map can overflow them.
        c.s = (float)((double)el.y2 - el.y1) / (float)((double)el.x2 - el.x1);
        float th = (float)std::atan((double)c.s);
        c.sn = (float)std::sin((double)th);
        c.cs = (float)std::cos((double)th);
        c.b = el.y1 - c.s * el.x1;
        c.valid = 1;
    }
    return c;
}

// ---------------------------------------------------------------------------
// Ball motion and collisions

int colisions(float *x, float *y, float *vx, float *vy, float oldX, float oldY, float radius, float bounce,
              char testOnly) {
    if (broad_checking())
        return broad_checkColisions(colisions, &colIndex, x, y, vx, vy, oldX, oldY, radius, bounce, testOnly);
    const float r = radius, k = bounce;
    int hit = 0;
    colIndex = -1;
    if (!client_map || !client_map->elements) return 0;
    // Only the walls the circle can reach, in list order (see broadphase.h).
    BroadScan walls(client_map, *x, *y, oldX, oldY, r);
    for (int i = walls.first(); i < client_map->elementCount; i = walls.next(i, *x, *y)) {
        const MapElement &el = client_map->elements[i];
        if (!isWall(el)) continue;
        const int x1 = el.x1, y1 = el.y1, x2 = el.x2, y2 = el.y2;
        if (y1 == y2) {
            float lo = (float)(x1 < x2 ? x1 : x2), hi = (float)(x1 < x2 ? x2 : x1);
            if (lo <= *x && *x <= hi && *y < y1 + r && oldY >= y1 + r) {
                if (!testOnly) {
                    *vy = -k * *vy;
                    *vx = k * *vx;
                    *y = y1 + r;
                }
                hit = 1;
                colIndex = i;
            }
            if (lo <= *x && *x <= hi && *y > y1 - r && oldY <= y1 - r) {
                if (!testOnly) {
                    *vy = -k * *vy;
                    *vx = k * *vx;
                    *y = y1 - r;
                }
                hit = 1;
                colIndex = i;
            }
        } else if (x1 == x2) {
            float lo = (float)(y1 < y2 ? y1 : y2), hi = (float)(y1 < y2 ? y2 : y1);
            if (lo <= *y && *y <= hi && *x < x1 + r && oldX >= x1 + r) {
                if (!testOnly) {
                    *vy = k * *vy;
                    *vx = -k * *vx;
                    *x = x1 + r;
                }
                hit = 1;
                colIndex = i;
            }
            if (lo <= *y && *y <= hi && *x > x1 - r && oldX <= x1 - r) {
                if (!testOnly) {
                    *vy = k * *vy;
                    *vx = -k * *vx;
                    *x = x1 - r;
                }
                hit = 1;
                colIndex = i;
            }
        } else {
            float xmin = (float)(x1 < x2 ? x1 : x2), xmax = (float)(x1 < x2 ? x2 : x1);
            const SlopeCache &sc = slopeOf(i, el);
            const float s = sc.s, sn = sc.sn, cs = sc.cs, b = sc.b;
            float up = b + r / cs, down = b - r / cs;
            float n = *y - s * *x, o = oldY - s * oldX;
            if (xmin - r * sn <= *x && *x <= xmax - r * sn && n < up && o >= up) {
                if (!testOnly) {
                    *y = s * *x + up + 1;
                    float d = cs * *vy - sn * *vx;
                    *vx += 2 * sn * d;
                    *vy -= 2 * cs * d;
                    *vx = k * *vx;
                    *vy = k * *vy;
                }
                hit = 1;
                colIndex = i;
            }
            if (xmin + r * sn <= *x && *x <= xmax + r * sn && n > down && o <= down) {
                if (!testOnly) {
                    *y = s * *x + down - 1;
                    float d = sn * *vx - cs * *vy;
                    *vx -= 2 * sn * d;
                    *vy += 2 * cs * d;
                    // The underside always damps by a half.
                    *vx = 0.5f * *vx;
                    *vy = 0.5f * *vy;
                }
                hit = 1;
                colIndex = i;
            }
        }
        // End points: catch a circle that reaches past the end of a wall.
        for (int end2 = 0; end2 < 2; end2++) {
            float px = (float)(end2 ? x2 : x1), py = (float)(end2 ? y2 : y1);
            float ex = *x - px, ey = *y - py;
            float q = ex * ex + ey * ey;
            // Far from the point for certain: spare the square root (the
            // margin is far beyond the rounding of the root).
            if (!(q < r * r * 1.01f)) continue;
            float dist = (float)std::sqrt((double)q);
            if (dist < r) {
                if (!testOnly) {
                    float mx = *x - oldX, my = *y - oldY;
                    // Search back along this frame's move for the place where
                    // the circle just touches the point.
                    for (int step = 0; step < 1001 && (std::fabs(r - dist) > 0.01f || dist < r); step++) {
                        mx /= 1.5f;
                        my /= 1.5f;
                        const float sx = *x, sy = *y;
                        if (dist < r) {
                            *x -= mx;
                            *y -= my;
                        } else if (dist > r) {
                            *x += mx;
                            *y += my;
                        }
                        // A step too small to move the circle at all leaves every
                        // later (smaller, same-signed) one without effect too:
                        // the rest of the search would change nothing.
                        if (!std::memcmp(x, &sx, sizeof sx) && !std::memcmp(y, &sy, sizeof sy)) break;
                        dist = fdist(*x - px, *y - py);
                    }
                    float dx = *x - px, dy = *y - py;
                    float d = (*vx * dx + *vy * dy) / r;
                    *vx -= 2 * dx * d / r;
                    *vy -= 2 * dy * d / r;
                    *vx = k * *vx;
                    *vy = k * *vy;
                }
                hit = 1;
                colIndex = i;
            }
        }
    }
    if (!hit) colIndex = -1;
    return hit;
}

// Squared distance of two ball centres: squares summed in double, rounded
// to single; the distance is its single-precision root.
static float ballDistanceSquared(const Ball &P, const Ball &Q) {
    double dx = Q.x - P.x, dy = Q.y - P.y;
    return (float)(dx * dx + dy * dy);
}

// Comparing the square with this gives the same answer as comparing the
// root with 20, for every value: the root is only taken for balls in contact.
static const float contactSquared = broad_squareLimit(20);

int checkBall2ballColisions(int p1, int b1, int p2, int b2) {
    const Ball &P = client_players[p1].balls[b1];
    const Ball &Q = client_players[p2].balls[b2];
    return ballDistanceSquared(P, Q) <= contactSquared ? 1 : 0;
}

int ball2ballColisions(int p1, int b1, int p2, int b2) {
    Ball &P = client_players[p1].balls[b1];
    Ball &Q = client_players[p2].balls[b2];
    float q = ballDistanceSquared(P, Q);
    if (q > contactSquared) return 0;
    float l = std::sqrt(q);
    float dx = Q.x - P.x, dy = Q.y - P.y;
    if (l == 0) {
        // Two balls on the same point have no line of centres: take the x
        // axis and move the first ball 20 to the left of the second.
        float e = -(Q.vx - P.vx);
        Q.vx += e;
        P.vx -= e;
        P.x = Q.x - 20;
        return 1;
    }
    if (std::fabs(dx) < std::fabs(dy) * 1e-12) dx = (float)(std::fabs(dy) * 1e-12) * (dx < 0 ? -1.0f : 1.0f);
    float c = dy / dx;
    float e = -((Q.vx - P.vx) + (Q.vy - P.vy) * c) / (c * c + 1);
    Q.vx += e;
    Q.vy += c * e;
    P.vx -= e;
    P.vy -= c * e;
    float f = 20 / l - 1;
    P.x -= (Q.x - P.x) * f;
    P.y -= (Q.y - P.y) * f;
    return 1;
}

int physics(int player, int ball) {
    Ball &b = client_players[player].balls[ball];
    if (b.y < 0) {
        b.vy += 5 - 0.04 * b.waterTime;
        misc_minMaxLimit(&b.vy, -100, 100);
        b.vx /= 1.02;
    } else {
        b.vy -= 15;
    }
    float oldX = b.x, oldY = b.y;
    b.y += b.vy * 0.02;
    b.x += b.vx * 0.02;

    int r = 0;
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++) {
            if (!ballInPlay(p, q) || (p == player && q == ball)) continue;
            if (ball2ballColisions(player, ball, p, q)) r = 2;
        }

    int hit = colisions(&b.x, &b.y, &b.vx, &b.vy, oldX, oldY, 10, 0.5f, 0);
    if (hit) {
        // A second pass catches a correction that pushed it into another wall.
        if (colisions(&b.x, &b.y, &b.vx, &b.vy, oldX, oldY, 10, 0.5f, 0)) {
            b.x = oldX;
            b.y = oldY;
        } else if (std::fabs(b.vx) > 50 || std::fabs(b.vy) > 50) {
            sound(GAME_SOUND_BALL_BOUNCE);
        }
    }
    if (hit && r == 0) r = 1;

    if (b.y < 0) {
        b.health = 0;
        if (b.waterTime == 0) sound(GAME_SOUND_WATER);
        b.waterTime += 1;
        if (isTurnBall(player, ball) && game_preparetoend == 0) startEnd();
    }
    if (b.hurtTime > 0) b.hurtTime -= 1;
    return r;
}

// ---------------------------------------------------------------------------
// Rope

static float normalizeAngle(float a) {
    // Far outside one turn (only a hostile snapshot gets there) subtracting
    // 360 would no longer change the value and the loops would never end.
    // Below 2^24 every step of the loops is exact, so fmod gives the same.
    if (!(a > -3600 && a < 3600)) a = std::fmod(a, 360.0f);
    while (a < 0) a += 360;
    while (a >= 360) a -= 360;
    return a;
}

void ropePhysics(int player, int ball) {
    Ball &b = client_players[player].balls[ball];
    float len = game_ropelen;
    float m = 7 * len * len;
    float ox = b.x, oy = b.y, oa = game_ropeang;

    game_omega = game_omega - cosd(game_ropeang) * (-105 * len) / m * 0.75;
    game_ropeang += game_omega;
    game_omega *= 0.989;
    game_ropeang = normalizeAngle(game_ropeang);

    b.x = game_hookPos[0] - cosd(game_ropeang) * len;
    b.y = game_hookPos[1] - sind(game_ropeang) * len;

    float tvx = b.vx, tvy = b.vy;
    if (colisions(&b.x, &b.y, &tvx, &tvy, ox, oy, 10, 0.5f, 1)) {
        if (client_gametype == 2 && client_map && colIndex >= 0 && colIndex < client_map->elementCount &&
            colIndex < GAME_MAX_WALLS && client_map->elements[colIndex].kind == MAP_TARGET && !game_walls[colIndex]) {
            game_walls[colIndex] = 1;
            game_walls2go -= 1;
            message(GAME_MESSAGE_WALLS_LEFT, game_walls2go);
        }
        game_omega = -game_omega;
        b.x = ox;
        b.y = oy;
        game_ropeang = oa;
        sound(GAME_SOUND_ROPE_BUMP);
    }

    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++) {
            if (!ballInPlay(p, q) || (p == player && q == ball)) continue;
            if (checkBall2ballColisions(player, ball, p, q)) {
                game_omega = -game_omega;
                b.x = ox;
                b.y = oy;
                game_ropeang = oa;
                sound(GAME_SOUND_ROPE_BUMP);
            }
        }

    if (turnValid()) {
        const Ball &t = turnBall();
        game_ropelen = fdist(t.x - game_hookPos[0], t.y - game_hookPos[1]);
    }

    if (b.y < 0) {
        b.health = 0;
        if (isTurnBall(player, ball) && game_preparetoend == 0) startEnd();
    }
}

// Swing control of a hooked ball: length, push, the pendulum, its velocity.
static void swing(const char *k) {
    Ball &b = turnBall();
    float len = game_ropelen;
    float m = 7 * len * len;
    float push = 75;
    if (has(k, 'U')) {
        float nl = len - 5;
        if (nl < 20) nl = 20;
        if (nl != len) game_omega *= len / nl;
        len = nl;
    }
    if (has(k, 'D')) {
        float nl = len + 5;
        if (nl > 500) nl = 500;
        if (nl != len) game_omega *= len / nl;
        len = nl;
    }
    game_ropelen = len;
    if (has(k, 'U'))
        push = 75 * 1.1;
    else if (has(k, 'D'))
        push = 75 / 1.1;
    if (has(k, 'L')) game_omega += -sind(game_ropeang) * push * len / m;
    if (has(k, 'R')) game_omega += sind(game_ropeang) * push * len / m;

    ropePhysics(client_turn, client_turnBall);

    b.vx = sind(game_ropeang) * game_omega * game_ropelen;
    b.vy = -cosd(game_ropeang) * game_omega * game_ropelen;
}

static void shootRope() {
    game_rope = 1;
    game_ropelen = 0;
    game_ropeang = game_side == 1 ? game_aim : 180 - game_aim;
    game_ropeang = normalizeAngle(game_ropeang);
    sound(GAME_SOUND_ROPE_SHOT);
}

static void letGo() {
    float a = game_ropeang;
    if (a >= 30 && a < 90) {
        game_side = 0;
        game_aim = a;
    } else if (a >= 90 && a < 150) {
        game_side = 1;
        game_aim = 180 - a;
    } else if (a >= 150 && a < 270) {
        game_side = 1;
        game_aim = 30;
    } else {
        game_side = 0;
        game_aim = 30;
    }
    game_rope = 0;
    game_hooked = 0;
    game_roperep = 1;
}

static void growRope(int r) {
    Ball &b = turnBall();
    game_ropelen += 22;
    if (game_ropelen > 500) {
        game_rope = 0;
        game_ropelen = 0;
        return;
    }
    float ex, ey;
    // cos of 90 degrees in float radians is not 0: keep a vertical rope vertical.
    if (game_ropeang == 90 || game_ropeang == -90)
        ex = b.x;
    else
        ex = b.x + cosd(game_ropeang) * game_ropelen;
    ey = b.y + sind(game_ropeang) * game_ropelen;

    // The crossing nearest to the ball, ties to the lowest element index.
    float hx = 0, hy = 0;
    if (!broad_ropeHit(client_map, b.x, b.y, ex, ey, &hx, &hy)) return;

    sound(GAME_SOUND_ROPE_HOOK);
    game_hookPos[0] = hx;
    game_hookPos[1] = hy;
    if (r != 0 && b.vy >= 0 && b.vy < 15 && std::fabs(b.vx) < 0.001f) b.vy = 200;
    game_ropelen = fdist(b.x - hx, b.y - hy);
    // A hook on the ball's very centre has no lever: no swing rather than a
    // division by zero.
    if (game_ropelen > 0) {
        game_omega = -cosd(game_ropeang) * b.vy / game_ropelen;
        game_omega += sind(game_ropeang) * b.vx / game_ropelen;
    } else {
        game_omega = 0;
    }
    game_hooked = 1;
}

// ---------------------------------------------------------------------------
// Weapons, explosions, falling damage

static void fillLikeSlot0(int slot) {
    const Ball &b = turnBall();
    Weapon &w = game_weap[slot];
    w.active = 1;
    w.x = b.x;
    w.y = b.y;
    w.facingRight = b.vx > 0 ? 1 : 0;
    w.vx = 0;
    w.vy = 0;
    w.fuse = 250;
}

static void fire() {
    const Ball &b = turnBall();
    Weapon &w = game_weap[0];
    const int t = game_dropType;
    sound(GAME_SOUND_THROW);
    w.active = 1;
    w.x = b.x;
    w.y = b.y;
    if (t == 4 || t == 5) w.facingRight = b.vx > 0 ? 1 : 0;
    if (t == 2 || t == 4) {
        w.vx = 0;
        w.vy = 0;
    } else {
        w.vx = sind(game_ropeang) * game_omega * game_ropelen;
        w.vy = -cosd(game_ropeang) * game_omega * game_ropelen;
    }
    if (t == 1 || t == 3 || t == 5)
        w.fuse = fuseTime * 50;
    else if (t == 2 || t == 4)
        w.fuse = 250;
    else
        w.fuse = 0;
    game_escape = 1;
}

void boom(float radius, int slot) {
    sound(GAME_SOUND_BOOM);
    Weapon &w = game_weap[slot];
    if (!w.active) return;
    const float R = radius;
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++) {
            if (!ballInPlay(p, q)) continue;
            Ball &b = client_players[p].balls[q];
            float d = fdist(b.x - w.x, b.y - w.y);
            if (!(d < R)) continue;
            float f = (float)std::cos((double)(d / R * gamePi / 2));
            float B = R * f * 6.1f;
            if (isTurnBall(p, q) && game_preparetoend == 0) startEnd();
            // At the very centre there is no side to throw it to.
            if (d > 0) b.vx += (b.x - w.x) * B / d;
            b.vy += B;
            b.health -= (int)(B * 0.1);
            if (b.health < 0) b.health = 0;
            b.hurtTime = 5;
        }
    w.active = 0;
    w.fuse = 0;
    w.boomTime = 1;
}

unsigned char fallingDamage(int player, int ball) {
    Ball &b = client_players[player].balls[ball];
    float speed = fdist(b.vx, b.vy);
    // Written so that a speed that is not a number does no damage.
    if (client_fall == 0 || !(speed > 265) || b.hurtTime != 0) return 0;
    // A speed out of all proportion (a received world can hold any finite
    // velocity) must not overflow the conversion: it simply takes all.
    double damage = (speed - 265) * 0.125;
    if (damage >= b.health)
        b.health = 0;
    else
        b.health -= (int)damage;
    return 1;
}

void weaponPhysics(int slot) {
    Weapon &w = game_weap[slot];
    const int t = game_dropType;
    if (t != 5) w.vy -= 15;
    if (t == 0)
        w.vx += game_wind * 0.16;
    else if (t == 3 && slot > 0)
        w.vx += game_wind * 0.1;
    float ox = w.x, oy = w.y;
    w.x += w.vx * 0.02;
    w.y += w.vy * 0.02;

    if (t == 4) {
        if (w.hopTime != 0) {
            w.hopTime += 1;
            if (w.hopTime > 18) w.hopTime = 0;
        }
        if (colisions(&w.x, &w.y, &w.vx, &w.vy, ox, oy, 10, 0.25f, 0)) {
            w.vx = w.facingRight ? 100 : -100;
            w.vy += 120;
            if (w.hopTime == 0) {
                sound(GAME_SOUND_SQUEAK);
                w.hopTime = 1;
            }
        }
    } else if (colisions(&w.x, &w.y, &w.vx, &w.vy, ox, oy, 5, 0.5f, 0)) {
        if (t == 0 || (t == 3 && slot > 0) || t == 5)
            boom(game_blastRadius(t, slot), slot);
        else if (std::fabs(w.vx) > 50 || std::fabs(w.vy) > 50)
            sound(GAME_SOUND_SHOT_BOUNCE);
    }

    if (t == 0 || t == 4 || t == 5) {
        const float c = t == 4 ? 20 : 15;
        // The thrower is safe from his own projectile for half a second after it left him.
        const int safe = (t == 4 && slot == 1) ? 49 : (t == 4 && slot == 2) ? 74 : 24;
        for (int p = 0; p < GAME_PLAYERS; p++)
            for (int q = 0; q < GAME_BALLS; q++) {
                if (!ballInPlay(p, q)) continue;
                if (isTurnBall(p, q) && game_escape <= safe) continue;
                const Ball &b = client_players[p].balls[q];
                if (fdist(b.x - w.x, b.y - w.y) < c) boom(game_blastRadius(t, slot), slot);
            }
    }

    if (w.fuse != 0) {
        w.fuse -= 1;
        if (w.fuse == 0) {
            if (t >= 1 && t <= 5) boom(game_blastRadius(t, slot), slot);
            if (slot == 0 && t == 3)
                for (int i = 1; i <= 4; i++) {
                    Weapon &fr = game_weap[i];
                    fr.active = 1;
                    fr.x = game_weap[0].x;
                    fr.y = game_weap[0].y;
                    fr.vx = 50 * i - 125;
                    fr.vy = (i == 2 || i == 3) ? 385 : 350;
                    fr.fuse = 0;
                }
        }
    }

    if (w.y < 0) {
        sound(GAME_SOUND_WATER);
        w.active = 0;
        w.fuse = 0;
    }
    w.spin += w.vx * -0.1;
}

// ---------------------------------------------------------------------------
// Frame step

void doFrame(int frame) {
    if (frame < 0 || frame >= GAME_MAX_FRAMES || !turnValid()) return;
    const char *k = game_keys[frame];
    Ball &b = turnBall();

    if (k[0] != '.') emit(GAME_EVENT_STEERED, 0, 0);

    if (game_roperep == 0) {
        if (has(k, 'L')) {
            game_side = 0;
            b.facingRight = 0;
        } else if (has(k, 'R')) {
            game_side = 1;
            b.facingRight = 1;
        }
    }

    if (game_rope == 0 && game_roperep == 0) {
        if (has(k, 'U')) game_aim += 3;
        if (has(k, 'D')) game_aim -= 3;
        misc_minMaxLimit(&game_aim, -90, 90);
    }

    for (int n = 1; n <= 5; n++)
        if (has(k, (char)('0' + n)) && fuseTime != n) {
            fuseTime = n;
            message(GAME_MESSAGE_FUSE, n);
        }

    int r = 0;
    if (game_hooked == 0) {
        r = physics(client_turn, client_turnBall);
        if (r == 1) {
            // Falling damage is taken first, whatever else ends the turn.
            if (fallingDamage(client_turn, client_turnBall) || (game_roperep == 1 && game_preparetoend == 0))
                startEnd();
        } else if (r == 2 && game_preparetoend == 0) {
            game_roperep = 0;
        }
    } else {
        swing(k);
    }

    if (r != 0 && b.vy >= 0 && b.vy < 15 && std::fabs(b.vx) < 0.001f && has(k, 'E')) {
        b.vy = 350;
        if (has(k, 'L'))
            b.vx = -75;
        else if (has(k, 'R'))
            b.vx = 75;
        sound(GAME_SOUND_JUMP);
    }

    if (has(k, 'S') && game_rope == 0)
        shootRope();
    else if (has(k, 'S') && game_rope == 1 && game_hooked == 1)
        letGo();
    if (game_rope == 1 && game_hooked == 0 && game_preparetoend == 0) growRope(r);

    if (game_hooked == 1 && has(k, 'E') && game_drop == 0 && !game_weap[0].active && game_escape == 0 &&
        client_gametype != 4 && (client_gametype != 2 || game_walls2go == 0) && (client_gametype != 1 || flight))
        fire();
    if (game_drop == 0 && game_dropType == 4 && (game_escape == 25 || game_escape == 50)) {
        sound(GAME_SOUND_THROW);
        fillLikeSlot0(game_escape / 25);
    }

    for (int s = 0; s < GAME_WEAPONS; s++)
        if (game_weap[s].active) weaponPhysics(s);

    if (game_drop == 1 && fdist(b.x - game_dropPos[0], b.y - game_dropPos[1]) < 20) {
        game_drop = 0;
        if (client_gametype == 3 && b.health <= INT_MAX - 20) b.health += 20;
        message(GAME_MESSAGE_PICKED_UP, game_dropType);
    }

    for (int s = 0; s < GAME_WEAPONS; s++)
        if (game_weap[s].boomTime != 0) {
            game_weap[s].boomTime += 1;
            if (game_weap[s].boomTime > 49) game_weap[s].boomTime = 0;
        }

    if (client_gametype == 1) {
        int crossed = 0;
        if (b.x > 0 && flightSide == 0) {
            flightSide = 1;
            crossed = 1;
        } else if (b.x <= 0 && flightSide == 1) {
            flightSide = 0;
            crossed = 1;
        }
        // Crossing on the rope only moves the side.
        if (crossed && game_hooked == 0 && flight == 0) {
            flight = 1;
            message(GAME_MESSAGE_FLIGHT, 0);
        }
    }

    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++) {
            if (!ballInPlay(p, q) || isTurnBall(p, q)) continue;
            if (physics(p, q) != 0) fallingDamage(p, q);
        }

    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++) {
            Ball &o = client_players[p].balls[q];
            if (o.vx > 0)
                o.facingRight = 1;
            else if (o.vx < 0)
                o.facingRight = 0;
        }
}

// ---------------------------------------------------------------------------
// Turn driver

void prepareTurn() {
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++) {
            Ball &b = client_players[p].balls[q];
            b.vx = 0;
            b.vy = 0;
            b.hurtTime = 0;
            b.waterTime = 0;
        }
    game_side = 0;
    if (turnValid()) turnBall().facingRight = 0;
    game_aim = 0;
    game_rope = 0;
    game_ropeang = 0;
    game_ropelen = 0;
    game_hooked = 0;
    game_hookPos[0] = game_hookPos[1] = 0;
    game_roperep = 0;
    for (int s = 0; s < GAME_WEAPONS; s++) {
        Weapon &w = game_weap[s];
        w.active = 0;
        w.boomTime = 0;
        w.fuse = 0;
        w.facingRight = 0;
        w.spin = 0;
        w.hopTime = 0;
    }
    std::memset(game_walls, 0, sizeof game_walls);
    game_walls2go = client_map ? client_map->targetCount : 0;
    game_escape = 0;
    fuseTime = 3;
    flight = 0;
    flightSide = turnValid() && turnBall().x > 0 ? 1 : 0;
    game_drop = client_gametype == 4 ? 0 : 1;
}

void unpackEss(int n) {
    if (n < 0 || n >= GAME_MAX_SECONDS) return;
    game_applySnapshot(client_ess[n]);
}

// The escape count and the time limit, the same on the player's and the
// watchers' side.
static void countEscapeAndTime() {
    if (game_escape != 0) {
        game_escape += 1;
        if (game_escape == 500) {
            game_rope = 0;
            game_hooked = 0;
            game_roperep = 1;
            if (game_preparetoend == 0) game_preparetoend = 1;
        }
    }
    if (game_frame >= client_timelimit * 50 && game_preparetoend == 0 && game_escape == 0) startEnd();
}

int game_do(const GameKeySource *keys) {
    game_clearEvents();
    if (!client_gameInProgress) return 0;

    if (game_prepare != 0 && client_doTheJob) {
        if (game_prepare == 1) prepareTurn();
        game_prepare += 1;
        if (game_prepare == 120) emit(GAME_EVENT_CAMERA, 0, 0);
        if (game_prepare == 250) game_prepare = 0;
        return 0;
    }

    if (client_doTheJob) {
        int frame = game_frame;
        if (frame >= GAME_MAX_FRAMES) {
            // Never run past the capacity of the key table.
            client_doTheJob = 0;
            return 0;
        }
        if (frame == 0) {
            prepareTurn();
            end = 0;
            game_preparetoend = 0;
        }
        if (game_preparetoend == 0) {
            char k[8] = ".";
            if (keys && keys->read) keys->read(keys->context, k);
            // At most 7 letters, never empty: an empty line would end SECOND.
            k[7] = 0;
            if (!k[0]) misc_copy(k, ".");
            std::memset(game_keys[frame], 0, sizeof game_keys[frame]);
            misc_copy(game_keys[frame], k);
        } else {
            misc_copy(game_keys[frame], ".");
            game_preparetoend += 1;
            if (game_preparetoend >= 250 && (game_escape == 0 || game_escape >= 500)) end = 1;
        }
        doFrame(frame);
        game_frame = frame + 1;
        frame += 1;
        if (frame % 50 == 0 && game_onSecond) game_onSecond(frame / 50 - 1);
        countEscapeAndTime();
        if (frame >= GAME_MAX_FRAMES || (frame % 50 == 0 && end)) {
            client_doTheJob = 0;
            if (game_onSync) game_onSync();
            end = 0;
            game_preparetoend = 0;
        }
    } else if (client_playTheJob) {
        int frame = game_frame;
        if (frame == 0) {
            prepareTurn();
            game_preparetoend = 0;
        }
        if (frame < GAME_MAX_FRAMES && frame < client_secondsRecieved * 50) {
            emit(GAME_EVENT_LAG, 0, 0);
            doFrame(frame);
            game_frame = frame + 1;
            frame += 1;
            if (frame % 50 == 0) {
                if (game_onReplayed) game_onReplayed(frame / 50 - 1);
                unpackEss(frame / 50 - 1);
            }
            countEscapeAndTime();
        } else {
            emit(GAME_EVENT_LAG, 0, 1);
        }
    }
    return 0;
}
