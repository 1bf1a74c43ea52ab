// Fuzz target for a watching client's replay: any text arrives as a run of
// SECOND messages of one turn; what the turn-record reader accepts is stored
// as the client's network thread stores it, and the turn driver then replays
// every stored second on a real map (doFrame from the received key strings,
// then the received snapshot adopted), as the main loop would. Accepted
// values, however odd, must never crash the simulation or read outside its
// tables. Built with clang's libFuzzer by tools/fuzz.sh;
// tests/hostile_test.cpp replays the saved inputs.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_targets.h"
#include "client/game_events.h"
#include "console/console.h"
#include "game/game.h"
#include "record/record.h"
#include "map/map.h"
#include "net/net.h"
#include "shell/input.h"
#include "record/program_world.h"

namespace replayfuzz {

// The bundled base-game map, loaded once from the game's data directory.
Map *theMap() {
    static Map *map = nullptr;
    if (!map) {
        char old[4096];
        FUZZ_CHECK(getcwd(old, sizeof old) != nullptr);
        FUZZ_CHECK(chdir(TARNWICK_DATA_DIR) == 0);
        map = map_load("varlop1", 1);
        FUZZ_CHECK(chdir(old) == 0);
        FUZZ_CHECK(map != nullptr && map->spawnCount >= 8);
    }
    return map;
}

// Two teams of four on the map's first spawn points, player 0's first ball
// to move: the state COORDS and TURN leave on a watcher.
void setup(int gametype) {
    Map *map = theMap();
    world = World{};
    game_resetStatics(world);
    console_messagesClear();
    std::memset(input_keys, 0, sizeof input_keys);
    console_active = 0;
    console_chatterActive = 0;
    world.map = map;
    world.gametype = gametype;
    world.timelimit = 45;
    world.fall = 1;
    world.health = 100;
    world.turn = 0;
    world.turnBall = 0;
    world.wind = 0;
    world.dropPos[0] = map->areaLeft;
    world.dropPos[1] = map->areaTop;
    world.dropType = 0;
    for (int p = 0; p < 2; p++) {
        world.players[p].used = 1;
        world.players[p].inGame = 1;
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &ball = world.players[p].balls[b];
            ball.alive = 1;
            ball.health = 100;
            ball.x = (float)map->spawns[p * GAME_BALLS + b].x;
            ball.y = (float)map->spawns[p * GAME_BALLS + b].y;
        }
    }
    world.gameInProgress = 1;
    world.frame = 0;
    world.doTheJob = 0;
    world.playTheJob = 1;
    world.secondsRecieved = 0;
    client_lag = 0;
}

void run(const uint8_t *data, size_t size) {
    // The game type comes from the input too, so every rule set is replayed.
    setup((int)(size % 5));
    char *buf = (char *)std::malloc(NET_BUFFER_SIZE);
    char *argv[NET_MAX_LINES];
    int pos = 0;
    for (size_t i = 0; i < size; i++) {
        int len = 0, done = 0;
        if (net_feed(buf, &pos, (char)data[i], &len, &done) != NET_OK) break;
        if (!done) continue;
        pos = 0;
        int argc = 0;
        if (net_prepare(buf, len, argv, &argc) != NET_OK) break;
        static RecordSecond second;
        if (record_parseSecond(argv, argc, &second) != 0) continue;
        record_storeSecond(world, &second);
    }
    std::free(buf);

    int target = world.secondsRecieved * 50;
    FUZZ_CHECK(target <= GAME_MAX_FRAMES);
    for (int guard = 0; world.frame < target && guard < GAME_MAX_FRAMES + 10; guard++) game_step(world, nullptr, game_events);
    FUZZ_CHECK(world.frame == target);
    world.playTheJob = 0;
    world.gameInProgress = 0;
    world.map = nullptr;
}

} // namespace replayfuzz

int fuzz_replay(const uint8_t *data, size_t size) {
    replayfuzz::run(data, size);
    return 0;
}
