// The server's referee on the real dedicated server: turns played for real
// by a test peer that steps its own copy of the world, honestly or with
// edited records. What the watchers receive and the next COORDS must be
// what the keys did, whatever the records claim; sv_referee 2 removes a
// player who keeps lying; sv_referee 0 relays as sent (the relay's own
// tests run with it); sv_results writes one JSON line per game.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/commands.h"
#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "game/snapshot.h"
#include "map/map.h"
#include "record/apply.h"
#include "record/record.h"
#include "net/socket.h"
#include "server/server.h"
#include "support/test_client.h"
#include "support/test_game.h"
#include "support/test_server.h"
#include "support/test_util.h"
#include "support/world_fixture.h"

namespace {

[[maybe_unused]] const int timeScale = test_timeScale(5);

std::string mapsDir() { return std::string(TARNWICK_FIXTURES) + "/server/maps"; }

std::vector<std::string> linesOf(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// Turns played as a client plays them: the peer's own world, set up from
// the messages of the game, stepped by the turn driver from a key script.
struct Play {
    Map map = {};
    World w;
    std::vector<std::vector<std::string>> seconds;  // SECOND messages as lines
    std::vector<std::string> sync;

    ~Play() { map_release(&map); }
    bool load(const char *name) {
        std::string text = test_readFile(mapsDir() + "/" + name + ".twm");
        return map_parse(text.data(), text.size(), &map) == MAP_OK;
    }
    void start(int players, int timelimit, const TestMessage &coords) {
        w = world_inGame(&map, timelimit);
        for (int p = 0; p < players; p++) {
            w.players[p].used = w.players[p].inGame = w.players[p].ready = 1;
            std::snprintf(w.players[p].name, sizeof w.players[p].name, "P%d", p);
        }
        this->coords(coords);
    }
    void coords(const TestMessage &m) {
        std::vector<const char *> l;
        for (const std::string &s : m.lines) l.push_back(s.c_str());
        RecordCoords c;
        ASSERT_EQ(record_readCoords(l.data(), (int)l.size(), &c), 0) << m.str();
        record_applyCoords(w, c);
    }
    // The turn of t, keys from script(frame); fills seconds and sync.
    void turn(const TestTurn &t, const std::function<const char *(int)> &script) {
        std::vector<std::string> go = {"GO TURN", std::to_string(t.player), std::to_string(t.ball),
                                       std::to_string(t.wind)};
        if (t.kind >= 0)
            for (int v : {t.x, t.y, t.kind}) go.push_back(std::to_string(v));
        std::vector<const char *> l;
        for (const std::string &s : go) l.push_back(s.c_str());
        ASSERT_EQ(record_applyTurn(w, l.data(), (int)l.size()), 0);
        w.frame = 0;
        w.prepare = 0;
        w.doTheJob = 1;
        seconds.clear();
        sync.clear();
        struct Ctx {
            Play *self;
            const std::function<const char *(int)> *script;
        } ctx{this, &script};
        GameKeySource keys{[](void *c, char (&k)[8]) {
                               Ctx &x = *static_cast<Ctx *>(c);
                               std::snprintf(k, sizeof k, "%s", (*x.script)(x.self->w.frame));
                           },
                           &ctx};
        GameTurnHooks hooks{[](void *c, const World &at, int n) {
                                Ctx &x = *static_cast<Ctx *>(c);
                                char head[RECORD_BUFSIZE], snap[RECORD_BUFSIZE];
                                TurnRecord rec;
                                record_take(at, &rec);
                                record_secondHead(at, head, n);
                                record_secondSnapshot(snap, &rec);
                                x.self->seconds.push_back(linesOf(std::string(head) + snap));
                            },
                            [](void *c, const World &at) {
                                Ctx &x = *static_cast<Ctx *>(c);
                                char buf[RECORD_BUFSIZE];
                                record_sync(at, buf);
                                x.self->sync = linesOf(buf);
                            },
                            nullptr, &ctx};
        GameEvents events;
        for (int guard = 0; guard < 5000 && w.doTheJob; guard++) game_step(w, &keys, events, &hooks);
    }
};

// Snapshot line of player p ball b's health / x in a SECOND's lines.
size_t healthLine(int p, int b) { return 2 + RECORD_KEYS + (size_t)(p * GAME_BALLS + b) * 5; }
size_t xLine(int p, int b) { return healthLine(p, b) + 1; }
// ... and field f (0 active, 1 boomTime, 2 fuse, ..., 4 x) of weapon slot w.
size_t weaponLine(int w, int f) {
    return 2 + RECORD_KEYS + (size_t)(GAME_PLAYERS * GAME_BALLS * GAME_SNAPSHOT_BALL_FIELDS) +
           (size_t)(w * GAME_SNAPSHOT_WEAPON_FIELDS + f);
}

// A strict reader of one JSON value: true when `text` is exactly one.
struct Json {
    const std::string &t;
    size_t i = 0;
    void ws() {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) i++;
    }
    bool lit(const char *w) {
        size_t n = std::strlen(w);
        if (t.compare(i, n, w) != 0) return false;
        i += n;
        return true;
    }
    bool str() {
        if (i >= t.size() || t[i] != '"') return false;
        for (i++; i < t.size(); i++) {
            unsigned char c = (unsigned char)t[i];
            if (c < 0x20) return false;
            if (c == '"') {
                i++;
                return true;
            }
            if (c == '\\') {
                i++;
                if (i >= t.size() || !std::strchr("\"\\/bfnrtu", t[i])) return false;
                if (t[i] == 'u') {
                    for (int k = 0; k < 4; k++)
                        if (++i >= t.size() || !std::isxdigit((unsigned char)t[i])) return false;
                }
            }
        }
        return false;
    }
    bool num() {
        size_t s = i;
        if (i < t.size() && t[i] == '-') i++;
        while (i < t.size() && std::isdigit((unsigned char)t[i])) i++;
        return i > s && std::isdigit((unsigned char)t[i - 1]);
    }
    bool value() {
        ws();
        if (i >= t.size()) return false;
        bool ok;
        if (t[i] == '{' || t[i] == '[') {
            char close = t[i] == '{' ? '}' : ']';
            bool object = t[i] == '{';
            i++;
            ws();
            if (i < t.size() && t[i] == close) {
                i++;
                return true;
            }
            for (;;) {
                ws();
                if (object) {
                    if (!str()) return false;
                    ws();
                    if (!lit(":")) return false;
                }
                if (!value()) return false;
                ws();
                if (lit(",")) continue;
                if (i < t.size() && t[i] == close) {
                    i++;
                    return true;
                }
                return false;
            }
        }
        if (t[i] == '"') ok = str();
        else if (t[i] == 't') ok = lit("true");
        else if (t[i] == 'f') ok = lit("false");
        else if (t[i] == 'n') ok = lit("null");
        else ok = num();
        ws();
        return ok;
    }
    static bool valid(const std::string &text) {
        Json j{text};
        return j.value() && j.i == text.size();
    }
};

const char *rightThenStill(int frame) { return frame < 60 ? "R" : "."; }

struct Game {
    TestServer server;
    TestClient c[2];
    TestClient *p[2] = {&c[0], &c[1]};
    TestTurn turn;
    TestMessage coords;
    Play play;

