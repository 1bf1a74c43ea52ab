// The dedicated server's handshake and lobby, against the real process on
// 127.0.0.1: SERVER STATE, every JOIN refusal in its order, protocol errors,
// the lobby broadcasts with their STATE, bounded chat and renames, the join
// time-out, the slot limit and the status file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include <string>
#include <vector>

#include "support/test_client.h"
#include "support/test_game.h"
#include "support/test_server.h"

namespace {

// The server's clock runs five times faster: the join time-out passes quickly.
[[maybe_unused]] const int timeScale = test_timeScale(5);

std::string mapsDir() { return std::string(TARNWICK_FIXTURES) + "/server/maps"; }
// Hashing the same .twm file that the server loads makes the value fit its map check, so a JOIN
// built with it fails only where a test spoils it on purpose.
std::string fingerprint(const char *map) { return test_mapFingerprint(mapsDir() + "/" + map + ".twm"); }

// The server rewrites the file after its messages have gone out: wait for it.
std::string fileOnceItIs(const TestServer &s, const char *name, const std::string &want) {
    // Polls every 20 ms and stops at the first match. When the time runs out the last contents
    // read are returned, not an error, so the caller has to compare the result itself and a failed
    // test then shows what the file really held.
    std::string got;
    for (int i = 0; i < 1000; i++) {  // up to 20 s on a busy machine
        got = s.readFile(name);
        if (got == want) break;
        usleep(20 * 1000);
    }
    return got;
}

// Pins the layout of SERVER STATE line by line, first on an empty server and then with one player,
// because clients read its fields by position.
TEST(ServerHandshake, HelloAnswersServerStateWithTheSettingsAndPresentNames) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN,
                        {"sv_map tiny", "sv_name Test Server", "sv_gametype 1", "sv_timelimit 30", "sv_fall 0",
                         "sv_balls 3", "sv_health 80", "sv_max_players 3"},
                        mapsDir()))
        << s.output();
    TestClient a;
    ASSERT_TRUE(a.connect(s.port));
    TestMessage m;
    ASSERT_TRUE(a.hello(&m));
    std::vector<std::string> want = {"SERVER STATE", "Test Server", "1", "30", "0", "tiny", "OPEN",
                                     "3",            "80",          "3", "0"};
    EXPECT_EQ(m.lines, want);
    // A password line to a server without password is ignored.
    ASSERT_TRUE(a.join("Alice", fingerprint("tiny"), "whatever"));
    // The ^ digits are colour codes that are part of the logged text. The first player to join is
    // red; the lobby test below sees the second one as blue.
    EXPECT_TRUE(s.waitOutput("  server: Alice^0 (^1red^0) connected"));

    TestClient b;
    ASSERT_TRUE(b.connect(s.port));
    ASSERT_TRUE(b.hello(&m));
    // Eleven fixed lines plus one name. The new connection has only said HELLO, so it is not
    // counted itself.
    ASSERT_EQ(m.count(), 12u) << m.str();
    EXPECT_EQ(m.lines[10], "1");
    EXPECT_EQ(m.lines[11], "Alice");

    // SCAN answers and closes.
    TestClient scan;
    ASSERT_TRUE(scan.connect(s.port));
    ASSERT_TRUE(scan.send({"SCAN"}));
    ASSERT_TRUE(scan.recv(&m));
    EXPECT_EQ(m.name(), "SERVER STATE");
    EXPECT_TRUE(scan.waitClosed());
}

