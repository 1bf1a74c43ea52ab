// Bots as real processes: two of them play a whole game on a real dedicated
// server on 127.0.0.1, each replaying the other's turns in step with every
// snapshot; and a bot whose server goes away, while it plays or watches,
// leaves cleanly with its message.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_client.h"
#include "support/test_game.h"
#include "support/test_server.h"

namespace {

// The steady clock keeps deadlines unaffected when the wall clock is changed during a run.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A file that is missing or can't be opened gives "", so callers searching the text just find
// nothing.
std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A `tarnwick bot` process with its output in a file.
struct BotProcess {
    // Above 0 while there is a child still to be reaped, otherwise -1; wait() relies on this to
    // know whether anything is left to do.
    pid_t pid = -1;
    std::string log;
    // Stays -100 until wait() collects the child: then its exit code, or -1 if a signal ended it.
    // A child killed on time-out leaves this at -100.
    int status = -100;

    // Forks, and the child changes into dir, redirects its output to the log and executes the bot.
    // The parent later reads the log by the same path, so dir has to be absolute. True means only
    // that the fork worked: a failed chdir or exec shows up as status 127 from wait().
    bool start(const std::string &dir, const std::string &logName, const std::vector<std::string> &args,
               const char *password = nullptr) {
        log = dir + "/" + logName;
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // The child leaves through _exit, because a plain exit would run the test program's
            // own exit handlers and flush its copied stdio buffers a second time.
            if (chdir(dir.c_str()) != 0) _exit(127);
            // The password travels in the environment, not among the arguments. Without one the
            // variable is removed, so a value inherited from the shell running the tests can't
            // reach the bot.
            if (password)
                setenv("TARNWICK_BOT_PASSWORD", password, 1);
            else
                unsetenv("TARNWICK_BOT_PASSWORD");
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                // Both streams share one open file and so one write position; opened separately,
                // each would overwrite the other's text.
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            // The vector holds pointers borrowed from bin, word and args, which stay alive until
            // execv replaces the process. execv needs the closing nullptr to find the end of the
            // list.
            std::vector<char *> argv;
            static std::string bin = TARNWICK_BIN, word = "bot";
            argv.push_back(const_cast<char *>(bin.c_str()));
            argv.push_back(const_cast<char *>(word.c_str()));
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return true;
    }
    // Waits for the end; false (and the process killed) after timeoutMs.
    bool wait(int timeoutMs) {
        // Polls every 20 ms instead of blocking in waitpid, so that a hung bot can't hang the test
        // run. With no child, or one already collected, the loop is skipped and the result is
        // true.
        long long end = nowMs() + timeoutMs;
        while (pid > 0) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                pid = -1;
                return true;
            }
            if (nowMs() > end) {
                kill(pid, SIGKILL);
                // This blocking wait is short because SIGKILL can't be caught, and it keeps the
                // dead child from staying behind as a zombie.
                waitpid(pid, &st, 0);
                pid = -1;
                return false;
            }
            usleep(20000);
        }
        return true;
    }
    std::string output() const { return slurp(log); }
    // Covers tests that stop early on a failed ASSERT: a bot still running is killed and reaped.
    // Don't copy a BotProcess, since the copy's destructor would act on the same pid.
    ~BotProcess() { wait(0); }
};

// Reads "key N" from the bot's last line.
int field(const std::string &out, const std::string &key) {
    // For "bot: game over: winner 1" and the key "winner", the search finds " winner ", and
    // skipping the key's 6 letters plus 2 spaces leaves atoi at "1". The spaces keep a key from
    // matching inside a longer word. A missing summary or key gives -1.
    size_t at = out.rfind("bot: game over:");
    if (at == std::string::npos) return -1;
    size_t k = out.find(" " + key + " ", at);
    if (k == std::string::npos) return -1;
    return std::atoi(out.c_str() + k + key.size() + 2);
}

std::string dataMaps() { return std::string(TARNWICK_DATA_DIR) + "/maps"; }

