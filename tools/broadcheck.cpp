// broadcheck: proves on many turns that the wall grid changes nothing. Every
// turn is played three ways: with the check mode on (each wall scan of the
// grid is compared with the scan over every element, and a watcher replays
// the turn), then once over every element and once over the grid, comparing
// the whole world after every frame. Runs on the bundled maps and on
// generated maps of many walls (floors with balls resting on them, steep and
// near-vertical walls, sharp corners, balls at the map's edges), plus
// scrambled worlds with fast balls and exploding projectiles.
//
// Usage:
//   broadcheck [-d DATA] [-t TURNS] [-w WALLS]...
//     -d DATA   folder holding maps/<name>.twm (default: the source tree's data/)
//     -t TURNS  random turns per map (default 12)
//     -w WALLS  generated map sizes (default 100 1600 3100 6500 10000)
// Then the wide and the dense map files of mapgen. Prints one line per map
// (with the walls the grid tested per wall within the radius plus the actual
// move of a scan) and a digest of every world simulated (equal digests from
// two builds: they simulate alike), and exits 0 when nothing differed, 2
// otherwise.
#include "broadcheck_lib/broadcheck.h"

int main(int argc, char **argv) {
    std::string here = __FILE__;
    std::string data = here.substr(0, here.rfind('/')) + "/../data";
    int turns = 12;
    std::vector<int> sizes;
    for (int a = 1; a < argc; a++) {
        if (!std::strcmp(argv[a], "-d") && a + 1 < argc)
            data = argv[++a];
        else if (!std::strcmp(argv[a], "-t") && a + 1 < argc)
            turns = std::atoi(argv[++a]);
        else if (!std::strcmp(argv[a], "-w") && a + 1 < argc)
            sizes.push_back(std::atoi(argv[++a]));
        else {
            std::fprintf(stderr, "usage: broadcheck [-d DATA] [-t TURNS] [-w WALLS]...\n");
            return 1;
        }
    }
    if (sizes.empty()) sizes = {100, 1600, 3100, 6500, 10000};
    long long differences = 0;
    const char *names[] = {"varlop1", "fly1", "wxw1", "proper1", "rr1"};
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd) || chdir(data.c_str()) != 0) {
        std::fprintf(stderr, "broadcheck: cannot enter %s\n", data.c_str());
        return 1;
    }
    unsigned seed = 77;
    for (const char *n : names) {
        Map *map = map_load(n, 1);
        if (!map) {
            std::fprintf(stderr, "broadcheck: cannot load maps/%s.twm\n", n);
            differences++;
            continue;
        }
        broadcheck::Tally t;
        broadcheck::checkTurns(map, n, seed++, turns, 1000, 12, &t);
        broadcheck::checkScrambled(map, seed++, turns, 100, &t);
        std::printf("%s\n", broadcheck::summary(n, map->elementCount, t).c_str());
        if (!t.first.empty()) std::printf("  first difference: %s\n", t.first.c_str());
        std::fflush(stdout);
        differences += t.differences();
        world.map = nullptr;
        map_unload(map);
    }
    if (chdir(cwd) != 0) return 1;
    for (int w : sizes) {
        broadcheck::GenMap g;
        broadcheck::generate(&g, w, (unsigned)w);
        broadcheck::Tally t;
        broadcheck::checkTurns(&g.map, g.map.name, seed++, turns, 600, 6, &t);
        broadcheck::checkScrambled(&g.map, seed++, turns, 60, &t);
        std::printf("%s\n", broadcheck::summary(g.map.name, w, t).c_str());
        if (!t.first.empty()) std::printf("  first difference: %s\n", t.first.c_str());
        std::fflush(stdout);
        differences += t.differences();
        world.map = nullptr;
    }
    for (const char *shape : {"wide", "dense"}) {
        std::string text = !std::strcmp(shape, "wide") ? mapgen::wide(1) : mapgen::dense(1);
        Map map;
        if (map_parse(text.data(), text.size(), &map) != MAP_OK) {
            std::fprintf(stderr, "broadcheck: the %s map does not parse\n", shape);
            differences++;
            continue;
        }
        broadcheck::Tally t;
        broadcheck::checkTurns(&map, shape, seed++, turns, 600, 6, &t);
        broadcheck::checkScrambled(&map, seed++, turns, 60, &t);
        std::printf("%s\n", broadcheck::summary(shape, map.elementCount, t).c_str());
        if (!t.first.empty()) std::printf("  first difference: %s\n", t.first.c_str());
        std::fflush(stdout);
        differences += t.differences();
        world.map = nullptr;
        broad_release(world.broad);
        map_release(&map);
    }
    broad_release(world.broad);
    std::printf("digest of every world: %016llx\n", broadcheck::digest());
    std::printf("%s\n", differences ? "broadcheck: DIFFERENCES FOUND" : "broadcheck: no differences");
    return differences ? 2 : 0;
}