TEST(ServerHandshake, JoinRefusalsComeInTheirOrderAndCloseTheConnection) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_passwd pw", "sv_max_players 3"}, mapsDir())) << s.output();
    const std::string fp = fingerprint("tiny");
    const std::string name80(80, 'n'), name81(81, 'n');
    // Each case mends what the previous one was refused for and leaves later fields wrong, so the
    // reply shows which check runs first. Going from 0.11 to 0.12 uncovers the missing password,
    // pW to pw uncovers the 81-character name, and 80 characters uncover the fingerprint. The 9.99
    // in the second case draws the password refusal, not one of its own. The fingerprints one
    // character short and one too long would get past a comparison of the common prefix alone.
    struct Case {
        std::vector<std::string> join;
        std::string error;
    } cases[] = {
        // Every field wrong: the protocol version is checked first.
        {{"JOIN", name81, "x", "0.18", "0.11", "bad"},
         "Wrong protocol version, you use 0.11, server uses 0.12. Use Tarnwick-0.18"},
        {{"JOIN", name81, "x", "9.99", "0.12"}, "Password requied"},
        {{"JOIN", name81, "x", "0.18", "0.12", "pW"}, "Wrong password"},
        {{"JOIN", name81, "x", "0.18", "0.12", "pw"}, "Name too long"},
        {{"JOIN", name80, fp.substr(0, 31), "0.18", "0.12", "pw"}, "Wrong md5 (your map differs from server's map)"},
        {{"JOIN", name80, fp + "0", "0.18", "0.12", "pw"}, "Wrong md5 (your map differs from server's map)"},
        {{"JOIN", name80, std::string(32, '0'), "0.18", "0.12", "pw"},
         "Wrong md5 (your map differs from server's map)"},
    };
    // A refusal ends the connection, so each case needs a client of its own.
    for (const Case &k : cases) {
        TestClient c;
        ASSERT_TRUE(c.connect(s.port));
        ASSERT_TRUE(c.hello());
        ASSERT_TRUE(c.send(k.join));
        TestMessage m;
        ASSERT_TRUE(c.recv(&m)) << k.error;
        EXPECT_EQ(m.lines, (std::vector<std::string>{"ERROR", k.error}));
        EXPECT_TRUE(c.waitClosed()) << k.error;
    }
    // A name of exactly 80 characters with the right password is taken.
    TestClient ok;
    ASSERT_TRUE(ok.connect(s.port));
    ASSERT_TRUE(ok.hello());
    // Receives whatever answers the JOIN, so a refusal's text appears in the failure output.
    TestMessage welcome;
    ASSERT_TRUE(ok.join(name80, fp, "pw", &welcome)) << welcome.str();
    // WELCOME plus nine lines of key help, spelled out in the lobby broadcast test.
    EXPECT_EQ(welcome.count(), 10u);
    // No password was ever written to the log.
    EXPECT_EQ(s.output().find("pW"), std::string::npos);
    EXPECT_EQ(s.output().find("bad"), std::string::npos);
}

// The player limit is tested at two moments: at JOIN for a client greeted earlier, and straight
// after SERVER STATE for one that arrives when both places are taken.
TEST(ServerHandshake, AFullServerClosesAfterServerStateAndRefusesALateJoin) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 2"}, mapsDir())) << s.output();
    const std::string fp = fingerprint("tiny");
    TestClient a, b, late;
    ASSERT_TRUE(a.connect(s.port));
    ASSERT_TRUE(a.hello());
    ASSERT_TRUE(a.join("A", fp));
    // `late` is greeted while there is still room ...
    ASSERT_TRUE(late.connect(s.port));
    ASSERT_TRUE(late.hello());
    // B still gets in although `late` is connected and greeted: a place is taken by joining, not
    // by connecting.
    ASSERT_TRUE(b.connect(s.port));
    ASSERT_TRUE(b.hello());
    ASSERT_TRUE(b.join("B", fp));
    // ... and finds none when it joins.
    ASSERT_TRUE(late.send({"JOIN", "Late", fp, "0.18", "0.12"}));
    TestMessage m;
    ASSERT_TRUE(late.recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"ERROR", "Server full"}));
    EXPECT_TRUE(late.waitClosed());

    TestClient third;
    ASSERT_TRUE(third.connect(s.port));
    ASSERT_TRUE(third.hello(&m));
    ASSERT_EQ(m.count(), 13u) << m.str();
    EXPECT_EQ(m.lines[9], "2");
    EXPECT_EQ(m.lines[10], "2");
    EXPECT_EQ(m.lines[11], "A");
    EXPECT_EQ(m.lines[12], "B");
    EXPECT_TRUE(third.waitClosed());
}

