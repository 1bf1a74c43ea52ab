// The server as the menus run it, on a thread of this process: a practice
// server (one client plays every team, the game starts at its JOIN and ends
// with ERROR "Game has ended") and a hosted server (it stops when its host
// leaves; its remote console is refused). A practice server listens on
// 127.0.0.1 on any free port, a hosted one on sv_port. When the host
// leaves, the others are told so.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/commands.h"
#include "game/misc.h"
#include "net/socket.h"
#include "server/server.h"
#include "support/test_client.h"
#include "support/test_game.h"
#include "support/test_server.h"

namespace {

// The practice server's clock runs five times faster.
[[maybe_unused]] const int timeScale = test_timeScale(5);

std::string mapsDir() { return std::string(TARNWICK_FIXTURES) + "/server/maps"; }
std::string fingerprint(const char *map) { return test_mapFingerprint(mapsDir() + "/" + map + ".twm"); }

// The start handshake the menus use: server_started is called once per
// start, on the server's thread.
std::mutex startedMutex;
std::condition_variable startedCv;
int startedCount = 0;
void onStarted() {
    std::lock_guard<std::mutex> lock(startedMutex);
    startedCount++;
    startedCv.notify_all();
}

struct LocalServer {
    int mode = 0;
    std::atomic<int> done{0};
    int result = -1;
    std::thread thread;
    std::string dir;

    // Starts the server the way the menus do: start the thread, wait until
    // the start has finished.
    bool start(int m) {
        mode = m;
        char tmpl[] = "/tmp/tw_local_XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        if (symlink(mapsDir().c_str(), (dir + "/maps").c_str()) != 0) return false;
        if (chdir(dir.c_str()) != 0) return false;
        server_started = onStarted;
        int before;
        {
            std::lock_guard<std::mutex> lock(startedMutex);
            before = startedCount;
        }
        thread = std::thread([this] {
            result = server_thread(mode);
            done = 1;
        });
        std::unique_lock<std::mutex> lock(startedMutex);
        startedCv.wait(lock, [before] { return startedCount != before; });
        return !server_startFailed && !done.load();
    }
    bool waitEnd(int ms) {
        for (int i = 0; i < ms / 10 && !done.load(); i++) usleep(10000);
        if (!done.load()) return false;
        thread.join();
        return true;
    }
    ~LocalServer() {
        if (thread.joinable()) thread.join(); // the test has failed already; the host leaving stops it
        if (!dir.empty()) {
            if (chdir("/tmp") != 0) {
            }
            std::string rm = "rm -rf '" + dir + "'";
            if (std::system(rm.c_str()) != 0) {
            }
        }
    }
};

class ServerLocal : public ::testing::Test {
protected:
    static void SetUpTestSuite() { net_init(); }
    void SetUp() override {
        commands_resetDefaults();
        misc_copy(commands_sv_map, "tiny");
        commands_sv_balls = 1;
        // A hosted server listens here; a practice server picks its own port.
        commands_sv_port = test_freePort();
    }
};

TEST_F(ServerLocal, PracticeGivesTheOneClientEveryTeamAndEndsWithGameHasEnded) {
    commands_sv_max_players = 3;
    LocalServer s;
    ASSERT_TRUE(s.start(2));
    EXPECT_NE(server_listenPort, commands_sv_port);
    TestClient c;
    ASSERT_TRUE(c.connect(server_listenPort));
    TestMessage m;
    ASSERT_TRUE(c.hello(&m));
    ASSERT_TRUE(c.join("Solo", fingerprint("tiny")));
    // One STATE per record the client owns, all in game and ready.
    std::vector<std::string> state = {"STATE", "WAITING FOR PLAYERS", "0", "READY", "INGAME", "Solo", "1", "READY",
                                      "INGAME", "Solo", "2", "READY", "INGAME", "Solo"};
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(c.recv(&m));
        EXPECT_EQ(m.lines, state);
    }
    // The game starts at once; GAME START and COORDS come once.
    ASSERT_TRUE(c.recv(&m));
    EXPECT_EQ(m.name(), "GAME START");
    ASSERT_TRUE(c.recv(&m, 8000));
    ASSERT_EQ(m.name(), "COORDS");
    EXPECT_EQ(m.num(1), 3);
    TestBalls balls;
    ASSERT_TRUE(test_readCoords(m, &balls));
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(c.recv(&m));
        EXPECT_EQ(m.name(), "STATE");
    }
    ASSERT_TRUE(c.recv(&m));
    ASSERT_EQ(m.name(), "GO TURN");
    int turn = m.num(1);
    // Chat and renames do nothing in practice; seconds are not relayed.
    ASSERT_TRUE(c.send({"SAY", "hello"}));
    ASSERT_TRUE(c.send({"NAME", "Other"}));
    ASSERT_TRUE(c.send(test_secondLines(0)));
    EXPECT_TRUE(c.quiet(300));
    // Every SYNC counts; the next team plays.
    ASSERT_TRUE(c.send(test_syncLines(balls)));
    ASSERT_TRUE(c.expect("GO TURN", &m));
    EXPECT_EQ(m.num(1), (turn + 1) % 3);
    // One team left: the practice game ends.
    balls.health[0][0] = balls.health[1][0] = 0;
    ASSERT_TRUE(c.send(test_syncLines(balls)));
    ASSERT_TRUE(c.expect("ERROR", &m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"ERROR", "Game has ended"}));
    // The host leaves: the server stops and its thread returns 0.
    c.close();
    ASSERT_TRUE(s.waitEnd(10000));
    EXPECT_EQ(s.result, 0);
}

