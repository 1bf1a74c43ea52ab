// The game client against a scripted fake server: a listening socket on
// 127.0.0.1 inside the test that greets the client, answers it and sends the
// messages of each case, while the test reads what the client stores and
// shows. The client runs without a window (its pictures fail to load and
// stay 0); where the main loop would apply what arrived and step the game,
// the test does.
#include <gtest/gtest.h>

#include <SDL.h>
#include "net/socket.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/bindings.h"
#include "client/client.h"
#include "client/desync_report.h"
#include "client/keys.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "record/record.h"
#include "record/replay_file.h"
#include "map/map.h"
#include "support/test_peer.h"
#include "support/test_util.h"
#include "turnrun_lib/turnrun.h"
#include "ui/ui.h"
#include "record/program_world.h"
#include "client/game_events.h"

namespace {

// The client's time-outs count game time: 10 s pass in 2 s here.
[[maybe_unused]] const int timeScale = test_timeScale(5);

using Lines = std::vector<std::string>;

// Polls cond every millisecond for up to ms milliseconds (generous bounds:
// the machine is shared; no test depends on how fast this is). The test is
// the client's main thread: between polls it applies what the network
// thread has received, as the main loop does before each frame, and once
// more when cond holds (what the network thread queued before it made cond
// true is then applied too).
bool waitFor(const std::function<bool()> &cond, int ms = 10000) {
    for (int i = 0; i <= ms; i++) {
        client_applyReceived();
        if (cond()) {
            client_applyReceived();
            return true;
        }
        if (i < ms) SDL_Delay(1);
    }
    return false;
}

using FakeServer = TestFakeServer;

// Builds a SERVER STATE of twelve lines that the client accepts as it stands; a test overrides
// just the field it probes. The parameters do not follow the order on the wire: the map is line
// index 5, balls 7, the player maximum 9 and the player count 10. The count of 1 stays below the
// maximum of 4, otherwise the client would answer that the server is full.
Lines serverState(const std::string &gametype = "0", const std::string &timelimit = "45",
                  const std::string &map = "varlop1", const std::string &balls = "4",
                  const std::string &maxPlayers = "4", const std::string &count = "1") {
    return {"SERVER STATE", "Fake server", gametype, timelimit, "1", map, "OPEN", balls, "100", maxPlayers, count,
            "Somebody"};
}

// Ten lines: the header and nine lines of the message of the day. The client takes no other
// length, so a change here breaks every test that joins.
Lines welcome() {
    Lines l{"WELCOME"};
    for (int i = 1; i <= 9; i++) l.push_back("motd line " + std::to_string(i));
    return l;
}

// The network thread adds messages while the test reads, so the counter is read under the console
// lock.
int messageCount() {
    console_lock();
    int n = messagesCount;
    console_unlock();
    return n;
}

// The text is copied while the lock is held, so the result stays valid after the network thread
// changes the list. An index out of range gives an empty string instead of a read past the
// messages.
std::string message(int i) {
    console_lock();
    std::string s = (i >= 0 && i < messagesCount) ? messages[i] : "";
    console_unlock();
    return s;
}

// Compares whole messages, including marks such as ^0, and looks at everything still in the list.
// A message left from an earlier step matches too, so callers need a text that is new or must
// clear the list first.
bool shown(const std::string &text) {
    console_lock();
    bool found = false;
    for (int i = 0; i < messagesCount; i++) found = found || text == messages[i];
    console_unlock();
    return found;
}

// True when a console line printed since `from` equals text.
bool printedSince(int from, const std::string &text) {
    // The console is a ring: the walk starts at `from`, wraps from CONSOLE_LINES - 1 to 0 and
    // stops before the current line. Take `from` before the action under test. If `from` equals
    // the current line, nothing is searched and the answer is false.
    console_lock();
    bool found = false;
    for (int i = from; i != console_currentLine(); i = (i + 1) % CONSOLE_LINES) found = found || text == console_line(i);
    console_unlock();
    return found;
}

// Meant to be read once client_isError has been seen set, or to explain a failed check.
std::string errormsg() { return client_errormsg; }

// GoogleTest builds a new fixture for each test, so each one gets its own listening server, while
// the client's state is global and outlives the test. SetUp therefore points the client at the new
// port and TearDown takes the client down while the server member still exists. Tests that need
// several connections in one body create further servers and set commands_cl_port themselves.
class ClientTest : public ::testing::Test {
protected:
    FakeServer server;

    // Runs once before the first test of the suite. The working directory must be the data
    // directory, because the client loads its maps from there by name. SDL_Init(0) starts no
    // subsystem, so neither a window nor a sound device is needed.
    static void SetUpTestSuite() {
        ASSERT_EQ(0, chdir(TARNWICK_DATA_DIR));
        SDL_Init(0);
        net_init();
    }
    // The reset has to come first, or it would wipe the address, port and name set after it.
    // client_local is cleared by hand because a remote console test sets it to 1 and the value
    // would carry over into the next test.
    void SetUp() override {
        commands_resetDefaults();
        misc_copy(commands_cl_hostname, "127.0.0.1");
        commands_cl_port = server.port;
        misc_copy(commands_name, "Tester");
        client_local = 0;
    }
    // Also runs after tests that have already left the game, so client_cleanup must bear being
    // called again.
    void TearDown() override { client_cleanup(); }

    // Starts the client and takes it through HELLO and SERVER STATE; returns
    // the client's JOIN (empty when it sent none).
    Lines startAndGreet(const Lines &state) {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one. Callers have to check the result before they index
        // into it.
        EXPECT_EQ(0, client_init());
        EXPECT_TRUE(server.accept());
        Lines hello = server.read();
        EXPECT_EQ(Lines{"HELLO"}, hello);
        server.send(state);
        return server.read();
    }

    // A client that has joined a server of the given game type.
    void join(const std::string &gametype = "0", const std::string &map = "varlop1") {
        Lines j = startAndGreet(serverState(gametype, "45", map));
        // A failed ASSERT leaves this helper but not the test that called it. The check for an
        // empty reply must come before j[0] is read.
        ASSERT_FALSE(j.empty());
        ASSERT_EQ("JOIN", j[0]);
        server.send(welcome());
        // The client counts as connected after WELCOME, not after its JOIN, so the wait keeps the
        // test from going on too early.
        ASSERT_TRUE(waitFor([] { return client_connected.load() != 0; }));
    }

    // Sends a message and then a harmless probe whose effect shows that the
    // client has handled everything before it and is still connected.
    void sendAndSettle(const Lines &msg) {
        server.send(msg);
        settle();
    }
    // Messages are handled in order, so once the probe's notice is shown, whatever was sent before
    // it has been handled. The static counter gives each probe a new name; with a fixed name an
    // older notice would match at once. The wait also ends on a client error, so a dropped
    // connection fails quickly and with its error text.
    void settle() {
        static int probe = 0;
        std::string name = "probe" + std::to_string(++probe);
        server.send({"READY", name});
        ASSERT_TRUE(waitFor([&] { return shown(name + "^0 is ready!") || client_isError; }));
        ASSERT_EQ(0, client_isError.load()) << errormsg();
    }

    // Each player takes four strings: index, READY or UNREADY, INGAME or SPECTATOR, and name. The
    // client replaces its table with this list, so players left out are gone afterwards.
    void lobby(const Lines &players) {
        Lines s{"STATE", "WAITING FOR PLAYERS"};
        s.insert(s.end(), players.begin(), players.end());
        sendAndSettle(s);
    }

    // Two players in game, a started game with every ball placed.
    void startGame() {
        // Slots 0 and 2 are filled and slot 1 stays free, which the test of out-of-range turns
        // relies on for its unused player.
        lobby({"0", "READY", "INGAME", "Alice", "2", "READY", "INGAME", "Bob"});
        sendAndSettle({"GAME START"});
        // Two teams of four balls: 3 + 2 * (1 + 4 * 3) = 29 lines. Positions travel as the decimal
        // value of the float's bits, so no rounding takes place. Player 0's balls get x from -300
        // to 0 and player 2's from -200 to 100, in steps of 100, with y at 400 and health at 100.
        Lines c{"COORDS", "2", "4"};
        for (int p : {0, 2}) {
            c.push_back(std::to_string(p));
            for (int b = 0; b < 4; b++) {
                c.push_back("100");
                c.push_back(std::to_string(record_floatBits(-300.0f + 100 * b + 50 * p)));
                c.push_back(std::to_string(record_floatBits(400.0f)));
            }
        }
        sendAndSettle(c);
    }

