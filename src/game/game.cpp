// The deterministic simulation: the turn driver (game_step, called once per
// 20 ms frame), the frame step doFrame that the playing client
// and every watcher run from the same key strings, ball motion and wall
// collisions, the rope, the weapons with their explosions and falling
// damage, and unpackEss, which adopts a received snapshot.
//
// Every step reads and writes only the World it is given, the map and the
// frame's key string; the order of the steps and the float arithmetic are part of the
// game: a watcher that did anything differently would drift from the player
// between two snapshots. Sounds and messages leave as events (the caller's
// GameEvents) for the client to play and show.
#include "game/game.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/broadphase.h"
#include "game/misc.h"
#include "game/snapshot.h"
#include "map/map.h"

void game_resetStatics(World &world) {
    world.fuseTime = 3;
    world.flight = 0;
    world.flightSide = 0;
    world.colIndex = -1;
    world.end = 0;
}

static const float gamePi = 3.1415927f;

static void emit(const World &world, GameEvents &events, GameEventKind kind, int what, int value) {
    if (events.count >= GAME_EVENTS_MAX) {
        events.lost++;
        return;
    }
    GameEvent &e = events.list[events.count++];
    e.frame = world.frame.load(std::memory_order_relaxed);
    e.kind = (unsigned char)kind;
    e.what = (unsigned char)what;
    e.value = value;
}

static void sound(const World &world, GameEvents &events, GameSound which) {
    emit(world, events, GAME_EVENT_SOUND, which, 0);
}