TEST(ServerHandshake, MessagesOutsideTheDispatchTableAreProtocolErrors) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 3"}, mapsDir())) << s.output();
    const std::string fp = fingerprint("tiny");
    // The cases break the protocol in two ways: a message that comes in the wrong phase, such as
    // SAY before JOIN, or one with the wrong name or number of lines, such as a JOIN that leaves
    // out its last line, 0.12. Both must get the same answer and a closed connection.
    struct Case {
        const char *what;
        int greet; // 0 nothing, 1 HELLO, 2 HELLO and JOIN
        std::string bytes;
    } cases[] = {
        {"second HELLO", 1, "HELLO\r\n\r\n"},
        {"JOIN before HELLO", 0, "JOIN\r\nX\r\n" + fp + "\r\n0.18\r\n0.12\r\n\r\n"},
        {"SAY before JOIN", 1, "SAY\r\nhi\r\n\r\n"},
        {"unknown name", 2, "DANCE\r\n\r\n"},
        {"empty message", 0, "\r\n\r\n"},
        {"HELLO with a field", 0, "HELLO\r\nx\r\n\r\n"},
        {"JOIN with 4 lines", 1, "JOIN\r\nX\r\n" + fp + "\r\n0.18\r\n\r\n"},
        {"RCON KICK with 2 lines", 2, "RCON KICK\r\npw\r\n\r\n"},
        {"RCON RESTART before JOIN", 1, "RCON RESTART\r\npw\r\n\r\n"},
        {"SYNC with 72 lines", 2, [] {
             // The name line and 71 value lines make 72. The lambda is called on the spot, so the
             // table holds the finished bytes.
             std::string b = "SYNC\r\n";
             for (int i = 0; i < 71; i++) b += "0\r\n";
             return b + "\r\n";
         }()},
        {"lower-case hello", 0, "hello\r\n\r\n"},
    };
    for (const Case &k : cases) {
        TestClient c;
        ASSERT_TRUE(c.connect(s.port)) << k.what;
        if (k.greet >= 1) {
            ASSERT_TRUE(c.hello()) << k.what;
        }
        // The stages add up: a case with greet 2 has already passed through the HELLO above.
        if (k.greet >= 2) {
            ASSERT_TRUE(c.join("J", fp)) << k.what;
            // The join is followed by a STATE broadcast. It has to be read here, or the recv below
            // would return it in place of the ERROR.
            ASSERT_TRUE(c.expect("STATE")) << k.what;
        }
        ASSERT_TRUE(c.sendRaw(k.bytes)) << k.what;
        TestMessage m;
        ASSERT_TRUE(c.recv(&m)) << k.what;
        EXPECT_EQ(m.lines, (std::vector<std::string>{"ERROR", "Protocol incompatibility"})) << k.what;
        EXPECT_TRUE(c.waitClosed()) << k.what;
    }
}