    // Waits for the flag before it reads the text, then checks that the client no longer counts as
    // connected. The text must match exactly, with the spelling the client uses.
    void expectError(const std::string &text) {
        ASSERT_TRUE(waitFor([] { return client_isError.load() != 0; })) << "expected error " << text;
        EXPECT_EQ(text, errormsg());
        EXPECT_EQ(0, client_connected.load());
    }
};

// A SECOND for the current turn: index n, the given key strings (all "."
// when empty) and the snapshot rec.
Lines secondOf(int n, const TurnRecord &rec, const std::vector<std::string> &keys = {}) {
    Lines l{"SECOND", std::to_string(n)};
    for (int i = 0; i < 50; i++) l.push_back(i < (int)keys.size() ? keys[i] : ".");
    char body[RECORD_BUFSIZE];
    int len = record_secondSnapshot(body, &rec);
    std::string s(body, (size_t)len);
    size_t p = 0;
    for (;;) {
        size_t e = s.find("\r\n", p);
        if (e == std::string::npos || e == p) break;
        l.push_back(s.substr(p, e - p));
        p = e + 2;
    }
    return l;
}
// The same with the world as it stands now as its snapshot.
Lines secondMessage(int n, const std::vector<std::string> &keys = {}) {
    TurnRecord rec;
    record_take(world, &rec);
    return secondOf(n, rec, keys);
}

// ---------------------------------------------------------------------------
// Handshake.

TEST_F(ClientTest, HandshakeStoresServerSettingsJoinsWithMapFingerprintAndKeepsMotd) {
    Lines j = startAndGreet(serverState("2", "30", "varlop1", "3"));
    // Everything the handshake brought was queued before the JOIN went out.
    client_applyReceived();
    ASSERT_EQ(5u, j.size());
    EXPECT_EQ("JOIN", j[0]);
    EXPECT_EQ("Tester", j[1]);
    ASSERT_NE(nullptr, world.map);
    EXPECT_EQ(std::string(world.map->fingerprint), j[2]);
    EXPECT_EQ(32u, j[2].size());
    EXPECT_EQ("0.18", j[3]);
    EXPECT_EQ("0.12", j[4]);
    EXPECT_EQ("Fake server", std::string(client_serverName));
    EXPECT_EQ(2, world.gametype);
    EXPECT_EQ(30, world.timelimit);
    EXPECT_EQ(1, world.fall);
    EXPECT_EQ(3, client_balls);
    EXPECT_EQ(100, world.health);
    EXPECT_EQ(0, client_connected.load());
    server.send(welcome());
    ASSERT_TRUE(waitFor([] { return client_connected.load() != 0; }));
    EXPECT_EQ("motd line 1", std::string(client_motd[0]));
    EXPECT_EQ("motd line 9", std::string(client_motd[8]));
    EXPECT_TRUE(shown("Successfully connected to 127.0.0.1"));
}

TEST_F(ClientTest, JoinCarriesThePasswordAsSixthLineWhenOneIsSet) {
    // Set after SetUp has reset the commands and before the client starts, so that it is there
    // when the JOIN is built.
    misc_copy(commands_cl_passwd, "secret");
    Lines j = startAndGreet(serverState());
    ASSERT_EQ(6u, j.size());
    EXPECT_EQ("secret", j[5]);
}

struct RefusalCase {
    const char *what;
    Lines state;
    const char *error;
};

TEST_F(ClientTest, BadServerStateEndsTheConnectionWithItsErrorAndNoJoin) {
    const RefusalCase cases[] = {
        {"count equals maximum", serverState("0", "45", "varlop1", "4", "2", "2"), "Server full."},
        {"count above maximum", serverState("0", "45", "varlop1", "4", "2", "5"), "Server full."},
        {"time limit 4", serverState("0", "4"), "Protocol incompability."},
        {"time limit 61", serverState("0", "61"), "Protocol incompability."},
        {"game type 5", serverState("5"), "Protocol incompability."},
        {"no number as game type", serverState("x"), "Protocol incompability."},
        {"five balls per team", serverState("0", "45", "varlop1", "5"), "Protocol incompability."},
        {"no balls", serverState("0", "45", "varlop1", "0"), "Protocol incompability."},
        {"ten lines", {"SERVER STATE", "n", "0", "45", "1", "varlop1", "OPEN", "4", "100", "4"},
         "Protocol incompability."},
        {"another message", {"WELCOME"}, "Protocol incompability."},
        {"server error", {"ERROR", "Go away"}, "Go away"},
        {"map that does not exist", serverState("0", "45", "nosuchmap"), "couldn't load map: nosuchmap."},
        {"map name climbing out", serverState("0", "45", "../maps/varlop1"), "couldn't load map: ../maps/varlop1."},
        {"map name with a slash", serverState("0", "45", "sub/varlop1"), "couldn't load map: sub/varlop1."},
        {"map name with a backslash", serverState("0", "45", "a\\b"), "couldn't load map: a\\b."},
        {"map name with a control character", serverState("0", "45", "var\x01lop1"),
         "couldn't load map: var\x01lop1."},
        {"map name of one blank only", serverState("0", "45", " "), "couldn't load map:  ."},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer s;
        commands_cl_port = s.port;
        int from = console_currentLine();
        ASSERT_EQ(0, client_init());
        ASSERT_TRUE(s.accept());
        ASSERT_EQ(Lines{"HELLO"}, s.read());
        s.send(c.state);
        std::string rest;
        EXPECT_TRUE(s.closedByClient(10000, &rest));  // the client leaves ...
        EXPECT_EQ(std::string::npos, rest.find("JOIN")) << rest;  // ... without joining
        expectError(c.error);
        EXPECT_EQ(nullptr, world.map);
        // A name that could leave maps/ is refused before the loader is asked.
        if (c.state.size() > 5 && c.state[5] != "varlop1" && c.state[5] != "nosuchmap" && c.state[5] != " ") {
            EXPECT_FALSE(printedSince(from, "  Loading map: " + c.state[5] + "..."));
        }
        client_cleanup();
    }
}

TEST_F(ClientTest, ServerErrorIsPrintedAsServerSaid) {
    // Taken before the connection starts, so the line printed by the network thread cannot slip in
    // ahead of it. The error screen gets the bare text, the console the same text with a prefix.
    int from = console_currentLine();
    startAndGreet({"ERROR", "Wrong password"});
    expectError("Wrong password");
    EXPECT_TRUE(printedSince(from, "  client: server said: Wrong password"));
}

TEST_F(ClientTest, WelcomeWithNineOrElevenLinesIsAProtocolError) {
    for (int lines : {9, 11}) {
        SCOPED_TRACE(lines);
        FakeServer s;
        commands_cl_port = s.port;
        ASSERT_EQ(0, client_init());
        ASSERT_TRUE(s.accept());
        s.read();
        s.send(serverState());
        ASSERT_EQ("JOIN", s.read().at(0));
        Lines w = welcome();
        // The helper gives ten lines: a size of 9 drops the last line of the message, a size of 11
        // adds an "x".
        w.resize((size_t)lines, "x");
        s.send(w);
        expectError("Protocol incompability.");
        EXPECT_TRUE(s.closedByClient());
        client_cleanup();
    }
}

TEST_F(ClientTest, UnreachableServerStillLoadsEverythingAndShowsCouldntConnect) {
    FakeServer s;
    commands_cl_port = s.port;
    close(s.listenFd);  // nobody listens there any more
    s.listenFd = -1;
    ASSERT_EQ(0, client_init());
    EXPECT_EQ(1, ui_clientRunning);
    expectError("couldn't connect.");
    client_keyDown(KEY_a);  // a key of play held on does not skip the reason
    EXPECT_EQ(1, ui_clientRunning);
    client_keyDown(KEY_RETURN);  // the keys the screen names leave it
    EXPECT_EQ(0, ui_clientRunning);
    EXPECT_EQ(0, client_isError.load());
}

// ---------------------------------------------------------------------------
// Framing.

TEST_F(ClientTest, FramingErrorsEndTheConnection) {
    // Each case breaks one framing rule. The message of 500 lines is COORDS and 499 lines of "1",
    // which makes 6 + 499 * 3 + 4 = 1507 bytes, far below 4096, so the line limit answers and not
    // the byte limit.
    struct {
        const char *what;
        std::string bytes;
        const char *error;
    } cases[] = {
        {"4096 bytes without an end", std::string(4096, 'a'), "too much data!."},
        {"500 lines", [] {
             std::string b = "COORDS";
             for (int i = 1; i < 500; i++) b += "\r\n1";
             return b + "\r\n\r\n";
         }(),
         "too many lines in one packet!"},
        {"just an empty line", "\r\n\r\n", "Protocol incompability."},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer s;
        commands_cl_port = s.port;
        ASSERT_EQ(0, client_init());
        ASSERT_TRUE(s.accept());
        s.read();
        s.send(serverState());
        s.read();
        s.send(welcome());
        ASSERT_TRUE(waitFor([] { return client_connected.load() != 0; }));
        // Raw bytes, because these cases need control over the line ends and the terminator. They
        // are sent after WELCOME, so the error is one of framing and not of the handshake.
        s.sendBytes(c.bytes);
        expectError(c.error);
        client_cleanup();
    }
}

TEST_F(ClientTest, MessageOf499LinesAndOneOfExactly4096BytesAreAccepted) {
    join();
    // The largest number of lines that passes: COORDS and 498 more make 499.
    std::string b = "COORDS";  // a COORDS of the wrong length is ignored, not an error
    for (int i = 1; i < 499; i++) b += "\r\n1";
    server.sendBytes(b + "\r\n\r\n");
    settle();
    // The 12 bytes around the text are "SAY" with its line end (5), "A" with its line end (3) and
    // the last line end with the empty line (4), so the text has 4084 characters.
    std::string text(4096 - 12, 'x');  // "SAY", "A", the text and the terminator make 4096
    std::string full = "SAY\r\nA\r\n" + text + "\r\n\r\n";
    ASSERT_EQ(4096u, full.size());
    server.sendBytes(full);
    settle();
}

// ---------------------------------------------------------------------------
// A client that never hangs.

// What client_init's hold runs: the test's fake server talks to the client
// while client_init is still loading its pictures.
std::function<void()> whileInitHolds;
// A plain function for client_initHold, since a lambda that captures the fixture cannot turn into
// a function pointer. With nothing set it does nothing.
void runInitHold() {
    if (whileInitHolds) whileInitHolds();
}

TEST_F(ClientTest, MessagesAppliedWhileClientInitStillRunsAreNotUndone) {
    whileInitHolds = [this] {
        ASSERT_TRUE(server.accept());
        ASSERT_EQ(Lines{"HELLO"}, server.read());
        server.send(serverState());
        ASSERT_EQ("JOIN", server.read().at(0));
        server.send(welcome());
        server.send({"STATE", "IN PROGRESS", "0", "READY", "INGAME", "Alice", "2", "READY", "INGAME", "Bob"});
        server.send({"GAME START"});
        server.send({"TURN", "2", "1", "-40", "120", "330", "3"});
        // Held until the network thread has applied the turn.
        ASSERT_TRUE(waitFor([] { return world.playTheJob.load() == 1; }));
    };
    client_initHold = runInitHold;
    int result = client_init();
    client_initHold = nullptr;
    whileInitHolds = nullptr;
    ASSERT_EQ(0, result);
    // The watched turn stays started: its seconds are replayed and COORDS
    // does not wait for a replay that would never run.
    EXPECT_EQ(1, world.playTheJob.load());
    EXPECT_EQ(2, world.turn);
    EXPECT_EQ(1, world.players[2].used);
    EXPECT_EQ(1, world.gameInProgress.load());
    sendAndSettle(secondMessage(0));
    EXPECT_EQ(1, world.secondsRecieved.load());
    for (int i = 0; i < 100 && world.frame.load() < 50; i++) {
        client_lock();
        client_stepGame(nullptr);
        client_unlock();
    }
    EXPECT_EQ(50, world.frame.load());
    sendAndSettle({"COORDS", "1", "1", "0", "77", std::to_string(record_floatBits(12.5f)),
                   std::to_string(record_floatBits(300.0f))});
    EXPECT_EQ(77, world.players[0].balls[0].health);
}

TEST_F(ClientTest, ServerClosingWhileTheWatcherWaitsForTheReplayIsNoticed) {
    join();
    startGame();
    sendAndSettle({"TURN", "2", "0", "0", "5", "5", "1"});
    sendAndSettle(secondMessage(0));
    // No main loop replays here: COORDS waits for a replay that does not come.
    server.send({"COORDS", "1", "1", "0", "77", std::to_string(record_floatBits(12.5f)),
                 std::to_string(record_floatBits(300.0f))});
    // Gives the network thread time to take COORDS and begin its wait, so that the close meets it
    // there and not in an ordinary receive.
    SDL_Delay(50);
    close(server.fd);
    server.fd = -1;
    expectError("server closed connection.");
}

TEST_F(ClientTest, ServerThatNeverAnswersHelloEndsTheAttemptWithAMessage) {
    ASSERT_EQ(0, client_init());
    ASSERT_TRUE(server.accept());
    ASSERT_EQ(Lines{"HELLO"}, server.read());
    // Silence: after 10 s of the game's clock the client gives up (bounded
    // generously here).
    ASSERT_TRUE(waitFor([] { return client_isError.load() != 0; }, 30000));
    EXPECT_EQ("server did not answer.", errormsg());
    EXPECT_EQ(0, client_connected.load());
    // The client closed its end.
    EXPECT_TRUE(server.closedByClient());
}

// A listening socket whose queue is full: the kernel drops the handshakes
// that come next, as a firewall does, so a connect there waits. Returns its
// port, or 0 when the handshakes still got through (the test then skips).
struct SwallowingListener {
    int listenFd = -1, port = 0;
    std::vector<int> waiting;
    SwallowingListener() {
        listenFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listenFd < 0 || bind(listenFd, (sockaddr *)&a, sizeof a) != 0 || listen(listenFd, 0) != 0 ||
            getsockname(listenFd, (sockaddr *)&a, &len) != 0)
            return;
        char host[] = "127.0.0.1";
        for (int i = 0; i < 8; i++) {
            int fd = -1;
            if (net_connectTimed(host, ntohs(a.sin_port), 300, &fd) == NET_TIMEOUT) {
                port = ntohs(a.sin_port);
                return;
            }
            waiting.push_back(fd);
        }
    }
    ~SwallowingListener() {
        for (int fd : waiting) close(fd);
        if (listenFd >= 0) close(listenFd);
    }
};

