#include "bot/bot.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/timescale.h"
#include "bot/bot_conn.h"
#include "bot/bot_plan.h"
#include "bot/bot_world.h"
#include "game/game.h"
#include "game/misc.h"
#include "record/record.h"
#include "map/map.h"
#include "net/messages.h"
#include "record/apply.h"
#include "record/program_world.h"

namespace {

void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char *fmt, ...) {
    char line[1024];
    TEXT_FORMAT_ARGS(line, fmt);
    std::printf("bot: %s\n", line);
    std::fflush(stdout);
}

// Received text is shown bounded and without control characters.
std::string shown(const char *text) {
    std::string s;
    // The cast keeps bytes from 128 up, which are negative where char is signed, from counting as
    // control characters.
    for (const char *c = text; *c && s.size() < 80; c++) s += (unsigned char)*c < 32 ? '?' : *c;
    return s;
}

// The steady clock does not jump when the system time is set, so the pacing of the seconds cannot
// be upset by that.
double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Connections closed before the server's first answer, tried in all.
const int greetAttempts = 10;

// The signal that asked the bot to stop (SIGINT, SIGTERM, SIGHUP), or 0.
volatile std::sig_atomic_t stopSignal = 0;
void onStopSignal(int sig) { stopSignal = sig; }

struct Bot {
    const BotOptions &opt;
    BotConn conn;
    Map *map = nullptr;
    int balls = 0, maxPlayers = 0;
    int me = -1;           // own player record, known from the first GO TURN
    int joined = 0;        // WELCOME came: the server has a player record for this bot
    int sentReady = 0;
    int played = 0;        // a game started while this bot was ready
    int turns = 0;         // own turns played
    long dealt = 0;        // health taken from other teams in own turns
    int mismatches = 0;    // snapshot fields a replay got wrong
    int secondsChecked = 0;
    std::vector<double> planMs;
    double turnStart = 0;  // when the own turn's first second may go out
    int checkCoords = 0;   // the next COORDS ends a turn this bot replayed or played
    int sawGameStart = 0;  // this bot has seen a game begin (not only joined one in progress)
    int watched = 0;       // TURNs watched since joining
    int checking = 1;      // the turn being watched counts its mismatches

    explicit Bot(const BotOptions &o) : opt(o) {}

    const char *line(int i) const { return i < conn.argc ? conn.argv[i] : ""; }
    // The kind of the message just received, if a client takes it in `state`.
    NetMsg kindIn(int state) const {
        NetMsg kind = net_messageFind(NET_TO_CLIENT, line(0), conn.argc);
        return net_messageValidIn(kind, state) ? kind : NetMsg::None;
    }
    int num(int i, int *v) const { return net_readInt(line(i), v); }

    int sendSimple(NetMsg kind) {
        NetMessage m;
        net_beginMessage(&m, kind);
        net_end(&m);
        return botconn_sendMessage(&conn, m);
    }

    // Connects and greets. A server takes only a few connections from one
    // address that have not joined yet and closes the others at once: bots
    // started together (the menus start up to five) would be turned away, so
    // a connection closed before its HELLO was answered is tried again, after
    // a growing pause with some jitter, so that they do not all come back at
    // the same moment. Nothing else is retried. Returns what the receive of
    // the answer returned, or -1 when the connect failed (and was reported).
    int greet() {
        unsigned jitter = (unsigned)(opt.seed * 2654435761u) ^ (unsigned)getpid() * 40503u;
        int pauseMs = 50;
        for (int attempt = 1;; attempt++) {
            if (stopSignal) return BOTCONN_STOPPED;
            char err[128];
            if (botconn_open(&conn, opt.host, opt.port, err)) {
                say("%s", err);
                return -1;
            }
            int r = sendSimple(NetMsg::Hello) ? NET_CLOSED : botconn_receive(&conn, 15000);
            if (r != NET_CLOSED || attempt == greetAttempts) return r;
            botconn_close(&conn);
            jitter = jitter * 1103515245u + 12345u;
            int wait = pauseMs + (int)((jitter >> 8) % (unsigned)pauseMs);
            say("server closed connection before answering; trying again in %d ms.", wait);
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            if (pauseMs < 800) pauseMs *= 2;
        }
    }

