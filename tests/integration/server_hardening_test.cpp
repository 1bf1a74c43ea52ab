// The dedicated server against peers and operators' limits: a reader of the
// status file never sees it empty or half-written, a file-size limit makes a
// write fail and be reported instead of killing the server, SIGHUP stops it
// cleanly, join and remote-console password guesses from one address are
// cut off after five and three, for windows that double, and logged with the
// address (never the password), a joined client that does not finish a
// message within 30 s is disconnected, however it trickles, and idle connections on every slot,
// or an attacker reopening them, cannot keep a player out.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_client.h"
#include "support/test_game.h"
#include "support/test_server.h"

namespace {

std::string mapsDir() { return std::string(TARNWICK_FIXTURES) + "/server/maps"; }
std::string fingerprint(const char *map) { return test_mapFingerprint(mapsDir() + "/" + map + ".twm"); }

// Is this a whole status file: its lines in order, as many names as it counts?
bool wholeStatus(const std::string &text) {
    if (text.empty() || text.back() != '\n') return false;
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    if (lines.size() == 2) return lines[0].rfind("Server Name: ", 0) == 0 && lines[1] == "Server Offline";
    if (lines.size() < 8 || lines[0].rfind("Server Name:      ", 0) != 0) return false;
    if (lines[7].rfind("Players:          ", 0) != 0) return false;
    int count = std::atoi(lines[7].c_str() + 18);
    return (int)lines.size() == 8 + count;
}

bool startFast(TestServer &s, const std::vector<std::string> &config, int factor);

TEST(ServerHardening, AStatusFileReaderNeverSeesAPartialFile) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 4", "sv_status 1"}, mapsDir()));
    const std::string path = s.dir + "/status.txt";
    std::atomic<int> stop{0}, reads{0}, partial{0};
    std::string bad;
    std::thread reader([&] {
        while (!stop.load()) {
            std::ifstream f(path, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            reads++;
            if (!wholeStatus(text)) {
                if (!partial++) bad = text;
            }
        }
    });
    const std::string fp = fingerprint("tiny");
    for (int round = 0; round < 60; round++) {
        TestClient c;
        ASSERT_TRUE(c.connect(s.port));
        ASSERT_TRUE(c.hello());
        ASSERT_TRUE(c.join("Player" + std::to_string(round), fp));
        c.close();
        ASSERT_TRUE(s.waitOutput("Player" + std::to_string(round) + "^0 (^1red^0) disconnected"));
    }
    stop = 1;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(partial.load(), 0) << "first partial read: [" << bad << "]";
    EXPECT_FALSE(s.fileExists("status.txt.tmp"));
}

// A server under a file-size limit of one byte, its output through a pipe
// (which no such limit touches). Writes fail; the server reports and serves.
TEST(ServerHardening, UnderAFileSizeLimitWritesFailAndAreReported) {
    char tmpl[] = "/tmp/tw_fsize_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    ASSERT_EQ(symlink(mapsDir().c_str(), (dir + "/maps").c_str()), 0);
    int port = test_freePort();
    {
        std::ofstream cfg(dir + "/server.cfg");
        cfg << "sv_map tiny\nsv_status 1\nsv_port " << port << "\n";
    }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        rlimit limit{1, 1};
        setrlimit(RLIMIT_FSIZE, &limit);
        execl(TARNWICK_BIN, TARNWICK_BIN, "dedicated", "-c", "server.cfg", (char *)nullptr);
        _exit(121);
    }
    close(out[1]);
    std::string log;
    std::thread drain([&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) log.append(buf, (size_t)n);
    });
    TestClient c;
    bool served = c.connect(port) && c.hello();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    drain.join();
    close(out[0]);
    EXPECT_TRUE(served) << log;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("  server: failed to save status file."), std::string::npos) << log;
    EXPECT_NE(log.find("Cleaning server..."), std::string::npos) << log;
    EXPECT_NE(access((dir + "/status.txt.tmp").c_str(), F_OK), 0) << "temporary file left";
    std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(rm.c_str()), 0);
}

