// Cost of one frame step (doFrame) with a full world in motion: 24 balls
// (the turn's ball swinging on its rope, the others falling) and 5
// projectiles in flight, on every bundled map, on generated maps of 100
// to 10000 walls (horizontal, vertical and sloped) and on mapgen's wide and
// dense map files, each measured twice in the same run: with the wall tests
// over every element ("full") and over the map's wall grid ("grid"). On the
// dense map also a world come to rest ("resting"): the balls dropped from
// the spawn points onto the heap of walls, after 300 frames. The world is put back before every frame so that
// each iteration does the same work. Also the cost of building the grid,
// and of loading the largest map file the format holds with and without it.
//
//   doframe_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// The bundled maps are looked for in the source tree's data/ folder (found
// from this file's path) or in TW_DATA_DIR.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/broadphase.h"
#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"
#include "mapgen_lib/mapgen.h"
#include "record/program_world.h"

namespace {

struct Saved {
    Player players[GAME_PLAYERS];
    Weapon weap[GAME_WEAPONS];
    float ropeang, ropelen, omega;
    unsigned char rope, hooked, roperep;
    int escape, preparetoend;
};
Saved saved;

// The fields a frame changes, copied from one holder to the other (the
// world and the saved copy name them alike).
template <class To, class From>
void copyMoving(To &to, const From &from) {
    std::memcpy(to.players, from.players, sizeof to.players);
    std::memcpy(to.weap, from.weap, sizeof to.weap);
    to.ropeang = from.ropeang;
    to.ropelen = from.ropelen;
    to.omega = from.omega;
    to.rope = from.rope;
    to.hooked = from.hooked;
    to.roperep = from.roperep;
    to.escape = from.escape;
    to.preparetoend = from.preparetoend;
}

void save() { copyMoving(saved, world); }
void restore() { copyMoving(world, saved); }

// A fresh world on the map, game type 0 with fall damage; the wall tests'
// mode, counts and grid go on.
void freshWorld(Map *map) {
    BroadState broad = world.broad;
    world = World{};
    world.broad = broad;
    game_resetStatics(world);
    world.map = map;
    world.gametype = 0;
    world.fall = 1;
    world.dropType = 0;
}

// 24 balls spread over the map's width in the air, moving; the turn's ball
// hooked to a point above it; five bazookas in flight.
void setupWorld(Map *map, float left, float right, float low, float high) {
    freshWorld(map);
    world.wind = 30;
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> ux(left, right), uy(low, high), uv(-300, 300);
    for (int p = 0; p < GAME_PLAYERS; p++) {
        world.players[p].used = world.players[p].inGame = 1;
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &ball = world.players[p].balls[b];
            ball.alive = 1;
            ball.health = 100;
            ball.x = ux(rng);
            ball.y = uy(rng);
            ball.vx = uv(rng);
            ball.vy = uv(rng);
        }
    }
    world.turn = 0;
    world.turnBall = 0;
    Ball &t = world.players[0].balls[0];
    world.rope = world.hooked = 1;
    world.hookPos[0] = t.x + 60;
    world.hookPos[1] = t.y + 150;
    world.ropelen = 161.55f;
    world.ropeang = 68.2f;
    world.omega = 0.8f;
    world.drop = 0;
    world.escape = 100; // fired long ago: nobody is spared
    for (int w = 0; w < GAME_WEAPONS; w++) {
        Weapon &wp = world.weap[w];
        wp.active = 1;
        wp.x = ux(rng);
        wp.y = uy(rng);
        wp.vx = uv(rng);
        wp.vy = uv(rng);
    }
    misc_copy(world.keys[0], "R");
    save();
}

// The balls on the spawn points, dropped and left to settle; the turn's
// ball stands still (no rope), nothing is in flight.
void setupResting(Map *map) {
    freshWorld(map);
    if (!map->spawnCount) return;
    int spawn = 0;
    for (int p = 0; p < GAME_PLAYERS; p++) {
        world.players[p].used = world.players[p].inGame = 1;
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &ball = world.players[p].balls[b];
            const SpawnPoint &sp = map->spawns[spawn++ % map->spawnCount];
            ball.alive = 1;
            ball.health = 100;
            ball.x = (float)sp.x;
            ball.y = (float)sp.y;
        }
    }
    world.turn = 0;
    world.turnBall = 0;
    world.drop = 0;
    world.escape = 100;
    for (int f = 0; f < 300; f++) {
        misc_copy(world.keys[0], ".");
        doFrame(world, 0, game_events);
        console_messagesClear();
        game_clearEvents(game_events);
    }
    save();
}