TEST_F(ClientTest, AnAddressThatSwallowsTheHandshakeIsLeftAtOnceOrAfterTenSeconds) {
    SwallowingListener s;
    if (!s.port) GTEST_SKIP() << "the kernel took every handshake on a full queue";
    commands_cl_port = s.port;
    // The player gives up while it still says "Connecting...": the window
    // must not wait for the system's own connect time-out (minutes).
    ASSERT_EQ(0, client_init());
    SDL_Delay(300);
    EXPECT_EQ(0, client_connected.load());
    EXPECT_EQ(0, client_isError.load()) << errormsg();
    static std::atomic<bool> left;
    left = false;
    std::thread leaving([] {
        client_cleanup();
        left = true;
    });
    EXPECT_TRUE(waitFor([] { return left.load(); }, 20000)) << "client_cleanup still waits";
    leaving.join();
    // Left waiting, the attempt ends as with a silent server.
    ASSERT_EQ(0, client_init());
    ASSERT_TRUE(waitFor([] { return client_isError.load() != 0; }, 30000));
    EXPECT_EQ("server did not answer.", errormsg());
    EXPECT_EQ(0, client_connected.load());
}

TEST_F(ClientTest, ASlowServerStillAnswersInTime) {
    ASSERT_EQ(0, client_init());
    ASSERT_TRUE(server.accept());
    ASSERT_EQ(Lines{"HELLO"}, server.read());
    // 1.5 s of the game's clock, well inside its 10.
    SDL_Delay(1500 / timeScale);
    server.send(serverState());
    Lines j = server.read();
    ASSERT_FALSE(j.empty());
    EXPECT_EQ("JOIN", j[0]);
    EXPECT_EQ(0, client_isError.load()) << errormsg();
}

