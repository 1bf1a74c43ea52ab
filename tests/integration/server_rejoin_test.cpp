// A player whose connection drops during a game, on the real dedicated
// server: his team waits for him (sv_rejoin), its turns are passed over, he
// joins again from the same address with the same name and plays his next
// turn with his colour and balls; a team whose time is up, whose player was
// kicked or left on purpose, or a server with sv_rejoin 0, lets the team go
// at once as before.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "support/test_client.h"
#include "support/test_game.h"
#include "support/test_server.h"

namespace {

// The server's clock runs five times faster: the start pause, the time-outs
// and a short sv_rejoin pass quickly, and 60 s still leave 12 s to come back.
[[maybe_unused]] const int timeScale = test_timeScale(5);

std::string mapsDir() { return std::string(TARNWICK_FIXTURES) + "/server/maps"; }
std::string fingerprint() { return test_mapFingerprint(mapsDir() + "/tiny.twm"); }

std::string name(int i) { return "P" + std::to_string(i); }

// Two players in a game on tiny (two balls each); a third client may watch
// or use the remote console.
struct Rejoin {
    TestServer server;
    TestClient c[3];
    TestClient *p[3] = {&c[0], &c[1], &c[2]};
    TestTurn turn;
    TestBalls balls;

    ~Rejoin() {
        if (::testing::Test::HasFailure()) std::fprintf(stderr, "--- server log:\n%s\n", server.output().c_str());
    }
    // `watchers` more clients join as spectators before the game starts.
    bool open(const std::vector<std::string> &extra, int watchers = 0) {
        std::vector<std::string> config = {"sv_map tiny", "sv_balls 2", "sv_max_players " + std::to_string(2 + watchers)};
        config.insert(config.end(), extra.begin(), extra.end());
        if (!server.start(TARNWICK_BIN, config, mapsDir())) return false;
        if (!test_joinPlayers(p, 2 + watchers, server.port, fingerprint())) return false;
        TestMessage coords;
        if (!startGame(2 + watchers, &coords)) return false;
        return test_readCoords(coords, &balls);
    }
    // INGAME and READY of the first two; the others watch.
    bool startGame(int n, TestMessage *coords) {
        for (int i = 0; i < 2; i++) {
            if (!c[i].send({"INGAME"}) || !test_allExpect(p, n, "STATE")) return false;
        }
        for (int i = 0; i < 2; i++) {
            if (!c[i].send({"READY"}) || !test_allExpect(p, n, "STATE")) return false;
        }
        std::vector<TestMessage> got;
        if (!test_allExpect(p, n, "COORDS", &got)) return false;
        *coords = got[0];
        return test_readTurn(p, n, &turn);
    }
};

// A client from this machine joining with the given name.
bool rejoin(TestClient &c, int port, const std::string &who, TestMessage *serverState = nullptr) {
    return c.connect(port) && c.hello(serverState) && c.join(who, fingerprint());
}

TEST(ServerRejoin, ADroppedPlayerGetsHisTeamBackAndPlaysHisNextTurn) {
    Rejoin g;
    ASSERT_TRUE(g.open({"sv_rejoin 60"}));
    const int gone = g.turn.player, stays = 1 - gone;
    TestClient *const staying[1] = {&g.c[stays]};
    // The connection drops in the middle of the turn.
    ASSERT_TRUE(g.c[gone].send(test_secondLines(0)));
    ASSERT_TRUE(g.c[stays].expect("SECOND"));
    g.c[gone].close();
    TestMessage m;
    ASSERT_TRUE(g.c[stays].recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"SAY", "Unnamed Server",
                                                 name(gone) + "^2 lost the connection: 60 s left to rejoin."}));
    // His turn passes at once, and so does every turn of his while he is away.
    TestTurn t;
    std::vector<std::vector<TestMessage>> skipped;
    ASSERT_TRUE(test_readTurn(staying, 1, &t, &skipped));
    EXPECT_EQ(t.player, stays);
    EXPECT_TRUE(test_hasMessage(skipped[0], "COORDS"));
    EXPECT_FALSE(test_hasMessage(skipped[0], "DISCONNECTED"));
    // The absent team's balls stay in the game and can be hurt.
    g.balls.health[gone][1] = 40;
    ASSERT_TRUE(g.c[stays].send(test_syncLines(g.balls)));
    ASSERT_TRUE(test_readTurn(staying, 1, &t, &skipped));
    EXPECT_EQ(t.player, stays);

    // He starts again and joins: the server, full with his held team, has room for him.
    TestClient &back = g.c[gone];
    TestMessage serverState;
    ASSERT_TRUE(rejoin(back, g.server.port, name(gone), &serverState));
    EXPECT_EQ(serverState.num(10), 1);  // players present, of 2
    ASSERT_TRUE(back.recv(&m));
    EXPECT_EQ(m.name(), "SPEC");
    ASSERT_TRUE(back.recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"STATE", "IN PROGRESS", "0", "READY", "INGAME", "P0", "1", "READY",
                                                 "INGAME", "P1"}));
    ASSERT_TRUE(g.c[stays].recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"CONNECTED", name(gone)}));
    EXPECT_TRUE(g.server.waitOutput("  server: " + name(gone) + "^0 (" + (gone == 0 ? "^1red" : "^3blue") +
                                    "^0) rejoined"));

    // From the next COORDS he sees the game, and he plays his turn with his
    // colour and his next ball.
    ASSERT_TRUE(g.c[stays].send(test_syncLines(g.balls)));
    ASSERT_TRUE(back.recv(&m));
    ASSERT_EQ(m.name(), "COORDS");
    TestBalls seen;
    std::vector<int> teams;
    ASSERT_TRUE(test_readCoords(m, &seen, &teams));
    EXPECT_EQ(teams, (std::vector<int>{0, 1}));
    EXPECT_EQ(seen.health[gone][0], 100);
    EXPECT_EQ(seen.health[gone][1], 40);
    EXPECT_EQ(seen.x[gone][1], g.balls.x[gone][1]);
    TestClient *const both[2] = {&g.c[0], &g.c[1]};
    ASSERT_TRUE(test_readTurn(both, 2, &t));
    EXPECT_EQ(t.player, gone);
    EXPECT_EQ(t.client, gone);
    EXPECT_EQ(t.ball, 1);  // ball 0 played the turn he dropped in
    ASSERT_TRUE(back.send(test_secondLines(0)));
    ASSERT_TRUE(g.c[stays].expect("SECOND"));
    ASSERT_TRUE(back.send(test_syncLines(g.balls)));
    ASSERT_TRUE(test_readTurn(both, 2, &t));
    EXPECT_EQ(t.player, stays);
}