static void message(const World &world, GameEvents &events, GameMessage which, int value) {
    emit(world, events, GAME_EVENT_MESSAGE, which, value);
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

static int playerInPlay(const World &world, int p) {
    return world.players[p].used && world.players[p].inGame;
}

static int ballInPlay(const World &world, int p, int b) {
    return playerInPlay(world, p) && world.players[p].balls[b].alive;
}

static int isTurnBall(const World &world, int p, int b) {
    return p == world.turn && b == world.turnBall;
}

static int turnValid(const World &world) {
    return world.turn >= 0 && world.turn < GAME_PLAYERS && world.turnBall >= 0 && world.turnBall < GAME_BALLS;
}

static Ball &turnBall(World &world) {
    return world.players[world.turn].balls[world.turnBall];
}

// The end sequence of a turn: the rope is taken away and locked.
static void startEnd(World &world) {
    world.preparetoend = 1;
    world.rope = 0;
    world.hooked = 0;
    world.roperep = 1;
}

static int isWall(const MapElement &e) {
    return e.kind == MAP_WALL || e.kind == MAP_TARGET;
}

// One wall's slope, with the end points it was computed from.
struct GameSlope {
    int x1, y1, x2, y2;
    unsigned char valid;
    float s, sn, cs, b;
};

struct GameSlopes {
    const Map *map;
    const MapElement *elements;
    int count;
    std::vector<GameSlope> list;
};

static GameSlope computeSlope(const MapElement &el) {
    GameSlope c;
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
    return c;
}

// The slope of sloped wall i, from the table of the world's map. A wall
// whose end points have changed since (tests, tools) is computed afresh.
static GameSlope slopeOf(World &world, int i, const MapElement &el) {
    const Map *m = world.map;
    const GameSlopes *t = world.slopes.get();
    if (!t || t->map != m || t->elements != m->elements || t->count != m->elementCount) {
        std::shared_ptr<GameSlopes> fresh = std::make_shared<GameSlopes>();
        fresh->map = m;
        fresh->elements = m->elements;
        fresh->count = m->elementCount;
        fresh->list.assign((size_t)(m->elementCount > 0 ? m->elementCount : 0), GameSlope{});
        for (int j = 0; j < m->elementCount; j++) {
            const MapElement &e = m->elements[j];
            if (e.x1 != e.x2 && e.y1 != e.y2) fresh->list[(size_t)j] = computeSlope(e);
        }
        t = fresh.get();
        world.slopes = std::move(fresh);
    }
    if (i >= 0 && i < t->count) {
        const GameSlope &c = t->list[(size_t)i];
        if (c.valid && c.x1 == el.x1 && c.y1 == el.y1 && c.x2 == el.x2 && c.y2 == el.y2) return c;
    }
    return computeSlope(el);
}

// ---------------------------------------------------------------------------
// Ball motion and collisions

// A level or upright wall's face at `face` (the wall's line moved out by the
// radius), on the axis of *pos: met this frame from the high side (the old
// place at or past the face, the new one short of it) or the low side. The
// bounce puts the circle on the face, reverses and damps the speed across
// the wall and damps the one along it.
static int flatHit(float *pos, float old, float face, bool fromHigh, float *across, float *along, float k,
                   char testOnly) {
    if (fromHigh ? !(*pos < face && old >= face) : !(*pos > face && old <= face)) return 0;
    if (!testOnly) {
        *across = -k * *across;
        *along = k * *along;
        *pos = face;
    }
    return 1;
}

// Both faces of a level or upright wall standing at `at` on the axis of
// *pos and reaching from lo to hi on the other axis, where the circle is at
// `along` (which neither bounce moves): the high face is tried first.
static int flatWall(float along, float lo, float hi, float *pos, float old, int at, float r, float *across,
                    float *alongSpeed, float k, char testOnly) {
    int hit = 0;
    if (lo <= along && along <= hi && flatHit(pos, old, at + r, true, across, alongSpeed, k, testOnly)) hit = 1;
    if (lo <= along && along <= hi && flatHit(pos, old, at - r, false, across, alongSpeed, k, testOnly)) hit = 1;
    return hit;
}

int colisions(World &world, float *x, float *y, float *vx, float *vy, float oldX, float oldY, float radius,
              float bounce, char testOnly) {
    if (broad_checking(world.broad))
        return broad_checkColisions(colisions, world, &world.colIndex, x, y, vx, vy, oldX, oldY, radius, bounce,
                                    testOnly);
    const float r = radius, k = bounce;
    int hit = 0;
    world.colIndex = -1;
    if (!world.map || !world.map->elements) return 0;
    // Only the walls the circle can reach, in list order (see broadphase.h).
    BroadScan walls(world.broad, world.map, *x, *y, oldX, oldY, r);
    for (int i = walls.first(); i < world.map->elementCount; i = walls.next(i, *x, *y)) {
        const MapElement &el = world.map->elements[i];
        if (!isWall(el)) continue;
        const int x1 = el.x1, y1 = el.y1, x2 = el.x2, y2 = el.y2;
        if (y1 == y2) {
            float lo = (float)(x1 < x2 ? x1 : x2), hi = (float)(x1 < x2 ? x2 : x1);
            if (flatWall(*x, lo, hi, y, oldY, y1, r, vy, vx, k, testOnly)) {
                hit = 1;
                world.colIndex = i;
            }
        } else if (x1 == x2) {
            float lo = (float)(y1 < y2 ? y1 : y2), hi = (float)(y1 < y2 ? y2 : y1);
            if (flatWall(*y, lo, hi, x, oldX, x1, r, vx, vy, k, testOnly)) {
                hit = 1;
                world.colIndex = i;
            }
        } else {
            float xmin = (float)(x1 < x2 ? x1 : x2), xmax = (float)(x1 < x2 ? x2 : x1);
            const GameSlope sc = slopeOf(world, i, el);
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
                world.colIndex = i;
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
                world.colIndex = i;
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
                world.colIndex = i;
            }
        }
    }
    if (!hit) world.colIndex = -1;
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
static constexpr float contactSquared = game_contactSquared;

int checkBall2ballColisions(const World &world, int p1, int b1, int p2, int b2) {
    const Ball &P = world.players[p1].balls[b1];
    const Ball &Q = world.players[p2].balls[b2];
    return ballDistanceSquared(P, Q) <= contactSquared ? 1 : 0;
}

int ball2ballColisions(World &world, int p1, int b1, int p2, int b2) {
    Ball &P = world.players[p1].balls[b1];
    Ball &Q = world.players[p2].balls[b2];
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

int physics(World &world, GameEvents &events, int player, int ball) {
    Ball &b = world.players[player].balls[ball];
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
            if (!ballInPlay(world, p, q) || (p == player && q == ball)) continue;
            if (ball2ballColisions(world, player, ball, p, q)) r = 2;
        }

    int hit = colisions(world, &b.x, &b.y, &b.vx, &b.vy, oldX, oldY, 10, 0.5f, 0);
    if (hit) {
        // A second pass catches a correction that pushed it into another wall.
        if (colisions(world, &b.x, &b.y, &b.vx, &b.vy, oldX, oldY, 10, 0.5f, 0)) {
            b.x = oldX;
            b.y = oldY;
        } else if (std::fabs(b.vx) > 50 || std::fabs(b.vy) > 50) {
            sound(world, events, GAME_SOUND_BALL_BOUNCE);
        }
    }
    if (hit && r == 0) r = 1;

    if (b.y < 0) {
        b.health = 0;
        if (b.waterTime == 0) sound(world, events, GAME_SOUND_WATER);
        b.waterTime += 1;
        if (isTurnBall(world, player, ball) && world.preparetoend == 0) startEnd(world);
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

void ropePhysics(World &world, GameEvents &events, int player, int ball) {
    Ball &b = world.players[player].balls[ball];
    float len = world.ropelen;
    float m = 7 * len * len;
    float ox = b.x, oy = b.y, oa = world.ropeang;

    world.omega = world.omega - cosd(world.ropeang) * (-105 * len) / m * 0.75;
    world.ropeang += world.omega;
    world.omega *= 0.989;
    world.ropeang = normalizeAngle(world.ropeang);

    b.x = world.hookPos[0] - cosd(world.ropeang) * len;
    b.y = world.hookPos[1] - sind(world.ropeang) * len;

    float tvx = b.vx, tvy = b.vy;
    if (colisions(world, &b.x, &b.y, &tvx, &tvy, ox, oy, 10, 0.5f, 1)) {
        if (game_typeRule(world.gametype).targets && world.map && world.colIndex >= 0 && world.colIndex < world.map->elementCount &&
            world.colIndex < GAME_MAX_WALLS && world.map->elements[world.colIndex].kind == MAP_TARGET && !world.walls[world.colIndex]) {
            world.walls[world.colIndex] = 1;
            world.walls2go -= 1;
            message(world, events, GAME_MESSAGE_WALLS_LEFT, world.walls2go);
        }
        world.omega = -world.omega;
        b.x = ox;
        b.y = oy;
        world.ropeang = oa;
        sound(world, events, GAME_SOUND_ROPE_BUMP);
    }

    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++) {
            if (!ballInPlay(world, p, q) || (p == player && q == ball)) continue;
            if (checkBall2ballColisions(world, player, ball, p, q)) {
                world.omega = -world.omega;
                b.x = ox;
                b.y = oy;
                world.ropeang = oa;
                sound(world, events, GAME_SOUND_ROPE_BUMP);
            }
        }

    if (turnValid(world)) {
        const Ball &t = turnBall(world);
        world.ropelen = fdist(t.x - world.hookPos[0], t.y - world.hookPos[1]);
    }

    if (b.y < 0) {
        b.health = 0;
        if (isTurnBall(world, player, ball) && world.preparetoend == 0) startEnd(world);
    }
}

// Swing control of a hooked ball: length, push, the pendulum, its velocity.
static void swing(World &world, GameEvents &events, const char *k) {
    Ball &b = turnBall(world);
    float len = world.ropelen;
    float m = 7 * len * len;
    float push = 75;
    if (has(k, 'U')) {
        float nl = len - 5;
        if (nl < 20) nl = 20;
        if (nl != len) world.omega *= len / nl;
        len = nl;
    }
    if (has(k, 'D')) {
        float nl = len + 5;
        if (nl > 500) nl = 500;
        if (nl != len) world.omega *= len / nl;
        len = nl;
    }
    world.ropelen = len;
    if (has(k, 'U'))
        push = 75 * 1.1;
    else if (has(k, 'D'))
        push = 75 / 1.1;
    if (has(k, 'L')) world.omega += -sind(world.ropeang) * push * len / m;
    if (has(k, 'R')) world.omega += sind(world.ropeang) * push * len / m;

    ropePhysics(world, events, world.turn, world.turnBall);

    b.vx = sind(world.ropeang) * world.omega * world.ropelen;
    b.vy = -cosd(world.ropeang) * world.omega * world.ropelen;
}

static void shootRope(World &world, GameEvents &events) {
    world.rope = 1;
    world.ropelen = 0;
    world.ropeang = world.side == 1 ? world.aim : 180 - world.aim;
    world.ropeang = normalizeAngle(world.ropeang);
    sound(world, events, GAME_SOUND_ROPE_SHOT);
}

static void letGo(World &world) {
    float a = world.ropeang;
    if (a >= 30 && a < 90) {
        world.side = 0;
        world.aim = a;
    } else if (a >= 90 && a < 150) {
        world.side = 1;
        world.aim = 180 - a;
    } else if (a >= 150 && a < 270) {
        world.side = 1;
        world.aim = 30;
    } else {
        world.side = 0;
        world.aim = 30;
    }
    world.rope = 0;
    world.hooked = 0;
    world.roperep = 1;
}

static void growRope(World &world, GameEvents &events, int r) {
    Ball &b = turnBall(world);
    world.ropelen += 22;
    if (world.ropelen > 500) {
        world.rope = 0;
        world.ropelen = 0;
        return;
    }
    float ex, ey;
    // cos of 90 degrees in float radians is not 0: keep a vertical rope vertical.
    if (world.ropeang == 90 || world.ropeang == -90)
        ex = b.x;
    else
        ex = b.x + cosd(world.ropeang) * world.ropelen;
    ey = b.y + sind(world.ropeang) * world.ropelen;

    // The crossing nearest to the ball, ties to the lowest element index.
    float hx = 0, hy = 0;
    if (!broad_ropeHit(world.broad, world.map, b.x, b.y, ex, ey, &hx, &hy)) return;

    sound(world, events, GAME_SOUND_ROPE_HOOK);
    world.hookPos[0] = hx;
    world.hookPos[1] = hy;
    if (r != 0 && b.vy >= 0 && b.vy < 15 && std::fabs(b.vx) < 0.001f) b.vy = 200;
    world.ropelen = fdist(b.x - hx, b.y - hy);
    // A hook on the ball's very centre has no lever: no swing rather than a
    // division by zero.
    if (world.ropelen > 0) {
        world.omega = -cosd(world.ropeang) * b.vy / world.ropelen;
        world.omega += sind(world.ropeang) * b.vx / world.ropelen;
    } else {
        world.omega = 0;
    }
    world.hooked = 1;
}

// ---------------------------------------------------------------------------
// Weapons, explosions, falling damage

static void fillLikeSlot0(World &world, int slot) {
    const Ball &b = turnBall(world);
    Weapon &w = world.weap[slot];
    w.active = 1;
    w.x = b.x;
    w.y = b.y;
    w.facingRight = b.vx > 0 ? 1 : 0;
    w.vx = 0;
    w.vy = 0;
    w.fuse = 250;
}

int game_mayFire(const World &world) {
    const GameTypeRule &type = game_typeRule(world.gametype);
    return world.hooked == 1 && world.drop == 0 && !world.weap[0].active && world.escape == 0 && type.firing &&
           (!type.targets || world.walls2go == 0) && (!type.flight || world.flight);
}

static void fire(World &world, GameEvents &events) {
    const Ball &b = turnBall(world);
    Weapon &w = world.weap[0];
    const WeaponRule &r = game_weaponRule(world.dropType);
    sound(world, events, GAME_SOUND_THROW);
    w.active = 1;
    w.x = b.x;
    w.y = b.y;
    if (r.facesThrower) w.facingRight = b.vx > 0 ? 1 : 0;
    if (r.dropped) {
        w.vx = 0;
        w.vy = 0;
    } else {
        w.vx = sind(world.ropeang) * world.omega * world.ropelen;
        w.vy = -cosd(world.ropeang) * world.omega * world.ropelen;
    }
    if (r.fuse == FUSE_CHOSEN)
        w.fuse = world.fuseTime * 50;
    else if (r.fuse == FUSE_FIXED)
        w.fuse = 250;
    else
        w.fuse = 0;
    world.escape = 1;
}

void boom(World &world, GameEvents &events, float radius, int slot) {
    sound(world, events, GAME_SOUND_BOOM);
    Weapon &w = world.weap[slot];
    if (!w.active) return;
    const float R = radius;
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++) {
            if (!ballInPlay(world, p, q)) continue;
            Ball &b = world.players[p].balls[q];
            float d = fdist(b.x - w.x, b.y - w.y);
            if (!(d < R)) continue;
            float f = (float)std::cos((double)(d / R * gamePi / 2));
            float B = R * f * 6.1f;
            if (isTurnBall(world, p, q) && world.preparetoend == 0) startEnd(world);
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

unsigned char fallingDamage(World &world, int player, int ball) {
    Ball &b = world.players[player].balls[ball];
    float speed = fdist(b.vx, b.vy);
    // Written so that a speed that is not a number does no damage.
    if (world.fall == 0 || !(speed > 265) || b.hurtTime != 0) return 0;
    // A speed out of all proportion (a received world can hold any finite
    // velocity) must not overflow the conversion: it simply takes all.
    double damage = (speed - 265) * 0.125;
    if (damage >= b.health)
        b.health = 0;
    else
        b.health -= (int)damage;
    return 1;
}

void weaponPhysics(World &world, GameEvents &events, int slot) {
    Weapon &w = world.weap[slot];
    const int t = world.dropType;
    const WeaponRule &r = game_weaponRule(t);
    const bool fragment = slot > 0 && r.fragments;
    if (!r.flies) w.vy -= 15;
    // Only a weapon that takes the wind adds it (adding no wind could turn
    // a velocity of -0 into +0).
    const double wind = fragment ? r.fragmentWind : r.wind;
    if (wind != 0) w.vx += world.wind * wind;
    float ox = w.x, oy = w.y;
    w.x += w.vx * 0.02;
    w.y += w.vy * 0.02;

    if (r.hops) {
        if (w.hopTime != 0) {
            w.hopTime += 1;
            if (w.hopTime > 18) w.hopTime = 0;
        }
        if (colisions(world, &w.x, &w.y, &w.vx, &w.vy, ox, oy, 10, 0.25f, 0)) {
            w.vx = w.facingRight ? 100 : -100;
            w.vy += 120;
            if (w.hopTime == 0) {
                sound(world, events, GAME_SOUND_SQUEAK);
                w.hopTime = 1;
            }
        }
    } else if (colisions(world, &w.x, &w.y, &w.vx, &w.vy, ox, oy, 5, 0.5f, 0)) {
        if (fragment ? r.fragmentWallBurst : r.wallBurst)
            boom(world, events, game_blastRadius(t, slot), slot);
        else if (std::fabs(w.vx) > 50 || std::fabs(w.vy) > 50)
            sound(world, events, GAME_SOUND_SHOT_BOUNCE);
    }

    if (r.contact > 0) {
        const float c = r.contact;
        // The thrower is safe from his own projectile for half a second after
        // it left him (a follower left him 25 frames later per place).
        const int safe = slot >= 1 && slot <= r.followers ? 24 + 25 * slot : 24;
        for (int p = 0; p < GAME_PLAYERS; p++)
            for (int q = 0; q < GAME_BALLS; q++) {
                if (!ballInPlay(world, p, q)) continue;
                if (isTurnBall(world, p, q) && world.escape <= safe) continue;
                const Ball &b = world.players[p].balls[q];
                if (fdist(b.x - w.x, b.y - w.y) < c) boom(world, events, game_blastRadius(t, slot), slot);
            }
    }

    if (w.fuse != 0) {
        w.fuse -= 1;
        if (w.fuse == 0) {
            if (r.fuse != FUSE_NONE) boom(world, events, game_blastRadius(t, slot), slot);
            if (slot == 0)
                for (int i = 1; i <= r.fragments && i < GAME_WEAPONS; i++) {
                    Weapon &fr = world.weap[i];
                    fr.active = 1;
                    fr.x = world.weap[0].x;
                    fr.y = world.weap[0].y;
                    fr.vx = 50 * i - 125;
                    fr.vy = (i == 2 || i == 3) ? 385 : 350;
                    fr.fuse = 0;
                }
        }
    }

    if (w.y < 0) {
        sound(world, events, GAME_SOUND_WATER);
        w.active = 0;
        w.fuse = 0;
    }
    w.spin += w.vx * -0.1;
}

// ---------------------------------------------------------------------------
// Frame step

void doFrame(World &world, int frame, GameEvents &events) {
    if (frame < 0 || frame >= GAME_MAX_FRAMES || !turnValid(world)) return;
    const char *k = world.keys[frame];
    Ball &b = turnBall(world);
    const GameTypeRule &type = game_typeRule(world.gametype);

    if (k[0] != '.') emit(world, events, GAME_EVENT_STEERED, 0, 0);

    if (world.roperep == 0) {
        if (has(k, 'L')) {
            world.side = 0;
            b.facingRight = 0;
        } else if (has(k, 'R')) {
            world.side = 1;
            b.facingRight = 1;
        }
    }

    if (world.rope == 0 && world.roperep == 0) {
        if (has(k, 'U')) world.aim += 3;
        if (has(k, 'D')) world.aim -= 3;
        misc_minMaxLimit(&world.aim, -90, 90);
    }

    for (int n = 1; n <= 5; n++)
        if (has(k, (char)('0' + n)) && world.fuseTime != n) {
            world.fuseTime = n;
            message(world, events, GAME_MESSAGE_FUSE, n);
        }

    int r = 0;
    if (world.hooked == 0) {
        r = physics(world, events, world.turn, world.turnBall);
        if (r == 1) {
            // Falling damage is taken first, whatever else ends the turn.
            if (fallingDamage(world, world.turn, world.turnBall) || (world.roperep == 1 && world.preparetoend == 0))
                startEnd(world);
        } else if (r == 2 && world.preparetoend == 0) {
            world.roperep = 0;
        }
    } else {
        swing(world, events, k);
    }

    if (r != 0 && b.vy >= 0 && b.vy < 15 && std::fabs(b.vx) < 0.001f && has(k, 'E')) {
        b.vy = 350;
        if (has(k, 'L'))
            b.vx = -75;
        else if (has(k, 'R'))
            b.vx = 75;
        sound(world, events, GAME_SOUND_JUMP);
    }

    if (has(k, 'S') && world.rope == 0)
        shootRope(world, events);
    else if (has(k, 'S') && world.rope == 1 && world.hooked == 1)
        letGo(world);
    if (world.rope == 1 && world.hooked == 0 && world.preparetoend == 0) growRope(world, events, r);

    if (has(k, 'E') && game_mayFire(world)) fire(world, events);
    const int followers = game_weaponRule(world.dropType).followers;
    if (world.drop == 0 && followers && world.escape > 0 && world.escape % 25 == 0 &&
        world.escape / 25 <= followers) {
        sound(world, events, GAME_SOUND_THROW);
        fillLikeSlot0(world, world.escape / 25);
    }

    for (int s = 0; s < GAME_WEAPONS; s++)
        if (world.weap[s].active) weaponPhysics(world, events, s);

    if (world.drop == 1 && fdist(b.x - world.dropPos[0], b.y - world.dropPos[1]) < 20) {
        world.drop = 0;
        if (type.crateHealing && b.health <= INT_MAX - type.crateHealing) b.health += type.crateHealing;
        message(world, events, GAME_MESSAGE_PICKED_UP, world.dropType);
    }

    for (int s = 0; s < GAME_WEAPONS; s++)
        if (world.weap[s].boomTime != 0) {
            world.weap[s].boomTime += 1;
            if (world.weap[s].boomTime > 49) world.weap[s].boomTime = 0;
        }

    if (type.flight) {
        int crossed = 0;
        if (b.x > 0 && world.flightSide == 0) {
            world.flightSide = 1;
            crossed = 1;
        } else if (b.x <= 0 && world.flightSide == 1) {
            world.flightSide = 0;
            crossed = 1;
        }
        // Crossing on the rope only moves the side.
        if (crossed && world.hooked == 0 && world.flight == 0) {
            world.flight = 1;
            message(world, events, GAME_MESSAGE_FLIGHT, 0);
        }
    }

    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++) {
            if (!ballInPlay(world, p, q) || isTurnBall(world, p, q)) continue;
            if (physics(world, events, p, q) != 0) fallingDamage(world, p, q);
        }

    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++) {
            Ball &o = world.players[p].balls[q];
            if (o.vx > 0)
                o.facingRight = 1;
            else if (o.vx < 0)
                o.facingRight = 0;
        }
}

// ---------------------------------------------------------------------------
// Turn driver

void prepareTurn(World &world) {
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++) {
            Ball &b = world.players[p].balls[q];
            b.vx = 0;
            b.vy = 0;
            b.hurtTime = 0;
            b.waterTime = 0;
        }
    world.side = 0;
    if (turnValid(world)) turnBall(world).facingRight = 0;
    world.aim = 0;
    world.rope = 0;
    world.ropeang = 0;
    world.ropelen = 0;
    world.hooked = 0;
    world.hookPos[0] = world.hookPos[1] = 0;
    world.roperep = 0;
    for (int s = 0; s < GAME_WEAPONS; s++) {
        Weapon &w = world.weap[s];
        w.active = 0;
        w.boomTime = 0;
        w.fuse = 0;
        w.facingRight = 0;
        w.spin = 0;
        w.hopTime = 0;
    }
    std::memset(world.walls, 0, sizeof world.walls);
    world.walls2go = world.map ? world.map->targetCount : 0;
    world.escape = 0;
    world.fuseTime = 3;
    world.flight = 0;
    world.flightSide = turnValid(world) && turnBall(world).x > 0 ? 1 : 0;
    world.drop = game_typeRule(world.gametype).crate ? 1 : 0;
}