TEST_F(ClientTest, ServerClosingTheConnectionShowsItAndAnyKeyCleansUpOnce) {
    join();
    close(server.fd);
    server.fd = -1;
    expectError("server closed connection.");
    int from = console_currentLine();
    client_keyDown(KEY_SPACE);
    client_keyDown(KEY_SPACE);  // the client is already gone: nothing more happens
    client_click(1, 1);
    EXPECT_EQ(0, ui_clientRunning);
    EXPECT_EQ(0, ui_place);
    int cleanings = 0;
    console_lock();
    for (int i = from; i != console_currentLine(); i = (i + 1) % CONSOLE_LINES)
        cleanings += std::string(console_line(i)) == "Cleaning client...";
    console_unlock();
    EXPECT_EQ(1, cleanings);
}

TEST_F(ClientTest, UnknownMessagesAndWrongLineCountsAreProtocolErrors) {
    // SAY lacks its text, STATE has one line where players come in fours, GAME START has a line
    // too many and SECOND has an index alone. TURN has six lines, while four and seven are the
    // lengths the client reads. A wrong length ends the connection here, whereas a bad value in a
    // message of the right length is merely ignored, as the turn tests show.
    const Lines cases[] = {{"HELLO"}, {"SAY", "only a name"}, {"TURN", "0", "0", "0", "0", "0"},
                           {"STATE", "WAITING FOR PLAYERS", "0"}, {"GAME START", "x"}, {"SECOND", "0"}};
    for (const Lines &c : cases) {
        SCOPED_TRACE(c[0]);
        FakeServer s;
        commands_cl_port = s.port;
        ASSERT_EQ(0, client_init());
        ASSERT_TRUE(s.accept());
        s.read();
        s.send(serverState());
        s.read();
        s.send(welcome());
        ASSERT_TRUE(waitFor([] { return client_connected.load() != 0; }));
        s.send(c);
        expectError("Protocol incompability.");
        EXPECT_TRUE(s.closedByClient());
        client_cleanup();
    }
}

// ---------------------------------------------------------------------------
// Lobby messages.

TEST_F(ClientTest, StateReplacesTheWholePlayerTable) {
    join();
    lobby({"1", "READY", "INGAME", "Alice", "3", "UNREADY", "SPECTATOR", "Bob"});
    EXPECT_EQ(0, world.gameInProgress.load());
    EXPECT_TRUE(world.players[1].used && world.players[1].ready && world.players[1].inGame);
    EXPECT_EQ("Alice", std::string(world.players[1].name));
    EXPECT_TRUE(world.players[3].used && !world.players[3].ready && !world.players[3].inGame);
    EXPECT_FALSE(world.players[0].used);

    // An index outside 0..5 ends the table; what came before stays.
    lobby({"2", "READY", "INGAME", "Carol", "6", "READY", "INGAME", "Mallory", "4", "READY", "INGAME", "Dave"});
    EXPECT_TRUE(world.players[2].used);
    EXPECT_FALSE(world.players[1].used);
    EXPECT_FALSE(world.players[4].used);

    sendAndSettle({"STATE", "IN PROGRESS"});
    EXPECT_EQ(1, world.gameInProgress.load());
    for (int i = 0; i < GAME_PLAYERS; i++) EXPECT_FALSE(world.players[i].used) << i;
    sendAndSettle({"STATE", "SOMETHING ELSE"});
    EXPECT_EQ(1, world.gameInProgress.load());  // unknown words leave the flag alone
}

TEST_F(ClientTest, LobbyNoticesAreShownAndReceivedTextIsNeverAFormat) {
    join();
    sendAndSettle({"CONNECTED", "%s%n%s"});
    EXPECT_TRUE(shown("%s%n%s^0 connected"));
    sendAndSettle({"DISCONNECTED", "Bob"});
    EXPECT_TRUE(shown("Bob^0 disconnected"));
    sendAndSettle({"NAME", "Bob", "Robert"});
    EXPECT_TRUE(shown("Bob^0 renamed to Robert"));
    sendAndSettle({"INGAME", "Eve"});
    EXPECT_TRUE(shown("Eve^0 joined the game"));
    sendAndSettle({"SPECTATOR", "Eve"});
    EXPECT_TRUE(shown("Eve^0 joined spectators"));
    sendAndSettle({"UNREADY", "Eve"});
    EXPECT_TRUE(shown("Eve^0 is not ready!"));
    sendAndSettle({"SPEC"});
    EXPECT_TRUE(shown("^1There is a game in progress. Please wait for next turn..."));
    sendAndSettle({"COW", "Eve"});
    EXPECT_TRUE(shown("COW! Eve^0 will lose their next turn!"));
    int from = console_currentLine();
    sendAndSettle({"RCON WRONG PASSWORD"});
    EXPECT_TRUE(printedSince(from, "Remote console password is incorrect!"));
}

TEST_F(ClientTest, SayLongerThanSeventyCharactersIsShownAsTwoLines) {
    join();
    // The name and the text count 5 + 63 = 68, and 68 + 2 is not above 70, so the message stays
    // whole. The colour marks are left out of this sum: the line shown has 74 characters.
    std::string text68(68 - 5, 'a');  // name and text make 68: one line
    console_messagesClear();
    // Sent without the probe of sendAndSettle, whose notice would add to the message count.
    server.send({"SAY", "Alice", text68});
    ASSERT_TRUE(waitFor([] { return messageCount() == 1; }));
    EXPECT_EQ("Alice^0: ^2" + text68, message(0));

    std::string text(40, 'b');
    text += std::string(30, 'c');  // 5 + 70 + 2 > 70
    console_messagesClear();
    server.send({"SAY", "Alice", text});
    ASSERT_TRUE(waitFor([] { return messageCount() == 2; }));
    // The full line has 11 + 70 = 81 characters. The cut falls after 70 of them, marks included,
    // so the first message ends with 19 of the letters c and the second carries the other 11
    // behind five blanks and ^2.
    std::string full = "Alice^0: ^2" + text;
    EXPECT_EQ(full.substr(0, 70), message(0));
    EXPECT_EQ("     ^2" + full.substr(70), message(1));
    settle();
}

// ---------------------------------------------------------------------------
// Game flow.

TEST_F(ClientTest, GameStartAndGameEndSetTheGameState) {
    join();
    startGame();
    EXPECT_EQ(1, world.gameInProgress.load());
    EXPECT_EQ(-1, world.turn);
    EXPECT_EQ(1, world.players[2].balls[3].alive);
    EXPECT_EQ(100, world.players[2].balls[3].health);
    EXPECT_EQ(400.0f, world.players[0].balls[1].y);

    struct {
        const char *winner;
        const char *text;
    } ends[] = {{"-1", "The game was drawn."}, {"2", "Bob ^0has won the game!"}, {"6", "The game was drawn."}};
    for (auto &e : ends) {
        SCOPED_TRACE(e.winner);
        world.gameInProgress = 1;
        world.players[0].balls[0].health = 50;
        console_messagesClear();
        sendAndSettle({"GAME END", e.winner});
        EXPECT_TRUE(shown(e.text));
        EXPECT_EQ(0, world.gameInProgress.load());
        EXPECT_EQ(-1, world.turn);
        EXPECT_EQ(0, world.players[0].balls[0].health);
        EXPECT_EQ(0, world.frame.load());
    }
}

TEST_F(ClientTest, TurnStartsWatchingAndGoTurnStartsPlaying) {
    join();
    startGame();
    sendAndSettle({"TURN", "2", "1", "-40", "120", "330", "3"});
    EXPECT_EQ(2, world.turn);
    EXPECT_EQ(1, world.turnBall);
    EXPECT_EQ(-40, world.wind);
    EXPECT_EQ(120, world.dropPos[0]);
    EXPECT_EQ(330, world.dropPos[1]);
    EXPECT_EQ(3, world.dropType);
    EXPECT_EQ(1, world.playTheJob.load());
    EXPECT_EQ(0, world.secondsRecieved.load());
    EXPECT_EQ(2, client_cameraFocus);
    EXPECT_TRUE(shown("Bob^0 is taking their turn..."));

    sendAndSettle({"GO TURN", "0", "0", "100", "0", "0", "5"});
    EXPECT_EQ(0, world.turn);
    EXPECT_EQ(1, world.doTheJob.load());
    EXPECT_EQ(1, world.prepare);
    EXPECT_TRUE(shown("^4It's your turn!"));
    EXPECT_EQ(1, client_cameraFocus) << "the own countdown shows the own ball";
}