TEST(BotGame, TwoBotsPlayAGameToItsEndInStep) {
    // Short turns and one ball each keep the game short; RopeRace and the
    // shooting game types both run.
    struct Case {
        const char *map;
        int gametype;
    } cases[] = {{"varlop1", 0}, {"rr1", 4}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.map);
        TestServer server;
        ASSERT_TRUE(server.start(TARNWICK_BIN,
                                 {std::string("sv_map ") + k.map, "sv_max_players 2", "sv_balls 1",
                                  "sv_timelimit 6", "sv_gametype " + std::to_string(k.gametype), "sv_referee 1"},
                                 dataMaps()));
        std::string port = std::to_string(server.port);
        BotProcess a, b;
        ASSERT_TRUE(a.start(server.dir, "a.log", {"--fast", "--level", "normal", "--seed", "1", "--name", "Alpha",
                                                  "127.0.0.1", port}));
        ASSERT_TRUE(server.waitOutput("  server: Alpha", TEST_WAIT_MS));
        ASSERT_TRUE(b.start(server.dir, "b.log", {"--fast", "--level", "easy", "--seed", "2", "--name", "Beta",
                                                  "127.0.0.1", port}));
        // An upper bound only: a game of bots takes seconds.
        ASSERT_TRUE(a.wait(600000)) << a.output();
        ASSERT_TRUE(b.wait(60000)) << b.output();
        std::string oa = a.output(), ob = b.output();
        EXPECT_EQ(a.status, 0) << oa;
        EXPECT_EQ(b.status, 0) << ob;
        // Both saw the same end, and every second each one watched matched
        // the snapshot the other sent, field for field.
        EXPECT_EQ(field(oa, "winner"), field(ob, "winner"));
        EXPECT_GE(field(oa, "winner"), 0);
        EXPECT_EQ(field(oa, "mismatches"), 0) << oa;
        EXPECT_EQ(field(ob, "mismatches"), 0) << ob;
        EXPECT_GT(field(oa, "checked") + field(ob, "checked"), 0);
        EXPECT_EQ(oa.find("out of step"), std::string::npos);
        EXPECT_EQ(ob.find("out of step"), std::string::npos);
        EXPECT_TRUE(server.waitOutput(") disconnected", TEST_WAIT_MS)) << server.output();
        // The server replayed every second itself: no record disagreed.
        EXPECT_EQ(server.countOutput("referee:"), 0) << server.output();
    }
}

// Three bots try the same protected server in turn: with no password, with a wrong one, and with
// the right one. The first two must be turned away with status 3 and the server's own message; the
// third must show up in the server's output.
TEST(BotGame, JoinsAServerWithAPasswordFromTheEnvironment) {
    TestServer server;
    ASSERT_TRUE(server.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 2", "sv_passwd sesame"},
                             std::string(TARNWICK_FIXTURES) + "/server/maps"));
    std::string port = std::to_string(server.port);
    BotProcess without, wrong, with;
    ASSERT_TRUE(without.start(server.dir, "without.log", {"--name", "NoKey", "127.0.0.1", port}));
    ASSERT_TRUE(without.wait(TEST_WAIT_MS));
    EXPECT_EQ(without.status, 3);
    EXPECT_NE(without.output().find("bot: server said: Password requied"), std::string::npos) << without.output();
    ASSERT_TRUE(wrong.start(server.dir, "wrong.log", {"--name", "BadKey", "127.0.0.1", port}, "open"));
    ASSERT_TRUE(wrong.wait(TEST_WAIT_MS));
    EXPECT_EQ(wrong.status, 3);
    EXPECT_NE(wrong.output().find("bot: server said: Wrong password"), std::string::npos) << wrong.output();
    ASSERT_TRUE(with.start(server.dir, "with.log", {"--name", "Key", "127.0.0.1", port}, "sesame"));
    EXPECT_TRUE(server.waitOutput("  server: Key", TEST_WAIT_MS)) << with.output();
    // Alone on the server it waits for a second player: the server going
    // away ends it.
    server.stop(false);
    ASSERT_TRUE(with.wait(TEST_WAIT_MS));
    EXPECT_EQ(with.status, 3) << with.output();
}