void runFrames(benchmark::State &state) {
    for (auto _ : state) {
        restore();
        doFrame(world, 0, game_events);
        benchmark::DoNotOptimize(world.players[0].balls[0].x);
        // Messages and sounds are part of a frame's work but must not pile up.
        console_messagesClear();
    }
}

std::string dataDir() {
    std::string here = __FILE__;
    const char *env = std::getenv("TW_DATA_DIR");
    return env ? env : here.substr(0, here.rfind('/')) + "/../data";
}

Map *loadFrom(const std::string &dir, const char *name) {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return nullptr;
    Map *m = nullptr;
    if (chdir(dir.c_str()) == 0) m = map_load(name, 1);
    if (chdir(cwd) != 0) return m;
    return m;
}

// The generated maps: the first `count` walls of one seeded sequence, spread
// over 10000 x 3000 whatever their number.
struct Generated {
    std::vector<MapElement> walls;
    Map map;
};

void generate(Generated *g, int count) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> ux(-5000, 5000), uy(50, 3000), ul(20, 200), kind(0, 2);
    g->walls.clear();
    for (int i = 0; i < count; i++) {
        int x = ux(rng), y = uy(rng), l = ul(rng);
        MapElement e{i % 50 == 0 ? MAP_TARGET : MAP_WALL, x, y, x, y};
        switch (kind(rng)) {
        case 0: e.x2 = x + l; break;
        case 1: e.y2 = y + l; break;
        default:
            e.x2 = x + l;
            e.y2 = y + l / 2 - (int)(rng() % (unsigned)l);
            if (e.y2 == y) e.y2++;
        }
        g->walls.push_back(e);
    }
    g->map = Map();
    g->map.elementCount = (int)g->walls.size();
    g->map.elements = g->walls.data();
    // Names the walls, so that the grid is built once for them.
    misc_format(g->map.fingerprint, "doframe-bench-%d", count);
    g->map.loaded = 1;
}

std::vector<Map *> bundled;
std::vector<Generated *> generated;
Map files[2]; // mapgen's wide and dense

void frameBench(benchmark::State &state, Map *map, float left, float right, float low, float high, int mode) {
    if (!map) {
        state.SkipWithError("map not found");
        return;
    }
    world.broad.mode = mode;
    if (left < right)
        setupWorld(map, left, right, low, high);
    else
        setupResting(map);
    if (mode != BROAD_OFF) broad_prepare(world.broad, map);
    broad_resetStats(world.broad);
    runFrames(state);
    // Walls handed to the wall test per scan, and scans that went over all.
    double scans = world.broad.stats.scans ? (double)world.broad.stats.scans : 1;
    state.counters["walls/scan"] = mode == BROAD_OFF ? map->elementCount : (double)world.broad.stats.tested / scans;
    state.counters["full%"] = mode == BROAD_OFF ? 100 : 100.0 * (double)world.broad.stats.straight / scans;
    world.broad.mode = BROAD_ON;
}

void gridBuildBench(benchmark::State &state, Map *map) {
    for (auto _ : state) {
        broad_release(world.broad);
        broad_prepare(world.broad, map);
    }
    int columns, rows, entries, everywhere;
    broad_gridSize(world.broad, &columns, &rows, &entries, &everywhere);
    state.counters["cells"] = (double)columns * rows;
    state.counters["entries"] = entries;
}

// The largest file the format holds: as many walls as fit into 64 KiB.
std::string fileDir;
int fileWalls;

int writeLargestFile() {
    char dir[] = "/tmp/doframe_benchXXXXXX";
    if (!mkdtemp(dir)) return 1;
    fileDir = dir;
    std::string maps = fileDir + "/maps";
    if (mkdir(maps.c_str(), 0700) != 0) return 1;
    Generated g;
    generate(&g, GAME_MAX_WALLS);
    std::string body;
    int n = 0;
    for (; n < (int)g.walls.size(); n++) {
        char line[80];
        const MapElement &e = g.walls[n];
        misc_format(line, "%d %d %d %d %d\n", e.kind, e.x1, e.y1, e.x2, e.y2);
        if (body.size() + std::strlen(line) > 65536 - 64) break;
        body += line;
    }
    fileWalls = n;
    std::string text = "Large\nAs many walls as a map file holds.\n" + std::to_string(n) + "\n" + body;
    FILE *f = std::fopen((maps + "/large.twm").c_str(), "wb");
    if (!f) return 1;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return 0;
}