TEST_F(ClientTest, OutOfRangeTurnsChangeNothingAndTheConnectionStaysUp) {
    join();
    startGame();
    sendAndSettle({"TURN", "0", "2", "10", "1", "2", "1"});
    world.playTheJob = 0;
    const Lines cases[] = {
        {"TURN", "2", "0", "101", "5", "5", "1"},   // wind 101
        {"TURN", "2", "0", "-101"},                  // wind -101
        {"TURN", "1", "0", "0", "5", "5", "1"},      // player 1 is not used
        {"TURN", "6", "0", "0", "5", "5", "1"},      // no such player
        {"GO TURN", "2", "4", "0", "5", "5", "1"},   // ball 4
        {"GO TURN", "2", "0", "0", "5", "5", "6"},   // crate kind 6
        {"TURN", "x", "0", "0"},                     // not a number
    };
    for (const Lines &c : cases) {
        SCOPED_TRACE(c[1] + " " + c[2] + " " + c[3]);
        sendAndSettle(c);
        EXPECT_EQ(0, world.turn);
        EXPECT_EQ(2, world.turnBall);
        EXPECT_EQ(10, world.wind);
        EXPECT_EQ(1, world.dropType);
        EXPECT_EQ(0, world.playTheJob.load());
        EXPECT_EQ(0, world.doTheJob.load());
    }
}

TEST_F(ClientTest, RopeRaceTurnWithCrateLinesIsIgnored) {
    join("4", "rr1");
    startGame();
    sendAndSettle({"TURN", "2", "0", "7", "5", "5", "1"});
    EXPECT_EQ(-1, world.turn);
    EXPECT_EQ(0, world.playTheJob.load());
    sendAndSettle({"TURN", "2", "0", "7"});
    EXPECT_EQ(2, world.turn);
    EXPECT_EQ(1, world.playTheJob.load());
    EXPECT_EQ(1, client_cameraFocus);  // RopeRace keeps the camera on the ball
}

TEST_F(ClientTest, SecondsAreStoredInOrderAndBadOnesAreDropped) {
    join();
    startGame();
    sendAndSettle({"TURN", "2", "0", "0", "5", "5", "1"});
    std::vector<std::string> keys(50, ".");
    keys[3] = "UDLR1SE";
    sendAndSettle(secondMessage(0, keys));
    EXPECT_EQ(1, world.secondsRecieved.load());
    EXPECT_EQ(1, client_cameraFocus);
    EXPECT_STREQ("UDLR1SE", world.keys[3]);

    const struct {
        const char *what;
        Lines msg;
    } bad[] = {
        {"repeated index", secondMessage(0)},
        {"skipped index", secondMessage(2)},
        {"index 80", secondMessage(80)},
        {"negative index", secondMessage(-1)},
        {"key line of 8 characters", secondMessage(1, {"UDLR1SEE"})},
    };
    for (auto &b : bad) {
        SCOPED_TRACE(b.what);
        sendAndSettle(b.msg);
        EXPECT_EQ(1, world.secondsRecieved.load());
    }
    Lines notANumber = secondMessage(1);
    notANumber[60] = "many";
    sendAndSettle(notANumber);
    EXPECT_EQ(1, world.secondsRecieved.load());
    sendAndSettle(secondMessage(1));
    EXPECT_EQ(2, world.secondsRecieved.load());
}

TEST_F(ClientTest, CoordsWaitsUntilTheReplayHasUsedEverySecond) {
    join();
    startGame();
    sendAndSettle({"TURN", "2", "0", "0", "5", "5", "1"});
    sendAndSettle(secondMessage(0));
    sendAndSettle(secondMessage(1));
    ASSERT_EQ(2, world.secondsRecieved.load());

    Lines c{"COORDS", "1", "1", "0", "77", std::to_string(record_floatBits(12.5f)), std::to_string(record_floatBits(300.0f))};
    server.send(c);
    server.send({"READY", "after coords"});
    SDL_Delay(100);
    // Nothing has replayed yet: the positions are not touched and the
    // messages behind COORDS wait too.
    EXPECT_NE(77, world.players[0].balls[0].health);
    EXPECT_FALSE(shown("after coords^0 is ready!"));
    // The main loop replays the two seconds.
    for (int i = 0; i < 100 && world.frame.load() < 100; i++) {
        client_lock();
        client_stepGame(nullptr);
        client_unlock();
    }
    EXPECT_EQ(100, world.frame.load());
    ASSERT_TRUE(waitFor([] { return shown("after coords^0 is ready!"); }));
    EXPECT_EQ(77, world.players[0].balls[0].health);
    EXPECT_EQ(12.5f, world.players[0].balls[0].x);
    EXPECT_EQ(0, world.playTheJob.load());
    EXPECT_EQ(2, client_replayChecks.load());  // each replayed second was compared with its snapshot
}

// A client that joins during a turn (a player back after a drop, a
// latecomer) has no TURN to replay and gets COORDS only at the turn's end:
// each relayed second shows the game as it stands at once, its clock too,
// and the next COORDS and TURN start the watching as for everyone.
TEST_F(ClientTest, AClientThatJoinedDuringATurnShowsEachRelayedSecondAtOnce) {
    join();
    sendAndSettle({"SPEC"});
    sendAndSettle({"STATE", "IN PROGRESS", "0", "READY", "INGAME", "Alice", "2", "READY", "INGAME", "Bob"});
    ASSERT_EQ(1, world.gameInProgress.load());
    EXPECT_EQ(0, world.players[0].balls[0].alive);
    const struct {
        int n;
        float x;
        int bobHealth;  // 0: his ball has drowned in this second
    } seconds[] = {{4, -120.5f, 100}, {5, -90.25f, 0}};
    for (const auto &c : seconds) {
        SCOPED_TRACE(c.n);
        TurnRecord rec{};
        rec.balls[0][0] = TurnRecordBall{80, c.x, 212.0f, 30.0f, -5.0f};
        rec.balls[2][0] = TurnRecordBall{c.bobHealth, 150.0f, 212.0f, 0, 0};
        rec.omega = 1.5f;
        sendAndSettle(secondOf(c.n, rec));
        const Ball &alice = world.players[0].balls[0];
        EXPECT_EQ(1, alice.alive);
        EXPECT_EQ(80, alice.health);
        EXPECT_EQ(c.x, alice.x);
        EXPECT_EQ(212.0f, alice.y);
        EXPECT_EQ(30.0f, alice.vx);
        EXPECT_EQ(c.bobHealth != 0 ? 1 : 0, world.players[2].balls[0].alive);
        EXPECT_EQ(0, world.players[0].balls[1].alive);  // no such ball in play
        EXPECT_EQ(1.5f, world.omega);
        EXPECT_EQ((c.n + 1) * 50, world.frame.load());
        EXPECT_EQ(0, world.secondsRecieved.load());  // nothing to replay
        EXPECT_EQ(0, world.playTheJob.load());
    }
    Lines bad = secondOf(6, TurnRecord{});
    bad[60] = "many";
    sendAndSettle(bad);
    EXPECT_EQ(-90.25f, world.players[0].balls[0].x);
    EXPECT_EQ(300, world.frame.load());

    // The turn ends; the next one is watched from its start, as by everyone.
    Lines coords{"COORDS", "2", "1", "0", "80", std::to_string(record_floatBits(-60.0f)),
                 std::to_string(record_floatBits(212.0f)), "2", "0", std::to_string(record_floatBits(150.0f)),
                 std::to_string(record_floatBits(212.0f))};
    sendAndSettle(coords);
    EXPECT_EQ(-60.0f, world.players[0].balls[0].x);
    EXPECT_EQ(0, world.players[2].balls[0].alive);
    sendAndSettle({"TURN", "0", "0", "0", "5", "5", "1"});
    EXPECT_EQ(1, world.playTheJob.load());
    EXPECT_EQ(0, world.frame.load());
    sendAndSettle(secondMessage(0));
    EXPECT_EQ(1, world.secondsRecieved.load());  // stored for the replay
    EXPECT_EQ(0, world.frame.load());
}

// Waits, without applying anything, until the network thread has queued
// `count` messages.
bool queued(int count) {
    for (int i = 0; i < 10000 && client_receivedPending() < count; i++) SDL_Delay(1);
    return client_receivedPending() >= count;
}

