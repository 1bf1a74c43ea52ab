// Fuzz target for a turn played on a hostile map: the input is a map file
// (maps/fuzz.twm in a scratch directory), optionally followed by a line
// "%%" and key bytes. A map that loads is played as a watching client
// replays a turn: two teams on the map's spawn points (or above the origin
// when it has too few), the crate on its area, and every frame stepped by
// doFrame from key strings made of the key bytes (each byte's bits pick
// up, down, left, right, rope, fire and a fuse digit), so walls at the ends
// of the integer range, degenerate walls and odd areas meet walking,
// jumping, the rope and every weapon. Built with clang's libFuzzer by
// tools/fuzz.sh; tests/hostile_test.cpp replays the saved inputs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"
#include "shell/input.h"
#include "record/program_world.h"

namespace mapplayfuzz {

const std::string &scratch() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/tw-mapplayfuzz-XXXXXX";
        const char *d = mkdtemp(tmpl);
        FUZZ_CHECK(d != nullptr);
        dir = d;
        mkdir((dir + "/maps").c_str(), 0700);
    }
    return dir;
}

Map *load(const uint8_t *data, size_t size) {
    std::string path = scratch() + "/maps/fuzz.twm";
    FILE *f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    char old[4096];
    FUZZ_CHECK(getcwd(old, sizeof old) != nullptr);
    FUZZ_CHECK(chdir(scratch().c_str()) == 0);
    Map *map = map_load("fuzz", 1);
    FUZZ_CHECK(chdir(old) == 0);
    return map;
}

// One key byte as the wire's key string, letters in their order.
void keyString(uint8_t byte, char (&out)[8]) {
    int n = 0;
    if (byte & 1) out[n++] = 'U';
    if (byte & 2) out[n++] = 'D';
    if (byte & 4) out[n++] = 'L';
    if (byte & 8) out[n++] = 'R';
    if ((byte & 0x70) >= 0x10 && (byte & 0x70) <= 0x50) out[n++] = (char)('0' + ((byte >> 4) & 7));
    if ((byte & 0x70) == 0x60) out[n++] = 'S';
    if (byte & 0x80) out[n++] = 'E';
    if (!n) out[n++] = '.';
    out[n] = 0;
}

void run(const uint8_t *data, size_t size) {
    // The map ends at a line "%%"; key bytes follow.
    size_t mapSize = size;
    const uint8_t *keys = nullptr;
    size_t keyCount = 0;
    for (size_t i = 0; i + 4 <= size; i++)
        if (std::memcmp(data + i, "\n%%\n", 4) == 0) {
            mapSize = i + 1;
            keys = data + i + 4;
            keyCount = size - i - 4;
            break;
        }
    Map *map = load(data, mapSize);
    if (!map) return;
    world = World{};
    game_resetStatics(world);
    console_messagesClear();
    std::memset(input_keys, 0, sizeof input_keys);
    console_active = 0;
    console_chatterActive = 0;
    world.map = map;
    // Game type and the crate from the input's length: every rule set and weapon is met.
    world.gametype = (int)(size % 5);
    world.timelimit = 60;
    world.fall = 1;
    world.health = 100;
    world.turn = 0;
    world.turnBall = 0;
    world.wind = (int)(size % 201) - 100;
    world.dropPos[0] = (int)(((long long)map->areaLeft + map->areaRight) / 2);
    world.dropPos[1] = (int)(((long long)map->areaBottom + map->areaTop) / 2);
    world.dropType = (int)(size % 6);
    world.walls2go = map->targetCount;
    for (int p = 0; p < 2; p++) {
        world.players[p].used = 1;
        world.players[p].inGame = 1;
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &ball = world.players[p].balls[b];
            int s = p * GAME_BALLS + b;
            ball.alive = 1;
            ball.health = 100;
            ball.x = s < map->spawnCount ? (float)map->spawns[s].x : (float)(s * 30);
            ball.y = s < map->spawnCount ? (float)map->spawns[s].y : 100.0f;
        }
    }
    world.gameInProgress = 1;
    prepareTurn(world);
    // Without key bytes: walk right, jump, rope, fire.
    static const uint8_t schedule[] = {0x08, 0x08, 0x88, 0x60, 0x09, 0x09, 0x00, 0x61, 0x84, 0x84, 0x30, 0x80};
    if (!keys || keyCount == 0) {
        keys = schedule;
        keyCount = sizeof schedule;
    }
    const int frames = 400;
    for (int f = 0; f < frames; f++) {
        // Each key byte is held for ten frames.
        keyString(keys[(size_t)(f / 10) % keyCount], world.keys[f]);
        doFrame(world, f, game_events);
        world.frame = f + 1;
    }
    world.gameInProgress = 0;
    world.map = nullptr;
    map_unload(map);
}

} // namespace mapplayfuzz

int fuzz_mapplay(const uint8_t *data, size_t size) {
    mapplayfuzz::run(data, size);
    return 0;
}