TEST(ServerLobby, LobbyMessagesAreBroadcastWithState) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 3"}, mapsDir())) << s.output();
    const std::string fp = fingerprint("tiny");
    TestClient a, b;
    ASSERT_TRUE(a.connect(s.port));
    ASSERT_TRUE(a.hello());
    TestMessage m;
    ASSERT_TRUE(a.join("Alice", fp, nullptr, &m));
    std::vector<std::string> motd = {"WELCOME",
                                     "^1F1                 ^0-- ^4Join Game",
                                     "^1F2                 ^0-- ^4Join Spectators",
                                     "^1F3                 ^0-- ^4Ready",
                                     "^1F4                 ^0-- ^4Unready",
                                     "^1AWSD ^0or ^1Arrows     ^0-- ^4Movement",
                                     "^1Spacebar           ^0-- ^4Rope",
                                     "^1Enter              ^0-- ^4Shoot ^0or ^4jump",
                                     "^112345              ^0-- ^4Change fuse time",
                                     "^1T                  ^0-- ^4Chat"};
    EXPECT_EQ(m.lines, motd);
    ASSERT_TRUE(a.recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"STATE", "WAITING FOR PLAYERS", "0", "UNREADY", "SPECTATOR", "Alice"}));

    ASSERT_TRUE(b.connect(s.port));
    ASSERT_TRUE(b.hello());
    ASSERT_TRUE(b.join("Bob", fp));
    ASSERT_TRUE(a.recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"CONNECTED", "Bob"}));
    const std::vector<std::string> state2 = {"STATE", "WAITING FOR PLAYERS", "0", "UNREADY", "SPECTATOR", "Alice",
                                             "1",     "UNREADY",             "SPECTATOR", "Bob"};
    for (TestClient *c : {&a, &b}) {
        ASSERT_TRUE(c->recv(&m));
        EXPECT_EQ(m.lines, state2);
    }

    // A READY from a spectator is ignored without an answer.
    ASSERT_TRUE(b.send({"READY"}));
    ASSERT_TRUE(b.send({"UNREADY"}));
    ASSERT_TRUE(b.send({"SPECTATOR"}));
    EXPECT_TRUE(a.quiet(300));

    struct Step {
        TestClient *who;
        const char *msg;
        std::string name;
        const char *ready, *side;
    } steps[] = {
        {&b, "INGAME", "Bob", "UNREADY", "INGAME"},
        {&b, "READY", "Bob", "READY", "INGAME"},
        {&b, "UNREADY", "Bob", "UNREADY", "INGAME"},
        {&b, "READY", "Bob", "READY", "INGAME"},
        {&b, "SPECTATOR", "Bob", "UNREADY", "SPECTATOR"},
    };
    for (const Step &k : steps) {
        ASSERT_TRUE(k.who->send({k.msg}));
        for (TestClient *c : {&a, &b}) {
            ASSERT_TRUE(c->recv(&m)) << k.msg;
            EXPECT_EQ(m.lines, (std::vector<std::string>{k.msg, k.name})) << k.msg;
            ASSERT_TRUE(c->recv(&m)) << k.msg;
            ASSERT_EQ(m.count(), 10u) << m.str();
            EXPECT_EQ(m.lines[7], k.ready) << k.msg;
            EXPECT_EQ(m.lines[8], k.side) << k.msg;
        }
    }

    // Chat goes to everybody, the sender included, with no STATE.
    ASSERT_TRUE(a.send({"SAY", "hello %s %n"}));
    for (TestClient *c : {&a, &b}) {
        ASSERT_TRUE(c->recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"SAY", "Alice", "hello %s %n"}));
    }
    // Letters beyond ASCII and even bad UTF-8 travel on byte for byte: the
    // readers decide how to show them.
    const std::string letters = "J\xc3\xbcrgen Zo\xc3\xab \xe5\xad\x97 \xff\xc3";
    ASSERT_TRUE(a.send({"SAY", letters.c_str()}));
    for (TestClient *c : {&a, &b}) {
        ASSERT_TRUE(c->recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"SAY", "Alice", letters}));
    }
    // A rename is told to everybody, then STATE.
    ASSERT_TRUE(a.send({"NAME", "Alicia"}));
    for (TestClient *c : {&a, &b}) {
        ASSERT_TRUE(c->recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"NAME", "Alice", "Alicia"}));
        ASSERT_TRUE(c->recv(&m));
        EXPECT_EQ(m.lines[5], "Alicia");
    }
    // SECOND and SYNC in the lobby change nothing and send nothing.
    ASSERT_TRUE(a.send(test_secondLines(0)));
    ASSERT_TRUE(a.send(test_syncLines(TestBalls())));
    EXPECT_TRUE(b.quiet(300));
    EXPECT_TRUE(a.quiet(1));

    // A departure is told to the others, with STATE.
    b.close();
    ASSERT_TRUE(a.recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"DISCONNECTED", "Bob"}));
    ASSERT_TRUE(a.recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"STATE", "WAITING FOR PLAYERS", "0", "UNREADY", "SPECTATOR", "Alicia"}));
    EXPECT_TRUE(s.waitOutput("  server: Bob^0 (^3blue^0) disconnected"));
}