// Bots started together from one machine all get in, though the server
// turns away every connection beyond sv_max_pending that has not joined:
// a bot closed before its greeting is answered tries again.
TEST(BotGame, BotsStartedTogetherAllJoinAServerThatAdmitsOneUnjoinedConnection) {
    TestServer server;
    ASSERT_TRUE(server.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 6", "sv_max_pending 1"},
                             std::string(TARNWICK_FIXTURES) + "/server/maps"));
    std::string port = std::to_string(server.port);
    BotProcess bots[5];
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(bots[i].start(server.dir, "bot" + std::to_string(i) + ".log",
                                  {"--workers", "1", "--name", "Bot" + std::to_string(i), "127.0.0.1", port}));
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(server.waitOutput("  server: Bot" + std::to_string(i), TEST_WAIT_MS))
            << bots[i].output() << server.output();
    server.stop(false);
    for (BotProcess &b : bots) ASSERT_TRUE(b.wait(TEST_WAIT_MS));
}

// A stand-in server that speaks just enough of the protocol.
struct FakeServer {
    // Bytes received but not yet returned by next(); one recv may bring several messages or part
    // of one.
    int listenFd = -1, fd = -1, port = 0;
    std::string in;

    bool listen() {
        listenFd = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one; getsockname
        // then reads it back for the bot's command line. The three calls return 0 on success, so
        // the first failure ends the chain.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listenFd, (sockaddr *)&a, sizeof a) || ::listen(listenFd, 1) ||
            getsockname(listenFd, (sockaddr *)&a, &len))
            return false;
        port = ntohs(a.sin_port);
        return true;
    }
    bool accept(int timeoutMs) {
        // Polling first bounds the wait; a bare accept would block for good if the bot never
        // connected.
        pollfd p = {listenFd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return false;
        fd = ::accept(listenFd, nullptr, nullptr);
        return fd >= 0;
    }
    bool send(const std::vector<std::string> &lines) {
        std::string s;
        // Each line ends in CRLF and an empty line closes the message: {"GAME START"} goes out as
        // "GAME START", CRLF, CRLF. next() splits incoming data at the same double CRLF.
        for (const std::string &l : lines) s += l + "\r\n";
        s += "\r\n";
        // MSG_NOSIGNAL turns a write to a bot that has already gone into a false result; otherwise
        // SIGPIPE would end the whole test program.
        return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == (ssize_t)s.size();
    }
    // The first line of the next message, "" on time-out or close.
    std::string next(int timeoutMs) {
        long long end = nowMs() + timeoutMs;
        for (;;) {
            size_t e = in.find("\r\n\r\n");
            if (e != std::string::npos) {
                std::string msg = in.substr(0, e);
                // If INGAME and READY arrive together, the first call removes 6 + 4 = 10 bytes and
                // returns "INGAME", and READY stays for the next call without touching the socket.
                in.erase(0, e + 4);
                return msg.substr(0, msg.find("\r\n"));
            }
            // Computed anew on each pass, so data trickling in can't stretch the total wait beyond
            // timeoutMs.
            long long left = end - nowMs();
            if (left <= 0) return "";
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, (int)left) != 1) return "";
            char buf[4096];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return "";
            in.append(buf, n);
        }
    }
    void closeAll() {
        if (fd >= 0) close(fd);
        if (listenFd >= 0) close(listenFd);
        // Resetting to -1 makes the destructor's second call harmless; it could otherwise close a
        // descriptor number that had been reused meanwhile.
        fd = listenFd = -1;
    }
    ~FakeServer() { closeAll(); }
};