    ~Game() {
        if (::testing::Test::HasFailure()) std::fprintf(stderr, "--- server log:\n%s\n", server.output().c_str());
    }
    bool open(std::vector<std::string> config) {
        config.push_back("sv_map tiny");
        config.push_back("sv_max_players 2");
        config.push_back("sv_balls 1");
        config.push_back("sv_timelimit 5");
        if (!server.start(TARNWICK_BIN, config, mapsDir())) return false;
        return join(server.port);
    }
    // The two players join the server on `port` and start the game.
    bool join(int port) {
        if (!play.load("tiny")) return false;
        if (!test_joinPlayers(p, 2, port, test_mapFingerprint(mapsDir() + "/tiny.twm"))) return false;
        if (!test_startGame(p, 2, &turn, &coords)) return false;
        play.start(2, 5, coords);
        return true;
    }
    TestClient &player() { return *p[turn.client]; }
    TestClient &watcher() { return *p[1 - turn.client]; }
    // The watcher's copy of every SECOND of the turn, then the next turn
    // (its COORDS applied to the peer's world). False at GAME END.
    bool relayed(std::vector<TestMessage> *got, TestMessage *nextCoords = nullptr) {
        for (size_t i = 0; i < play.seconds.size(); i++) {
            TestMessage m;
            if (!watcher().expect("SECOND", &m)) return false;
            got->push_back(m);
        }
        std::vector<std::vector<TestMessage>> skipped;
        bool more = test_readTurn(p, 2, &turn, &skipped);
        for (const TestMessage &m : skipped[0])
            if (m.name() == "COORDS") {
                play.coords(m);
                if (nextCoords) *nextCoords = m;
            }
        return more;
    }
};

TEST(ServerReferee, HonestTurnsAreRelayedByteForByteAndNothingIsReplaced) {
    Game g;
    ASSERT_TRUE(g.open({"sv_referee 1"}));
    for (int t = 0; t < 4; t++) {
        g.play.turn(g.turn, rightThenStill);
        ASSERT_GE(g.play.seconds.size(), 2u);
        for (const auto &s : g.play.seconds) ASSERT_TRUE(g.player().send(s));
        ASSERT_TRUE(g.player().send(g.play.sync));
        std::vector<TestMessage> got;
        std::vector<std::vector<std::string>> sent = g.play.seconds;
        ASSERT_TRUE(g.relayed(&got));
        for (size_t i = 0; i < sent.size(); i++) EXPECT_EQ(got[i].lines, sent[i]) << "turn " << t << " second " << i;
    }
    EXPECT_EQ(g.server.countOutput("referee:"), 0) << g.server.output();
}

// The turn player sends the forged seconds and a SYNC that lies too (the
// other team's first ball dead; the turn is already over by the replay):
// the watcher gets the honest seconds, and the next COORDS the real health.
void sendForgedTurn(Game &g, const std::vector<std::vector<std::string>> &honest,
                    const std::vector<std::vector<std::string>> &forged, int other, TestBalls *balls) {
    for (const auto &s : forged) ASSERT_TRUE(g.player().send(s));
    std::vector<std::string> sync = g.play.sync;
    sync[1 + other * GAME_BALLS * 3] = "0";
    ASSERT_TRUE(g.player().send(sync));
    std::vector<TestMessage> got;
    TestMessage coords;
    ASSERT_TRUE(g.relayed(&got, &coords));
    for (size_t i = 0; i < honest.size(); i++) EXPECT_EQ(got[i].lines, honest[i]) << "second " << i;
    ASSERT_TRUE(test_readCoords(coords, balls));
    EXPECT_EQ(balls->health[other][0], g.play.w.players[other].balls[0].health);
    EXPECT_GT(balls->health[other][0], 0);
}

TEST(ServerReferee, AForgedSnapshotNeverReachesTheWatcherNorTheNextCoords) {
    Game g;
    ASSERT_TRUE(g.open({"sv_referee 1"}));
    const int me = g.turn.player, other = 1 - me;
    g.play.turn(g.turn, rightThenStill);
    std::vector<std::vector<std::string>> honest = g.play.seconds;
    std::vector<std::vector<std::string>> forged = honest;
    // Every second the other team dead, but second 2: the own ball far away.
    for (auto &s : forged) s[healthLine(other, 0)] = "0";
    forged[2][healthLine(other, 0)] = honest[2][healthLine(other, 0)];
    forged[2][xLine(me, 0)] = std::to_string(test_floatBits(1234.5f));
    TestBalls balls;
    sendForgedTurn(g, honest, forged, other, &balls);
    if (HasFatalFailure()) return;
    EXPECT_EQ(test_floatBits(balls.x[me][0]), test_floatBits(g.play.w.players[me].balls[0].x));
    // The log keeps colour codes or not by where it goes: the name is
    // followed by a colour reset ("P1^0 turn") in some.
    EXPECT_TRUE(g.server.waitOutput("referee: P" + std::to_string(me)));
    std::string line = " turn 1 second 0: ball " + std::to_string(other) + ".0 health 0 claimed, " +
                       honest[0][healthLine(other, 0)] + " replayed";
    EXPECT_TRUE(g.server.waitOutput(line)) << line;
    // The first field that differs, in wire order.
    EXPECT_TRUE(g.server.waitOutput("second 2: ball " + std::to_string(me) + ".0 x 1234.5 claimed"));
    EXPECT_EQ(g.server.countOutput("referee:"), (int)honest.size());
}

TEST(ServerReferee, EditedWeaponSlotsNeverReachTheWatcher) {
    Game g;
    ASSERT_TRUE(g.open({"sv_referee 1"}));
    g.play.turn(g.turn, rightThenStill);
    ASSERT_GE(g.play.seconds.size(), 3u);
    const std::vector<std::vector<std::string>> honest = g.play.seconds;
    // Nothing was thrown: every slot is empty in the honest records.
    struct Edit {
        size_t second;
        int slot, field;
        std::string value;
        std::string logged;  // what the log names and claims
    } edits[] = {
        {0, 0, 0, "1", "second 0: weapon 0 active 1 claimed, 0 replayed"},
        {1, 3, 2, "77", "second 1: weapon 3 fuse 77 claimed, 0 replayed"},
        {2, 4, 4, std::to_string(test_floatBits(-640.25f)), "second 2: weapon 4 x -640.25 claimed, 0 replayed"},
    };
    std::vector<std::vector<std::string>> forged = honest;
    for (const Edit &e : edits) {
        ASSERT_EQ(forged[e.second][weaponLine(e.slot, e.field)], "0");
        forged[e.second][weaponLine(e.slot, e.field)] = e.value;
    }
    for (const auto &s : forged) ASSERT_TRUE(g.player().send(s));
    ASSERT_TRUE(g.player().send(g.play.sync));
    std::vector<TestMessage> got;
    ASSERT_TRUE(g.relayed(&got));
    for (size_t i = 0; i < honest.size(); i++) EXPECT_EQ(got[i].lines, honest[i]) << "second " << i;
    for (const Edit &e : edits) EXPECT_TRUE(g.server.waitOutput(e.logged)) << e.logged;
    EXPECT_EQ(g.server.countOutput("referee:"), 3);
}

// While the server plays a second on its own world, the others' messages
// are served; everything still reaches the watcher in the order the server
// took it: each SECOND whole and as the keys made it, the turn's player's
// chat after the second he sent before it, the watcher's own chat in order.
TEST(ServerReferee, ChatDuringTheReplaysArrivesInTheOrderItWasTaken) {
    Game g;
    ASSERT_TRUE(g.open({"sv_referee 1"}));
    g.play.turn(g.turn, rightThenStill);
    const size_t n = g.play.seconds.size();
    std::vector<std::string> burst;
    for (size_t i = 0; i < n; i++) {
        ASSERT_TRUE(g.player().send(g.play.seconds[i]));
        ASSERT_TRUE(g.player().send({"SAY", "after " + std::to_string(i)}));
        // The watcher talks meanwhile, as fast as it can write.
        for (int k = 0; k < 4; k++) ASSERT_TRUE(g.watcher().send({"SAY", "w" + std::to_string(i * 4 + k)}));
    }
    ASSERT_TRUE(g.player().send(g.play.sync));
    size_t seconds = 0, said = 0;
    int watcherSaid = 0;
    bool nextTurn = false;  // the turn has ended: the next one began
    while (seconds < n || said < n || watcherSaid < (int)n * 4) {
        TestMessage m;
        ASSERT_TRUE(g.watcher().recv(&m)) << seconds << " " << said << " " << watcherSaid;
        if (m.name() == "SECOND") {
            ASSERT_LT(seconds, n);
            EXPECT_EQ(m.lines, g.play.seconds[seconds]) << "second " << seconds;
            EXPECT_EQ(said, seconds) << "SECOND " << seconds << " came after the chat that followed it";
            seconds++;
        } else if (m.name() == "SAY" && m.lines.size() == 3 && m.lines[2].rfind("after ", 0) == 0) {
            EXPECT_EQ(m.lines[2], "after " + std::to_string(said));
            said++;
            EXPECT_EQ(said, seconds) << m.lines[2] << " came before its SECOND";
        } else if (m.name() == "SAY" && m.lines.size() == 3) {
            EXPECT_EQ(m.lines[2], "w" + std::to_string(watcherSaid));
            watcherSaid++;
        } else if (m.name() == "TURN" || m.name() == "GO TURN") {
            EXPECT_EQ(seconds, n) << "the next turn began before the last second";
            nextTurn = true;
        }
    }
    if (!nextTurn) {
        EXPECT_TRUE(g.watcher().expect("GO TURN")) << "the turn never ended";
    }
    EXPECT_EQ(g.server.countOutput("referee:"), 0) << g.server.output();
}

// A hosted game's server, started as the menus' Host starts it: on a thread
// of this process, with the host's own client (here the first peer to join)
// one of the players. Its world is its own: the forged records of either
// player never reach the other, and the log says so.
struct Hosted {
    std::thread thread;
    std::atomic<int> done{0};
    std::string dir;
    static std::mutex startedMutex;
    static std::condition_variable startedCv;
    static int started;