TEST(ServerRejoin, WhenTheTimeIsUpTheTeamLeavesAndTheGameEnds) {
    Rejoin g;
    ASSERT_TRUE(g.open({"sv_rejoin 2"}));
    const int plays = g.turn.player, gone = 1 - plays;
    g.c[gone].close();
    TestMessage m;
    ASSERT_TRUE(g.c[plays].recv(&m));
    EXPECT_EQ(m.name(), "SAY");
    EXPECT_EQ(m.lines.at(2), name(gone) + "^2 lost the connection: 2 s left to rejoin.");
    ASSERT_TRUE(g.c[plays].recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"DISCONNECTED", name(gone)}));
    ASSERT_TRUE(g.c[plays].send(test_syncLines(g.balls)));
    ASSERT_TRUE(g.c[plays].expect("GAME END", &m));
    EXPECT_EQ(m.num(1), plays);
    // Too late: he joins as anybody joins, a spectator in the lobby.
    ASSERT_TRUE(rejoin(g.c[gone], g.server.port, name(gone)));
    ASSERT_TRUE(g.c[gone].expect("STATE", &m));
    EXPECT_EQ(m.lines.at(1), "WAITING FOR PLAYERS");
    EXPECT_NE(m.str().find("UNREADY | SPECTATOR | " + name(gone)), std::string::npos) << m.str();
}

