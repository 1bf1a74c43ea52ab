// The wall grid leaves every result as the scan over all elements gives it:
// random turns on the bundled and on generated maps (check mode, a watcher's
// replay, and the world compared after every frame of both plays), worlds
// with fast and resting balls, hostile walls and positions, the largest map
// files; the grid follows a map that changes; it does prune, on a dense map
// to little more than the walls in reach; the squared contact test answers
// as the root does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "broadcheck_lib/broadcheck.h"
#include "record/program_world.h"

namespace {

void expectClean(const broadcheck::Tally &t, const std::string &name) {
    EXPECT_EQ(t.differences(), 0) << name << ": " << t.first;
    EXPECT_GT(t.checked, 0) << name;
    EXPECT_GT(t.turns, 0) << name;
}

struct ModeGuard {
    int saved = world.broad.mode;
    ~ModeGuard() {
        world.broad.mode = saved;
        world.map = nullptr;
    }
};

} // namespace

TEST(BroadPhase, ChangesNothingOnRandomTurnsOnBundledMaps) {
    ModeGuard guard;
    const char *names[] = {"varlop1", "fly1", "wxw1", "proper1", "rr1"};
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(TARNWICK_DATA_DIR), 0);
    std::vector<Map *> maps;
    for (const char *n : names) maps.push_back(map_load(n, 1));
    ASSERT_EQ(chdir(cwd), 0);
    unsigned seed = 501;
    for (std::size_t i = 0; i < maps.size(); i++) {
        ASSERT_NE(maps[i], nullptr) << names[i];
        broadcheck::Tally t;
        broadcheck::checkTurns(maps[i], names[i], seed++, 4, 800, 10, &t);
        broadcheck::checkScrambled(maps[i], seed++, 4, 80, &t);
        expectClean(t, names[i]);
        world.map = nullptr;
        map_unload(maps[i]);
    }
}

TEST(BroadPhase, ChangesNothingOnGeneratedMapsOfManyWalls) {
    ModeGuard guard;
    // Floors with balls resting on them, steep and near-vertical walls,
    // sharp corners, spawn points at the map's edges.
    for (int walls : {100, 1600, 10000}) {
        broadcheck::GenMap g;
        broadcheck::generate(&g, walls, (unsigned)walls + 3);
        broadcheck::Tally t;
        // The check mode scans every element too: fewer turns on the largest.
        const int turns = walls > 2000 ? 1 : 4;
        broadcheck::checkTurns(&g.map, g.map.name, (unsigned)walls, turns, 400, 2, &t);
        broadcheck::checkScrambled(&g.map, (unsigned)walls + 1, turns + 1, 40, &t);
        expectClean(t, g.map.name);
    }
    broad_release(world.broad);
}

TEST(BroadPhase, PrunesAlmostAllWallsOfALargeMap) {
    ModeGuard guard;
    broadcheck::GenMap g;
    broadcheck::generate(&g, 10000, 11);
    broadcheck::Tally t;
    broadcheck::checkScrambled(&g.map, 12, 2, 30, &t);
    expectClean(t, g.map.name);
    ASSERT_GT(t.scans, 0);
    // Some scans of the fast balls go on over every element; the rest test
    // a few dozen walls of 10000.
    EXPECT_LT((double)t.straight / (double)t.scans, 0.3);
    EXPECT_LT((double)t.tested / (double)t.scans, 200.0);
    int columns, rows, entries, everywhere;
    broad_gridSize(world.broad, &columns, &rows, &entries, &everywhere);
    EXPECT_GT(columns * rows, 100);
    EXPECT_EQ(everywhere, 0);
    broad_release(world.broad);
}

TEST(BroadPhase, ChangesNothingAndStaysTightOnTheLargeMapFiles) {
    ModeGuard guard;
    // The wide map (walls far apart, a few steep ones reaching far along
    // their line) and the dense one (as many short walls as a file holds,
    // packed into a few hundred units): a ball there has dozens of walls
    // within reach, and the grid should test little more than those.
    struct Case {
        const char *name;
        std::string text;
        double overReach; // 0: not checked
    } cases[] = {{"wide", mapgen::wide(3), 0}, {"dense", mapgen::dense(3), 2.0}};
    for (Case &c : cases) {
        Map map;
        ASSERT_EQ(map_parse(c.text.data(), c.text.size(), &map), MAP_OK) << c.name;
        EXPECT_LE(c.text.size(), 65536u) << c.name;
        broadcheck::Tally t;
        broadcheck::checkTurns(&map, c.name, 31, 2, 400, 2, &t);
        broadcheck::checkScrambled(&map, 32, 3, 40, &t);
        expectClean(t, c.name);
        EXPECT_GT(t.nearby, 0) << c.name;
        EXPECT_LT((double)t.tested / (double)t.scans, map.elementCount / 20.0) << c.name;
        if (c.overReach > 0) {
            EXPECT_LT(t.overReach(), c.overReach) << c.name;
        }
        world.map = nullptr;
        broad_release(world.broad);
        map_release(&map);
    }
}