void unpackEss(World &world, int n) {
    if (n < 0 || n >= GAME_MAX_SECONDS) return;
    game_applySnapshot(world, world.ess[n]);
}

// The escape count and the time limit, the same on the player's and the
// watchers' side.
static void countEscapeAndTime(World &world) {
    if (world.escape != 0) {
        world.escape += 1;
        if (world.escape == 500) {
            world.rope = 0;
            world.hooked = 0;
            world.roperep = 1;
            if (world.preparetoend == 0) world.preparetoend = 1;
        }
    }
    if (world.frame >= world.timelimit * 50 && world.preparetoend == 0 && world.escape == 0) startEnd(world);
}

void game_step(World &world, const GameKeySource *keys, GameEvents &events, const GameTurnHooks *hooks) {
    game_clearEvents(events);
    if (!world.gameInProgress) return;

    if (world.prepare != 0 && world.doTheJob) {
        if (world.prepare == 1) prepareTurn(world);
        world.prepare += 1;
        if (world.prepare == 120) emit(world, events, GAME_EVENT_CAMERA, 0, 0);
        if (world.prepare == 250) world.prepare = 0;
        return;
    }

    if (world.doTheJob) {
        int frame = world.frame;
        if (frame >= GAME_MAX_FRAMES) {
            // Never run past the capacity of the key table.
            world.doTheJob = 0;
            return;
        }
        if (frame == 0) {
            prepareTurn(world);
            world.end = 0;
            world.preparetoend = 0;
        }
        if (world.preparetoend == 0) {
            char k[8] = ".";
            if (keys && keys->read) keys->read(keys->context, k);
            // At most 7 letters, never empty: an empty line would end SECOND.
            k[7] = 0;
            if (!k[0]) misc_copy(k, ".");
            std::memset(world.keys[frame], 0, sizeof world.keys[frame]);
            misc_copy(world.keys[frame], k);
        } else {
            misc_copy(world.keys[frame], ".");
            world.preparetoend += 1;
            if (world.preparetoend >= 250 && (world.escape == 0 || world.escape >= 500)) world.end = 1;
        }
        doFrame(world, frame, events);
        world.frame = frame + 1;
        frame += 1;
        if (frame % 50 == 0 && hooks && hooks->onSecond) hooks->onSecond(hooks->context, world, frame / 50 - 1);
        countEscapeAndTime(world);
        if (frame >= GAME_MAX_FRAMES || (frame % 50 == 0 && world.end)) {
            world.doTheJob = 0;
            if (hooks && hooks->onSync) hooks->onSync(hooks->context, world);
            world.end = 0;
            world.preparetoend = 0;
        }
    } else if (world.playTheJob) {
        int frame = world.frame;
        if (frame == 0) {
            prepareTurn(world);
            world.preparetoend = 0;
        }
        if (frame < GAME_MAX_FRAMES && frame < world.secondsRecieved * 50) {
            emit(world, events, GAME_EVENT_LAG, 0, 0);
            doFrame(world, frame, events);
            world.frame = frame + 1;
            frame += 1;
            if (frame % 50 == 0) {
                if (hooks && hooks->onReplayed) hooks->onReplayed(hooks->context, world, frame / 50 - 1);
                unpackEss(world, frame / 50 - 1);
            }
            countEscapeAndTime(world);
        } else {
            emit(world, events, GAME_EVENT_LAG, 0, 1);
        }
    }
}