void removeLargestFile() {
    if (fileDir.empty()) return;
    std::remove((fileDir + "/maps/large.twm").c_str());
    rmdir((fileDir + "/maps").c_str());
    rmdir(fileDir.c_str());
}

void mapLoadBench(benchmark::State &state, int withGrid) {
    if (fileDir.empty()) {
        state.SkipWithError("could not write the map file");
        return;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || chdir(fileDir.c_str()) != 0) {
        state.SkipWithError("could not enter the map folder");
        return;
    }
    for (auto _ : state) {
        Map *m = map_load("large", 1);
        if (withGrid) {
            broad_release(world.broad);
            broad_prepare(world.broad, m);
        }
        benchmark::DoNotOptimize(m);
        map_unload(m);
    }
    broad_release(world.broad);
    state.counters["walls"] = fileWalls;
    if (chdir(cwd) != 0) state.SkipWithError("could not go back");
}

} // namespace

int main(int argc, char **argv) {
    const char *names[] = {"varlop1", "fly1", "wxw1", "proper1", "rr1"};
    std::string dir = dataDir();
    for (const char *n : names) {
        Map *m = loadFrom(dir, n);
        bundled.push_back(m);
        for (int mode : {BROAD_OFF, BROAD_ON}) {
            std::string name = std::string("doFrame/") + n + (mode == BROAD_OFF ? "/full" : "/grid");
            float left = m ? (float)m->viewLeft : 0, right = m ? (float)m->viewRight : 0;
            benchmark::RegisterBenchmark(name.c_str(), frameBench, m, left, right, 150.0f, 550.0f, mode);
        }
    }
    for (int count : {100, 1600, 3100, 6500, 10000}) {
        Generated *g = new Generated;
        generate(g, count);
        generated.push_back(g);
        for (int mode : {BROAD_OFF, BROAD_ON}) {
            std::string name = "doFrame/walls:" + std::to_string(count) + (mode == BROAD_OFF ? "/full" : "/grid");
            benchmark::RegisterBenchmark(name.c_str(), frameBench, &g->map, -5000.0f, 5000.0f, 100.0f, 3000.0f, mode);
        }
    }
    for (int f = 0; f < 2; f++) {
        std::string text = f == 0 ? mapgen::wide(1) : mapgen::dense(1);
        Map *m = &files[f];
        if (map_parse(text.data(), text.size(), m) != MAP_OK) continue;
        const char *name = f == 0 ? "wide" : "dense";
        for (int mode : {BROAD_OFF, BROAD_ON}) {
            std::string full = std::string("doFrame/") + name + (mode == BROAD_OFF ? "/full" : "/grid");
            benchmark::RegisterBenchmark(full.c_str(), frameBench, m, (float)m->viewLeft, (float)m->viewRight, 150.0f,
                                         550.0f, mode);
            if (f == 1) {
                full = std::string("doFrame/dense/resting") + (mode == BROAD_OFF ? "/full" : "/grid");
                benchmark::RegisterBenchmark(full.c_str(), frameBench, m, 0.0f, 0.0f, 0.0f, 0.0f, mode);
            }
        }
    }
    benchmark::RegisterBenchmark("gridBuild/walls:10000", gridBuildBench, &generated.back()->map)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("gridBuild/dense", gridBuildBench, &files[1])->Unit(benchmark::kMicrosecond);
    int wrote = writeLargestFile();
    if (wrote) fileDir.clear();
    benchmark::RegisterBenchmark("mapLoad/largestFile", mapLoadBench, 0)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("mapLoad/largestFile+grid", mapLoadBench, 1)->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world.map = nullptr;
    broad_release(world.broad);
    removeLargestFile();
    for (Map *m : bundled) map_unload(m);
    for (Generated *g : generated) delete g;
    for (Map &m : files) map_release(&m);
    return 0;
}
