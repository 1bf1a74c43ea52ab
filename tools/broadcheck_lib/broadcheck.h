// The checks of broadcheck, shared by the tool and the broad phase test:
// generated maps, random turns played with the check mode on and both ways
// compared frame by frame, scrambled worlds, and their tally.
#pragma once

#include "turnrun_lib/turnrun.h"

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/misc.h"
#include "map/map.h"
#include "record/record.h"

#include <random>

#include "game/broadphase.h"
#include "mapgen_lib/mapgen.h"
#include "record/program_world.h"

namespace broadcheck {

// A generated map: the elements and the record pointing at them.
struct GenMap {
    std::vector<MapElement> elements;
    std::vector<SpawnPoint> spawns;
    Map map;
};

// Walls of every kind the wall test distinguishes, over an area that grows
// with their number; spawn points resting on floors, in the air and at the
// edges. The fingerprint names the map so that its grid is built once.
inline void generate(GenMap *g, int walls, unsigned seed) {
    std::mt19937 rng(seed);
    const int width = 1000 + (int)(100 * std::sqrt((double)walls)), height = 600 + width * 3 / 10;
    const int left = -width / 2;
    auto uni = [&](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
    std::vector<MapElement> &v = g->elements;
    v.clear();
    std::vector<int> floors;
    auto add = [&](int kind, int x1, int y1, int x2, int y2) {
        if ((int)v.size() >= walls) return;
        if (y1 == y2 && kind == MAP_WALL) floors.push_back((int)v.size());
        v.push_back({kind, x1, y1, x2, y2});
    };
    // Ground floors a little above the water, with gaps.
    for (int x = left; x < left + width && (int)v.size() < walls / 10 + 1; x += 400) add(MAP_WALL, x, 100, x + 330, 100);
    while ((int)v.size() < walls) {
        int x = uni(left, left + width), y = uni(60, height), l = uni(20, 200);
        int kind = rng() % 20 == 0 ? MAP_TARGET : MAP_WALL;
        switch (rng() % 9) {
        case 0:
        case 1:
        case 2: add(kind, x, y, x + l, y); break;                           // floor
        case 3: add(kind, x, y, x, y + l); break;                           // vertical
        case 4: add(kind, x, y, x + l, y + (rng() % 2 ? 1 : -1) * uni(1, l / 2)); break; // gentle slope
        case 5: add(kind, x, y, x + uni(1, 12), y + (rng() % 2 ? l : -l) * 3); break; // steep
        case 6: add(kind, x, y, x + (rng() % 2 ? 1 : -1), y + l * 2); break;          // near-vertical
        case 7: {
            // A sharp corner: two walls from one point at a narrow angle.
            int d = uni(1, l / 4 + 1);
            add(kind, x, y, x + l, y + d);
            add(kind, x, y, x + l, y - d);
            break;
        }
        default: {
            // A corner of a floor and a wall rising from its end.
            add(kind, x, y, x + l, y);
            add(kind, x + l, y, x + l + uni(-3, 3), y + l);
        }
        }
    }
    // Balls resting exactly on floors (centre a radius above), in the air,
    // and high up at both edges.
    g->spawns.clear();
    for (int i = 0; i < 16 && !floors.empty(); i++) {
        const MapElement &f = v[floors[rng() % floors.size()]];
        g->spawns.push_back({(f.x1 + f.x2) / 2, f.y1 + 10});
    }
    for (int i = 0; i < 6; i++) g->spawns.push_back({uni(left, left + width), uni(150, height)});
    g->spawns.push_back({left + 3, height - 5});
    g->spawns.push_back({left + width - 3, height - 5});
    g->spawns.push_back({left + 20, 120});
    g->spawns.push_back({left + width - 20, 120});
    // A few elements of the other kinds, which every wall loop passes over.
    for (const SpawnPoint &s : g->spawns) v.push_back({MAP_SPAWN, s.x, s.y, 0, 0});
    v.push_back({MAP_GAMETYPES, 1, 1, 1, 0});
    v.push_back({MAP_AREA, left, 0, left + width, height});
    v.push_back({MAP_VIEW, left, 0, left + width, height + 200});
    v.push_back({MAP_NODROP, left, 0, left + 50, 50});
    g->map = Map();
    misc_format(g->map.name, "generated %d", walls);
    misc_format(g->map.fingerprint, "generated-%d-%u", walls, seed);
    g->map.elementCount = (int)v.size();
    g->map.elements = v.data();
    g->map.spawnCount = (int)g->spawns.size();
    g->map.spawns = g->spawns.data();
    for (const MapElement &e : v)
        if (e.kind == MAP_TARGET) g->map.targetCount++;
    g->map.loaded = 1;
}

// A lively turn: aim, shoot the rope, swing with keys held for a few frames
// at a time, with jumps, fuse digits, shots and let-goes now and then.
inline std::vector<std::string> randomKeys(std::mt19937 &rng, int longest) {
    static const char *const swing[] = {".", "L", "R", "UL", "UR", "DL", "DR", "U", "D", "R", "L", "E", "RE", "S"};
    static const char *const rare[] = {"S", "1", "5", "LE", "UDLR3SE", "E", "S", "RS", "LS"};
    std::vector<std::string> keys;
    int aim = (int)(rng() % 31);
    for (int i = 0; i < aim; i++) keys.push_back("U");
    keys.push_back(rng() % 2 ? "R" : "L");
    if (rng() % 3 == 0) keys.push_back("RE");
    for (int i = 0; i < (int)(rng() % 20); i++) keys.push_back(".");
    keys.push_back("S");
    int total = 100 + (int)(rng() % (unsigned)(longest - 99));
    while ((int)keys.size() < total) {
        if (rng() % 8 == 0) {
            keys.push_back(rare[rng() % (sizeof rare / sizeof *rare)]);
            continue;
        }
        std::string k = swing[rng() % (sizeof swing / sizeof *swing)];
        int hold = 1 + (int)(rng() % 20);
        for (int i = 0; i < hold; i++) keys.push_back(k);
    }
    return keys;
}

inline TurnScenario randomScenario(std::mt19937 &rng, const Map *map, const char *name, int timelimit) {
    TurnScenario s;
    misc_copy(s.map, name);
    s.gametype = (int)(rng() % 5);
    s.timelimit = 3 + (int)(rng() % (unsigned)timelimit);
    s.fall = (int)(rng() % 2);
    s.wind = (int)(rng() % 201) - 100;
    s.dropType = (int)(rng() % 6);
    int players = 2 + (int)(rng() % 5), balls = 1 + (int)(rng() % 4);
    int spawn = (int)(rng() % (unsigned)(map->spawnCount ? map->spawnCount : 1));
    for (int p = 0; p < players; p++)
        for (int b = 0; b < balls; b++) {
            s.used[p][b] = 1;
            if (map->spawnCount) {
                const SpawnPoint &sp = map->spawns[spawn++ % map->spawnCount];
                s.x[p][b] = (float)sp.x;
                s.y[p][b] = (float)sp.y;
            } else {
                s.x[p][b] = (float)(p * 90 - 250);
                s.y[p][b] = (float)(120 + b * 25);
            }
            s.health[p][b] = 1 + (int)(rng() % 150);
        }
    s.turn = (int)(rng() % players);
    s.turnBall = (int)(rng() % balls);
    // Mostly a crate right at the ball, so that weapons get fired.
    s.dropX = (int)s.x[s.turn][s.turnBall];
    s.dropY = (int)s.y[s.turn][s.turnBall] + (rng() % 4 == 0 ? 300 : 0);
    return s;
}

// The whole world as bytes, field by field (no padding).
inline void put(std::string *o, const void *p, std::size_t n) {
    o->append((const char *)p, n);
}
#define BROADCHECK_PUT(o, v) put(o, &(v), sizeof(v))

inline std::string worldBytes() {
    std::string o;
    for (int p = 0; p < GAME_PLAYERS; p++) {
        const Player &pl = world.players[p];
        BROADCHECK_PUT(&o, pl.used);
        BROADCHECK_PUT(&o, pl.inGame);
        for (int b = 0; b < GAME_BALLS; b++) {
            const Ball &ball = pl.balls[b];
            BROADCHECK_PUT(&o, ball.alive);
            BROADCHECK_PUT(&o, ball.health);
            BROADCHECK_PUT(&o, ball.hurtTime);
            BROADCHECK_PUT(&o, ball.waterTime);
            BROADCHECK_PUT(&o, ball.facingRight);
            BROADCHECK_PUT(&o, ball.x);
            BROADCHECK_PUT(&o, ball.y);
            BROADCHECK_PUT(&o, ball.vx);
            BROADCHECK_PUT(&o, ball.vy);
        }
    }
    for (const Weapon &w : world.weap) {
        BROADCHECK_PUT(&o, w.active);
        BROADCHECK_PUT(&o, w.x);
        BROADCHECK_PUT(&o, w.y);
        BROADCHECK_PUT(&o, w.vx);
        BROADCHECK_PUT(&o, w.vy);
        BROADCHECK_PUT(&o, w.boomTime);
        BROADCHECK_PUT(&o, w.fuse);
        BROADCHECK_PUT(&o, w.facingRight);
        BROADCHECK_PUT(&o, w.spin);
        BROADCHECK_PUT(&o, w.hopTime);
    }
    BROADCHECK_PUT(&o, world.aim);
    BROADCHECK_PUT(&o, world.side);
    BROADCHECK_PUT(&o, world.rope);
    BROADCHECK_PUT(&o, world.hooked);
    BROADCHECK_PUT(&o, world.roperep);
    BROADCHECK_PUT(&o, world.ropeang);
    BROADCHECK_PUT(&o, world.ropelen);
    BROADCHECK_PUT(&o, world.omega);
    BROADCHECK_PUT(&o, world.hookPos);
    BROADCHECK_PUT(&o, world.drop);
    BROADCHECK_PUT(&o, world.escape);
    BROADCHECK_PUT(&o, world.preparetoend);
    BROADCHECK_PUT(&o, world.walls2go);
    BROADCHECK_PUT(&o, world.walls);
    BROADCHECK_PUT(&o, world.fuseTime);
    BROADCHECK_PUT(&o, world.flight);
    BROADCHECK_PUT(&o, world.flightSide);
    BROADCHECK_PUT(&o, world.colIndex);
    BROADCHECK_PUT(&o, world.end);
    // The frame's sounds and messages too: a different wall contact is heard.
    BROADCHECK_PUT(&o, game_events.count);
    BROADCHECK_PUT(&o, game_events.lost);
    for (int i = 0; i < game_events.count && i < GAME_EVENTS_MAX; i++) {
        const GameEvent &e = game_events.list[i];
        BROADCHECK_PUT(&o, e.frame);
        BROADCHECK_PUT(&o, e.kind);
        BROADCHECK_PUT(&o, e.what);
        BROADCHECK_PUT(&o, e.value);
        char text[81];
        if (game_messageText(e, text) > 0) o += text;
    }
    return o;
}

// The world after every frame of the turn, played in the given mode.
inline std::vector<std::string> playFrames(const TurnScenario &s, Map *map, const std::vector<std::string> &keys,
                                           int mode) {
    int saved = world.broad.mode;
    world.broad.mode = mode;
    turnrun_setup(s, map);
    world.doTheJob = 1;
    std::vector<std::string> frames;
    for (int guard = 0; world.doTheJob && guard < GAME_MAX_FRAMES + 10; guard++) {
        int f = world.frame;
        turnrun_press(f < (int)keys.size() ? keys[f] : std::string("."));
        game_step(world, &turnrunKeys, game_events);
        frames.push_back(worldBytes());
        game_clearEvents(game_events);
    }
    world.doTheJob = 0;
    world.broad.mode = saved;
    return frames;
}

// A digest of every world the grid plays produced (FNV-1a): two builds that
// print the same one simulated every frame alike.
inline unsigned long long &digest() {
    static unsigned long long d = 1469598103934665603ull;
    return d;
}
inline void addToDigest(const std::vector<std::string> &frames) {
    for (const std::string &f : frames)
        for (unsigned char c : f) digest() = (digest() ^ c) * 1099511628211ull;
}

struct Tally {
    int turns = 0, frames = 0, frameDiffs = 0, outOfStep = 0;
    long long scans = 0, straight = 0, tested = 0, ropeScans = 0, ropeStraight = 0, checked = 0, mismatches = 0;
    long long gridTested = 0, nearby = 0;
    std::string first; // the first difference found
    void add(const BroadStats &st) {
        scans += st.scans;
        straight += st.straight;
        tested += st.tested;
        ropeScans += st.ropeScans;
        ropeStraight += st.ropeStraight;
        checked += st.checked;
        mismatches += st.mismatches;
        gridTested += st.gridTested;
        nearby += st.nearby;
        if (first.empty() && st.mismatches) first = st.firstMismatch;
    }
    long long differences() const { return frameDiffs + outOfStep + mismatches; }
    // Walls the grid tested per wall in reach of the actual move.
    double overReach() const { return nearby ? (double)gridTested / (double)nearby : 0; }
};

// Compares two frame lists; returns the first differing frame or -1.
inline int firstDifference(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; i++)
        if (a[i] != b[i]) return (int)i;
    return a.size() == b.size() ? -1 : (int)n;
}

// One turn in all three ways.
inline void checkTurn(const TurnScenario &s, Map *map, const std::vector<std::string> &keys, Tally *t) {
    broad_resetStats(world.broad);
    int saved = world.broad.mode;
    world.broad.mode = BROAD_CHECK;
    std::string report;
    int rc = turnrun_run(s, map, keys, &report);
    world.broad.mode = saved;
    t->add(world.broad.stats);
    if (rc == 2) {
        t->outOfStep++;
        if (t->first.empty()) t->first = report.substr(report.find("watcher:"));
    }
    std::vector<std::string> straight = playFrames(s, map, keys, BROAD_OFF);
    broad_resetStats(world.broad);
    std::vector<std::string> grid = playFrames(s, map, keys, BROAD_ON);
    addToDigest(grid);
    int d = firstDifference(straight, grid);
    if (d >= 0) {
        t->frameDiffs++;
        if (t->first.empty()) t->first = "world differs after frame " + std::to_string(d);
    }
    t->turns++;
    t->frames += (int)straight.size();
}

inline void checkTurns(Map *map, const char *name, unsigned seed, int turns, int longest, int timelimit, Tally *t) {
    std::mt19937 rng(seed);
    for (int i = 0; i < turns; i++) {
        TurnScenario s = randomScenario(rng, map, name, timelimit);
        std::vector<std::string> keys = randomKeys(rng, longest);
        checkTurn(s, map, keys, t);
    }
}

// Worlds no turn start gives: every ball somewhere on the map, many resting
// exactly on a floor or beside a corner, many fast (far beyond one frame's
// bound for the grid), projectiles in flight, sometimes the rope hooked.
// Runs frames with the check mode on and compares both plays frame by frame.
inline void scramble(const Map *map, std::mt19937 &rng) {
    // A fresh world; the wall tests' mode, counts and grid go on.
    {
        BroadState broad = world.broad;
        world = World{};
        world.broad = broad;
    }
    game_resetStatics(world);
    game_clearEvents(game_events);
    world.map = const_cast<Map *>(map);
    world.gametype = (int)(rng() % 4);
    world.fall = (int)(rng() % 2);
    world.timelimit = 1000;
    world.wind = (int)(rng() % 201) - 100;
    world.dropType = (int)(rng() % 6);
    std::vector<const MapElement *> walls;
    for (int i = 0; i < map->elementCount; i++)
        if (map->elements[i].kind == MAP_WALL || map->elements[i].kind == MAP_TARGET)
            walls.push_back(&map->elements[i]);
    if (walls.empty()) return;
    auto f = [&](float lo, float hi) { return lo + (hi - lo) * (float)(rng() % 100001) / 100000.0f; };
    auto place = [&](float *x, float *y) {
        const MapElement &e = *walls[rng() % walls.size()];
        switch (rng() % 4) {
        case 0: // resting on it (a horizontal wall's top, or an end point's top)
            *x = (float)(e.y1 == e.y2 ? ((double)e.x1 + e.x2) / 2 : e.x1);
            *y = (float)e.y1 + 10;
            break;
        case 1: // at an end point, just off it
            *x = (float)e.x2 + f(-12, 12);
            *y = (float)e.y2 + f(-12, 12);
            break;
        case 2: // somewhere near its middle
            *x = (float)(((double)e.x1 + e.x2) / 2) + f(-60, 60);
            *y = (float)(((double)e.y1 + e.y2) / 2) + f(-60, 60);
            break;
        default: // anywhere above the walls' area, even outside it
            *x = (float)e.x1 + f(-2000, 2000);
            *y = f(5, 4000);
        }
    };
    auto speed = [&]() {
        switch (rng() % 4) {
        case 0: return 0.0f;
        case 1: return f(-300, 300);
        case 2: return f(-2000, 2000);
        default: return f(-9000, 9000); // thrown by stacked explosions
        }
    };
    for (int p = 0; p < GAME_PLAYERS; p++) {
        world.players[p].used = world.players[p].inGame = 1;
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &ball = world.players[p].balls[b];
            ball.alive = 1;
            ball.health = 100;
            place(&ball.x, &ball.y);
            ball.vx = speed();
            ball.vy = speed();
        }
    }
    world.turn = (int)(rng() % GAME_PLAYERS);
    world.turnBall = (int)(rng() % GAME_BALLS);
    Ball &t = world.players[world.turn].balls[world.turnBall];
    if (rng() % 2) {
        world.rope = world.hooked = 1;
        world.hookPos[0] = t.x + f(-200, 200);
        world.hookPos[1] = t.y + f(20, 300);
        world.ropelen = std::sqrt((world.hookPos[0] - t.x) * (world.hookPos[0] - t.x) +
                                 (world.hookPos[1] - t.y) * (world.hookPos[1] - t.y));
        world.ropeang = f(0, 359);
        world.omega = f(-6, 6);
    } else if (rng() % 2) {
        world.rope = 1; // a rope in flight
        world.ropeang = f(0, 359);
    }
    world.drop = 0;
    world.escape = 30;
    for (int w = 0; w < GAME_WEAPONS; w++) {
        Weapon &wp = world.weap[w];
        if (rng() % 3 == 0) continue;
        wp.active = 1;
        place(&wp.x, &wp.y);
        wp.vx = speed();
        wp.vy = speed();
        wp.fuse = (int)(rng() % 60);
    }
}