TEST(ServerRejoin, WhenEveryTeamIsAwayTheGameWaitsForTheFirstToComeBack) {
    Rejoin g;
    ASSERT_TRUE(g.open({"sv_rejoin 60"}, 1));
    TestClient &watcher = g.c[2];
    const int first = g.turn.player, second = 1 - first;
    g.c[second].close();
    ASSERT_TRUE(watcher.expect("SAY"));
    g.c[first].close();
    TestMessage m;
    ASSERT_TRUE(watcher.expect("SAY", &m));
    EXPECT_EQ(m.lines.at(2), name(first) + "^2 lost the connection: 60 s left to rejoin.");
    // The turn ends; nobody can take the next one.
    ASSERT_TRUE(watcher.expect("COORDS"));
    ASSERT_TRUE(watcher.expect("STATE"));
    EXPECT_TRUE(watcher.quiet(1000));
    ASSERT_TRUE(rejoin(g.c[second], g.server.port, name(second)));
    TestClient *const present[2] = {&g.c[second], &watcher};
    std::vector<std::vector<TestMessage>> skipped;
    TestTurn t;
    ASSERT_TRUE(test_readTurn(present, 2, &t, &skipped));
    EXPECT_EQ(t.player, second);
    EXPECT_EQ(t.client, 0);
    EXPECT_TRUE(test_hasMessage(skipped[0], "COORDS"));
}

TEST(ServerRejoin, ADropInTheStartPauseLeavesTheFirstTurnToTheOtherAndTheTeamItsFirstBall) {
    Rejoin g;
    ASSERT_TRUE(g.server.start(TARNWICK_BIN, {"sv_map tiny", "sv_balls 2", "sv_max_players 2", "sv_rejoin 60"},
                               mapsDir()));
    ASSERT_TRUE(test_joinPlayers(g.p, 2, g.server.port, fingerprint()));
    for (int i = 0; i < 2; i++) ASSERT_TRUE(g.c[i].send({"INGAME"}));
    for (int i = 0; i < 2; i++) ASSERT_TRUE(g.c[i].send({"READY"}));
    // Gone before the first turn: the other team plays it, and his team's
    // first turn, when he is back, is that of its first ball.
    ASSERT_TRUE(g.c[1].expect("GAME START"));
    g.c[1].close();
    TestMessage m;
    ASSERT_TRUE(g.c[0].expect("SAY", &m));
    TestClient *const first[1] = {&g.c[0]};
    std::vector<std::vector<TestMessage>> skipped;
    TestTurn t;
    ASSERT_TRUE(test_readTurn(first, 1, &t, &skipped));
    EXPECT_EQ(t.player, 0);
    ASSERT_TRUE(test_hasMessage(skipped[0], "COORDS"));
    ASSERT_TRUE(rejoin(g.c[1], g.server.port, name(1)));
    ASSERT_TRUE(g.c[0].expect("CONNECTED"));
    TestBalls balls;
    for (const TestMessage &msg : skipped[0]) {
        if (msg.name() == "COORDS") {
            ASSERT_TRUE(test_readCoords(msg, &balls));
        }
    }
    ASSERT_TRUE(g.c[0].send(test_syncLines(balls)));
    ASSERT_TRUE(test_readTurn(g.p, 2, &t));
    EXPECT_EQ(t.player, 1);
    EXPECT_EQ(t.ball, 0);
}