    int handshake() {
        int r = greet();
        if (r < 0) return 3;
        if (r != NET_OK) return framing(r);
        NetMsg kind = kindIn(NET_CLIENT_GREETING);
        if (kind == NetMsg::Error) return serverSaid();
        int v[9];
        if (kind != NetMsg::ServerState) return incompatible();
        for (int i = 0; i < 9; i++) v[i] = -1;
        num(2, &v[0]);
        num(3, &v[1]);
        num(4, &v[2]);
        num(7, &v[3]);
        num(8, &v[4]);
        num(9, &v[5]);
        num(10, &v[6]);
        if (v[0] < 0 || v[0] > 4 || v[1] < 5 || v[1] > 60 || v[2] < 0 || v[2] > 1) return incompatible();
        if (v[6] >= v[5]) {
            say("Server full.");
            return 3;
        }
        world = World{};
        world.gametype = v[0];
        world.timelimit = v[1];
        world.fall = v[2];
        balls = v[3];
        world.health = v[4];
        maxPlayers = v[5];
        char mapname[81];
        misc_copy(mapname, line(5));
        map = map_load(mapname, 1);
        if (!map) {
            say("couldn't load map: %s.", shown(mapname).c_str());
            return 3;
        }
        world.map = map;
        NetMessage m;
        net_beginMessage(&m, NetMsg::Join);
        net_addLine(&m, opt.name);
        net_addLine(&m, map->fingerprint);
        net_addLine(&m, NET_PROGRAM_VERSION);
        net_addLine(&m, NET_PROTOCOL_VERSION);
        // A password comes from the environment, never the command line,
        // where every user of the machine could read it.
        const char *password = std::getenv("TARNWICK_BOT_PASSWORD");
        if (password && password[0]) {
            char line[81];
            misc_copy(line, password);
            net_addLine(&m, line);
        }
        net_end(&m);
        if (botconn_sendMessage(&conn, m)) return closed();
        r = botconn_receive(&conn, 15000);
        if (r != NET_OK) return framing(r);
        kind = kindIn(NET_CLIENT_JOINING);
        if (kind == NetMsg::Error) return serverSaid();
        if (kind != NetMsg::Welcome) return incompatible();
        joined = 1;
        say("joined %s:%d as %s, level %s, map %s, game type %d", opt.host, opt.port, shown(opt.name).c_str(),
            bot_levelName(opt.level), map->name, world.gametype);
        return -1;
    }

    int closed() {
        say("server closed connection.");
        return 3;
    }
    int framing(int r) {
        if (r == NET_TOO_MUCH_DATA) say("too much data!.");
        else if (r == NET_TOO_MANY_LINES) say("too many lines in one packet!");
        else if (r == BOTCONN_STOPPED) return stopped();
        else if (r == BOTCONN_TIMEOUT) say("the server stopped answering.");
        else say("server closed connection.");
        return 3;
    }
    // Asked to stop: the caller leaves the game as the game's own client does.
    int stopped() {
        say("stopped; leaving (mismatches %d checked %d).", mismatches, secondsChecked);
        return 3;
    }
    int incompatible() {
        say("Protocol incompability. (%s, %d lines)", shown(line(0)).c_str(), conn.argc);
        // A server it cannot talk to is one it could not join (or play on).
        return 3;
    }
    int serverSaid() {
        say("server said: %s", shown(line(1)).c_str());
        if (!std::strcmp(line(1), "Game has ended")) return finish(-1);
        return 3;
    }

