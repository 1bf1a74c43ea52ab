// turnrun: the turn runner's command line (the runner itself, its scenario
// and trace formats: tools/turnrun_lib/turnrun.h and the usage text).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "map/map.h"
#include "turnrun_lib/turnrun.h"
#include "record/program_world.h"

// Parses the options, reads the scenario and key files, loads the map and prints the report of one
// turnrun_run. The first argument that is no known option ends the option loop, and exactly two
// must then remain. A failure before the run gives status 1; after it the status is turnrun_run's
// own.
int main(int argc, char **argv) {
    const char *dir = nullptr;
    int a = 1;
    for (; a < argc; a++) {
        if (!std::strcmp(argv[a], "-t") || !std::strcmp(argv[a], "--trace")) {
            turnrunTrace = stdout;
        } else if (!std::strcmp(argv[a], "-d") && a + 1 < argc) {
            dir = argv[++a];
        } else if (!std::strcmp(argv[a], "-h") || !std::strcmp(argv[a], "--help")) {
            std::fputs(turnrun_usage, stdout);
            return 0;
        } else {
            break;
        }
    }
    if (argc - a != 2) {
        std::fputs(turnrun_usage, stderr);
        return 1;
    }
    std::string err;
    TurnScenario s;
    std::vector<std::string> keys;
    if (turnrun_loadScenario(argv[a], &s, &err) || turnrun_loadKeys(argv[a + 1], &keys, &err)) {
        std::fprintf(stderr, "turnrun: %s\n", err.c_str());
        return 1;
    }
    // Entered only after both input files are read, so relative SCENARIO and KEYS paths count from
    // the starting directory, while the map is looked up under DIR.
    if (dir && chdir(dir) != 0) {
        std::fprintf(stderr, "turnrun: cannot enter %s\n", dir);
        return 1;
    }
    Map *map = map_load(s.map, 1);
    if (!map) {
        std::fprintf(stderr, "turnrun: cannot load maps/%s.twm\n", s.map);
        return 1;
    }
    std::string report;
    int rc = turnrun_run(s, map, keys, &report);
    std::fputs(report.c_str(), stdout);
    // The world still points at the map after the run, so it lets go before the map is freed.
    world.map = nullptr;
    map_unload(map);
    return rc;
}
