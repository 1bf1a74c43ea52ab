// plantime: how long the bot's planner takes per turn, per level, on varlop1
// and on mapgen's wide and dense map files: the distribution of the planning
// time against the level's cap (easy 1.5 s, normal 3 s, hard 6 s).
//
//   plantime [-d DATA] [-t TURNS] [--workers N] [--levels easy,normal,hard] [--maps varlop1,wide,dense]
//            [--straight]
//
// --straight tests the walls over every element instead of the wall grid
// (the same plans, about 50 to 150 times slower on the large maps: a slow
// machine).
// Each turn starts two teams of four balls on the map's spawn points (moved
// on from turn to turn), the crate somewhere in the crate area or at the
// own ball, a weapon of every kind in turn, wind, 30 s per turn, Varlop.
// Prints one line per map and level (turns, median, 95th percentile and
// largest planning time, the cap) and exits 1 when some turn took longer
// than its cap.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bot/bot_plan.h"
#include "bot/bot_world.h"
#include "game/broadphase.h"
#include "game/game.h"
#include "map/map.h"
#include "mapgen_lib/mapgen.h"
#include "record/program_world.h"

namespace {

const double capMs[4] = {0, 1500, 3000, 6000};

void setupTurn(Map *map, int turn) {
    // A fresh world; the wall tests' mode, counts and grid go on.
    {
        BroadState broad = world.broad;
        world = World{};
        world.broad = broad;
    }
    world.map = map;
    world.gametype = 0;
    world.timelimit = 30;
    world.fall = 1;
    world.health = 100;
    world.gameInProgress = 1;
    world.doTheJob = 1;
    world.frame = 0;
    world.wind = (turn * 37) % 201 - 100;
    int spawn = turn * 5;
    for (int p = 0; p < 2; p++) {
        world.players[p].used = world.players[p].inGame = 1;
        for (int b = 0; b < 4; b++) {
            Ball &o = world.players[p].balls[b];
            const SpawnPoint &sp = map->spawns[spawn++ % map->spawnCount];
            o.alive = 1;
            o.health = 100;
            o.x = (float)sp.x;
            o.y = (float)sp.y;
        }
    }
    world.turn = turn % 2;
    world.turnBall = turn / 2 % 4;
    const Ball &me = world.players[world.turn].balls[world.turnBall];
    unsigned h = (unsigned)turn * 2654435761u;
    if (turn % 3 == 0) {
        world.dropPos[0] = (int)me.x;
        world.dropPos[1] = (int)me.y;
    } else {
        int w = std::max(1, map->areaRight - map->areaLeft), ht = std::max(1, map->areaTop - map->areaBottom);
        world.dropPos[0] = map->areaLeft + (int)(h % (unsigned)w);
        world.dropPos[1] = map->areaBottom + (int)((h >> 16) % (unsigned)ht);
    }
    world.dropType = turn % 6;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (std::size_t)(q * (double)v.size()))];
}

std::vector<std::string> split(const char *s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    std::string here = __FILE__;
    std::string data = here.substr(0, here.rfind('/')) + "/../data";
    int turns = 6, workers = 1;
    std::vector<std::string> levels = {"easy", "normal", "hard"}, maps = {"varlop1", "wide", "dense"};
    for (int a = 1; a < argc; a++) {
        bool next = a + 1 < argc;
        if (!std::strcmp(argv[a], "-d") && next)
            data = argv[++a];
        else if (!std::strcmp(argv[a], "-t") && next)
            turns = std::max(1, std::atoi(argv[++a]));
        else if (!std::strcmp(argv[a], "--workers") && next)
            workers = std::max(1, std::atoi(argv[++a]));
        else if (!std::strcmp(argv[a], "--levels") && next)
            levels = split(argv[++a]);
        else if (!std::strcmp(argv[a], "--maps") && next)
            maps = split(argv[++a]);
        else if (!std::strcmp(argv[a], "--straight"))
            world.broad.mode = BROAD_OFF;
        else {
            std::fprintf(stderr, "usage: plantime [-d DATA] [-t TURNS] [--workers N] [--levels easy,normal,hard] "
                                 "[--maps varlop1,wide,dense] [--straight]\n");
            return 2;
        }
    }
    int over = 0;
    std::printf("%-8s %-6s %5s %9s %9s %9s %7s\n", "map", "level", "turns", "median", "p95", "max", "cap");
    for (const std::string &name : maps) {
        Map file;
        Map *map = nullptr;
        if (name == "wide" || name == "dense") {
            std::string text = name == "wide" ? mapgen::wide(1) : mapgen::dense(1);
            if (map_parse(text.data(), text.size(), &file) == MAP_OK) map = &file;
        } else {
            char cwd[4096];
            if (getcwd(cwd, sizeof cwd) && chdir(data.c_str()) == 0) {
                map = map_load(name.c_str(), 1);
                if (chdir(cwd) != 0) return 1;
            }
        }
        if (!map || map->spawnCount == 0) {
            std::fprintf(stderr, "plantime: no map %s (with spawn points)\n", name.c_str());
            return 1;
        }
        for (const std::string &levelName : levels) {
            int level = bot_parseLevel(levelName.c_str());
            if (level < BOT_EASY) {
                std::fprintf(stderr, "plantime: no level %s\n", levelName.c_str());
                return 2;
            }
            std::vector<double> ms;
            for (int t = 0; t < turns; t++) {
                setupTurn(map, t);
                BotPlannerConfig cfg;
                cfg.level = level;
                cfg.seed = 1;
                cfg.workers = workers;
                BotChoice c = bot_plan(cfg, t);
                ms.push_back(c.ms);
            }
            double worst = *std::max_element(ms.begin(), ms.end());
            if (worst > capMs[level]) over = 1;
            std::printf("%-8s %-6s %5d %7.0f ms %6.0f ms %6.0f ms %5.0f ms%s\n", name.c_str(), levelName.c_str(),
                        turns, percentile(ms, 0.5), percentile(ms, 0.95), worst, capMs[level],
                        worst > capMs[level] ? "  OVER THE CAP" : "");
            std::fflush(stdout);
        }
        world.map = nullptr;
        broad_release(world.broad);
        if (map == &file)
            map_release(&file);
        else
            map_unload(map);
    }
    return over;
}