namespace {
std::vector<MapElement> hostileWalls = {
    {MAP_WALL, -400, 100, 400, 100},
    {MAP_WALL, 0, 100, 0, 100},                 // a single point
    {MAP_WALL, -300, 50, -299, 2000000},        // steeper than the grid follows
    {MAP_WALL, 5000000, 100, 5000100, 200},     // too far out for exact floats
    {MAP_WALL, -2000000000, 300, 2000000000, 301},
    {MAP_TARGET, 100, 100, 101, 60000},         // a near-vertical line reaching far up
    {MAP_WALL, 4000000, 0, 4000001, 60000},     // the same far out: its line spans billions
    {MAP_WALL, 200, 100, 260, 100},
    {MAP_WALL, 200, 100, 260, 101},             // a corner at a hair's angle
    {MAP_SPAWN, 0, 110, 0, 0},
    {99, 5, 5, 5, 5},                           // an unknown kind, ignored
};
} // namespace

TEST(BroadPhase, ChangesNothingWithHostileWallsAndPositions) {
    ModeGuard guard;
    Map map = Map();
    map.elementCount = (int)hostileWalls.size();
    map.elements = hostileWalls.data();
    map.loaded = 1;
    broadcheck::Tally t;
    broadcheck::checkScrambled(&map, 5, 6, 60, &t);
    expectClean(t, "hostile");

    // Positions and moves the grid cannot vouch for: the scans must give
    // what the full scan gives.
    world.map = &map;
    world.broad.mode = BROAD_CHECK;
    broad_resetStats(world.broad);
    const float odd[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 0.0f, -0.0f, 110.0f, 90.0f, 4e6f, -299.5f, 100.5f};
    for (float x : odd)
        for (float y : odd)
            for (float ox : {0.0f, x, -300.0f})
                for (float oy : {120.0f, y, 95.0f}) {
                    float px = x, py = y, vx = 30, vy = -400;
                    colisions(world, &px, &py, &vx, &vy, ox, oy, 10, 0.5f, 0);
                    float hx = 0, hy = 0;
                    broad_ropeHit(world.broad, &map, x, y, ox, oy, &hx, &hy);
                }
    EXPECT_EQ(world.broad.stats.mismatches, 0) << world.broad.stats.firstMismatch;
    EXPECT_GT(world.broad.stats.checked, 1000);
    broad_release(world.broad);
}

TEST(BroadPhase, GridFollowsAMapThatChanges) {
    ModeGuard guard;
    world.broad.mode = BROAD_ON;
    std::vector<MapElement> v = {{MAP_WALL, -100, 100, 100, 100}};
    Map map = Map();
    map.elementCount = 1;
    map.elements = v.data();
    world.map = &map;
    auto falls = [&](float x) {
        float px = x, py = 109, vx = 0, vy = -100;
        return colisions(world, &px, &py, &vx, &vy, x, 111, 10, 0.5f, 0);
    };
    EXPECT_EQ(falls(0), 1);
    EXPECT_EQ(falls(500), 0);
    // The same elements moved in place: a map without a fingerprint is
    // compared with the grid's copy of it.
    v[0] = {MAP_WALL, 400, 100, 600, 100};
    EXPECT_EQ(falls(0), 0);
    EXPECT_EQ(falls(500), 1);
    // A map read from a file is known by its fingerprint: another file at
    // the same address gets its own grid.
    misc_copy(map.fingerprint, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(falls(500), 1);
    v[0] = {MAP_WALL, -100, 100, 100, 100};
    misc_copy(map.fingerprint, "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(falls(0), 1);
    EXPECT_EQ(falls(500), 0);
    broad_release(world.broad);
}

TEST(BroadPhase, SquaredContactTestAnswersAsTheRootDoes) {
    for (float limit : {20.0f, 15.0f, 10.0f, 0.5f}) {
        const float q = broad_squareLimit(limit);
        EXPECT_LE(std::sqrt(q), limit);
        EXPECT_GT(std::sqrt(std::nextafter(q, INFINITY)), limit);
        // Every float near the limit's square, and a spread of others.
        float lo = limit * limit * 0.99f, hi = limit * limit * 1.01f;
        for (float v = lo; v <= hi; v = std::nextafter(v, INFINITY))
            ASSERT_EQ(std::sqrt(v) <= limit, v <= q) << v;
        for (float v : {0.0f, -0.0f, 1e-30f, 1.0f, 1e30f, INFINITY, NAN}) {
            EXPECT_EQ(std::sqrt(v) <= limit, v <= q) << v;
            EXPECT_EQ(std::sqrt(v) > limit, v > q) << v;
        }
    }
}
