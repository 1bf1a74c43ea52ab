// botmatch: whole games between bots on a local dedicated server, headless,
// to measure how well the bot levels play.
//
// Usage:
//   botmatch [options]
//     --bin PATH      the tarnwick program (default: tarnwick next to botmatch)
//     --data DIR      folder holding maps/ (default: the source tree's data/)
//     --a LEVEL       level of the first bot (easy|normal|hard|still; default hard)
//     --b LEVEL       level of the second bot (default easy)
//     --types LIST    game types to play, comma separated (default 0,1,2,3)
//     --maps LIST     maps to play (default: every bundled map that allows the type)
//     --games N       games per game type and map (default 10)
//     --balls N       balls per team (default 4)
//     --timelimit S   turn time limit in seconds (default 30)
//     --jobs N        games run at the same time (default 2)
//     --seed N        first seed; game i uses seed N+i (default 1)
//     --workers N     plans each bot tries side by side (default 1)
//     --turns N       turns (both bots' together) after which a game is
//                     ended unfinished (default 200)
//     --verbose       print every game's result line
//     --keep          keep every game's folder (logs of the server and both bots)
//
// Each game gets its own server on a free port of 127.0.0.1 in a temporary
// folder; the two bots play with --fast, and the join order alternates from
// game to game. At the end it prints, per level: wins, draws, mean damage
// dealt per own turn, planning time per turn (median and 95th percentile),
// replay mismatches; and for RopeRace how often the first bot won within 3
// of its own turns. A game that reaches the turn cap (two bots that cannot
// reach each other) is stopped and counted as "unfinished after N turns".
// Exit status 0, or 1 when a game could not be run.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "map/map.h"

namespace {

std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, (sockaddr *)&a, sizeof a) == 0 && getsockname(fd, (sockaddr *)&a, &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

pid_t spawn(const std::string &dir, const std::string &log, const std::vector<std::string> &args) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(127);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
    }
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Waits for the child at most ms; kills it after that. Exit status or -1.
int reap(pid_t pid, double ms) {
    double end = nowMs() + ms;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        if (r < 0) return -1;
        if (nowMs() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        usleep(20000);
    }
}

struct BotResult {
    int ok = 0;
    int winner = -2, me = -1, turns = 0, mismatches = 0;
    long dealt = 0;
    int lastFinish = -1; // RopeRace: distance to the finish after the own last turn
    std::vector<double> planMs;
    // Own turns as the bot logged them: with a shot fired, ending where the
    // ball began, with a shot that hurts another team found, and fired then.
    int logged = 0, fired = 0, still = 0, reach = 0, reachFired = 0;
};

BotResult readBot(const std::string &log) {
    BotResult r;
    std::istringstream in(slurp(log));
    std::string line;
    while (std::getline(in, line)) {
        double ms;
        int t;
        if (std::sscanf(line.c_str(), "bot: turn %d: planned %lf ms", &t, &ms) == 2) {
            r.planMs.push_back(ms);
            size_t at = line.find("finish distance ");
            r.lastFinish = at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 16);
            auto flag = [&](const char *name) {
                size_t f = line.find(name);
                return f != std::string::npos && std::atoi(line.c_str() + f + std::strlen(name)) != 0;
            };
            bool fired = flag(", fired "), reach = flag(", reach ");
            r.logged++;
            r.fired += fired;
            r.still += line.find(", moved ") != std::string::npos && !flag(", moved ");
            r.reach += reach;
            r.reachFired += reach && fired;
        }
        long dealt;
        int w, me, turns, mm;
        if (std::sscanf(line.c_str(), "bot: game over: winner %d me %d turns %d dealt %ld mismatches %d", &w, &me,
                        &turns, &dealt, &mm) == 5) {
            r.ok = 1;
            r.winner = w;
            r.me = me;
            r.turns = turns;
            r.dealt = dealt;
            r.mismatches = mm;
        }
    }
    return r;
}

