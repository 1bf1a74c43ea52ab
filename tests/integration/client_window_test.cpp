// Two real tarnwick programs, each in a window of its own virtual display
// (Xvfb) with dummy audio, join a dedicated server through the menus, ready
// up with F1 and F3 from xdotool and play turns through the real main loop
// (the countdown and the time limit run out by themselves). A spectator
// speaking the protocol from inside the test watches every message. When
// enough turns have passed, Bob's program is closed; at the end of Alice's
// turn the server ends the game with Alice as the winner. At exit each
// program reports how many seconds it replayed and how many snapshot fields
// its replay got wrong: that figure must be 0.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "map/map.h"
#include "support/test_display.h"
#include "support/test_peer.h"
#include "support/test_util.h"

namespace {

// The programs' clocks run five times faster: the same game in a fifth of the time.
[[maybe_unused]] const int timeScale = test_timeScale(5);


using Lines = std::vector<std::string>;

pid_t spawn(const std::string &dir, const std::vector<std::string> &args, const std::vector<std::string> &env,
            const std::string &log, int extraFd = -1) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        int l = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(l, 1);
        dup2(l, 2);
        if (extraFd >= 0) dup2(extraFd, 3);
        for (auto &e : env) putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t &pid, int sig = SIGKILL) {
    if (pid <= 0) return;
    kill(pid, sig);
    for (int i = 0; i < 200; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(50000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Runs a command line, output discarded; its exit status.
int run(const std::string &cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// One player's program on a display of its own.
struct Player {
    std::string name, dir;
    TestDisplay x;
    pid_t game = -1;
    std::string display;

    // A first start writes the configuration file; a later one (again)
    // keeps the file as the program left it.
    bool start(const std::string &base, const std::string &playerName, int port, bool again = false) {
        name = playerName;
        dir = base + "/" + name;
        if (!again) {
            mkdir(dir.c_str(), 0700);
            for (const char *d : {"maps", "graphics", "sounds"})
                if (symlink((std::string(TARNWICK_DATA_DIR) + "/" + d).c_str(), (dir + "/" + d).c_str()) != 0)
                    return false;
            std::ofstream cfg(dir + "/config.cfg");
            cfg << "name " << name << "\ncl_hostname 127.0.0.1\ncl_port " << port
                << "\nvd_width 800\nvd_height 600\nvd_fullscreen 0\n";
            cfg.close();
        }
        if (x.pid <= 0 && !x.start("800x600x24", dir + "/xvfb.log")) {
            ADD_FAILURE() << name << ": " << x.error;
            return false;
        }
        display = x.name;
        game = spawn(dir, {TARNWICK_BIN, "-c", "config.cfg"}, {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"},
                     dir + "/game.log");
        return true;
    }
    // From the main menu to the server's lobby; false when it did not connect.
    bool join() {
        if (!waitLog("Initializing console...")) return false;
        usleep(1500000);
        click(400, 275);  // main menu: Join game
        // Click again if the first one was lost while the join screen came
        // up (a miss on Cancel goes back to the main menu, where the same
        // point is Join game).
        for (int attempt = 0; attempt < 4; attempt++) {
            click(465, 270);
            if (waitLog("  client: connected to 127.0.0.1.", 8000)) return true;
        }
        return false;
    }
    std::string log() const { return test_readFile(dir + "/game.log"); }
    bool waitLog(const std::string &text, int ms = 60000) {
        for (int i = 0; i < ms / 50; i++) {
            if (log().find(text) != std::string::npos) return true;
            usleep(50000);
        }
        return false;
    }
    int xdo(const std::string &args) { return run("DISPLAY=" + display + " xdotool " + args); }
    // A click at a point of the 800 x 600 drawing space (y up): the menus
    // follow the system pointer over the 800 x 600 window.
    void click(int x, int y) {
        xdo(test_pointAt((float)x, (float)y, 800, 600));
        usleep(300000);
        if (std::getenv("TW_DEBUG_CLICKS")) {
            xdo("key F12");
            usleep(500000);
            static int n = 0;
            run("cp " + test_newestScreenshot(dir) + " " + dir + "/click" + std::to_string(n++) + ".png");
        }
        xdo("click 1");
        usleep(500000);
    }
    void key(const std::string &k) {
        xdo("key " + k);
        usleep(200000);
    }
    ~Player() {
        stop(game);
        x.stop();
        if (::testing::Test::HasFailure()) {
            std::string t = log();
            if (t.size() > 6000) t = t.substr(t.size() - 6000);
            std::fprintf(stderr, "--- %s:\n%s\n", name.c_str(), t.c_str());
        }
    }
};

// A protocol spectator that joins the server on port first, with the
// fingerprint of varlop1.
void watch(TestPeer &spec, int port) {
    for (int i = 0; i < 400 && spec.fd < 0; i++)
        if (!spec.connectTo(port)) usleep(50000);
    ASSERT_GE(spec.fd, 0);
    std::string mapsDir = std::string(TARNWICK_DATA_DIR);
    ASSERT_EQ(0, chdir(mapsDir.c_str()));
    Map *map = map_load("varlop1", 1);
    ASSERT_NE(nullptr, map);
    std::string fingerprint = map->fingerprint;
    map_unload(map);
    EXPECT_TRUE(spec.send({"HELLO"})) << "send";
    ASSERT_EQ("SERVER STATE", spec.read(10000).at(0));
    EXPECT_TRUE(spec.send({"JOIN", "Watcher", fingerprint, "0.18", "0.12"})) << "send";
    ASSERT_EQ("WELCOME", spec.read(10000).at(0));
}

// A process of the test's, stopped when the test is over.
struct Proc {
    pid_t pid;
    ~Proc() { stop(pid); }
};

// A dedicated server on varlop1 in base (maps/, server.cfg, server.log) on
// port, for up to three players with that many balls, seconds per turn and
// health per ball.
pid_t startServer(const std::string &base, int port, int balls, int timelimit,
                  const std::vector<std::string> &env = {}, int health = 100) {
    if (symlink((std::string(TARNWICK_DATA_DIR) + "/maps").c_str(), (base + "/maps").c_str()) != 0) return -1;
    std::ofstream cfg(base + "/server.cfg");
    cfg << "sv_port " << port << "\nsv_map varlop1\nsv_gametype 0\nsv_max_players 3\nsv_max_clients 6\n"
        << "sv_balls " << balls << "\nsv_timelimit " << timelimit << "\nsv_health " << health << "\n";
    cfg.close();
    return spawn(base, {TARNWICK_BIN, "dedicated", "-c", "server.cfg"}, env, base + "/server.log");
}

TEST(ClientWindow, TwoRealProgramsPlayAGameOverADedicatedServerAndReplayInStep) {
    if (!test_haveXvfb()) GTEST_SKIP() << "needs Xvfb and xdotool";
    char tmpl[] = "/tmp/tw_client_win_XXXXXX";
    std::string base = mkdtemp(tmpl);
    int port = test_freePort();
    // The server on the real clock: its time-out for a silent turn (30 s)
    // is counted in real seconds, while a sanitizer build on a busy machine
    // draws the programs' faster frames late; at five times the speed it
    // once ran out before Alice's first second came.
    Proc server{startServer(base, port, 2, 5, {"TARNWICK_TIME_SCALE=1"})};
    ASSERT_GT(server.pid, 0);
    // A protocol spectator: reads every message the server sends it.
    TestPeer spec;
    watch(spec, port);
    if (::testing::Test::HasFatalFailure()) return;

    Player alice, bob;
    ASSERT_TRUE(alice.start(base, "Alice", port));
    ASSERT_TRUE(bob.start(base, "Bob", port));
    for (Player *p : {&alice, &bob}) ASSERT_TRUE(p->join()) << p->name;
    for (Player *p : {&alice, &bob}) p->key("F1");
    for (Player *p : {&alice, &bob}) p->key("F3");

    // Follow the game as the spectator sees it.
    int aliceIndex = -1, turns = 0, seconds = 0, gameEnd = -2;
    bool started = false, bobClosed = false;
    for (int guard = 0; guard < 20000 && gameEnd == -2; guard++) {
        Lines m = spec.read(60000);
        if (m.empty()) break;
        if (m[0] == "STATE")
            for (size_t i = 2; i + 3 < m.size(); i += 4)
                if (m[i + 3] == "Alice") aliceIndex = std::atoi(m[i].c_str());
        if (m[0] == "GAME START") started = true;
        if (m[0] == "SECOND") seconds++;
        if (m[0] == "TURN" && m.size() >= 4) {
            turns++;
            // From the fifth turn on, close Bob while it is Alice's turn.
            if (turns >= 5 && !bobClosed && std::atoi(m[1].c_str()) == aliceIndex) {
                stop(bob.game, SIGTERM);
                bobClosed = true;
            }
        }
        if (m[0] == "GAME END" && m.size() == 2) gameEnd = std::atoi(m[1].c_str());
    }
    EXPECT_TRUE(started);
    EXPECT_GE(turns, 5);
    EXPECT_GT(seconds, 20);
    EXPECT_TRUE(bobClosed);
    EXPECT_EQ(aliceIndex, gameEnd);

    // Alice's screen after the game, for whoever wants to look at it.
    alice.key("F12");
    usleep(500000);
    stop(alice.game, SIGTERM);
    for (Player *p : {&alice, &bob}) {
        SCOPED_TRACE(p->name);
        std::string l = p->log();
        // "  client: <n> seconds replayed, <m> fields out of step."
        size_t at = l.find(" seconds replayed, ");
        ASSERT_NE(std::string::npos, at);
        size_t lineStart = l.rfind("  client: ", at);
        ASSERT_NE(std::string::npos, lineStart);
        int replayed = std::atoi(l.c_str() + lineStart + 10);
        int outOfStep = std::atoi(l.c_str() + at + 19);
        std::fprintf(stderr, "%s: %d seconds replayed, %d fields out of step\n", p->name.c_str(), replayed, outOfStep);
        EXPECT_GT(replayed, 5);
        EXPECT_EQ(0, outOfStep);
        EXPECT_EQ(std::string::npos, l.find("out of step in"));
    }
    EXPECT_NE("", test_newestScreenshot(alice.dir));
    stop(server.pid);
    if (!::testing::Test::HasFailure() && !std::getenv("TW_KEEP")) run("rm -rf '" + base + "'");
    else std::fprintf(stderr, "kept %s\n", base.c_str());
}

// The player rebinds the rope to R in the console of the real program, which
// saves it at exit; the next start loads it and plays: in Alice's turns the
// spectator sees "S" in the key strings of SECOND after R, none after Space.
TEST(ClientWindow, ARebindingSavedAndLoadedShootsTheRopeWithItsKeyOnTheWire) {
    if (!test_haveXvfb()) GTEST_SKIP() << "needs Xvfb and xdotool";
    char tmpl[] = "/tmp/tw_client_bind_XXXXXX";
    std::string base = mkdtemp(tmpl);
    int port = test_freePort();
    // Real time: the keys are pressed by a person's clock. Alice needs two
    // turns, and the computer player may well have two before her second
    // (whoever starts is drawn): with one ball of 100 it sometimes won
    // first. Four balls of 999 each are not all gone after two shots.
    const std::string realTime = "TARNWICK_TIME_SCALE=1";
    Proc server{startServer(base, port, 4, 8, {realTime}, 999)};
    ASSERT_GT(server.pid, 0);

    Player alice;
    ASSERT_TRUE(alice.start(base, "Alice", port));
    ASSERT_TRUE(alice.waitLog("Initializing console..."));
    usleep(1500000);
    alice.key("grave");  // the console
    alice.xdo("type --delay 30 'bind r rope'");
    alice.key("Return");
    alice.xdo("type --delay 30 'unbind space'");
    alice.key("Return");
    alice.key("grave");
    stop(alice.game, SIGTERM);  // a normal end saves the configuration
    std::string saved = test_readFile(alice.dir + "/config.cfg");
    EXPECT_NE(saved.find("\nunbind Space\nbind R rope\n"), std::string::npos) << saved;

    TestPeer spec;
    watch(spec, port);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(alice.start(base, "Alice", port, true));
    ASSERT_TRUE(alice.join());
    alice.key("F1");
    alice.key("F3");
    // The other player: a computer player from the same program.
    Proc bot{spawn(base, {TARNWICK_BIN, "bot", "--fast", "127.0.0.1", std::to_string(port)}, {realTime},
                   base + "/bot.log")};

    // Alice's first turn: Space (now unbound); her second: R, pressed again
    // and again through the turn (it may start only once her program has
    // replayed the turn before).
    int aliceIndex = -1, aliceTurns = 0, turnPlayer = -1;
    int ropeIn[3] = {0, 0, 0};  // key strings with "S" in Alice's turn 1, 2
    int secondsIn[3] = {0, 0, 0};
    auto clock = std::chrono::steady_clock::now;
    auto lastPress = clock();
    bool secondTurnOver = false, gameOver = false;
    for (auto end = clock() + std::chrono::minutes(4); clock() < end && !secondTurnOver && !gameOver;) {
        Lines m = spec.read(100);
        gameOver = !m.empty() && m[0] == "GAME END";
        if (!m.empty() && m[0] == "STATE")
            for (size_t i = 2; i + 3 < m.size(); i += 4)
                if (m[i + 3] == "Alice") aliceIndex = std::atoi(m[i].c_str());
        if (!m.empty() && m[0] == "TURN" && m.size() >= 4) {
            turnPlayer = std::atoi(m[1].c_str());
            if (turnPlayer == aliceIndex) aliceTurns++;
            secondTurnOver = aliceTurns == 2 && turnPlayer != aliceIndex;
        }
        if (!m.empty() && m[0] == "SECOND" && m.size() >= 2 + 50 && turnPlayer == aliceIndex && aliceTurns >= 1) {
            secondsIn[aliceTurns]++;
            for (size_t i = 2; i < 52; i++)
                if (m[i].find('S') != std::string::npos) ropeIn[aliceTurns]++;
        }
        if (turnPlayer == aliceIndex && aliceTurns >= 1 && clock() - lastPress > std::chrono::milliseconds(700)) {
            // Held long enough for a frame to see it, however busy the machine.
            const char *keyName = aliceTurns == 1 ? "space" : "r";
            alice.xdo(std::string("keydown ") + keyName);
            usleep(250000);
            alice.xdo(std::string("keyup ") + keyName);
            lastPress = clock();
        }
    }
    ASSERT_TRUE(secondTurnOver) << aliceTurns << " turns of Alice" << (gameOver ? ", then the game ended" : "")
                                << "; seconds seen in them " << secondsIn[1] << ", " << secondsIn[2];
    EXPECT_GT(secondsIn[1], 0);
    EXPECT_GT(secondsIn[2], 0);
    EXPECT_EQ(ropeIn[1], 0) << "Space is unbound";
    EXPECT_GT(ropeIn[2], 0) << "R shoots the rope";
    stop(alice.game, SIGTERM);
    EXPECT_NE(test_readFile(alice.dir + "/config.cfg").find("\nbind R rope\n"), std::string::npos);
    stop(bot.pid);
    stop(server.pid);
    if (!::testing::Test::HasFailure() && !std::getenv("TW_KEEP")) run("rm -rf '" + base + "'");
    else std::fprintf(stderr, "kept %s\n", base.c_str());
}

}  // namespace

// Names and chat beyond ASCII between two real programs: the names the
// players set travel byte for byte, a chat line with letters of three
// scripts and bytes that are no UTF-8 reaches both and is drawn, and both
// programs go on.
TEST(ClientWindow, NamesAndChatWithUmlautsCjkAndBadBytesSurviveTheRoundTrip) {
    if (!test_haveXvfb()) GTEST_SKIP() << "needs Xvfb and xdotool";
    char tmpl[] = "/tmp/tw_client_utf8_XXXXXX";
    std::string base = mkdtemp(tmpl);
    int port = test_freePort();
    Proc server{startServer(base, port, 2, 20)};
    ASSERT_GT(server.pid, 0);
    TestPeer spec;
    watch(spec, port);
    if (::testing::Test::HasFatalFailure()) return;

    const std::string juergen = "J\xc3\xbcrgen", zoe = "Zo\xc3\xab\xe5\xad\x97";
    Player a, b;
    ASSERT_TRUE(a.start(base, juergen, port));
    ASSERT_TRUE(b.start(base, zoe, port));
    for (Player *p : {&a, &b}) ASSERT_TRUE(p->join()) << p->name;
    // The lobby's STATE names both players as they were set.
    bool sawA = false, sawB = false;
    for (int guard = 0; guard < 200 && !(sawA && sawB); guard++) {
        Lines m = spec.read(10000);
        if (m.empty()) break;
        if (m[0] != "STATE") continue;
        for (const std::string &l : m) {
            sawA = sawA || l == juergen;
            sawB = sawB || l == zoe;
        }
    }
    EXPECT_TRUE(sawA) << "no STATE named " << juergen;
    EXPECT_TRUE(sawB) << "no STATE named " << zoe;

    const std::string chat = "Gr\xc3\xbc\xc3\x9f" "e \xe5\xad\x97 bad:\xff\xc3 end";
    ASSERT_TRUE(spec.send({"SAY", chat}));
    for (Player *p : {&a, &b}) EXPECT_TRUE(p->waitLog("Gr\xc3\xbc\xc3\x9f" "e \xe5\xad\x97", 10000)) << p->name;
    usleep(300000);
    b.key("F12");
    usleep(700000);
    for (Player *p : {&a, &b}) {
        int status = 0;
        EXPECT_EQ(0, waitpid(p->game, &status, WNOHANG)) << p->name << " ended";
    }
    EXPECT_NE("", test_newestScreenshot(b.dir));
    std::fprintf(stderr, "screenshot: %s\n", test_newestScreenshot(b.dir).c_str());
    stop(server.pid);
    if (!::testing::Test::HasFailure() && !std::getenv("TW_KEEP")) run("rm -rf '" + base + "'");
    else std::fprintf(stderr, "kept %s\n", base.c_str());
}