TEST(ServerLobby, ChatAndRenamesAreCutToFitOneMessage) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny"}, mapsDir())) << s.output();
    const std::string fp = fingerprint("tiny");
    TestClient a, b;
    TestClient *p[2] = {&a, &b};
    // The helper names the clients P0 and P1 by their place in the array. It must also have read
    // their join messages, as the first recv below expects the SAY.
    ASSERT_TRUE(test_joinPlayers(p, 2, s.port, fp));
    // The longest SAY a client can send: 4096 bytes in all.
    const std::string text(4096 - 9, 'x');
    // On the wire this is 5 bytes for SAY and its line end, 4087 of text and 4 for the two closing
    // line ends: 4096. The relay adds the line P0 with 4 more bytes, so at most 4083 characters of
    // the text still fit.
    ASSERT_TRUE(a.send({"SAY", text}));
    TestMessage m;
    for (TestClient *c : {&a, &b}) {
        ASSERT_TRUE(c->recv(&m));
        ASSERT_EQ(m.count(), 3u);
        EXPECT_EQ(m.lines[1], "P0");
        // Rebuilds the size on the wire: each line with its two-byte line end, then two bytes for
        // the blank line that ends the message.
        size_t bytes = 0;
        for (const std::string &l : m.lines) bytes += l.size() + 2;
        bytes += 2;
        EXPECT_LE(bytes, 4096u);
        // The exact cut is left open, but it must not throw away much more than needed, and what
        // remains must be an unbroken beginning of the text.
        EXPECT_GT(m.lines[2].size(), 3900u);
        EXPECT_EQ(m.lines[2], text.substr(0, m.lines[2].size()));
    }
    // A long new name is cut to 80 characters.
    ASSERT_TRUE(a.send({"NAME", std::string(300, 'L')}));
    for (TestClient *c : {&a, &b}) {
        ASSERT_TRUE(c->recv(&m));
        // The limit of 80 is the same as at JOIN, but there a longer name is refused, while here
        // it is shortened.
        EXPECT_EQ(m.lines, (std::vector<std::string>{"NAME", "P0", std::string(80, 'L')}));
    }
    // A line feed or other control character inside a name or a chat line
    // arrives as a blank: it cannot forge lines on screens, in the log or in
    // the status file.
    ASSERT_TRUE(a.send({"NAME", "Ev\nil\t1"}));
    for (TestClient *c : {&a, &b}) {
        // The STATE that followed the previous rename is still unread, so expect is used to skip
        // it where recv would return it.
        ASSERT_TRUE(c->expect("NAME", &m));
        // Each control character becomes exactly one blank, so the length of the name stays the
        // same.
        EXPECT_EQ(m.lines, (std::vector<std::string>{"NAME", std::string(80, 'L'), "Ev il 1"}));
    }
    ASSERT_TRUE(b.send({"SAY", "hi\n  server: rcon password accepted"}));
    for (TestClient *c : {&a, &b}) {
        ASSERT_TRUE(c->expect("SAY", &m));
        // Three blanks: one replaces the line feed and two were in the text already.
        EXPECT_EQ(m.lines, (std::vector<std::string>{"SAY", "P1", "hi   server: rcon password accepted"}));
    }
}