    bool start() {
        commands_resetDefaults();
        misc_copy(commands_sv_map, "tiny");
        commands_sv_balls = 1;
        commands_sv_max_players = 2;
        commands_sv_timelimit = 5;
        // On 127.0.0.1 only, as the menus host a game with computer players:
        // no router is asked for a port, no network hears of the game.
        server_loopbackOnly = 1;
        char tmpl[] = "/tmp/tw_hosted_XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        if (symlink(mapsDir().c_str(), (dir + "/maps").c_str()) != 0 || chdir(dir.c_str()) != 0) return false;
        server_started = [] {
            std::lock_guard<std::mutex> lock(startedMutex);
            started++;
            startedCv.notify_all();
        };
        int before;
        {
            std::lock_guard<std::mutex> lock(startedMutex);
            before = started;
        }
        thread = std::thread([this] {
            server_thread(1);
            done = 1;
        });
        std::unique_lock<std::mutex> lock(startedMutex);
        startedCv.wait(lock, [before] { return started != before; });
        return !server_startFailed && !done.load();
    }
    // The console holds a line with `text` (it is the process's own log).
    static bool logged(const std::string &text) {
        for (int tries = 0; tries < TEST_WAIT_MS / 10; tries++) {
            console_lock();
            bool found = false;
            for (int i = 0; i < CONSOLE_LINES && !found; i++)
                if (const char *line = console_line(i)) found = std::strstr(line, text.c_str()) != nullptr;
            console_unlock();
            if (found) return true;
            usleep(10000);
        }
        return false;
    }
    ~Hosted() {
        if (!done.load() && !server_startFailed) {
            // The test failed before its host left: a first connection of
            // its own is the host, and its leave stops the server.
            TestClient c;
            if (c.connect(server_listenPort)) c.close();
        }
        if (thread.joinable()) thread.join();
        server_loopbackOnly = 0;
        if (!dir.empty() && chdir("/tmp") == 0 && std::system(("rm -rf '" + dir + "'").c_str()) != 0) {
        }
    }
};
std::mutex Hosted::startedMutex;
std::condition_variable Hosted::startedCv;
int Hosted::started = 0;

TEST(ServerReferee, AHostedGamesServerRelaysWhatTheKeysDid) {
    net_init();
    Hosted h;
    ASSERT_TRUE(h.start());
    Game g;
    ASSERT_TRUE(g.join(server_listenPort));
    const int me = g.turn.player, other = 1 - me;
    g.play.turn(g.turn, rightThenStill);
    const std::vector<std::vector<std::string>> honest = g.play.seconds;
    std::vector<std::vector<std::string>> forged = honest;
    for (auto &s : forged) s[healthLine(other, 0)] = "0";
    forged[1][weaponLine(2, 0)] = "1";
    TestBalls balls;
    sendForgedTurn(g, honest, forged, other, &balls);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Hosted::logged(" turn 1 second 0: ball " + std::to_string(other) + ".0 health 0 claimed, " +
                               honest[0][healthLine(other, 0)] + " replayed"));
    EXPECT_TRUE(Hosted::logged(" turn 1 second 1: ball " + std::to_string(other) + ".0 health 0 claimed"));
    // The host leaves: his server stops.
    g.c[0].close();
    g.c[1].close();
    for (int i = 0; i < TEST_WAIT_MS / 10 && !h.done.load(); i++) usleep(10000);
    EXPECT_TRUE(h.done.load());
}