TEST_F(ClientTest, ReceivedMessagesChangeNothingUntilTheMainThreadAppliesThem) {
    join();
    server.send({"STATE", "WAITING FOR PLAYERS", "3", "READY", "INGAME", "Carol"});
    ASSERT_TRUE(queued(1));
    // The network thread has read it; the World is still as it was.
    EXPECT_EQ(0, world.players[3].used);
    client_applyReceived();
    EXPECT_EQ(0, client_receivedPending());
    EXPECT_EQ(1, world.players[3].used);
    EXPECT_STREQ("Carol", world.players[3].name);
}

// A practice game's end while a watcher (a playback of it) still replays the
// last turn: the table and the server's ERROR wait until the replay has
// used every second, then the game ends and the end is shown.
TEST_F(ClientTest, AServersErrorAfterTheLastTurnIsShownOnceTheReplayHasEnded) {
    join();
    startGame();
    sendAndSettle({"TURN", "2", "0", "0", "5", "5", "1"});
    sendAndSettle(secondMessage(0));
    server.send({"STATE", "WAITING FOR PLAYERS", "0", "UNREADY", "INGAME", "Alice", "2", "UNREADY", "INGAME", "Bob"});
    server.send({"ERROR", "Game has ended"});
    ASSERT_TRUE(queued(2));
    client_applyReceived();
    EXPECT_EQ(0, client_isError.load());
    EXPECT_EQ(1, world.gameInProgress.load());
    EXPECT_EQ(2, client_receivedPending());
    for (int i = 0; i < 100 && world.frame.load() < 50; i++) {
        client_lock();
        client_stepGame(nullptr);
        client_unlock();
    }
    ASSERT_EQ(50, world.frame.load());
    client_applyReceived();
    EXPECT_EQ(1, client_isError.load());
    EXPECT_EQ("Game has ended", errormsg());
    EXPECT_EQ(0, world.gameInProgress.load());
    EXPECT_EQ(0, world.playTheJob.load());
}

// The files of a folder whose names start with prefix.
std::vector<std::string> filesIn(const std::string &dir, const std::string &prefix) {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return out;
}

// A watcher fed a turn whose second snapshot was altered in one field: the
// replay reaches the first snapshot in step and the second one out of step,
// and a desync report names the field with the value the replay reached
// and the one received, once for the turn however many seconds differ.
TEST_F(ClientTest, AlteredSnapshotLeavesOneDesyncReportNamingTheField) {
    // The turn as the playing client computed it, from the state startGame
    // and the TURN below leave.
    TurnScenario sc;
    misc_copy(sc.map, "varlop1");
    sc.timelimit = 45;
    sc.turn = 2;
    sc.dropX = sc.dropY = 5;
    sc.dropType = 1;
    for (int p : {0, 2})
        for (int b = 0; b < 4; b++) {
            sc.used[p][b] = 1;
            sc.x[p][b] = -300.0f + 100 * b + 50 * p;
            sc.y[p][b] = 400.0f;
            sc.health[p][b] = 100;
        }
    std::vector<std::string> keys(150, "R");
    for (int f = 20; f < 150; f++) keys[f] = f % 40 < 20 ? "U" : ".";
    Map *map = map_load("varlop1", 1);
    ASSERT_NE(nullptr, map);
    TurnResult played;
    ASSERT_EQ(0, turnrun_play(sc, map, keys, &played));
    world.map = nullptr;
    map_unload(map);
    ASSERT_GE(played.seconds.size(), 3u);

    char tmpl[] = "/tmp/tarnwick-desync-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string folder = std::string(tmpl) + "/replays";
    desync_setFolder(folder.c_str());

    join();
    startGame();
    sendAndSettle({"TURN", "2", "0", "0", "5", "5", "1"});
    // Line 53 of SECOND is x of player 0's ball 0.
    const float altered = 12.5f;
    Lines second0 = test_wireLines(played.seconds[0]), second1 = test_wireLines(played.seconds[1]),
          second2 = test_wireLines(played.seconds[2]);
    ASSERT_EQ(224u, second1.size());
    second1[53] = std::to_string(record_floatBits(altered));
    second2[53] = std::to_string(record_floatBits(-altered));
    int from = console_currentLine();
    for (const Lines *m : {&second0, &second1, &second2}) sendAndSettle(*m);
    ASSERT_EQ(3, world.secondsRecieved.load());
    for (int i = 0; i < 200 && world.frame.load() < 150; i++) {
        client_lock();
        client_stepGame(nullptr);
        client_unlock();
    }
    ASSERT_EQ(150, world.frame.load());
    EXPECT_EQ(3, client_replayChecks.load());
    // Second 0 in step; seconds 1 and 2 differ in the altered field only (the
    // snapshot of 1 puts the ball where the replay of 2 then starts from).
    EXPECT_EQ(2, client_replayMismatches.load());

    std::vector<std::string> reports = filesIn(folder, "desync-");
    ASSERT_EQ(1u, reports.size());
    EXPECT_TRUE(printedSince(from, "  desync report: " + reports[0]));
    std::string text = test_readFile(reports[0]);
    char reached[48], received[48];
    record_wordText(1, record_floatBits(played.snapshots[1].balls[0][0].x), reached);
    record_wordText(1, record_floatBits(altered), received);
    EXPECT_STREQ("12.5 (0x41480000)", received);
    for (const std::string &want :
         {std::string("program: tarnwick 0.18 (protocol 0.12)\n"), std::string("map:     varlop1 \"Varlop\" (MD5 ") + world.map->fingerprint + ")",
          std::string("turn:    1 (player 2 Bob, ball 0)"), std::string("second:  1 of the turn"),
          std::string("frames:  50-99\n"), std::string("replay:  (not recording)"),
          std::string("differs: 1 of 172 fields"), std::string("ball[0][0].x"), std::string(reached),
          std::string(received)}) {
        EXPECT_NE(std::string::npos, text.find(want)) << want << "\n" << text;
    }
    EXPECT_EQ(std::string::npos, text.find("ball[0][0].y")) << text;
    desync_setFolder("");
    for (const std::string &r : reports) std::remove(r.c_str());
    rmdir(folder.c_str());
    rmdir(tmpl);
}

TEST_F(ClientTest, HostileCoordsAreIgnored) {
    join();
    startGame();
    auto coords = [](int k, int b, std::vector<int> idx, const char *health = "5") {
        Lines c{"COORDS", std::to_string(k), std::to_string(b)};
        for (int t = 0; t < k; t++) {
            c.push_back(std::to_string(t < (int)idx.size() ? idx[t] : 0));
            for (int i = 0; i < b; i++) {
                c.push_back(health);
                c.push_back("0");
                c.push_back("0");
            }
        }
        return c;
    };
    const struct {
        const char *what;
        Lines msg;
    } cases[] = {
        {"five balls per team", coords(1, 5, {0})},
        {"no balls", coords(1, 0, {0})},
        {"no teams", coords(0, 1, {})},
        {"seven teams", coords(7, 1, {0, 0, 0, 0, 0, 0, 0})},
        {"a line short", [&] { Lines c = coords(1, 1, {0}); c.pop_back(); return c; }()},
        {"two lines only", Lines{"COORDS", "1"}},
        {"health not a number", coords(1, 1, {0}, "lots")},
        {"a position that is not a number", [&] {
             Lines c = coords(1, 1, {0});
             c[5] = std::to_string(0x7fc00000);  // NaN
             return c;
         }()},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        sendAndSettle(c.msg);
        EXPECT_EQ(100, world.players[0].balls[0].health);
        EXPECT_EQ(1, world.players[0].balls[0].alive);
    }
    // A player index outside 0..5 ends the list: the teams before it count.
    sendAndSettle(coords(2, 1, {2, 9}, "0"));
    EXPECT_EQ(0, world.players[2].balls[0].health);
    EXPECT_EQ(0, world.players[2].balls[0].alive);
    EXPECT_EQ(100, world.players[0].balls[0].health);
}

// ---------------------------------------------------------------------------
// Keys and senders.

TEST_F(ClientTest, LobbyKeysSendTheirMessagesOnlyWhileNoGameRuns) {
    join();
    const struct {
        int key;
        const char *msg;
    } keys[] = {{KEY_F1, "INGAME"}, {KEY_F2, "SPECTATOR"}, {KEY_F3, "READY"}, {KEY_F4, "UNREADY"}};
    for (auto &k : keys) {
        client_keyDown(k.key);
        EXPECT_EQ(Lines{k.msg}, server.read());
    }
    world.gameInProgress = 1;
    client_keyDown(KEY_F3);
    client_say("hi");  // the next thing on the wire is the chat line, not READY
    EXPECT_EQ((Lines{"SAY", "hi"}), server.read());
}