// Walks a real bot through greeting, join and game start by hand, then drops the connection, once
// in the bot's own turn and once in the other player's. The replies are checked in order, so a
// change to the bot's opening messages must be matched here.
TEST(BotGame, LeavesCleanlyWhenTheServerGoesAway) {
    std::string maps = std::string(TARNWICK_FIXTURES) + "/server/maps";
    char tmpl[] = "/tmp/tw_botgone_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    // The bot runs with dir as its working directory, and this link puts the fixture maps under it
    // as "maps".
    ASSERT_EQ(symlink(maps.c_str(), (dir + "/maps").c_str()), 0);
    for (bool ownTurn : {true, false}) {
        SCOPED_TRACE(ownTurn ? "closed during its own turn" : "closed while it watches");
        FakeServer s;
        ASSERT_TRUE(s.listen());
        BotProcess bot;
        // Not --fast: the turn takes real seconds, so the server goes away in the middle of it.
        ASSERT_TRUE(bot.start(dir, "bot.log", {"--level", "easy", "127.0.0.1", std::to_string(s.port)}));
        ASSERT_TRUE(s.accept(TEST_WAIT_MS));
        ASSERT_EQ(s.next(TEST_WAIT_MS), "HELLO");
        ASSERT_TRUE(s.send({"SERVER STATE", "Fake", "0", "10", "1", "tiny", "OPEN", "1", "100", "2", "0"}));
        ASSERT_EQ(s.next(TEST_WAIT_MS), "JOIN");
        ASSERT_TRUE(s.send({"WELCOME", " ", " ", " ", " ", " ", " ", " ", " ", " "}));
        ASSERT_TRUE(s.send({"STATE", "WAITING FOR PLAYERS", "0", "UNREADY", "SPECTATOR", "Bot"}));
        EXPECT_EQ(s.next(TEST_WAIT_MS), "INGAME");
        EXPECT_EQ(s.next(TEST_WAIT_MS), "READY");
        ASSERT_TRUE(s.send({"STATE", "IN PROGRESS", "0", "READY", "INGAME", "Bot", "1", "READY", "INGAME", "Other"}));
        ASSERT_TRUE(s.send({"GAME START"}));
        char x0[16], x1[16], y[16];
        std::snprintf(x0, sizeof x0, "%d", test_floatBits(300));
        std::snprintf(x1, sizeof x1, "%d", test_floatBits(700));
        std::snprintf(y, sizeof y, "%d", test_floatBits(60));
        ASSERT_TRUE(s.send({"COORDS", "2", "1", "0", "100", x0, y, "1", "100", x1, y}));
        if (ownTurn) {
            ASSERT_TRUE(s.send({"GO TURN", "0", "0", "0", "500", "300", "0"}));
            // Waiting for this message proves that the bot's turn is under way before the
            // connection is closed.
            EXPECT_EQ(s.next(TEST_WAIT_MS), "SECOND");
        } else {
            ASSERT_TRUE(s.send({"TURN", "1", "0", "0", "500", "300", "0"}));
        }
        s.closeAll();
        ASSERT_TRUE(bot.wait(TEST_WAIT_MS)) << bot.output();
        EXPECT_EQ(bot.status, 3) << bot.output();
        EXPECT_NE(bot.output().find("bot: server closed connection."), std::string::npos) << bot.output();
    }
    // Removes the link itself, not the fixture maps behind it; rmdir needs the directory to be
    // empty.
    unlink((dir + "/maps").c_str());
    unlink((dir + "/bot.log").c_str());
    rmdir(dir.c_str());
}

// A fake server's game as a bot that joins it sees it: the greeting, the
// welcome, then the lobby (running = false) or a game in progress.
void greetBot(FakeServer &s, bool running) {
    ASSERT_TRUE(s.accept(TEST_WAIT_MS));
    ASSERT_EQ(s.next(TEST_WAIT_MS), "HELLO");
    ASSERT_TRUE(s.send({"SERVER STATE", "Fake", "0", "10", "1", "tiny", "OPEN", "1", "100", "3", "2", "A", "B"}));
    ASSERT_EQ(s.next(TEST_WAIT_MS), "JOIN");
    ASSERT_TRUE(s.send({"WELCOME", " ", " ", " ", " ", " ", " ", " ", " ", " "}));
    if (running) {
        ASSERT_TRUE(s.send({"SPEC"}));
        ASSERT_TRUE(s.send({"STATE", "IN PROGRESS", "0", "READY", "INGAME", "A", "1", "READY", "INGAME", "B", "2",
                            "UNREADY", "SPECTATOR", "Bot"}));
    } else {
        ASSERT_TRUE(s.send({"STATE", "WAITING FOR PLAYERS", "2", "UNREADY", "SPECTATOR", "Bot"}));
    }
}