TEST(ServerReferee, AnEarlyLyingSyncEndsTheTurnFromTheServersState) {
    Game g;
    ASSERT_TRUE(g.open({"sv_referee 1"}));
    const int me = g.turn.player, other = 1 - me;
    g.play.turn(g.turn, rightThenStill);
    // Two honest seconds, then a SYNC of where they left every ball, except
    // that it says the other team died.
    for (int i = 0; i < 2; i++) ASSERT_TRUE(g.player().send(g.play.seconds[(size_t)i]));
    const std::vector<std::string> &at = g.play.seconds[1];
    std::vector<std::string> sync = {"SYNC"};
    for (int q = 0; q < GAME_PLAYERS; q++)
        for (int b = 0; b < GAME_BALLS; b++)
            for (size_t k = 0; k < 3; k++) sync.push_back(at[healthLine(q, b) + k]);
    const std::string replayed = sync[1 + (size_t)other * GAME_BALLS * 3];
    sync[1 + (size_t)other * GAME_BALLS * 3] = "0";
    ASSERT_TRUE(g.player().send(sync));
    TestMessage m;
    for (int i = 0; i < 2; i++) ASSERT_TRUE(g.watcher().expect("SECOND", &m));
    std::vector<std::vector<TestMessage>> skipped;
    ASSERT_TRUE(test_readTurn(g.p, 2, &g.turn, &skipped));
    TestBalls balls;
    bool seen = false;
    for (const TestMessage &c : skipped[0])
        if (c.name() == "COORDS") seen = test_readCoords(c, &balls);
    ASSERT_TRUE(seen);
    EXPECT_EQ(std::to_string(balls.health[other][0]), replayed);
    EXPECT_TRUE(g.server.waitOutput("referee: P" + std::to_string(me)));
    EXPECT_TRUE(g.server.waitOutput(" turn 1 end: ball " + std::to_string(other) + ".0 health 0 claimed, " + replayed +
                                    " replayed"));
    EXPECT_EQ(g.server.countOutput("referee:"), 1);
}