TEST(ServerHardening, SighupStopsTheServerCleanly) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_status 1", "sv_name Hup"}, mapsDir()));
    TestClient c;
    ASSERT_TRUE(c.connect(s.port));
    ASSERT_TRUE(c.hello());
    ASSERT_TRUE(c.join("Stays", fingerprint("tiny")));
    ASSERT_EQ(kill(s.pid, SIGHUP), 0);
    int status = -1;
    ASSERT_TRUE(s.waitExit(TEST_WAIT_MS, &status)) << s.output();
    ASSERT_TRUE(WIFEXITED(status)) << s.output();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(c.waitClosed());
    EXPECT_EQ(s.readFile("status.txt"), "Server Name: Hup\nServer Offline\n");
    EXPECT_NE(s.output().find("Cleaning server..."), std::string::npos);
}

TEST(ServerHardening, JoinPasswordGuessesAreCutOffAfterFiveAndLoggedWithTheAddress) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_passwd Right1"}, mapsDir()));
    const std::string fp = fingerprint("tiny");
    auto attempt = [&](const char *password) {
        TestClient c;
        TestMessage m;
        if (!c.connect(s.port) || !c.hello()) return std::string("no answer");
        c.send({"JOIN", "Guesser", fp, "0.18", "0.12", password});
        if (!c.recv(&m)) return std::string("closed");
        return m.str();
    };
    TestMessage refused;
    refused.lines = {"ERROR", "Wrong password"};
    for (const char *guess : {"Guess1", "Guess2", "Guess3", "Guess4", "Guess5"})
        EXPECT_EQ(attempt(guess), refused.str()) << guess;
    EXPECT_EQ(s.countOutput("  server: wrong join password from 127.0.0.1:"), 5);
    // The sixth, right or not, is refused unchecked; the player is told the same.
    EXPECT_EQ(attempt("Right1"), refused.str());
    EXPECT_EQ(s.output().find("Guess"), std::string::npos);
    EXPECT_EQ(s.output().find("Right1"), std::string::npos);
}

TEST(ServerHardening, AWrongRemoteConsolePasswordIsLoggedWithTheAddress) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "rc_svpasswd Sesame"}, mapsDir()));
    TestClient c;
    ASSERT_TRUE(c.connect(s.port));
    ASSERT_TRUE(c.hello());
    ASSERT_TRUE(c.join("A", fingerprint("tiny")));
    ASSERT_TRUE(c.send({"RCON KICK", "Open", "1"}));
    TestMessage m;
    ASSERT_TRUE(c.expect("RCON WRONG PASSWORD", &m));
    EXPECT_TRUE(s.waitOutput("  server: wrong remote console password from 127.0.0.1:"));
    EXPECT_EQ(s.output().find("Open"), std::string::npos);
}

TEST(ServerHardening, AJoinedClientStuckInTheMiddleOfAMessageIsDisconnected) {
    // The server's clock runs ten times faster: its 30 s are 3 s here.
    const int factor = 10;
    TestServer s;
    ASSERT_TRUE(startFast(s, {"sv_map tiny", "sv_max_players 3"}, factor));
    TestClient stuck, idle;
    TestClient *p[2] = {&stuck, &idle};
    ASSERT_TRUE(test_joinPlayers(p, 2, s.port, fingerprint("tiny")));
    ASSERT_TRUE(stuck.sendRaw("SAY\r\nhal"));
    // It trickles on, a byte every 2 s of the server's clock, never
    // finishing: 30 s after the message began it is dropped; the bound
    // leaves room for a slow machine.
    bool closed = false;
    for (int i = 0; i < 100 && !closed; i++) {
        closed = stuck.waitClosed(2000 / factor);
        if (!closed) stuck.sendRaw("l");
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(s.waitOutput("did not finish a message within 30 s.")) << s.output();
    // A client that is merely silent between messages stays.
    EXPECT_TRUE(idle.send({"SAY", "still here"}));
    EXPECT_TRUE(idle.expect("SAY")) << s.output();
}

} // namespace