// Teams a and b, one ball each, at (300, 300) and (700, 300).
std::vector<std::string> coordsOfTwo(const char *a, const char *b) {
    char x0[16], x1[16], y[16];
    std::snprintf(x0, sizeof x0, "%d", test_floatBits(300));
    std::snprintf(x1, sizeof x1, "%d", test_floatBits(700));
    std::snprintf(y, sizeof y, "%d", test_floatBits(300));
    return {"COORDS", "2", "1", a, "100", x0, y, b, "100", x1, y};
}

bool waitText(const BotProcess &bot, const std::string &text) {
    for (int t = 0; t < TEST_WAIT_MS; t += 20, usleep(20000))
        if (bot.output().find(text) != std::string::npos) return true;
    return false;
}

// A bot that joins a game in progress has the balls from COORDS but not
// what COORDS leaves out (a rope's swing): its first watched turn is not
// counted as out of step; the next one is. Both turns' snapshots here
// differ from what the replay reaches.
TEST(BotGame, JoinedDuringAGameItChecksEveryWatchedTurnButTheFirst) {
    char tmpl[] = "/tmp/tw_botlate_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl, maps = std::string(TARNWICK_FIXTURES) + "/server/maps";
    ASSERT_EQ(symlink(maps.c_str(), (dir + "/maps").c_str()), 0);
    {
        FakeServer s;
        ASSERT_TRUE(s.listen());
        BotProcess bot;
        ASSERT_TRUE(bot.start(dir, "bot.log", {"--level", "easy", "127.0.0.1", std::to_string(s.port)}));
        greetBot(s, true);
        for (const char *player : {"0", "1"}) {
            ASSERT_TRUE(s.send(coordsOfTwo("0", "1")));
            ASSERT_TRUE(s.send({"TURN", player, "0", "0", "500", "300", "0"}));
            ASSERT_TRUE(s.send(test_secondLines(0)));
        }
        EXPECT_TRUE(waitText(bot, "bot: replay of player 1, second 0:")) << bot.output();
        kill(bot.pid, SIGTERM);
        EXPECT_TRUE(waitText(bot, "bot: stopped")) << bot.output();
        ASSERT_TRUE(bot.wait(TEST_WAIT_MS));
        std::string out = bot.output();
        EXPECT_NE(out.find("first watched turn is not checked"), std::string::npos) << out;
        EXPECT_EQ(out.find("replay of player 0"), std::string::npos) << out;
        EXPECT_NE(out.find("checked 1)"), std::string::npos) << out;
    }
    unlink((dir + "/maps").c_str());
    unlink((dir + "/bot.log").c_str());
    rmdir(dir.c_str());
}