    // Prints the result line and gives exit status 0. With 10 turns the median is t[5] and the
    // 95th percentile t[9], since 9.5 is cut to 9; with no own turn both are 0.
    int finish(int winner) {
        std::vector<double> t = planMs;
        std::sort(t.begin(), t.end());
        double med = t.empty() ? 0 : t[t.size() / 2];
        double p95 = t.empty() ? 0 : t[std::min(t.size() - 1, (size_t)(t.size() * 0.95))];
        say("game over: winner %d me %d turns %d dealt %ld mismatches %d checked %d plan_median_ms %.1f "
            "plan_p95_ms %.1f",
            winner, me, turns, dealt, mismatches, secondsChecked, med, p95);
        return 0;
    }

    void readyUp() {
        if (sentReady) return;
        sendSimple(NetMsg::Ingame);
        sendSimple(NetMsg::Ready);
        sentReady = 1;
    }

    void onState() {
        RecordState state;
        record_readState(conn.argv, conn.argc, &state);
        record_applyState(world, state);
    }

    void onGameStart() {
        record_applyGameStart(world);
        sawGameStart = 1;
        if (sentReady) played = 1;
    }

    void onCoords() {
        RecordCoords coords;
        if (record_readCoords(conn.argv, conn.argc, &coords)) return;
        // The replay of the watched turn has used every second it received;
        // where it left every ball must be where the turn's player said.
        world.playTheJob = 0;
        const bool check = checkCoords;
        checkCoords = 0;
        const int moved = record_applyCoords(world, coords);
        const int off = check ? moved : 0;
        if (off) {
            mismatches += off;
            say("position message: %d balls differ from the replayed turn", off);
        }
    }

    // TURN and GO TURN: 1 when the fields are good and stored.
    int readTurn() {
        return record_applyTurn(world, conn.argv, conn.argc) == 0;
    }

    void onTurn() {
        if (!readTurn()) return;
        world.frame = 0;
        world.secondsRecieved = 0;
        world.playTheJob = 1;
        // Joined during a game, the bot got the balls from COORDS but not
        // what COORDS leaves out (a rope's swing, the weapons in flight): its
        // first watched turn may differ without any machine being wrong.
        watched++;
        checking = sawGameStart || watched > 1;
        if (!checking) say("joined a game in progress: its first watched turn is not checked.");
        checkCoords = checking;
    }

    void onSecond() {
        if (!world.playTheJob) return;
        RecordSecond s;
        if (record_parseSecond(const_cast<const char *const *>(conn.argv), conn.argc, &s)) return;
        if (record_storeSecond(world, &s)) return;
        int checked = 0;
        int d = botwatch_catchUp(world, &checked);
        if (!checking) return;
        secondsChecked += checked;
        if (d) {
            mismatches += d;
            say("replay of player %d, second %d: %d fields out of step", world.turn, s.n, d);
        }
    }

    int sendSecond(int n) {
        if (!opt.fast) {
            // A second of game time: shorter when tests speed the clocks up.
            double due = turnStart + (n + 1) * 1000.0 / timescale_factor();
            double wait = due - nowMs();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
        }
        char head[RECORD_BUFSIZE], snap[RECORD_BUFSIZE];
        TurnRecord rec;
        record_take(world, &rec);
        int a = record_secondHead(world, head, n);
        int b = record_secondSnapshot(snap, &rec);
        if (a < 0 || b < 0) return 0;
        return botconn_send(&conn, head, a) || botconn_send(&conn, snap, b);
    }

    // The hook is a static function without a this pointer, so it finds the bot through current
    // and reports a failed send through sendFailed, which onGoTurn looks at after each frame.
    static Bot *current;
    static int sendFailed;
    static void secondHook(int n) {
        if (!sendFailed && current->sendSecond(n)) sendFailed = 1;
    }