TEST(ServerRejoin, OnlyTheSameNameFromTheSameAddressTakesTheTeamBack) {
    Rejoin g;
    ASSERT_TRUE(g.open({"sv_rejoin 60"}));
    const int plays = g.turn.player, gone = 1 - plays;
    g.c[gone].close();
    ASSERT_TRUE(g.c[plays].expect("SAY"));
    TestMessage m;
    // Another name from his address finds room, but not his team.
    TestClient other;
    ASSERT_TRUE(other.connect(g.server.port));
    ASSERT_TRUE(other.hello());
    ASSERT_TRUE(other.send({"JOIN", "Someone", fingerprint(), "0.18", "0.12"}));
    ASSERT_TRUE(other.recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"ERROR", "Server full"}));
    // His name from 127.0.0.2, another address than 127.0.0.1: the server is full.
    TestClient elsewhere;
    ASSERT_TRUE(elsewhere.connectFrom("127.0.0.2", g.server.port, 2000));
    ASSERT_TRUE(elsewhere.hello(&m));
    EXPECT_EQ(m.num(10), 2);
    EXPECT_TRUE(elsewhere.waitClosed());
    ASSERT_TRUE(rejoin(g.c[gone], g.server.port, name(gone)));
}

// Cases in which the team goes at once: the others see DISCONNECTED (no
// waiting notice) and the game ends at the turn's end.
TEST(ServerRejoin, AKickALeaveOnPurposeAndRejoinOffLetTheTeamGoAtOnce) {
    enum How { CLOSE, KICK, LEAVE };
    struct Case {
        const char *what;
        const char *rejoin;
        How how;
    } cases[] = {
        {"sv_rejoin 0", "sv_rejoin 0", CLOSE},
        {"kicked", "sv_rejoin 60", KICK},
        {"SPECTATOR, then closed", "sv_rejoin 60", LEAVE},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Rejoin g;
        ASSERT_TRUE(g.open({k.rejoin, "rc_svpasswd pw"}, 1));
        const int plays = g.turn.player, gone = 1 - plays;
        if (k.how == KICK) {
            ASSERT_TRUE(g.c[2].send({"RCON KICK", "pw", std::to_string(gone)}));
        } else {
            if (k.how == LEAVE) {
                ASSERT_TRUE(g.c[gone].send({"SPECTATOR"}));
            }
            g.c[gone].close();
        }
        TestMessage m;
        ASSERT_TRUE(g.c[plays].recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"DISCONNECTED", name(gone)}));
        ASSERT_TRUE(g.c[plays].send(test_syncLines(g.balls)));
        ASSERT_TRUE(g.c[plays].expect("GAME END", &m));
        EXPECT_EQ(m.num(1), plays);
    }
}

// His connection dies without a word (it stays open here, silent) and he
// joins again from his address before the server has noticed: he takes over
// at once, in a game (his team back) and in the lobby (a fresh record).
TEST(ServerRejoin, TheSameNameFromTheSameAddressTakesOverASilentConnectionAtOnce) {
    Rejoin g;
    ASSERT_TRUE(g.open({"sv_rejoin 60", "sv_max_players 3"}));
    const int plays = g.turn.player, gone = 1 - plays;
    TestClient back;
    TestMessage m;
    ASSERT_TRUE(rejoin(back, g.server.port, name(gone)));
    ASSERT_TRUE(back.expect("SPEC"));
    EXPECT_TRUE(g.server.waitOutput("  server: " + name(gone) + " joins again from 127.0.0.1:"));
    EXPECT_TRUE(g.server.waitOutput("^0) rejoined"));
    EXPECT_TRUE(g.c[gone].waitClosed());
    ASSERT_TRUE(g.c[plays].expect("CONNECTED", &m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"CONNECTED", name(gone)}));

    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 2"}, mapsDir()));
    TestClient first, again;
    ASSERT_TRUE(rejoin(first, s.port, "Ann"));
    ASSERT_TRUE(rejoin(again, s.port, "Ann"));
    EXPECT_TRUE(first.waitClosed());
    EXPECT_TRUE(s.waitOutput("  server: Ann^0 (^1red^0) disconnected"));
}

}  // namespace
