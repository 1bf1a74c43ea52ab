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

    bool start(const std::string &base, const std::string &playerName, int port) {
        name = playerName;
        dir = base + "/" + name;
        mkdir(dir.c_str(), 0700);
        for (const char *d : {"maps", "graphics", "sounds"})
            if (symlink((std::string(TARNWICK_DATA_DIR) + "/" + d).c_str(), (dir + "/" + d).c_str()) != 0) return false;
        std::ofstream cfg(dir + "/config.cfg");
        cfg << "name " << name << "\ncl_hostname 127.0.0.1\ncl_port " << port
            << "\nvd_width 800\nvd_height 600\nvd_fullscreen 0\n";
        cfg.close();
        if (!x.start("800x600x24", dir + "/xvfb.log")) {
            ADD_FAILURE() << name << ": " << x.error;
            return false;
        }
        display = x.name;
        game = spawn(dir, {TARNWICK_BIN, "-c", "config.cfg"}, {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy"},
                     dir + "/game.log");
        return true;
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
            run("cp " + test_newestScreenshot(dir) + " " + dir + "/click" + std::to_string(n++) + ".bmp");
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

TEST(ClientWindow, TwoRealProgramsPlayAGameOverADedicatedServerAndReplayInStep) {
    if (!test_haveXvfb()) GTEST_SKIP() << "needs Xvfb and xdotool";
    char tmpl[] = "/tmp/tw_client_win_XXXXXX";
    std::string base = mkdtemp(tmpl);
    int port = test_freePort();
    ASSERT_EQ(0, symlink((std::string(TARNWICK_DATA_DIR) + "/maps").c_str(), (base + "/maps").c_str()));
    {
        std::ofstream cfg(base + "/server.cfg");
        cfg << "sv_port " << port << "\nsv_map varlop1\nsv_gametype 0\nsv_max_players 3\nsv_max_clients 6\n"
            << "sv_balls 2\nsv_timelimit 5\nsv_health 100\n";
    }
    struct Proc {
        pid_t pid;
        ~Proc() { stop(pid); }
    } server{spawn(base, {TARNWICK_BIN, "dedicated", "-c", "server.cfg"}, {}, base + "/server.log")};
    // A protocol spectator: reads every message the server sends it.
    TestPeer spec;
    for (int i = 0; i < 400 && spec.fd < 0; i++)
        if (!spec.connectTo(port)) usleep(50000);
    ASSERT_GE(spec.fd, 0);

    // The spectator joins first with the map's fingerprint.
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

    Player alice, bob;
    ASSERT_TRUE(alice.start(base, "Alice", port));
    ASSERT_TRUE(bob.start(base, "Bob", port));
    for (Player *p : {&alice, &bob}) {
        ASSERT_TRUE(p->waitLog("Initializing console...")) << p->name;
        usleep(1500000);
        p->click(400, 275);  // main menu: Join game
        // Click again if the first one was lost while the join screen came
        // up (a miss on Cancel goes back to the main menu, where the same
        // point is Join game).
        bool connected = false;
        for (int attempt = 0; attempt < 4 && !connected; attempt++) {
            p->click(465, 270);
            connected = p->waitLog("  client: connected to 127.0.0.1.", 8000);
        }
        ASSERT_TRUE(connected) << p->name;
    }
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

}  // namespace