    int onGoTurn() {
        if (!readTurn()) return -1;
        me = world.turn;
        world.doTheJob = 1;
        BotPlannerConfig cfg;
        cfg.level = opt.level;
        cfg.seed = opt.seed;
        cfg.workers = opt.workers;
        long before = 0;
        for (int p = 0; p < GAME_PLAYERS; p++)
            for (int b = 0; b < GAME_BALLS; b++)
                if (p != me && world.players[p].used && world.players[p].inGame && world.players[p].balls[b].alive)
                    before += world.players[p].balls[b].health;
        BotChoice c = bot_plan(cfg, turns);
        planMs.push_back(c.ms);
        turnStart = nowMs();
        // Play the chosen keys for real, sending each second as it is done.
        current = this;
        sendFailed = 0;
        botturn_begin(world);
        for (int f = 0;; f++) {
            const char *k = f < (int)c.keys.size() ? c.keys[f].c_str() : ".";
            if (botturn_frame(world, k, secondHook)) break;
            if (sendFailed || stopSignal) break;
        }
        world.doTheJob = 0;
        if (sendFailed) return closed();
        if (stopSignal) return stopped();
        char sync[RECORD_BUFSIZE];
        int n = record_sync(world, sync);
        if (n < 0 || botconn_send(&conn, sync, n)) return closed();
        checkCoords = 1;
        long after = 0;
        for (int p = 0; p < GAME_PLAYERS; p++)
            for (int b = 0; b < GAME_BALLS; b++)
                if (p != me && world.players[p].used && world.players[p].inGame && world.players[p].balls[b].alive)
                    after += std::max(0, world.players[p].balls[b].y < 0 ? 0 : world.players[p].balls[b].health);
        turns++;
        dealt += before - after;
        say("turn %d: planned %.0f ms, %d candidates, score %.1f, dealt %ld, fired %d, crate %d, moved %d, "
            "armed %d, reach %d%s",
            turns, c.ms, c.candidates, c.outcome.score, before - after, c.outcome.fired, c.outcome.crate,
            c.outcome.moved, c.outcome.armed, c.reach,
            world.gametype == 4 ? (", finish distance " + std::to_string((int)c.outcome.finishDist)).c_str() : "");
        if (opt.verbose) say("  plan: %s", bot_describe(c.plan).c_str());
        return -1;
    }

    int onGameEnd() {
        int w = -1;
        num(1, &w);
        record_applyGameEnd(world);
        if (played) return finish(w);
        // Joined while a game ran: take part in the next one.
        sentReady = 0;
        readyUp();
        return -1;
    }

    int loop() {
        int r = handshake();
        if (r >= 0) return r;
        for (;;) {
            r = botconn_receive(&conn, -1);
            if (r != NET_OK) return framing(r);
            int res = -1;
            switch (kindIn(NET_CLIENT_JOINED)) {
            case NetMsg::Error: res = serverSaid(); break;
            case NetMsg::State:
                onState();
                if (!world.gameInProgress) readyUp();
                break;
            case NetMsg::GameStart: onGameStart(); break;
            case NetMsg::Coords: onCoords(); break;
            case NetMsg::Turn: onTurn(); break;
            case NetMsg::GoTurn: res = onGoTurn(); break;
            case NetMsg::Relayed: onSecond(); break;
            case NetMsg::GameEnd: res = onGameEnd(); break;
            case NetMsg::Spec:  // a game runs: watch it, join the next
            case NetMsg::Said:
            case NetMsg::Renamed:
            case NetMsg::Connected:
            case NetMsg::Disconnected:
            case NetMsg::WentIngame:
            case NetMsg::WentSpectator:
            case NetMsg::WentReady:
            case NetMsg::WentUnready:
            case NetMsg::Cow:
            case NetMsg::RconWrongPassword:
                break;  // nothing for a bot to do
            default: res = incompatible(); break;
            }
            if (res >= 0) return res;
        }
    }
};

Bot *Bot::current;
int Bot::sendFailed;

void usage() {
    std::fprintf(stderr,
                 "usage: tarnwick bot [--level easy|normal|hard] [--name NAME] [--seed N] [--workers N] [--verbose] "
                 "[--fast] HOST [PORT]\n"
                 "  --level   how well it plays (default normal)\n"
                 "  --name    player name (default \"Bot\")\n"
                 "  --seed    seed of its plans: the same seed plays the same game (default 1)\n"
                 "  --workers plans tried side by side, 1..16 (default: the processor count, at most 4)\n"
                 "  --verbose print the plan and its score every turn\n"
                 "  --fast    send each second as soon as it is played, not once a second\n"
                 "  PORT      default 22200\n"
                 "A server with a password: put it in the environment as TARNWICK_BOT_PASSWORD.\n");
}

} // namespace