TEST_F(ClientTest, ExitQuestionTakesOnlyReturnAndEscape) {
    join();
    world.drop = 1;
    client_cameraFocus = 1;
    client_keyDown(KEY_ESCAPE);
    EXPECT_EQ(1, client_exitConfirm);
    client_keyDown(KEY_t);
    client_keyDown(KEY_F1);
    client_keyDown(KEY_LSHIFT);
    EXPECT_EQ(0, console_chatterActive);
    EXPECT_EQ(1, client_cameraFocus);
    client_keyDown(KEY_ESCAPE);
    EXPECT_EQ(0, client_exitConfirm);
    EXPECT_EQ(1, ui_clientRunning);
    client_keyDown(KEY_RSHIFT);  // with a crate in the world, Shift looks at it
    EXPECT_EQ(2, client_cameraFocus);
    client_keyDown(KEY_t);
    EXPECT_EQ(1, console_chatterActive);
    console_chatterActive = 0;
    world.prepare = 40;
    client_keyDown(KEY_x);  // any key ends the countdown
    EXPECT_EQ(0, world.prepare);
    client_keyDown(KEY_ESCAPE);
    client_keyDown(KEY_RETURN);
    EXPECT_EQ(0, ui_clientRunning);
    EXPECT_EQ(0, client_connected.load());
    client_say("gone");  // nothing is sent once the client has left
    EXPECT_TRUE(server.closedByClient());
}

TEST_F(ClientTest, ReboundKeysAndTheControllerWorkTheGameScreen) {
    join();
    bindings_bind(KEY_F9, BIND_READY);
    bindings_unbind(KEY_F3);
    bindings_bind(KEY_q, BIND_LEAVE);
    client_keyDown(KEY_F3);  // unbound: nothing is sent
    client_keyDown(KEY_F9);
    EXPECT_EQ(Lines{"READY"}, server.read());
    client_keyDown(KEY_PAD_X);  // the controller's ready
    EXPECT_EQ(Lines{"READY"}, server.read());
    // The question to leave: the key that asked, or the controller's B,
    // closes it; Enter or A leaves.
    client_keyDown(KEY_q);
    EXPECT_EQ(1, client_exitConfirm);
    client_keyDown(KEY_q);
    EXPECT_EQ(0, client_exitConfirm);
    client_keyDown(KEY_PAD_START);
    EXPECT_EQ(1, client_exitConfirm);
    client_keyDown(KEY_PAD_B);
    EXPECT_EQ(0, client_exitConfirm);
    client_keyDown(KEY_ESCAPE);  // still a key to leave too
    EXPECT_EQ(1, client_exitConfirm);
    client_keyDown(KEY_PAD_A);
    EXPECT_EQ(0, ui_clientRunning);
    bindings_resetDefaults();
}

TEST_F(ClientTest, ChatAndNameTravelAsOneLineEach) {
    join();
    // The line break turns into two blanks, one for each character. Sent as it stands, it would
    // put READY on a line of its own and change the message.
    client_say("line one\r\nREADY");
    EXPECT_EQ((Lines{"SAY", "line one  READY"}), server.read());
    client_name("New name");
    EXPECT_EQ((Lines{"NAME", "New name"}), server.read());
    client_say("");  // an empty chat line would be an empty message line
    // If the empty chat line had been sent, it would arrive before this READY and the read below
    // would see it.
    client_ready();
    EXPECT_EQ(Lines{"READY"}, server.read());
}

TEST_F(ClientTest, WhatWasSentRightBeforeLeavingStillArrives) {
    join();
    for (int i = 0; i < 50; i++) client_say(("last words " + std::to_string(i)).c_str());
    client_cleanup();  // at once, as Return at the exit question does
    // The client is already gone here; what it handed over before leaving must still come out, in
    // order, and after that the end of the connection.
    for (int i = 0; i < 50; i++) EXPECT_EQ((Lines{"SAY", "last words " + std::to_string(i)}), server.read()) << i;
    EXPECT_TRUE(server.closedByClient());
}

TEST_F(ClientTest, TurnRecordWritersSendWholeSecondAndSync) {
    join();
    startGame();
    for (int i = 0; i < 50; i++) misc_copy(world.keys[50 + i], i == 7 ? "LS" : ".");
    world.players[2].balls[1].x = -0.0f;
    client_second(1);
    Lines s = server.read();
    ASSERT_EQ(224u, s.size());
    EXPECT_EQ("SECOND", s[0]);
    EXPECT_EQ("1", s[1]);
    EXPECT_EQ("LS", s[2 + 7]);
    client_sync();
    Lines y = server.read();
    ASSERT_EQ(73u, y.size());
    EXPECT_EQ("SYNC", y[0]);
    EXPECT_EQ("-2147483648", y[1 + 12 * 2 + 3 * 1 + 1]);
    EXPECT_NE(client_turnHooks(), nullptr);
}

// ---------------------------------------------------------------------------
// Remote console.

TEST_F(ClientTest, RemoteConsoleNeedsADedicatedServerConnection) {
    int from = console_currentLine();
    client_rcQueue("sv_map rr1");
    EXPECT_TRUE(printedSince(from, "You must be connected to dedicated server to use remote console"));
    join();
    client_local = 1;  // as if the menus had started a practice or hosted game
    // Taken anew, since the same text was printed above and would match again.
    from = console_currentLine();
    client_rcRestart();
    client_rcKick("red");
    EXPECT_TRUE(printedSince(from, "You must be connected to dedicated server to use remote console"));
    EXPECT_EQ(0, client_rcCount);
}

TEST_F(ClientTest, RemoteConsoleQueuesRestartsAndKicks) {
    join();
    int from = console_currentLine();
    // A known colour is not enough: without a password the client refuses before anything is sent.
    // The message read later is the one for magenta, which also shows that the refused kicks left
    // nothing on the wire.
    client_rcKick("red");
    EXPECT_TRUE(printedSince(from, "Set your remote console password with rc_clpasswd"));
    misc_copy(commands_rc_clpasswd, "rcpw");
    from = console_currentLine();
    client_rcKick("purple");
    EXPECT_TRUE(printedSince(from, "No such color!"));
    client_rcKick("magenta");
    EXPECT_EQ((Lines{"RCON KICK", "rcpw", "4"}), server.read());

    for (int i = 1; i <= 20; i++) client_rcQueue(("sv_health " + std::to_string(i)).c_str());
    EXPECT_TRUE(printedSince(from, "Job 20 queued. Use rc_restart to apply changes."));
    from = console_currentLine();
    client_rcQueue("sv_health 21");
    EXPECT_TRUE(printedSince(from, "You can queue only 20 commands."));
    EXPECT_EQ(20, client_rcCount);
    client_rcRestart();
    Lines r = server.read();
    // The header, the password and the 20 queued commands in the order they were queued; command
    // 21 was refused and must not appear.
    ASSERT_EQ(22u, r.size());
    EXPECT_EQ("RCON RESTART", r[0]);
    EXPECT_EQ("rcpw", r[1]);
    EXPECT_EQ("sv_health 1", r[2]);
    EXPECT_EQ("sv_health 20", r[21]);
    EXPECT_EQ(0, client_rcCount);
    client_rcRestart();  // an empty queue still asks for the restart
    EXPECT_EQ((Lines{"RCON RESTART", "rcpw"}), server.read());
}

TEST_F(ClientTest, LeavingFromInsideALockedGameStepDoesNotHang) {
    join();
    client_lock();  // as the main loop holds it around a step
    server.send({"STATE", "WAITING FOR PLAYERS", "0", "READY", "INGAME", "Alice"});
    SDL_Delay(50);  // the network thread now waits for the lock
    // The caller holds the lock that the network thread waits for. If cleanup merely waited for
    // that thread to end, each would wait for the other, so it has to get the thread out while the
    // lock is held.
    client_cleanup();
    client_unlock();
    EXPECT_EQ(0, ui_clientRunning);
    EXPECT_TRUE(server.closedByClient());
}

TEST_F(ClientTest, CleanupEndsAThreadThatIsStillConnecting) {
    // The server accepts but never answers: the network thread waits in its
    // receive, and leaving the game must still end it.
    ASSERT_EQ(0, client_init());
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(Lines{"HELLO"}, server.read());
    client_cleanup();
    EXPECT_EQ(0, ui_clientRunning);
    EXPECT_TRUE(server.closedByClient());
}