// Stopped (SIGTERM) during a game, whether it watches or plays its own turn,
// a bot leaves as the game's client does: SPECTATOR, then the connection
// closes, so the server does not hold its team for a rejoin. In the lobby
// it just closes. It ends by the signal.
TEST(BotGame, StoppedItLeavesAsTheGamesClientDoes) {
    char tmpl[] = "/tmp/tw_botstop_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl, maps = std::string(TARNWICK_FIXTURES) + "/server/maps";
    ASSERT_EQ(symlink(maps.c_str(), (dir + "/maps").c_str()), 0);
    enum When { LOBBY, WATCHING, PLAYING };
    struct Case {
        const char *what;
        When when;
    } cases[] = {{"in the lobby", LOBBY}, {"while it watches", WATCHING}, {"during its own turn", PLAYING}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        FakeServer s;
        ASSERT_TRUE(s.listen());
        BotProcess bot;
        // Not --fast: its turn takes real seconds, so the stop comes in the middle of it.
        ASSERT_TRUE(bot.start(dir, "bot.log", {"--level", "easy", "127.0.0.1", std::to_string(s.port)}));
        greetBot(s, false);
        EXPECT_EQ(s.next(TEST_WAIT_MS), "INGAME");
        EXPECT_EQ(s.next(TEST_WAIT_MS), "READY");
        if (k.when != LOBBY) {
            ASSERT_TRUE(s.send({"STATE", "IN PROGRESS", "0", "READY", "INGAME", "A", "2", "READY", "INGAME", "Bot"}));
            ASSERT_TRUE(s.send({"GAME START"}));
            ASSERT_TRUE(s.send(coordsOfTwo("0", "2")));
        }
        if (k.when == WATCHING) {
            ASSERT_TRUE(s.send({"TURN", "0", "0", "0", "500", "300", "0"}));
            ASSERT_TRUE(waitText(bot, "bot: joined"));
        }
        if (k.when == PLAYING) {
            ASSERT_TRUE(s.send({"GO TURN", "2", "0", "0", "500", "300", "0"}));
            EXPECT_EQ(s.next(TEST_WAIT_MS), "SECOND");
        }
        kill(bot.pid, SIGTERM);
        if (k.when == LOBBY) {
            EXPECT_EQ(s.next(TEST_WAIT_MS), "");
        } else {
            // Whatever else it sent before (the seconds of its turn), then
            // SPECTATOR, then the end of the stream; never a SYNC.
            std::string last, m;
            while (!(m = s.next(TEST_WAIT_MS)).empty()) last = m;
            EXPECT_EQ(last, "SPECTATOR") << bot.output();
        }
        ASSERT_TRUE(bot.wait(TEST_WAIT_MS)) << bot.output();
        EXPECT_EQ(bot.status, -1) << bot.output();  // ended by the signal
        EXPECT_NE(bot.output().find("bot: stopped; leaving"), std::string::npos) << bot.output();
    }
    unlink((dir + "/maps").c_str());
    unlink((dir + "/bot.log").c_str());
    rmdir(dir.c_str());
}

// The same against the real server, which would otherwise hold the team of
// a player whose connection ended without SPECTATOR for sv_rejoin seconds:
// the other player is told at once that the bot has gone.
TEST(BotGame, AStoppedBotsTeamIsNotHeldForARejoin) {
    TestServer server;
    ASSERT_TRUE(server.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 2", "sv_rejoin 60"},
                             std::string(TARNWICK_FIXTURES) + "/server/maps"));
    TestClient player;
    TestClient *p[1] = {&player};
    ASSERT_TRUE(test_joinPlayers(p, 1, server.port, test_mapFingerprint(std::string(TARNWICK_FIXTURES) +
                                                                          "/server/maps/tiny.twm")));
    ASSERT_TRUE(player.send({"INGAME"}));
    ASSERT_TRUE(player.send({"READY"}));
    BotProcess bot;
    ASSERT_TRUE(bot.start(server.dir, "bot.log", {"--level", "easy", "127.0.0.1", std::to_string(server.port)}));
    ASSERT_TRUE(player.expect("GAME START"));
    ASSERT_TRUE(player.expect("COORDS"));
    kill(bot.pid, SIGTERM);
    std::vector<TestMessage> before;
    TestMessage m;
    ASSERT_TRUE(player.expect("DISCONNECTED", &m, TEST_WAIT_MS, &before)) << server.output();
    EXPECT_EQ(m.lines, (std::vector<std::string>{"DISCONNECTED", "Bot"}));
    for (const TestMessage &b : before) EXPECT_NE(b.name(), "SAY") << b.str();
    EXPECT_EQ(server.output().find("lost the connection"), std::string::npos) << server.output();
    ASSERT_TRUE(bot.wait(TEST_WAIT_MS));
}

