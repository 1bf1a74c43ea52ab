// mapgen: writes a large map file for measuring (see mapgen_lib/mapgen.h).
//
//   mapgen wide|dense|packed OUT.twm [--seed N]
//
// The file is checked with the game's own map reader before it is written;
// it prints the number of elements, the size and the fingerprint.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "map/map.h"
#include "mapgen_lib/mapgen.h"

int main(int argc, char **argv) {
    const char *shape = nullptr, *out = nullptr;
    unsigned seed = 1;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            seed = (unsigned)std::strtoul(argv[++i], nullptr, 10);
        else if (!shape)
            shape = argv[i];
        else if (!out)
            out = argv[i];
        else
            shape = nullptr, i = argc;
    }
    if (!shape || !out || (std::strcmp(shape, "wide") && std::strcmp(shape, "dense") && std::strcmp(shape, "packed"))) {
        std::fprintf(stderr, "usage: mapgen wide|dense|packed OUT.twm [--seed N]\n");
        return 2;
    }
    std::string text = !std::strcmp(shape, "wide")    ? mapgen::wide(seed)
                       : !std::strcmp(shape, "dense") ? mapgen::dense(seed)
                                                      : mapgen::packed(seed);
    Map map;
    int rc = map_parse(text.data(), text.size(), &map);
    if (rc != MAP_OK) {
        std::fprintf(stderr, "mapgen: the map reader refuses the map (%d)\n", rc);
        return 1;
    }
    std::printf("%s: %d elements (%d spawn points), %zu bytes, md5 %s\n", out, map.elementCount, map.spawnCount,
                text.size(), map.fingerprint);
    map_release(&map);
    FILE *f = std::fopen(out, "wb");
    int ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0) ok = 0;
    if (!ok) {
        std::fprintf(stderr, "mapgen: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
