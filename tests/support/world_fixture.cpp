// The simulation tests' world (see world_fixture.h).
#include "support/world_fixture.h"

#include <cstring>

#include "base/text.h"
#include "client/game_events.h"
#include "console/console.h"
#include "record/program_world.h"

// Prepares the global world that the simulation steps in, makes separate World values and compares
// two worlds. The maps handed out are one static object over one static element list, so a new
// call changes what earlier pointers show. A test starts with world_fresh, which also empties the
// map, then sets walls and adds balls, and then calls world_frame, which stores the keys, steps
// the world and plays the events.
static std::vector<MapElement> walls;
static Map testMap;

Map *world_wallsMap(std::vector<MapElement> elements) {
    walls = std::move(elements);
    // Starting from a new Map keeps targetCount from adding to the count of the previous one.
    testMap = Map();
    testMap.elementCount = (int)walls.size();
    testMap.elements = walls.data();
    for (auto &e : walls)
        if (e.kind == MAP_TARGET) testMap.targetCount++;
    testMap.loaded = 1;
    return &testMap;
}

Map *world_useWalls(std::vector<MapElement> elements) {
    world.map = world_wallsMap(std::move(elements));
    return world.map;
}

Ball &world_fresh(float x, float y) {
    // This comes first because it also drops the map pointer; world_useWalls has to follow to put
    // a map back.
    world = World{};
    game_resetStatics(world);
    console_messagesClear();
    world_useWalls({});
    world.players[0].used = world.players[0].inGame = 1;
    world.turn = 0;
    world.turnBall = 0;
    // The reference points into the global world, so later frames show through it and the next
    // world_fresh resets the same ball.
    Ball &b = world.players[0].balls[0];
    b.alive = 1;
    b.health = 100;
    b.x = x;
    b.y = y;
    return b;
}

World world_inGame(Map *map, int timelimit) {
    World w;
    w.map = map;
    w.timelimit = timelimit;
    w.fall = 1;
    w.health = 100;
    w.gameInProgress = 1;
    return w;
}

Ball &world_addBall(int p, int q, float x, float y) {
    // The turn stays where it was, and so do the ball's other fields, such as its speed.
    world.players[p].used = world.players[p].inGame = 1;
    Ball &b = world.players[p].balls[q];
    b.alive = 1;
    b.health = 100;
    b.x = x;
    b.y = y;
    return b;
}

void world_frame(int frame, const char *keys) {
    // The frame indexes world.keys, so one outside the array does nothing at all: no step and no
    // events.
    if (frame < 0 || frame >= GAME_MAX_FRAMES) return;
    misc_copy(world.keys[frame], keys);
    // Emptied before the step, so that the events played afterwards are those of this frame alone.
    game_clearEvents(game_events);
    doFrame(world, frame, game_events);
    client_playEvents(game_events);
}

bool world_same(const World &a, const World &b, std::string *what) {
    // Returns false so that a check can leave with it directly; *what stays untouched when the
    // worlds are equal.
    auto differ = [&](const char *name) {
        if (what) *what = name;
        return false;
    };
#define WORLD_SAME_BYTES(field) \
    if (std::memcmp(&a.field, &b.field, sizeof a.field)) return differ(#field);
// The name is the argument as written, so a difference in the frame number is reported as
// "frame.load()".
#define WORLD_SAME(field) \
    if (!(a.field == b.field)) return differ(#field);
    for (int p = 0; p < GAME_PLAYERS; p++) {
        const Player &x = a.players[p], &y = b.players[p];
        if (x.used != y.used || x.ready != y.ready || x.inGame != y.inGame || std::strcmp(x.name, y.name))
            return differ("player");
        for (int q = 0; q < GAME_BALLS; q++) {
            const Ball &s = x.balls[q], &t = y.balls[q];
            // Positions and speeds are compared by their bits: 0.0 and -0.0 count as different.
            if (s.alive != t.alive || s.health != t.health || s.hurtTime != t.hurtTime ||
                s.waterTime != t.waterTime || s.facingRight != t.facingRight || std::memcmp(&s.x, &t.x, 4) ||
                std::memcmp(&s.y, &t.y, 4) || std::memcmp(&s.vx, &t.vx, 4) || std::memcmp(&s.vy, &t.vy, 4))
                return differ("ball");
        }
    }
    for (int w = 0; w < GAME_WEAPONS; w++) {
        const Weapon &s = a.weap[w], &t = b.weap[w];
        if (s.active != t.active || s.boomTime != t.boomTime || s.fuse != t.fuse || s.facingRight != t.facingRight ||
            s.hopTime != t.hopTime || std::memcmp(&s.x, &t.x, 4) || std::memcmp(&s.y, &t.y, 4) ||
            std::memcmp(&s.vx, &t.vx, 4) || std::memcmp(&s.vy, &t.vy, 4) || std::memcmp(&s.spin, &t.spin, 4))
            return differ("weap");
    }
    // The map is compared as a pointer, so two equal maps at different addresses differ.
    WORLD_SAME_BYTES(dropPos) WORLD_SAME(dropType) WORLD_SAME(wind) WORLD_SAME(turn) WORLD_SAME(turnBall)
    WORLD_SAME(gametype) WORLD_SAME(timelimit) WORLD_SAME(fall) WORLD_SAME(health) WORLD_SAME(map)
    WORLD_SAME_BYTES(keys) WORLD_SAME(prepare) WORLD_SAME_BYTES(aim) WORLD_SAME(side) WORLD_SAME(rope)
    WORLD_SAME(hooked) WORLD_SAME(roperep) WORLD_SAME_BYTES(ropeang) WORLD_SAME_BYTES(ropelen)
    WORLD_SAME_BYTES(omega) WORLD_SAME_BYTES(hookPos) WORLD_SAME(drop) WORLD_SAME(escape)
    WORLD_SAME(preparetoend) WORLD_SAME_BYTES(walls) WORLD_SAME(walls2go) WORLD_SAME(frame.load())
    WORLD_SAME(gameInProgress.load()) WORLD_SAME(doTheJob.load()) WORLD_SAME(playTheJob.load())
    WORLD_SAME(secondsRecieved.load()) WORLD_SAME_BYTES(ess) WORLD_SAME(fuseTime) WORLD_SAME(flight)
    WORLD_SAME(flightSide) WORLD_SAME(colIndex) WORLD_SAME(end)
#undef WORLD_SAME
#undef WORLD_SAME_BYTES
    return true;
}