TEST(ServerLobby, ClientsThatDoNotJoinWithinTenSecondsAreTimedOut) {
    TestServer s;
    // Three waiting at once, all from 127.0.0.1.
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_pending 3"}, mapsDir())) << s.output();
    TestClient silent, greeted, joined;
    ASSERT_TRUE(silent.connect(s.port));
    ASSERT_TRUE(greeted.connect(s.port));
    ASSERT_TRUE(greeted.hello());
    ASSERT_TRUE(joined.connect(s.port));
    ASSERT_TRUE(joined.hello());
    ASSERT_TRUE(joined.join("Stays", fingerprint("tiny")));
    ASSERT_TRUE(joined.expect("STATE"));
    // Nothing happens for a good while (the limit is ten seconds) ...
    EXPECT_TRUE(silent.quiet(7000 / timeScale));
    // ... then both unfinished joins get the time-out and are closed.
    for (TestClient *c : {&silent, &greeted}) {
        TestMessage m;
        ASSERT_TRUE(c->recv(&m, 8000));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"ERROR", "Timeout"}));
        EXPECT_TRUE(c->waitClosed());
    }
    // A joined player in the lobby is never timed out.
    EXPECT_TRUE(joined.quiet(1500));
    ASSERT_TRUE(joined.send({"SAY", "still here"}));
    EXPECT_TRUE(joined.expect("SAY"));
}

TEST(ServerLobby, ConnectionsBeyondTheSlotsAreClosed) {
    TestServer s;
    // Every connection comes from 127.0.0.1: the slots run out before the
    // per-address limit does.
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_clients 2", "sv_max_pending 8"}, mapsDir()))
        << s.output();
    TestClient a, b, c;
    ASSERT_TRUE(a.connect(s.port));
    ASSERT_TRUE(b.connect(s.port));
    ASSERT_TRUE(a.hello());
    ASSERT_TRUE(b.hello());
    ASSERT_TRUE(c.connect(s.port));
    EXPECT_TRUE(c.waitClosed());
    EXPECT_TRUE(s.waitOutput("  server: no place for client, closing socket."));
    // A freed slot takes the next connection, once the server has seen a
    // leave (a busy machine may take a while: each try until then is refused).
    a.close();
    TestClient d;
    bool served = false;
    for (int i = 0; i < 200 && !served; i++) {
        ASSERT_TRUE(d.connect(s.port));
        served = d.hello(nullptr, 1000);
        if (!served) usleep(50 * 1000);
    }
    EXPECT_TRUE(served);
}

TEST(ServerStatusFile, ListsThePlayersAndIsReplacedWhenTheServerStops) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN,
                        {"sv_map tiny", "sv_max_players 4", "sv_status 1", "sv_statusfile st.txt", "sv_name Stat",
                         "sv_hostname game.example", "sv_gametype 3", "rc_svpasswd rcpw"},
                        mapsDir()))
        << s.output();
    // The whole file is compared, so the padding matters: values start after 18 characters. Game
    // type 3 is written as its name, Proper.
    std::string header = "Server Name:      Stat\n"
                         "Address:          game.example\n"
                         "Port:             " +
                         std::to_string(s.port) +
                         "\n"
                         "Game Type:        Proper\n"
                         "Map:              tiny\n"
                         "Server version:   0.18\n"
                         "Protocol version: 0.12\n";
    // The wait returns the last contents even when they never matched, so the comparison here is
    // what fails the test and shows the difference.
    auto expectStatus = [&s](const std::string &want) { EXPECT_EQ(fileOnceItIs(s, "st.txt", want), want); };
    expectStatus(header + "Players:          0/4\n");
    TestClient a, b;
    TestClient *p[2] = {&a, &b};
    ASSERT_TRUE(test_joinPlayers(p, 2, s.port, fingerprint("tiny")));
    expectStatus(header + "Players:          2/4\n    P0\n    P1\n");
    ASSERT_TRUE(b.send({"NAME", "Bee"}));
    // Each change brings one STATE. Reading the one for the rename here keeps the wait after
    // a.close() from being satisfied by it.
    ASSERT_TRUE(b.expect("STATE"));
    expectStatus(header + "Players:          2/4\n    P0\n    Bee\n");
    a.close();
    ASSERT_TRUE(b.expect("STATE"));
    expectStatus(header + "Players:          1/4\n    Bee\n");
    // A restart onto a map that does not exist stops the server for good:
    // the offline notice stays.
    ASSERT_TRUE(b.send({"RCON RESTART", "rcpw", "sv_map nosuchmap"}));
    // The message carries the rcon password and a new setting line. The map is looked for only
    // after the old game has been given up, so the client loses its connection and the process
    // ends.
    EXPECT_TRUE(b.waitClosed());
    int status = 0;
    ASSERT_TRUE(s.waitExit(10000, &status));
    // The same exit status as for a failed start check; a stop by signal gives 0.
    EXPECT_EQ(status, 1);
    expectStatus("Server Name: Stat\nServer Offline\n");
    EXPECT_TRUE(s.waitOutput("  server: couldn't load map: nosuchmap."));
}