inline void checkScrambled(const Map *map, unsigned seed, int worlds, int frames, Tally *t) {
    std::mt19937 rng(seed);
    int saved = world.broad.mode;
    for (int n = 0; n < worlds; n++) {
        std::mt19937 again = rng;
        std::vector<std::string> runs[3];
        const int modes[3] = {BROAD_CHECK, BROAD_OFF, BROAD_ON};
        for (int m = 0; m < 3; m++) {
            std::mt19937 r = again;
            scramble(map, r);
            if (m == 2) rng = r;
            world.broad.mode = modes[m];
            broad_resetStats(world.broad);
            for (int i = 0; i < frames; i++) {
                static const char *const held[3] = {"RS", "L", "UR"};
                misc_copyN(world.keys[i], sizeof world.keys[i], held[i % 7 == 0 ? 0 : i % 3 ? 1 : 2]);
                doFrame(world, i, game_events);
                runs[m].push_back(worldBytes());
                game_clearEvents(game_events);
            }
            if (m == 0) t->add(world.broad.stats);
        }
        world.broad.mode = saved;
        addToDigest(runs[2]);
        int d = std::max(firstDifference(runs[0], runs[1]), firstDifference(runs[1], runs[2]));
        if (d >= 0) {
            t->frameDiffs++;
            if (t->first.empty()) t->first = "scrambled world differs after frame " + std::to_string(d);
        }
        t->turns++;
        t->frames += frames;
    }
    world.map = nullptr;
}

inline std::string summary(const char *name, int walls, const Tally &t) {
    char line[400];
    double scans = t.scans ? (double)t.scans : 1;
    misc_format(line,
                "%-14s %6d walls  %3d runs %6d frames  scans %9lld  full %5.2f%%  walls/scan %6.1f  per in reach %4.2f  "
                "ropes %6lld (full %lld)  compared %9lld  differences %lld",
                name, walls, t.turns, t.frames, t.scans, 100.0 * (double)t.straight / scans,
                (double)t.tested / scans, t.overReach(), t.ropeScans, t.ropeStraight, t.checked,
                t.differences());
    return line;
}

} // namespace broadcheck