TEST(BotGame, CommandLine) {
    // Bad arguments print the usage and end with status 2; a server that is
    // not there gives "couldn't connect." and status 3.
    char tmpl[] = "/tmp/tw_botargs_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *says;
    } cases[] = {
        {{"--level", "superb", "127.0.0.1"}, 2, "usage: tarnwick bot"},
        {{"--workers", "0", "127.0.0.1"}, 2, "usage: tarnwick bot"},
        {{"127.0.0.1", "70000"}, 2, "usage: tarnwick bot"},
        {{}, 2, "usage: tarnwick bot"},
        {{"127.0.0.1", std::to_string(test_freePort())}, 3, "bot: couldn't connect."},
    };
    // Each run truncates the same bot.log, so the text checked belongs to the current case alone.
    for (const Case &k : cases) {
        BotProcess bot;
        ASSERT_TRUE(bot.start(dir, "bot.log", k.args));
        ASSERT_TRUE(bot.wait(TEST_WAIT_MS));
        EXPECT_EQ(bot.status, k.status) << bot.output();
        EXPECT_NE(bot.output().find(k.says), std::string::npos) << bot.output();
    }
    unlink((dir + "/bot.log").c_str());
    rmdir(dir.c_str());
}

} // namespace

namespace {

// A server that cannot be talked to is one the bot could not join: exit
// status 3 for a greeting in another protocol, and for a server whose
// queue is full and swallows the connect (given up after 10 s, here on a
// clock ten times faster).
TEST(BotGame, AServerItCannotTalkToOrThatSwallowsTheConnectEndsWithStatusThree) {
    char tmpl[] = "/tmp/tw_botodd_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    {
        FakeServer s;
        ASSERT_TRUE(s.listen());
        BotProcess bot;
        ASSERT_TRUE(bot.start(dir, "bot.log", {"127.0.0.1", std::to_string(s.port)}));
        ASSERT_TRUE(s.accept(TEST_WAIT_MS));
        ASSERT_EQ(s.next(TEST_WAIT_MS), "HELLO");
        ASSERT_TRUE(s.send({"SOMETHING ELSE", "1"}));
        ASSERT_TRUE(bot.wait(TEST_WAIT_MS)) << bot.output();
        EXPECT_EQ(bot.status, 3) << bot.output();
        EXPECT_NE(bot.output().find("Protocol incompability."), std::string::npos) << bot.output();
    }
    {
        // A backlog of one, filled by connections nobody accepts: the
        // system drops further handshakes.
        int listenFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(bind(listenFd, (sockaddr *)&a, sizeof a), 0);
        ASSERT_EQ(::listen(listenFd, 0), 0);
        ASSERT_EQ(getsockname(listenFd, (sockaddr *)&a, &len), 0);
        std::vector<int> fillers;
        for (int i = 0; i < 4; i++) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(fd, (sockaddr *)&a, sizeof a);
            fillers.push_back(fd);
        }
        const char *was = getenv("TARNWICK_TIME_SCALE");
        std::string keep = was ? was : "";
        setenv("TARNWICK_TIME_SCALE", "10", 1);
        BotProcess bot;
        bool started = bot.start(dir, "bot.log", {"127.0.0.1", std::to_string(ntohs(a.sin_port))});
        if (was)
            setenv("TARNWICK_TIME_SCALE", keep.c_str(), 1);
        else
            unsetenv("TARNWICK_TIME_SCALE");
        ASSERT_TRUE(started);
        EXPECT_TRUE(bot.wait(TEST_WAIT_MS)) << bot.output();
        EXPECT_EQ(bot.status, 3) << bot.output();
        EXPECT_NE(bot.output().find("couldn't connect: the server did not answer within 10 s."), std::string::npos)
            << bot.output();
        for (int fd : fillers) close(fd);
        close(listenFd);
    }
    unlink((dir + "/bot.log").c_str());
    rmdir(dir.c_str());
}

} // namespace