TEST(ServerStatusFile, TerminationSignalStopsTheServerTheNormalWay) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_status 1", "sv_statusfile st.txt", "sv_name Sig"}, mapsDir()))
        << s.output();
    TestClient a;
    TestClient *p[1] = {&a};
    ASSERT_TRUE(test_joinPlayers(p, 1, s.port, fingerprint("tiny")));
    ASSERT_EQ(kill(s.pid, SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(s.waitExit(10000, &status)) << s.output();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(a.waitClosed());
    EXPECT_EQ(fileOnceItIs(s, "st.txt", "Server Name: Sig\nServer Offline\n"), "Server Name: Sig\nServer Offline\n");
    // No setting changed while it ran: the operator's file is left as written.
    EXPECT_EQ(s.readFile("server.cfg").find("# Generated by tarnwick."), std::string::npos);
}

TEST(ServerStatusFile, NoFileWhenTheStatusIsOff) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_statusfile st.txt"}, mapsDir())) << s.output();
    TestClient a;
    TestClient *p[1] = {&a};
    ASSERT_TRUE(test_joinPlayers(p, 1, s.port, fingerprint("tiny")));
    // A join makes the server rewrite the file when the status is on, as the first status test
    // shows, so there has been an occasion to write it. Naming a file without sv_status 1 must not
    // be enough.
    EXPECT_FALSE(s.fileExists("st.txt"));
    EXPECT_FALSE(s.fileExists("status.txt"));
}

TEST(ServerStart, StartChecksRefuseBadSettingsWithTheirMessages) {
    // The last two cases pair map and game type both ways: tiny refuses type 4 but runs types 1
    // and 3 in the tests above, and race refuses type 0.
    struct Case {
        std::vector<std::string> config;
        const char *message;
    } cases[] = {
        {{"sv_map nosuch"}, "  server: couldn't load map: nosuch."},
        // Three spawn points are too few for 2 x 2 balls, even though Proper plays one ball.
        {{"sv_map few", "sv_balls 2", "sv_gametype 3"}, "  server: There are too less spawnpoints!"},
        {{"sv_map tiny", "sv_gametype 4"}, "  server: you can't play this game on this map!"},
        {{"sv_map race", "sv_gametype 0"}, "  server: you can't play this game on this map!"},
    };
    for (const Case &k : cases) {
        TestServer s;
        // The last argument differs from the other tests because this server ends by itself. start
        // only has to launch it; the outcome is judged by the exit status and the output.
        ASSERT_TRUE(s.start(TARNWICK_BIN, k.config, mapsDir(), 10000, false));
        int status = 0;
        ASSERT_TRUE(s.waitExit(10000, &status)) << k.message;
        EXPECT_EQ(status, 1) << k.message;
        std::string out = s.output();
        // The position is kept so that the search for the FAILED mark begins there: it must come
        // after the reason, not just somewhere in the output.
        size_t at = out.find(k.message);
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_NE(out.find("^1FAILED!!!", at), std::string::npos) << out;
    }
}

} // namespace