TEST(ServerReferee, WithRefereeTwoTheThirdForgedRecordRemovesThePlayer) {
    Game g;
    ASSERT_TRUE(g.open({"sv_referee 2", "sv_results results.jsonl"}));
    const int other = 1 - g.turn.player;
    TestClient &cheat = g.player();
    TestClient &honest = g.watcher();
    g.play.turn(g.turn, rightThenStill);
    ASSERT_GE(g.play.seconds.size(), 3u);
    for (auto &s : g.play.seconds) s[healthLine(other, 0)] = "0";
    for (const auto &s : g.play.seconds) cheat.send(s);
    std::vector<TestMessage> before;
    ASSERT_TRUE(cheat.waitClosed(TEST_WAIT_MS, &before));
    bool error = false;
    for (const TestMessage &m : before)
        if (m.name() == "ERROR" && m.lines.size() == 2 && m.lines[1] == "Your turn records do not match your keys.")
            error = true;
    EXPECT_TRUE(error);
    ASSERT_TRUE(honest.expect("DISCONNECTED"));
    // The last team left wins.
    TestMessage end;
    ASSERT_TRUE(honest.expect("GAME END", &end));
    EXPECT_EQ(end.num(1), other);
    EXPECT_EQ(g.server.countOutput("turn 1 second"), 3);
    // The results: one whole line, valid JSON, the winner as announced.
    // Written before GAME END went out.
    std::string results = g.server.readFile("results.jsonl");
    ASSERT_FALSE(results.empty());
    ASSERT_EQ(results.back(), '\n');
    results.pop_back();
    EXPECT_EQ(results.find('\n'), std::string::npos) << results;
    EXPECT_TRUE(Json::valid(results)) << results;
    const std::string won = "P" + std::to_string(other);
    EXPECT_NE(results.find("\"winner\":" + std::to_string(other) + ",\"winnerName\":\"" + won + "\",\"draw\":false"),
              std::string::npos)
        << results;
    EXPECT_NE(results.find("\"map\":\"tiny\""), std::string::npos) << results;
    EXPECT_NE(results.find("\"name\":\"P0\""), std::string::npos) << results;
    EXPECT_NE(results.find("\"name\":\"P1\""), std::string::npos) << results;
    EXPECT_NE(results.find("\"turns\":1,\"replaced\":true}"), std::string::npos) << results;
    for (const char *bad : {"{", "{\"a\":}", "[1,]", "\"x", "{\"a\":1}}"}) EXPECT_FALSE(Json::valid(bad)) << bad;
}

TEST(ServerReferee, RefereeZeroRelaysAForgedSnapshotAsItCame) {
    Game g;
    ASSERT_TRUE(g.open({"sv_referee 0"}));
    const int other = 1 - g.turn.player;
    g.play.turn(g.turn, rightThenStill);
    for (auto &s : g.play.seconds) s[healthLine(other, 0)] = "0";
    for (const auto &s : g.play.seconds) ASSERT_TRUE(g.player().send(s));
    for (const auto &s : g.play.seconds) {
        TestMessage m;
        ASSERT_TRUE(g.watcher().expect("SECOND", &m));
        EXPECT_EQ(m.lines, s);
    }
    EXPECT_EQ(g.server.countOutput("referee:"), 0);
}

}  // namespace
