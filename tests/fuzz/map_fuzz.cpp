// Fuzz target for the map loader: any bytes become maps/fuzz.twm in a
// scratch working directory and are loaded as the client, the server and
// the menus load a map. A map that loads must hold what its record promises
// (a count in range, every element readable, spawn list filled, texts
// terminated, a 32-digit fingerprint).
// Built with clang's libFuzzer by tools/fuzz.sh; tests/hostile_test.cpp
// replays the saved inputs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "map/map.h"

namespace mapfuzz {

// The scratch directory, made once per process.
const std::string &scratch() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/tw-mapfuzz-XXXXXX";
        const char *d = mkdtemp(tmpl);
        FUZZ_CHECK(d != nullptr);
        dir = d;
        mkdir((dir + "/maps").c_str(), 0700);
    }
    return dir;
}

void run(const uint8_t *data, size_t size, char quiet) {
    const std::string &dir = scratch();
    std::string path = dir + "/maps/fuzz.twm";
    FILE *f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    // map_load reads relative to the working directory, as the game does.
    char old[4096];
    FUZZ_CHECK(getcwd(old, sizeof old) != nullptr);
    FUZZ_CHECK(chdir(dir.c_str()) == 0);
    Map *map = map_load("fuzz", quiet);
    FUZZ_CHECK(chdir(old) == 0);
    if (!map) return;

    FUZZ_CHECK(map->loaded == 1);
    FUZZ_CHECK(std::memchr(map->name, 0, sizeof map->name) != nullptr);
    FUZZ_CHECK(std::memchr(map->description, 0, sizeof map->description) != nullptr);
    FUZZ_CHECK(std::strlen(map->fingerprint) == 32);
    for (int i = 0; i < 32; i++) {
        char c = map->fingerprint[i];
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    }
    FUZZ_CHECK(map->elementCount >= 1 && map->elementCount <= 10000);
    FUZZ_CHECK(map->elements != nullptr);
    int spawns = 0, targets = 0;
    for (int i = 0; i < map->elementCount; i++) {
        if (map->elements[i].kind == MAP_SPAWN) spawns++;
        if (map->elements[i].kind == MAP_TARGET) targets++;
    }
    FUZZ_CHECK(map->spawnCount == spawns && map->targetCount == targets);
    FUZZ_CHECK(map->spawns != nullptr);
    int s = 0;
    for (int i = 0; i < map->elementCount; i++)
        if (map->elements[i].kind == MAP_SPAWN) {
            FUZZ_CHECK(map->spawns[s].x == map->elements[i].x1 && map->spawns[s].y == map->elements[i].y1);
            s++;
        }
    for (int t = 0; t < 5; t++) (void)map->gameTypes[t];
    map_unload(map);
}

} // namespace mapfuzz

int fuzz_map(const uint8_t *data, size_t size) {
    // Quiet like the menus, except for one input in 64, so the printed
    // failure paths run too.
    mapfuzz::run(data, size, (char)(size % 64 != 0));
    return 0;
}