struct Job {
    int gametype;
    std::string map;
    int index;
    uint64_t seed;
    bool aFirst;
};

struct GameResult {
    Job job;
    int ran = 0;
    int unfinished = 0; // turns played when the game was stopped at the cap
    BotResult a, b;
    int winnerIsA = 0, winnerIsB = 0;
    int statusA = 0, statusB = 0;
    std::string dir;
};

struct Options {
    std::string bin, data;
    std::string a = "hard", b = "easy";
    std::vector<int> types = {0, 1, 2, 3};
    std::vector<std::string> maps;
    int games = 10, balls = 4, timelimit = 30, jobs = 2, workers = 1, turnCap = 200;
    uint64_t seed = 1;
    int verbose = 0;
    int keep = 0;
};

GameResult play(const Options &o, const Job &job) {
    GameResult g;
    g.job = job;
    char tmpl[] = "/tmp/tw_botmatch_XXXXXX";
    if (!mkdtemp(tmpl)) return g;
    g.dir = tmpl;
    std::string maps = o.data + "/maps";
    if (symlink(maps.c_str(), (g.dir + "/maps").c_str()) != 0) return g;
    int port = 0;
    pid_t server = -1;
    // Another game may take the same free port first: try again on a new one.
    for (int attempt = 0; attempt < 8 && server < 0; attempt++) {
        port = freePort();
        {
            std::ofstream f(g.dir + "/server.cfg");
            f << "sv_map " << job.map << "\nsv_max_players 2\nsv_balls " << o.balls << "\nsv_gametype "
              << job.gametype << "\nsv_timelimit " << o.timelimit << "\nsv_port " << port << "\nsv_status 0\n";
        }
        server = spawn(g.dir, g.dir + "/server.log", {o.bin, "dedicated", "-c", g.dir + "/server.cfg"});
        double until = nowMs() + 20000;
        bool up = false;
        while (nowMs() < until) {
            std::string log = slurp(g.dir + "/server.log");
            if (log.find("  server: listening.") != std::string::npos) {
                up = true;
                break;
            }
            int st;
            if (waitpid(server, &st, WNOHANG) == server) break;
            usleep(20000);
        }
        if (!up) {
            kill(server, SIGKILL);
            reap(server, 5000);
            server = -1;
            usleep(100000 * (attempt + 1));
        }
    }
    if (server < 0) return g;
    usleep(100000);
    std::string seedA = std::to_string(job.seed * 2), seedB = std::to_string(job.seed * 2 + 1);
    std::string workers = std::to_string(o.workers);
    std::vector<std::string> argsA = {o.bin, "bot", "--fast", "--workers", workers, "--level", o.a, "--name", "A-" + o.a, "--seed", seedA,
                                      "127.0.0.1", std::to_string(port)};
    std::vector<std::string> argsB = {o.bin, "bot", "--fast", "--workers", workers, "--level", o.b, "--name", "B-" + o.b, "--seed", seedB,
                                      "127.0.0.1", std::to_string(port)};
    pid_t first = spawn(g.dir, g.dir + (job.aFirst ? "/a.log" : "/b.log"), job.aFirst ? argsA : argsB);
    usleep(200000);
    pid_t second = spawn(g.dir, g.dir + (job.aFirst ? "/b.log" : "/a.log"), job.aFirst ? argsB : argsA);
    // Wait for the first bot to leave (the game is over), counting the
    // turns both have planned: at the cap the game is stopped.
    int st1 = -1, st2 = -1;
    bool firstGone = false;
    for (double until = nowMs() + 3600 * 1000.0, look = 0; !firstGone;) {
        int st = 0;
        pid_t r = waitpid(first, &st, WNOHANG);
        if (r == first || r < 0) {
            st1 = r == first && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            firstGone = true;
            break;
        }
        if (nowMs() > look) {
            look = nowMs() + 50;
            int turns = 0;
            for (const char *log : {"/a.log", "/b.log"}) {
                std::istringstream in(slurp(g.dir + log));
                std::string line;
                while (std::getline(in, line))
                    if (line.compare(0, 10, "bot: turn ") == 0 && line.find(": planned ") != std::string::npos) turns++;
            }
            if (turns >= o.turnCap) {
                g.unfinished = turns;
                break;
            }
        }
        if (nowMs() > until) break;
        usleep(20000);
    }
    if (!firstGone) {
        kill(first, SIGTERM);
        kill(second, SIGTERM);
        reap(first, 5000);
    }
    st2 = reap(second, 30 * 1000.0);
    g.statusA = job.aFirst ? st1 : st2;
    g.statusB = job.aFirst ? st2 : st1;
    kill(server, SIGTERM);
    reap(server, 5000);
    g.a = readBot(g.dir + "/a.log");
    g.b = readBot(g.dir + "/b.log");
    g.ran = g.a.ok && g.b.ok;
    if (g.unfinished) {
        // Nobody won: both bots' turns count, the outcome does not.
        g.ran = 0;
        g.a.turns = (int)g.a.planMs.size();
        g.b.turns = (int)g.b.planMs.size();
    }
    if (g.ran) {
        int w = g.a.winner;
        // A bot that never had a turn does not know its record: it is the other one.
        int meA = g.a.me >= 0 ? g.a.me : (g.b.me >= 0 ? 1 - g.b.me : -1);
        int meB = g.b.me >= 0 ? g.b.me : (meA >= 0 ? 1 - meA : -1);
        g.winnerIsA = w >= 0 && w == meA;
        g.winnerIsB = w >= 0 && w == meB;
    }
    return g;
}