// A recording holds the game as a watcher saw it: the connection's greeting
// and table first, no lobby chatter, the client's own turn as the TURN the
// others got with the SECONDs it sent, no SYNC, and the end.
TEST_F(ClientTest, AGameIsRecordedAsAWatcherSawItOwnTurnIncluded) {
    char tmpl[] = "/tmp/tw-recorder-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    std::string dir = tmpl;
    client_setRecordFolder(dir.c_str());
    Lines j = startAndGreet(serverState("0", "5"));
    ASSERT_EQ("JOIN", j.at(0));
    std::string md5 = j.at(2);
    server.send(welcome());
    ASSERT_TRUE(waitFor([] { return client_connected.load() != 0; }));
    sendAndSettle({"SAY", "Bob", "before the game"});
    EXPECT_EQ("", client_recordingFile());
    startGame();
    EXPECT_NE("", client_recordingFile());

    // Bob's turn, watched: one second, replayed before the next COORDS.
    sendAndSettle({"TURN", "2", "0", "10", "5", "5", "1"});
    sendAndSettle(secondMessage(0));
    for (int i = 0; i < 200 && world.frame.load() < 50; i++) {
        client_lock();
        client_stepGame(nullptr);
        client_unlock();
    }
    Lines coords{"COORDS", "1", "1", "0", "100", std::to_string(record_floatBits(12.5f)),
                 std::to_string(record_floatBits(300.0f))};
    sendAndSettle(coords);

    // Our turn, played to its time limit without a key.
    const Lines goTurn{"GO TURN", "0", "1", "-20", "7", "8", "2"};
    sendAndSettle(goTurn);
    std::vector<Lines> sent;
    for (int i = 0; i < 20000 && world.doTheJob.load(); i++) {
        client_lock();
        client_stepGame(nullptr);
        client_unlock();
    }
    ASSERT_EQ(0, world.doTheJob.load());
    for (;;) {
        Lines m = server.read(5000);
        ASSERT_FALSE(m.empty()) << "no SYNC";
        if (m[0] == "SYNC") break;
        if (m[0] == "SECOND") sent.push_back(m);
    }
    ASSERT_GE(sent.size(), 5u);
    sendAndSettle(coords);
    server.send({"STATE", "WAITING FOR PLAYERS", "0", "UNREADY", "INGAME", "Alice", "2", "UNREADY", "INGAME", "Bob"});
    sendAndSettle({"GAME END", "0"});
    EXPECT_EQ("", client_recordingFile());
    client_setRecordFolder("");

    std::vector<std::string> files = filesIn(dir, "replay-");
    ASSERT_EQ(1u, files.size());
    ReplayFile f = replay_read(files[0].c_str());
    ASSERT_TRUE(f.ok()) << f.error;
    EXPECT_FALSE(f.truncated);
    EXPECT_EQ("Fake server", f.header.server);
    EXPECT_EQ("varlop1", f.header.map);
    EXPECT_EQ(md5, f.header.md5);
    EXPECT_EQ((std::vector<std::string>{"Alice", "Bob"}), f.header.players);
    // The probes that settle each step are lobby notices all the same: leave them out.
    std::vector<Lines> got;
    for (const ReplayEntry &e : f.entries)
        if (e.lines[0] != "READY") got.push_back(e.lines);
    std::vector<Lines> want = {serverState("0", "5"), welcome(),
                               {"STATE", "WAITING FOR PLAYERS", "0", "READY", "INGAME", "Alice", "2", "READY",
                                "INGAME", "Bob"},
                               {"GAME START"}};
    ASSERT_GE(got.size(), 5u);
    want.push_back(got[4]);  // the first COORDS, as sent by startGame
    want.push_back({"TURN", "2", "0", "10", "5", "5", "1"});
    want.push_back(got[6]);  // the watched second, as received (checked below)
    want.push_back(coords);
    Lines turn = goTurn;
    turn[0] = "TURN";
    want.push_back(turn);
    for (const Lines &m : sent) want.push_back(m);
    want.push_back(coords);
    want.push_back({"STATE", "WAITING FOR PLAYERS", "0", "UNREADY", "INGAME", "Alice", "2", "UNREADY", "INGAME", "Bob"});
    want.push_back({"GAME END", "0"});
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(want[i], got[i]) << "entry " << i;
    EXPECT_EQ("SECOND", got[6].at(0));
    // Arrival times never go back, and the own turn's seconds are spread
    // over the turn as they were sent.
    for (size_t i = 1; i < f.entries.size(); i++) EXPECT_GE(f.entries[i].ms, f.entries[i - 1].ms);
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The own turn's seconds are kept while the turn is the server's: one sent
// after the server has ended the turn (its COORDS), or the game (a leave
// ended it), is one nobody else ever receives, and a recording that kept it
// would end a second short when watched.
TEST_F(ClientTest, SecondsSentAfterTheServerEndedTheTurnAreNotRecorded) {
    char tmpl[] = "/tmp/tw-recorder-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    std::string dir = tmpl;
    client_setRecordFolder(dir.c_str());
    Lines j = startAndGreet(serverState("0", "5"));
    ASSERT_EQ("JOIN", j.at(0));
    server.send(welcome());
    ASSERT_TRUE(waitFor([] { return client_connected.load() != 0; }));
    startGame();
    ASSERT_NE("", client_recordingFile());
    sendAndSettle({"GO TURN", "0", "0", "0", "7", "8", "2"});
    // Steps the own turn through one more second (after the countdown), then
    // waits for the fake server to read the SECOND it sent.
    auto nextSecond = [&]() -> bool {
        const int from = world.frame.load();
        for (int i = 0; i < 20000 && world.doTheJob.load() && world.frame.load() < from + 50; i++) {
            client_lock();
            client_stepGame(nullptr);
            client_unlock();
        }
        if (world.frame.load() < from + 50) return false;
        for (;;) {
            Lines m = server.read(5000);
            if (m.empty()) return false;
            if (m[0] == "SECOND") return true;
        }
    };
    ASSERT_TRUE(nextSecond());
    ASSERT_TRUE(nextSecond());
    // The server ends the turn (its replay saw the end, the player's team
    // is gone); the client's own turn goes on a moment longer.
    const Lines coords{"COORDS", "1", "1", "0", "100", std::to_string(record_floatBits(12.5f)),
                       std::to_string(record_floatBits(300.0f))};
    sendAndSettle(coords);
    EXPECT_TRUE(nextSecond());
    server.send({"STATE", "WAITING FOR PLAYERS", "0", "UNREADY", "INGAME", "Alice"});
    sendAndSettle({"GAME END", "0"});
    EXPECT_EQ("", client_recordingFile());
    client_setRecordFolder("");
    std::vector<std::string> files = filesIn(dir, "replay-");
    ASSERT_EQ(1u, files.size());
    ReplayFile f = replay_read(files[0].c_str());
    ASSERT_TRUE(f.ok()) << f.error;
    std::vector<std::string> names;
    for (const ReplayEntry &e : f.entries)
        if (e.lines[0] != "READY") names.push_back(e.lines[0]);
    const std::vector<std::string> tail = {"TURN", "SECOND", "SECOND", "COORDS", "STATE", "GAME END"};
    ASSERT_GE(names.size(), tail.size());
    EXPECT_EQ(tail, std::vector<std::string>(names.end() - (long)tail.size(), names.end()));
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(ClientTest, NothingIsRecordedWithRecordingOffOrWhilePlayingARecording) {
    char tmpl[] = "/tmp/tw-recorder-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    std::string dir = tmpl;
    client_setRecordFolder(dir.c_str());
    for (int way = 0; way < 2; way++) {
        commands_cl_record = way == 0 ? 0 : 1;
        client_playingRecording = way == 1;
        join();
        startGame();
        EXPECT_EQ("", client_recordingFile()) << way;
        sendAndSettle({"GAME END", "0"});
        client_cleanup();
        EXPECT_EQ(0, client_playingRecording);  // the next game is recorded again
        // The next client connects to the same fake server.
        close(server.fd);
        server.fd = -1;
        server.pending.clear();
    }
    client_setRecordFolder("");
    EXPECT_TRUE(filesIn(dir, "replay-").empty());
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