// Fills in the defaults, then lets the arguments overwrite them. An option that lacks its value,
// such as a final "--seed", misses its own branch and is refused by the one for unknown options.
int bot_parseArgs(int argc, char **argv, BotOptions *o) {
    std::memset(o, 0, sizeof *o);
    o->level = BOT_NORMAL;
    misc_copy(o->name, "Bot");
    o->seed = 1;
    o->port = NET_PORT;
    unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may give 0 when the count is unknown, which becomes 1 worker; 16 cores
    // become 4.
    o->workers = cores == 0 ? 1 : cores > 4 ? 4 : (int)cores;
    int positional = 0;
    for (int i = 0; i < argc; i++) {
        const char *a = argv[i];
        bool hasNext = i + 1 < argc;
        if (!std::strcmp(a, "--level") && hasNext) {
            o->level = bot_parseLevel(argv[++i]);
            if (o->level < 0) {
                usage();
                return 1;
            }
        } else if (!std::strcmp(a, "--name") && hasNext) {
            misc_copy(o->name, argv[++i]);
            if (!o->name[0]) misc_copy(o->name, "Bot");
        } else if (!std::strcmp(a, "--seed") && hasNext) {
            o->seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(a, "--workers") && hasNext) {
            char *end = nullptr;
            long w = std::strtol(argv[++i], &end, 10);
            // *end catches trailing text, so "4x" is refused; an empty argument reads as 0 and
            // fails the range.
            if (!end || *end || w < 1 || w > 16) {
                usage();
                return 1;
            }
            o->workers = (int)w;
        } else if (!std::strcmp(a, "--verbose")) {
            o->verbose = 1;
        } else if (!std::strcmp(a, "--fast")) {
            o->fast = 1;
        } else if (a[0] == '-') {
            usage();
            return 1;
        } else if (positional == 0) {
            misc_copy(o->host, a);
            positional++;
        } else if (positional == 1) {
            char *end = nullptr;
            long p = std::strtol(a, &end, 10);
            if (!end || *end || p < 1 || p > 65535) {
                usage();
                return 1;
            }
            o->port = (int)p;
            positional++;
        } else {
            usage();
            return 1;
        }
    }
    if (positional == 0) {
        usage();
        return 1;
    }
    return 0;
}

int bot_run(const BotOptions &o) {
    Bot bot(o);
    bot.conn.stop = &stopSignal;
    int r = bot.loop();
    // Leaving a running game on purpose, as the game's own client does:
    // SPECTATOR, which a server ignores during a game, tells it not to hold
    // the team for a rejoin as it does when a connection drops.
    if (bot.joined && world.gameInProgress && bot.conn.fd >= 0) bot.sendSimple(NetMsg::Spectator);
    botconn_finish(&bot.conn, 1000);
    if (bot.map) map_unload(bot.map);
    world.map = nullptr;
    return r;
}

int bot_main(int argc, char **argv) {
    BotOptions o;
    if (bot_parseArgs(argc, argv, &o)) return 2;
    // A stop asked for by a signal lets the bot leave in order; a second
    // one ends it at once.
    struct sigaction stop;
    std::memset(&stop, 0, sizeof stop);
    stop.sa_handler = onStopSignal;
    stop.sa_flags = SA_RESETHAND;  // and no SA_RESTART: a blocked call returns
    sigemptyset(&stop.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &stop, nullptr);
    int r = bot_run(o);
    // Ended by the signal, as the one who sent it expects.
    if (stopSignal) {
        signal(stopSignal, SIG_DFL);
        raise(stopSignal);
    }
    return r;
}