TEST_F(ServerLocal, APracticeServerTimesNobodyOut) {
    LocalServer s;
    ASSERT_TRUE(s.start(2));
    TestClient c;
    ASSERT_TRUE(c.connect(server_listenPort));
    // Well past the ten seconds a joining client has elsewhere.
    EXPECT_TRUE(c.quiet(11500 / timeScale));
    ASSERT_TRUE(c.hello());
    c.close();
    ASSERT_TRUE(s.waitEnd(10000));
    EXPECT_EQ(s.result, 0);
}

TEST_F(ServerLocal, AHostedServerRefusesTheRemoteConsoleAndStopsWhenItsHostLeaves) {
    commands_sv_max_players = 3;
    misc_copy(commands_rc_svpasswd, "rc");
    LocalServer s;
    ASSERT_TRUE(s.start(1));
    EXPECT_EQ(server_listenPort, commands_sv_port);
    TestClient host, guest;
    ASSERT_TRUE(host.connect(server_listenPort));
    ASSERT_TRUE(host.hello());
    ASSERT_TRUE(host.join("Host", fingerprint("tiny")));
    ASSERT_TRUE(guest.connect(server_listenPort));
    ASSERT_TRUE(guest.hello());
    ASSERT_TRUE(guest.join("Guest", fingerprint("tiny")));
    ASSERT_TRUE(host.expect("CONNECTED"));
    TestMessage m;
    ASSERT_TRUE(guest.send({"RCON KICK", "rc", "0"}));
    ASSERT_TRUE(guest.expect("RCON WRONG PASSWORD"));
    ASSERT_TRUE(guest.send({"RCON RESTART", "rc"}));
    ASSERT_TRUE(guest.expect("RCON WRONG PASSWORD"));
    host.close();
    EXPECT_TRUE(guest.waitClosed(8000));
    ASSERT_TRUE(s.waitEnd(10000));
    EXPECT_EQ(s.result, 0);
    commands_rc_svpasswd[0] = 0;
}

TEST_F(ServerLocal, WhenTheHostLeavesAGameTheOthersAreToldBeforeTheirConnectionCloses) {
    LocalServer s;
    ASSERT_TRUE(s.start(1));
    TestClient host, guest;
    TestClient *both[2] = {&host, &guest};
    ASSERT_TRUE(test_joinPlayers(both, 2, server_listenPort, fingerprint("tiny")));
    TestTurn turn;
    ASSERT_TRUE(test_startGame(both, 2, &turn));
    // A dropped host's team is not held: his server stops with him.
    host.close();
    TestMessage m;
    ASSERT_TRUE(guest.expect("ERROR", &m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"ERROR", "The host left the game."}));
    EXPECT_TRUE(guest.waitClosed(8000));
    ASSERT_TRUE(s.waitEnd(10000));
    EXPECT_EQ(s.result, 0);
}

// The menus say which connection is their own client's: the one whose port
// server_hostPort gives. Others that come first (a server list's SCAN of a
// game just listed, a bot) are not the host, and their leaving ends nothing.
std::atomic<int> menusClientPort{0};
int menusHostPort() { return menusClientPort.load(); }

TEST_F(ServerLocal, AHostedServerKnowsItsHostByTheMenusClientNotByWhoCameFirst) {
    menusClientPort = 0;
    server_hostPort = menusHostPort;
    struct Unset {
        ~Unset() { server_hostPort = nullptr; }
    } unset;
    LocalServer s;
    ASSERT_TRUE(s.start(1));
    TestClient scanner, bot, host, later;
    ASSERT_TRUE(scanner.connect(server_listenPort));
    ASSERT_TRUE(scanner.send({"SCAN"}));
    ASSERT_TRUE(scanner.expect("SERVER STATE"));
    ASSERT_TRUE(bot.connect(server_listenPort));
    ASSERT_TRUE(bot.hello());
    ASSERT_TRUE(bot.join("Bot", fingerprint("tiny")));
    ASSERT_TRUE(host.connect(server_listenPort));
    menusClientPort = host.localPort();
    ASSERT_TRUE(host.hello());
    ASSERT_TRUE(host.join("Host", fingerprint("tiny")));
    scanner.close();
    bot.close();
    // The server goes on: it still greets a newcomer.
    ASSERT_TRUE(later.connect(server_listenPort));
    EXPECT_TRUE(later.hello());
    EXPECT_FALSE(s.done.load());
    // Its host leaves: it stops, and closes the newcomer's connection.
    host.close();
    EXPECT_TRUE(later.waitClosed(8000));
    ASSERT_TRUE(s.waitEnd(10000));
    EXPECT_EQ(s.result, 0);
}

TEST_F(ServerLocal, AFailedStartStillReleasesTheMenu) {
    misc_copy(commands_sv_map, "nosuchmap");
    LocalServer s;
    s.start(1); // returns once the start has failed
    ASSERT_TRUE(s.waitEnd(5000));
    EXPECT_EQ(s.result, 1);
}

} // namespace