void removeDir(const std::string &dir) {
    if (dir.empty()) return;
    for (const char *f : {"maps", "server.cfg", "server.log", "a.log", "b.log", "config.cfg", "status.txt"})
        unlink((dir + "/" + f).c_str());
    rmdir(dir.c_str());
}

std::vector<std::string> split(const std::string &s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, (size_t)(q * v.size()));
    return v[i];
}

int usage() {
    std::fprintf(stderr, "usage: botmatch [--bin PATH] [--data DIR] [--a LEVEL] [--b LEVEL] [--types 0,1,2,3] "
                         "[--maps a,b] [--games N] [--balls N] [--timelimit S] [--jobs N] [--seed N] [--workers N] "
                         "[--turns N] [--verbose] [--keep]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    {
        char self[4096];
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = ".";
        if (n > 0) {
            self[n] = 0;
            dir = self;
            dir = dir.substr(0, dir.rfind('/'));
        }
        o.bin = dir + "/tarnwick";
#ifdef TARNWICK_SOURCE_DATA
        o.data = TARNWICK_SOURCE_DATA;
#else
        o.data = dir + "/../../data";
#endif
    }
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool next = i + 1 < argc;
        if (a == "--bin" && next) o.bin = argv[++i];
        else if (a == "--data" && next) o.data = argv[++i];
        else if (a == "--a" && next) o.a = argv[++i];
        else if (a == "--b" && next) o.b = argv[++i];
        else if (a == "--types" && next) {
            o.types.clear();
            for (const std::string &t : split(argv[++i])) o.types.push_back(std::atoi(t.c_str()));
        } else if (a == "--maps" && next) o.maps = split(argv[++i]);
        else if (a == "--games" && next) o.games = std::atoi(argv[++i]);
        else if (a == "--balls" && next) o.balls = std::atoi(argv[++i]);
        else if (a == "--timelimit" && next) o.timelimit = std::atoi(argv[++i]);
        else if (a == "--jobs" && next) o.jobs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--seed" && next) o.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--workers" && next) o.workers = std::max(1, std::atoi(argv[++i]));
        else if (a == "--turns" && next) o.turnCap = std::max(1, std::atoi(argv[++i]));
        else if (a == "--verbose") o.verbose = 1;
        else if (a == "--keep") o.keep = 1;
        else return usage();
    }
    signal(SIGPIPE, SIG_IGN);

    // Which maps allow which game type: read the bundled maps themselves.
    std::vector<std::string> maps = o.maps;
    if (maps.empty())
        for (const char *m : {"varlop1", "fly1", "wxw1", "proper1", "rr1"}) maps.push_back(m);
    std::vector<Job> jobs;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 1;
    if (chdir(o.data.c_str()) != 0) {
        std::fprintf(stderr, "botmatch: no data folder %s\n", o.data.c_str());
        return 1;
    }
    uint64_t seed = o.seed;
    for (int t : o.types)
        for (const std::string &m : maps) {
            Map *map = map_load(m.c_str(), 1);
            bool allowed = map && t >= 0 && t < 5 && map->gameTypes[t];
            if (map) map_unload(map);
            if (!allowed) continue;
            for (int i = 0; i < o.games; i++) jobs.push_back({t, m, i, seed++, i % 2 == 0});
        }
    if (chdir(cwd) != 0) return 1;
    if (o.data[0] != '/') o.data = std::string(cwd) + "/" + o.data;
    if (o.bin[0] != '/' && o.bin.find('/') != std::string::npos) o.bin = std::string(cwd) + "/" + o.bin;
    if (jobs.empty()) {
        std::fprintf(stderr, "botmatch: no map allows the game types asked for\n");
        return 1;
    }

    std::vector<GameResult> results(jobs.size());
    size_t nextJob = 0;
    {
        std::vector<std::thread> pool;
        std::mutex lock;
        for (int w = 0; w < o.jobs; w++)
            pool.emplace_back([&]() {
                for (;;) {
                    size_t j;
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        j = nextJob++;
                    }
                    if (j >= jobs.size()) return;
                    results[j] = play(o, jobs[j]);
                    const GameResult &g = results[j];
                    if (o.verbose) {
                        std::lock_guard<std::mutex> hold(lock);
                        std::string result = g.unfinished ? "unfinished after " + std::to_string(g.unfinished) + " turns"
                                             : !g.ran       ? "NOT RUN"
                                             : g.winnerIsA  ? "A won"
                                             : g.winnerIsB  ? "B won"
                                                            : "draw";
                        std::printf("game %zu: type %d map %s seed %llu in %s: %s (A %s turns %d dealt %ld, B %s turns %d "
                                    "dealt %ld, mismatches %d)\n",
                                    j, g.job.gametype, g.job.map.c_str(), (unsigned long long)g.job.seed, g.dir.c_str(),
                                    result.c_str(),
                                    o.a.c_str(), g.a.turns, g.a.dealt, o.b.c_str(), g.b.turns, g.b.dealt,
                                    g.a.mismatches + g.b.mismatches);
                        std::fflush(stdout);
                    }
                    if ((g.ran || g.unfinished) && !o.keep) removeDir(g.dir);
                }
            });
        for (std::thread &t : pool) t.join();
    }

    int failed = 0;
    std::printf("botmatch: A = %s, B = %s, %d balls, time limit %d s\n", o.a.c_str(), o.b.c_str(), o.balls,
                o.timelimit);
    std::map<std::string, std::vector<const GameResult *>> byKey;
    for (const GameResult &g : results) byKey[std::to_string(g.job.gametype) + " " + g.job.map].push_back(&g);
    std::vector<double> planA, planB;
    BotResult shotsA, shotsB; // the turn counts of every game, finished or not
    long dealtA = 0, dealtB = 0;
    int turnsA = 0, turnsB = 0, mism = 0, winsA = 0, winsB = 0, draws = 0, ran = 0, rrGames = 0, rrFast = 0;
    int unfinishedAll = 0;
    for (auto &kv : byKey) {
        int wa = 0, wb = 0, d = 0, r = 0, u = 0;
        for (const GameResult *g : kv.second) {
            for (auto side : {std::make_pair(&shotsA, &g->a), std::make_pair(&shotsB, &g->b)}) {
                side.first->logged += side.second->logged;
                side.first->fired += side.second->fired;
                side.first->still += side.second->still;
                side.first->reach += side.second->reach;
                side.first->reachFired += side.second->reachFired;
            }
            if (g->unfinished) {
                // Its turns count for the planning times, not for the wins.
                u++;
                std::printf("  game of type %s, seed %llu: unfinished after %d turns\n", kv.first.c_str(),
                            (unsigned long long)g->job.seed, g->unfinished);
                planA.insert(planA.end(), g->a.planMs.begin(), g->a.planMs.end());
                planB.insert(planB.end(), g->b.planMs.begin(), g->b.planMs.end());
                continue;
            }
            if (!g->ran) {
                failed++;
                std::printf("  game not played to its end (bot exit status %d and %d): see %s\n", g->statusA,
                            g->statusB, g->dir.c_str());
                continue;
            }
            r++;
            wa += g->winnerIsA;
            wb += g->winnerIsB;
            d += !g->winnerIsA && !g->winnerIsB;
            planA.insert(planA.end(), g->a.planMs.begin(), g->a.planMs.end());
            planB.insert(planB.end(), g->b.planMs.begin(), g->b.planMs.end());
            dealtA += g->a.dealt;
            dealtB += g->b.dealt;
            turnsA += g->a.turns;
            turnsB += g->b.turns;
            mism += g->a.mismatches + g->b.mismatches;
            if (g->job.gametype == 4) {
                rrGames++;
                if (g->winnerIsA && g->a.turns <= 3 && g->a.lastFinish == 0) rrFast++;
            }
        }
        winsA += wa;
        winsB += wb;
        draws += d;
        ran += r;
        unfinishedAll += u;
        std::printf("  type %s: %d games, A won %d (%.0f %%), B won %d, draws %d", kv.first.c_str(), r, wa,
                    r ? 100.0 * wa / r : 0.0, wb, d);
        if (u) std::printf(", %d unfinished (turn cap %d)", u, o.turnCap);
        std::printf("\n");
    }
    std::printf("total: %d games, A won %d (%.1f %%), B won %d (%.1f %%), draws %d", ran, winsA,
                ran ? 100.0 * winsA / ran : 0.0, winsB, ran ? 100.0 * winsB / ran : 0.0, draws);
    if (unfinishedAll) std::printf(", %d unfinished", unfinishedAll);
    std::printf("\n");
    std::printf("A (%s): %d turns, mean damage per turn %.2f, planning median %.0f ms, p95 %.0f ms\n", o.a.c_str(),
                turnsA, turnsA ? (double)dealtA / turnsA : 0.0, percentile(planA, 0.5), percentile(planA, 0.95));
    std::printf("B (%s): %d turns, mean damage per turn %.2f, planning median %.0f ms, p95 %.0f ms\n", o.b.c_str(),
                turnsB, turnsB ? (double)dealtB / turnsB : 0.0, percentile(planB, 0.5), percentile(planB, 0.95));
    for (auto side : {std::make_pair(o.a.c_str(), &shotsA), std::make_pair(o.b.c_str(), &shotsB)}) {
        const BotResult &t = *side.second;
        auto pc = [](int n, int of) { return of ? 100.0 * n / of : 0.0; };
        std::printf("%s (%s): of %d turns, %.0f %% with a shot fired, %.0f %% ended where they began; fired in %d of "
                    "the %d turns with a shot at another team found (%.0f %%)\n",
                    side.second == &shotsA ? "A" : "B", side.first, t.logged, pc(t.fired, t.logged),
                    pc(t.still, t.logged), t.reachFired, t.reach, pc(t.reachFired, t.reach));
    }
    if (rrGames)
        std::printf("RopeRace: A reached the finish within 3 own turns in %d of %d games (%.0f %%)\n", rrFast, rrGames,
                    100.0 * rrFast / rrGames);
    std::printf("replay mismatches: %d\n", mism);
    return failed ? 1 : 0;
}