namespace {

// Idle connections holding every slot (as an attacker would, reopening each
// one the server closes) cannot keep a player out: the oldest that has not
// joined makes room for the newcomer.
static bool lostItsSlot(TestClient &c) {
    TestMessage m;
    while (c.recv(&m, 300)) {
    }
    return c.closedByPeer();
}

TEST(ServerHardening, IdleConnectionsOnEverySlotCannotKeepAPlayerOut) {
    TestServer s;
    // The attacker's sockets and the players all come from 127.0.0.1.
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_clients 3", "sv_max_pending 8"}, mapsDir()));
    const std::string fp = fingerprint("tiny");
    std::vector<TestClient> idle(3);
    for (TestClient &c : idle) ASSERT_TRUE(c.connect(s.port));
    ASSERT_TRUE(idle[2].hello());  // all three are in their slots
    usleep(1200 * 1000);
    for (int player = 0; player < 3; player++) {
        TestClient p;
        ASSERT_TRUE(p.connect(s.port));
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(p.hello()) << player << "\n" << s.output();
        ASSERT_TRUE(p.join("Player" + std::to_string(player), fp)) << player;
        // Room is made at once, not when the join time-out comes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        p.close();
        ASSERT_TRUE(s.waitOutput("Player" + std::to_string(player) + "^0 (^1red^0) disconnected"));
        // The attacker reopens the connection it lost. What the server said
        // before closing it may come in a read of its own before the end.
        for (TestClient &c : idle)
            if (lostItsSlot(c)) {
                c.close();
                ASSERT_TRUE(c.connect(s.port));
            }
        usleep(1200 * 1000);
    }
    EXPECT_GE(s.countOutput("closed to make room for "), 3);
}

} // namespace

