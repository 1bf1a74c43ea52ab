// Cost of one frame step (doFrame) with a full world in motion: 24 balls
// (the turn's ball swinging on its rope, the others falling) and 5
// projectiles in flight, on the bundled Varlop map and on a generated map of
// 10000 walls (horizontal, vertical and sloped). The world is put back
// before every frame so that each iteration does the same work.
//
//   doframe_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// The bundled map is looked for in the source tree's data/ folder (found
// from this file's path) or in TW_DATA_DIR.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"

namespace {

struct Saved {
    Player players[GAME_PLAYERS];
    Weapon weap[GAME_WEAPONS];
    float ropeang, ropelen, omega;
    unsigned char rope, hooked, roperep;
    int escape, preparetoend;
};
Saved saved;

void save() {
    std::memcpy(saved.players, client_players, sizeof saved.players);
    std::memcpy(saved.weap, game_weap, sizeof saved.weap);
    saved.ropeang = game_ropeang;
    saved.ropelen = game_ropelen;
    saved.omega = game_omega;
    saved.rope = game_rope;
    saved.hooked = game_hooked;
    saved.roperep = game_roperep;
    saved.escape = game_escape;
    saved.preparetoend = game_preparetoend;
}

void restore() {
    std::memcpy(client_players, saved.players, sizeof saved.players);
    std::memcpy(game_weap, saved.weap, sizeof saved.weap);
    game_ropeang = saved.ropeang;
    game_ropelen = saved.ropelen;
    game_omega = saved.omega;
    game_rope = saved.rope;
    game_hooked = saved.hooked;
    game_roperep = saved.roperep;
    game_escape = saved.escape;
    game_preparetoend = saved.preparetoend;
}

// 24 balls spread over the map's width in the air, moving; the turn's ball
// hooked to a point above it; five bazookas in flight.
void setupWorld(Map *map, float left, float right, float low, float high) {
    game_resetWorld();
    game_resetStatics();
    client_map = map;
    client_gametype = 0;
    client_fall = 1;
    game_dropType = 0;
    game_wind = 30;
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> ux(left, right), uy(low, high), uv(-300, 300);
    for (int p = 0; p < GAME_PLAYERS; p++) {
        client_players[p].used = client_players[p].inGame = 1;
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &ball = client_players[p].balls[b];
            ball.alive = 1;
            ball.health = 100;
            ball.x = ux(rng);
            ball.y = uy(rng);
            ball.vx = uv(rng);
            ball.vy = uv(rng);
        }
    }
    client_turn = 0;
    client_turnBall = 0;
    Ball &t = client_players[0].balls[0];
    game_rope = game_hooked = 1;
    game_hookPos[0] = t.x + 60;
    game_hookPos[1] = t.y + 150;
    game_ropelen = 161.55f;
    game_ropeang = 68.2f;
    game_omega = 0.8f;
    game_drop = 0;
    game_escape = 100; // fired long ago: nobody is spared
    for (int w = 0; w < GAME_WEAPONS; w++) {
        Weapon &wp = game_weap[w];
        wp.active = 1;
        wp.x = ux(rng);
        wp.y = uy(rng);
        wp.vx = uv(rng);
        wp.vy = uv(rng);
    }
    misc_copy(game_keys[0], "R");
    save();
}

void runFrames(benchmark::State &state) {
    for (auto _ : state) {
        restore();
        doFrame(0);
        benchmark::DoNotOptimize(client_players[0].balls[0].x);
        // Messages and sounds are part of a frame's work but must not pile up.
        console_messagesClear();
    }
}

Map *bundled;
std::vector<MapElement> generatedWalls;
Map generated;

Map *loadBundled() {
    std::string here = __FILE__;
    std::string dir = here.substr(0, here.rfind('/')) + "/../data";
    const char *env = std::getenv("TW_DATA_DIR");
    if (env) dir = env;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return nullptr;
    Map *m = nullptr;
    if (chdir(dir.c_str()) == 0) m = map_load("varlop1", 1);
    if (chdir(cwd) != 0) return m;
    return m;
}

Map *makeGenerated() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> ux(-5000, 5000), uy(50, 3000), ul(20, 200), kind(0, 2);
    generatedWalls.clear();
    for (int i = 0; i < GAME_MAX_WALLS; i++) {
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
        generatedWalls.push_back(e);
    }
    generated = Map();
    generated.elementCount = (int)generatedWalls.size();
    generated.elements = generatedWalls.data();
    generated.loaded = 1;
    return &generated;
}

void BM_doFrameBundledMap(benchmark::State &state) {
    if (!bundled) {
        state.SkipWithError("bundled map varlop1 not found");
        return;
    }
    setupWorld(bundled, -1000, 1000, 150, 550);
    runFrames(state);
}
BENCHMARK(BM_doFrameBundledMap);

void BM_doFrame10000Walls(benchmark::State &state) {
    setupWorld(makeGenerated(), -5000, 5000, 100, 3000);
    runFrames(state);
}
BENCHMARK(BM_doFrame10000Walls);

} // namespace

int main(int argc, char **argv) {
    bundled = loadBundled();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    client_map = nullptr;
    map_unload(bundled);
    return 0;
}