namespace {

// A server whose clock runs `factor` times faster, whatever the test run
// uses: a minute of back-off passes in 60/factor real seconds.
bool startFast(TestServer &s, const std::vector<std::string> &config, int factor) {
    const char *was = getenv("TARNWICK_TIME_SCALE");
    std::string keep = was ? was : "";
    setenv("TARNWICK_TIME_SCALE", std::to_string(factor).c_str(), 1);
    bool ok = s.start(TARNWICK_BIN, config, mapsDir());
    if (was)
        setenv("TARNWICK_TIME_SCALE", keep.c_str(), 1);
    else
        unsetenv("TARNWICK_TIME_SCALE");
    return ok;
}

// Guessing from one address: after `limit` wrong passwords the next request
// is refused unchecked (the right password too) until the window ends; the
// next window that fills lasts twice as long. The guesser stays connected
// (remote console) or may join again (join password).
TEST(ServerHardening, PasswordGuessesAreCutOffForAWindowThatDoublesEachTimeItFills) {
    const int factor = 20;
    const int minuteMs = 60000 / factor;
    const std::string fp = fingerprint("tiny");
    for (const char *kind : {"join", "remote console"}) {
        SCOPED_TRACE(kind);
        const bool join = std::string(kind) == "join";
        TestServer s;
        ASSERT_TRUE(startFast(s, {"sv_map tiny", "sv_max_players 3", join ? "sv_passwd Right1" : "rc_svpasswd Right1"},
                              factor));
        TestClient guesser, other;
        TestClient *p[2] = {&guesser, &other};
        if (!join) {
            ASSERT_TRUE(test_joinPlayers(p, 2, s.port, fp));
        }
        // True when the password was taken, false when it was refused.
        std::function<bool(const char *)> accepted;
        if (join) {
            accepted = [&](const char *password) {
                TestClient c;
                TestMessage m;
                EXPECT_TRUE(c.connect(s.port) && c.hello());
                c.send({"JOIN", "Tries", fp, "0.18", "0.12", password});
                EXPECT_TRUE(c.recv(&m));
                EXPECT_TRUE(m.name() == "WELCOME" || m.lines == (std::vector<std::string>{"ERROR", "Wrong password"}))
                    << m.str();
                return m.name() == "WELCOME";
            };
        } else {
            // A kick of a free record is ignored without an answer; the chat
            // line after it tells when the server has handled it.
            accepted = [&](const char *password) {
                TestMessage m;
                EXPECT_TRUE(guesser.send({"RCON KICK", password, "5"}));
                EXPECT_TRUE(guesser.send({"SAY", "mark"}));
                EXPECT_TRUE(guesser.recv(&m));
                if (m.name() == "SAY") return true;
                EXPECT_EQ(m.lines, (std::vector<std::string>{"RCON WRONG PASSWORD"}));
                EXPECT_TRUE(guesser.expect("SAY"));
                return false;
            };
        }
        const int limit = join ? 5 : 3;
        const std::string logged = std::string("  server: wrong ") + kind + " password from 127.0.0.1:";
        auto waitAccepted = [&] {
            for (int i = 0; i < 200; i++) {
                if (accepted("Right1")) return true;
                usleep(100 * 1000);
            }
            return false;
        };
        for (int window = 1; window <= 2; window++) {
            SCOPED_TRACE(window);
            for (int i = 0; i < limit; i++) EXPECT_FALSE(accepted(("Guess" + std::to_string(i)).c_str()));
            EXPECT_EQ(s.countOutput(logged), window * limit);
            char filled[160];
            std::snprintf(filled, sizeof filled,
                          "  server: %d wrong %s passwords from 127.0.0.0/24 within %d s: refused unchecked until that "
                          "window ends.",
                          limit, kind, 60 * window);
            EXPECT_TRUE(s.waitOutput(filled)) << s.output();
            // Refused without a look, and not counted as another wrong one.
            EXPECT_FALSE(accepted("Right1"));
            EXPECT_EQ(s.countOutput(logged), window * limit);
            // The second window outlasts the first one's length.
            if (window == 2) {
                usleep(minuteMs * 3 / 2 * 1000);
                EXPECT_FALSE(accepted("Right1"));
            }
            // Once it ends, the right password works again.
            ASSERT_TRUE(waitAccepted());
        }
        EXPECT_EQ(s.output().find("Guess"), std::string::npos);
        EXPECT_EQ(s.output().find("Right1"), std::string::npos);
    }
}

// An attacker holds idle connections to a server of eight slots and reopens
// each the moment the server closes it: ten from one machine (only two of
// them get a slot), or four from each of five machines (more than the slots:
// a newcomer then takes the place of a machine that holds two). Either way a
// player from another machine joins at once, every time. (A player behind
// the attacker's own address is not told apart.)
TEST(ServerHardening, ASlotHoldingAttackerCannotKeepAPlayerFromAnotherAddressOut) {
    const std::string fp = fingerprint("tiny");
    for (int machines : {1, 5}) {
        SCOPED_TRACE(machines);
        TestServer s;
        ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny"}, mapsDir()));
        std::atomic<int> stop{0};
        std::thread attacker([&] {
            const int each = machines == 1 ? 10 : 4;
            std::vector<TestClient> idle((size_t)(machines * each));
            while (!stop.load()) {
                for (size_t i = 0; i < idle.size(); i++) {
                    TestClient &c = idle[i];
                    if (c.connected() && (c.quiet(0) || !c.closedByPeer())) continue;
                    // 127.0.0.1, then 127.0.0.3 ...; the player is 127.0.0.2.
                    int machine = (int)i / each;
                    std::string from = "127.0.0." + std::to_string(machine == 0 ? 1 : machine + 2);
                    c.connectFrom(from.c_str(), s.port, 1000);
                }
                usleep(2000);
            }
        });
        EXPECT_TRUE(s.waitOutput("closed to make room for 127.0.0.1:"));
        for (int attempt = 0; attempt < 6; attempt++) {
            TestClient player;
            ASSERT_TRUE(player.connectFrom("127.0.0.2", s.port));
            const std::string name = "Player" + std::to_string(attempt);
            // Let in at once: 2 s at most, where the attacker's sockets wait
            // 10 s for their time-out.
            EXPECT_TRUE(player.hello(nullptr, 2000) && player.join(name, fp, nullptr, nullptr, 2000)) << attempt;
            player.close();
            EXPECT_TRUE(s.waitOutput(name + "^0 (^1red^0) disconnected")) << attempt;
            // The attacker's connections age past the second after which
            // they would make room in any case.
            usleep(400 * 1000);
        }
        stop = 1;
        attacker.join();
        if (machines == 1) {
            EXPECT_EQ(s.countOutput("  server: no place for client, closing socket."), 0);
        }
    }
}

} // namespace
