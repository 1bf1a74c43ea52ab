// Whole scripted games on the real dedicated server: the start by READY,
// the relay of SECOND, SYNC and the order of turns and balls, the end with a
// winner or a draw, the cow rule, RopeRace, Proper, crate drops, players
// joining or leaving during a game.
#include <gtest/gtest.h>

#include <cstdio>

#include <set>
#include <string>
#include <vector>

#include "support/test_client.h"
#include "support/test_game.h"
#include "support/test_server.h"

namespace {

// The server's clock runs five times faster: the pause before the first turn
// and the silence time-out pass quickly (the real clock: client_game_test).
[[maybe_unused]] const int timeScale = test_timeScale(5);

std::string mapsDir() { return std::string(TARNWICK_FIXTURES) + "/server/maps"; }
std::string fingerprint(const char *map) { return test_mapFingerprint(mapsDir() + "/" + map + ".twm"); }

// Balls as COORDS reported them, all players.
TestBalls fromCoords(const TestMessage &coords) {
    TestBalls b;
    EXPECT_TRUE(test_readCoords(coords, &b)) << coords.str();
    return b;
}

struct Game {
    TestServer server;
    TestClient c[6];
    TestClient *p[6] = {&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]};
    int n = 0;
    TestTurn turn;
    TestMessage coords;
    TestBalls balls;

    ~Game() {
        if (::testing::Test::HasFailure()) std::fprintf(stderr, "--- server log:\n%s\n", server.output().c_str());
    }
    bool open(int players, std::vector<std::string> config, const char *map) {
        n = players;
        config.push_back(std::string("sv_map ") + map);
        config.push_back("sv_max_players " + std::to_string(players));
        if (!server.start(TARNWICK_BIN, config, mapsDir())) return false;
        if (!test_joinPlayers(p, n, server.port, fingerprint(map))) return false;
        if (!test_startGame(p, n, &turn, &coords)) return false;
        balls = fromCoords(coords);
        return true;
    }
    // The turn's player ends the turn with these balls; reads the next turn.
    bool sync(std::vector<std::vector<TestMessage>> *skipped = nullptr) {
        if (!p[turn.player]->send(test_syncLines(balls))) return false;
        return test_readTurn(p, n, &turn, skipped);
    }
};

TEST(ServerGame, ReadyOfEveryInGamePlayerStartsTheGame) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 3", "sv_balls 2", "sv_health 70"}, mapsDir()));
    TestClient a, b, spectator;
    TestClient *p[3] = {&a, &b, &spectator};
    ASSERT_TRUE(test_joinPlayers(p, 3, s.port, fingerprint("tiny")));
    for (TestClient *c : {&a, &b}) {
        ASSERT_TRUE(c->send({"INGAME"}));
        ASSERT_TRUE(test_allExpect(p, 3, "STATE"));
    }
    ASSERT_TRUE(a.send({"READY"}));
    ASSERT_TRUE(test_allExpect(p, 3, "READY"));
    ASSERT_TRUE(test_allExpect(p, 3, "STATE"));
    EXPECT_TRUE(a.quiet(300));
    ASSERT_TRUE(b.send({"READY"}));
    std::vector<std::vector<TestMessage>> skipped;
    ASSERT_TRUE(test_allExpect(p, 3, "GAME START", nullptr, &skipped));
    std::vector<TestMessage> coords;
    ASSERT_TRUE(test_allExpect(p, 3, "COORDS", &coords, nullptr, 8000));
    // Two teams of two balls at distinct spawn points of the map.
    TestBalls balls;
    std::vector<int> teams;
    ASSERT_TRUE(test_readCoords(coords[0], &balls, &teams)) << coords[0].str();
    EXPECT_EQ(coords[0].num(1), 2);
    EXPECT_EQ(coords[0].num(2), 2);
    EXPECT_EQ(teams, (std::vector<int>{0, 1}));
    std::set<std::pair<float, float>> places;
    for (int t : {0, 1})
        for (int j = 0; j < 2; j++) {
            EXPECT_EQ(balls.health[t][j], 70);
            places.insert({balls.x[t][j], balls.y[t][j]});
            EXPECT_GE(balls.x[t][j], 40.0f);
            EXPECT_LE(balls.x[t][j], 960.0f);
        }
    EXPECT_EQ(places.size(), 4u);
    EXPECT_EQ(coords[1].lines, coords[0].lines);
    EXPECT_EQ(coords[2].lines, coords[0].lines);
    std::vector<TestMessage> state;
    ASSERT_TRUE(test_allExpect(p, 3, "STATE", &state));
    EXPECT_EQ(state[0].lines[1], "IN PROGRESS");
    TestTurn t;
    ASSERT_TRUE(test_readTurn(p, 3, &t));
    EXPECT_TRUE(t.player == 0 || t.player == 1);
    EXPECT_EQ(t.ball, 0);
    EXPECT_EQ(t.lines, 7u);
    EXPECT_GE(t.wind, -100);
    EXPECT_LE(t.wind, 100);
    EXPECT_GE(t.x, 1);
    EXPECT_LE(t.x, 1001);
    EXPECT_GE(t.y, 101);
    EXPECT_LE(t.y, 601);
    EXPECT_GE(t.kind, 0);
    EXPECT_LE(t.kind, 5);

    // The spectator watches: it gets TURN like the other watcher.
    EXPECT_NE(t.player, 2);
}

TEST(ServerGame, OnlyAReadyChecksTheStartSoALeavingUnreadyPlayerStartsNothing) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 3", "sv_balls 1"}, mapsDir()));
    TestClient c[3];
    TestClient *p[3] = {&c[0], &c[1], &c[2]};
    ASSERT_TRUE(test_joinPlayers(p, 3, s.port, fingerprint("tiny")));
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(c[i].send({"INGAME"}));
        ASSERT_TRUE(test_allExpect(p, 3, "STATE"));
    }
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(c[i].send({"READY"}));
        ASSERT_TRUE(test_allExpect(p, 3, "STATE"));
    }
    // Two of three ready: nothing. The third turns spectator: still nothing.
    ASSERT_TRUE(c[2].send({"SPECTATOR"}));
    ASSERT_TRUE(test_allExpect(p, 3, "STATE"));
    EXPECT_TRUE(c[0].quiet(500));
    // A ready player has to declare again.
    ASSERT_TRUE(c[1].send({"UNREADY"}));
    ASSERT_TRUE(test_allExpect(p, 3, "STATE"));
    ASSERT_TRUE(c[1].send({"READY"}));
    std::vector<TestMessage> coords;
    ASSERT_TRUE(test_allExpect(p, 3, "GAME START"));
    ASSERT_TRUE(test_allExpect(p, 3, "COORDS", &coords, nullptr, 8000));
    EXPECT_EQ(coords[0].num(1), 2);
}

TEST(ServerGame, AJoinDuringAGameGetsSpecAndStateAlone) {
    Game g;
    g.n = 2;
    ASSERT_TRUE(g.server.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 3", "sv_balls 1"}, mapsDir()));
    ASSERT_TRUE(test_joinPlayers(g.p, 2, g.server.port, fingerprint("tiny")));
    ASSERT_TRUE(test_startGame(g.p, 2, &g.turn, &g.coords));
    TestClient late;
    ASSERT_TRUE(late.connect(g.server.port));
    ASSERT_TRUE(late.hello());
    ASSERT_TRUE(late.join("Late", fingerprint("tiny")));
    TestMessage m;
    ASSERT_TRUE(late.recv(&m));
    EXPECT_EQ(m.name(), "SPEC");
    ASSERT_TRUE(late.recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"STATE", "IN PROGRESS", "0", "READY", "INGAME", "P0", "1", "READY",
                                                 "INGAME", "P1", "2", "UNREADY", "SPECTATOR", "Late"}));
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(g.c[i].recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"CONNECTED", "Late"}));
        EXPECT_TRUE(g.c[i].quiet(200));
    }
    // The spectator watches the turns.
    g.balls = fromCoords(g.coords);
    ASSERT_TRUE(g.p[g.turn.player]->send(test_secondLines(0)));
    ASSERT_TRUE(late.expect("SECOND", &m));
}

TEST(ServerGame, OnlyTheTurnPlayersExpectedSecondIsRelayedUnchanged) {
    Game g;
    ASSERT_TRUE(g.open(3, {"sv_balls 1"}, "tiny"));
    TestClient &player = *g.p[g.turn.player];
    TestClient &other = *g.p[(g.turn.player + 1) % 3];
    TestClient &third = *g.p[(g.turn.player + 2) % 3];
    std::vector<std::string> keys = {"UDLR5SE", "L", "R", "%s%n", "."};
    TestMessage m;
    // A watcher's second is dropped.
    ASSERT_TRUE(other.send(test_secondLines(0)));
    EXPECT_TRUE(third.quiet(200));
    EXPECT_TRUE(player.quiet(1));
    // Indices 0 and 1 go through, to everybody but the player, line for line.
    for (int n : {0, 1}) {
        std::vector<std::string> sent = test_secondLines(n, keys);
        sent[60] = "-12345";
        ASSERT_TRUE(player.send(sent));
        for (TestClient *w : {&other, &third}) {
            ASSERT_TRUE(w->recv(&m));
            EXPECT_EQ(m.lines, sent);
        }
    }
    EXPECT_TRUE(player.quiet(200));
    // A repeat, a skip, an index that holds no number, one of 80 or more:
    // none is relayed.
    std::vector<std::vector<std::string>> dropped = {test_secondLines(1), test_secondLines(3), test_secondLines(80),
                                                     test_secondLines(-1)};
    std::vector<std::string> noNumber = test_secondLines(2);
    noNumber[1] = "two";
    dropped.push_back(noNumber);
    for (const auto &d : dropped) ASSERT_TRUE(player.send(d));
    EXPECT_TRUE(other.quiet(300));
    // The expected index still passes afterwards ("2 " : trailing text is ignored).
    std::vector<std::string> two = test_secondLines(2);
    two[1] = "2 ";
    ASSERT_TRUE(player.send(two));
    ASSERT_TRUE(other.recv(&m));
    EXPECT_EQ(m.lines, two);
}

TEST(ServerGame, ASecondIndexOfEightyIsNeverRelayed) {
    Game g;
    ASSERT_TRUE(g.open(2, {"sv_balls 1"}, "tiny"));
    TestClient &player = *g.p[g.turn.player];
    TestClient &other = *g.p[1 - g.turn.player];
    TestMessage m;
    for (int n = 0; n < 80; n++) {
        ASSERT_TRUE(player.send(test_secondLines(n)));
        ASSERT_TRUE(other.recv(&m)) << n;
        EXPECT_EQ(m.num(1), n);
    }
    ASSERT_TRUE(player.send(test_secondLines(80)));
    EXPECT_TRUE(other.quiet(300));
}

TEST(ServerGame, SyncEndsTheTurnAndTheBallsOfATeamPlayInRotationPassingDeadOnes) {
    Game g;
    ASSERT_TRUE(g.open(2, {"sv_balls 3", "sv_health 50"}, "tiny"));
    const int first = g.turn.player, second = 1 - first;
    EXPECT_EQ(g.turn.ball, 0);
    // The first team loses its ball 1; positions travel as float bits.
    g.balls.health[first][1] = 0;
    g.balls.health[first][0] = 33;
    g.balls.x[first][0] = -0.0f;
    g.balls.y[first][0] = 123.456f;
    std::vector<std::vector<TestMessage>> skipped;
    ASSERT_TRUE(g.sync(&skipped));
    EXPECT_EQ(g.turn.player, second);
    EXPECT_EQ(g.turn.ball, 0);
    for (auto &msgs : skipped) {
        ASSERT_GE(msgs.size(), 2u);
        EXPECT_EQ(msgs[0].name(), "COORDS");
        EXPECT_EQ(msgs[1].name(), "STATE");
        TestBalls back;
        ASSERT_TRUE(test_readCoords(msgs[0], &back));
        EXPECT_EQ(back.health[first][0], 33);
        EXPECT_EQ(back.health[first][1], 0);
        EXPECT_EQ(test_floatBits(back.x[first][0]), test_floatBits(-0.0f));
        EXPECT_EQ(back.y[first][0], 123.456f);
    }
    struct Expect {
        int player, ball;
    } order[] = {{first, 2}, {second, 1}, {first, 0}, {second, 2}, {first, 2}, {second, 0}};
    for (const Expect &e : order) {
        ASSERT_TRUE(g.sync());
        EXPECT_EQ(g.turn.player, e.player);
        EXPECT_EQ(g.turn.ball, e.ball);
    }
    // A SYNC from the watcher changes nothing.
    ASSERT_TRUE(g.p[1 - g.turn.player]->send(test_syncLines(TestBalls())));
    EXPECT_TRUE(g.p[g.turn.player]->quiet(300));
}

TEST(ServerGame, TheGameEndsWithTheLastLivingTeamOrADraw) {
    Game g;
    ASSERT_TRUE(g.open(2, {"sv_balls 2"}, "tiny"));
    int winner = g.turn.player, loser = 1 - winner;
    g.balls.health[loser][0] = g.balls.health[loser][1] = 0;
    ASSERT_TRUE(g.p[g.turn.player]->send(test_syncLines(g.balls)));
    for (int i = 0; i < 2; i++) {
        TestMessage m;
        ASSERT_TRUE(g.c[i].recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"STATE", "WAITING FOR PLAYERS", "0", "UNREADY", "INGAME", "P0",
                                                     "1", "UNREADY", "INGAME", "P1"}));
        ASSERT_TRUE(g.c[i].recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"GAME END", std::to_string(winner)}));
    }
    // The same players need only declare ready again; nobody left is a draw.
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(g.c[i].send({"READY"}));
        ASSERT_TRUE(test_allExpect(g.p, 2, "STATE"));
    }
    ASSERT_TRUE(test_allExpect(g.p, 2, "GAME START"));
    ASSERT_TRUE(test_allExpect(g.p, 2, "COORDS", nullptr, nullptr, 8000));
    ASSERT_TRUE(test_readTurn(g.p, 2, &g.turn));
    ASSERT_TRUE(g.p[g.turn.player]->send(test_syncLines(TestBalls())));
    std::vector<TestMessage> end;
    ASSERT_TRUE(test_allExpect(g.p, 2, "GAME END", &end));
    EXPECT_EQ(end[0].lines, (std::vector<std::string>{"GAME END", "-1"}));
    EXPECT_EQ(end[1].lines, end[0].lines);
    // SECOND and SYNC after the end are ignored.
    ASSERT_TRUE(g.p[g.turn.player]->send(test_syncLines(TestBalls())));
    ASSERT_TRUE(g.p[g.turn.player]->send(test_secondLines(0)));
    EXPECT_TRUE(g.c[0].quiet(300));
    EXPECT_TRUE(g.c[1].quiet(1));
}

TEST(ServerGame, HurtingOnlyTheWeakestOfThreeTeamsCostsTheNextTurn) {
    Game g;
    ASSERT_TRUE(g.open(3, {"sv_balls 1", "sv_health 100"}, "tiny"));
    const int t0 = g.turn.player, t1 = (t0 + 1) % 3, t2 = (t0 + 2) % 3;
    std::vector<std::vector<TestMessage>> skipped;
    auto cowSeen = [&skipped]() {
        int n = 0;
        for (auto &msgs : skipped) n += test_hasMessage(msgs, "COW");
        return n;
    };
    // Turn of t0: t1 to 80 and t2 to 60 (two teams hurt, and all were equal).
    g.balls.health[t1][0] = 80;
    g.balls.health[t2][0] = 60;
    ASSERT_TRUE(g.sync(&skipped));
    EXPECT_EQ(cowSeen(), 0);
    EXPECT_EQ(g.turn.player, t1);
    // Turn of t1 hurts only the weakest, t2: COW to everybody, naming t1.
    g.balls.health[t2][0] = 50;
    ASSERT_TRUE(g.sync(&skipped));
    EXPECT_EQ(cowSeen(), 3);
    for (auto &msgs : skipped)
        for (const TestMessage &m : msgs) {
            if (m.name() == "COW") {
                EXPECT_EQ(m.lines, (std::vector<std::string>{"COW", "P" + std::to_string(t1)}));
            }
        }
    EXPECT_EQ(g.turn.player, t2);
    // The weakest's own turn never counts.
    g.balls.health[t0][0] = 90;
    ASSERT_TRUE(g.sync(&skipped));
    EXPECT_EQ(cowSeen(), 0);
    EXPECT_EQ(g.turn.player, t0);
    // Hurting two teams is no cow; and t1 is passed over once.
    g.balls.health[t1][0] = 70;
    g.balls.health[t2][0] = 40;
    ASSERT_TRUE(g.sync(&skipped));
    EXPECT_EQ(cowSeen(), 0);
    EXPECT_EQ(g.turn.player, t2);
    ASSERT_TRUE(g.sync(&skipped));
    EXPECT_EQ(g.turn.player, t0);
    // Hurting only a team that is not the weakest is no cow either.
    g.balls.health[t1][0] = 65;
    ASSERT_TRUE(g.sync(&skipped));
    EXPECT_EQ(cowSeen(), 0);
    EXPECT_EQ(g.turn.player, t1);
}

TEST(ServerGame, NoCowIsSentWhenTheTurnsPlayerHasLeft) {
    Game g;
    ASSERT_TRUE(g.open(4, {"sv_balls 1"}, "tiny"));
    const int t0 = g.turn.player, t1 = (t0 + 1) % 4, t2 = (t0 + 2) % 4, t3 = (t0 + 3) % 4;
    // t2 becomes the uniquely weakest team.
    g.balls.health[t2][0] = 50;
    ASSERT_TRUE(g.sync());
    ASSERT_EQ(g.turn.player, t1);
    // The weakest leaves, then the turn's player: the weakest now counts as
    // hurt, but the departed turn player is told nothing and nobody else is.
    g.c[t2].close();
    TestClient *rest[2] = {g.p[t0], g.p[t3]};
    ASSERT_TRUE(test_allExpect(rest, 2, "DISCONNECTED"));
    g.c[t1].close();
    TestTurn t;
    std::vector<std::vector<TestMessage>> skipped;
    ASSERT_TRUE(test_readTurn(rest, 2, &t, &skipped));
    EXPECT_EQ(t.player, t3);
    for (auto &msgs : skipped) {
        EXPECT_TRUE(test_hasMessage(msgs, "DISCONNECTED"));
        EXPECT_FALSE(test_hasMessage(msgs, "COW"));
    }
}

TEST(ServerGame, WithTwoTeamsThereIsNoCow) {
    Game g;
    ASSERT_TRUE(g.open(2, {"sv_balls 1"}, "tiny"));
    std::vector<std::vector<TestMessage>> skipped;
    for (int turn = 0; turn < 3; turn++) {
        g.balls.health[1 - g.turn.player][0] -= 10;
        ASSERT_TRUE(g.sync(&skipped));
        for (auto &msgs : skipped) EXPECT_FALSE(test_hasMessage(msgs, "COW"));
    }
}

TEST(ServerGame, RopeRaceTurnsHaveNoDropAndEndAtTheFinish) {
    Game g;
    ASSERT_TRUE(g.open(3, {"sv_gametype 4", "sv_balls 2"}, "race"));
    EXPECT_EQ(g.turn.lines, 4u);
    EXPECT_EQ(g.turn.kind, -1);
    EXPECT_EQ(g.coords.num(2), 1); // one ball per team
    // Hurting the weakest changes nothing in RopeRace: no cow.
    std::vector<std::vector<TestMessage>> skipped;
    int mover = g.turn.player;
    g.balls.health[(mover + 1) % 3][0] = 10;
    ASSERT_TRUE(g.sync(&skipped));
    for (auto &msgs : skipped) EXPECT_FALSE(test_hasMessage(msgs, "COW"));
    g.balls.health[(mover + 2) % 3][0] = 10;
    ASSERT_TRUE(g.sync(&skipped));
    EXPECT_EQ(g.turn.lines, 4u);
    // A ball just outside the finish box does not finish ...
    int racer = (g.turn.player + 1) % 3;
    g.balls.x[racer][0] = 399.99f;
    g.balls.y[racer][0] = 150.0f;
    ASSERT_TRUE(g.sync());
    // ... one on its edge does, with three teams still alive.
    g.balls.x[racer][0] = 500.0f;
    g.balls.y[racer][0] = 100.0f;
    ASSERT_TRUE(g.p[g.turn.player]->send(test_syncLines(g.balls)));
    std::vector<TestMessage> end;
    ASSERT_TRUE(test_allExpect(g.p, 3, "GAME END", &end));
    EXPECT_EQ(end[0].num(1), racer);
}

TEST(ServerGame, ProperPlaysOneBallAndDropsOnlyTheFirstThreeWeapons) {
    Game g;
    ASSERT_TRUE(g.open(2, {"sv_gametype 3", "sv_balls 4"}, "tiny"));
    EXPECT_EQ(g.coords.num(2), 1);
    EXPECT_EQ(g.coords.count(), 3u + 2 * 4);
    std::set<int> kinds;
    for (int turn = 0; turn < 30; turn++) {
        EXPECT_EQ(g.turn.ball, 0);
        kinds.insert(g.turn.kind);
        ASSERT_TRUE(g.sync());
    }
    for (int k : kinds) {
        EXPECT_GE(k, 0);
        EXPECT_LE(k, 2);
    }
}

TEST(ServerGame, CratesNeverFallIntoNoDropZones) {
    Game g;
    ASSERT_TRUE(g.open(2, {"sv_balls 1"}, "nodrop"));
    std::set<int> kinds;
    for (int turn = 0; turn < 40; turn++) {
        // Area 0..100 drawn at 1..101; the zones leave x 61..101, y 51..101.
        EXPECT_GE(g.turn.x, 61);
        EXPECT_LE(g.turn.x, 101);
        EXPECT_GE(g.turn.y, 51);
        EXPECT_LE(g.turn.y, 101);
        kinds.insert(g.turn.kind);
        ASSERT_TRUE(g.sync());
    }
    EXPECT_GE(*kinds.begin(), 0);
    EXPECT_LE(*kinds.rbegin(), 5);
    EXPECT_GT(*kinds.rbegin(), 2); // Varlop drops every kind
}

TEST(ServerGame, WhenTheTurnsPlayerLeavesTheNextTurnStartsAtOnce) {
    Game g;
    ASSERT_TRUE(g.open(3, {"sv_balls 1"}, "tiny"));
    int leaver = g.turn.player;
    int next = (leaver + 1) % 3;
    g.c[leaver].close();
    TestClient *rest[2] = {g.p[(leaver + 1) % 3], g.p[(leaver + 2) % 3]};
    TestMessage m;
    for (TestClient *c : rest) {
        ASSERT_TRUE(c->recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"DISCONNECTED", "P" + std::to_string(leaver)}));
    }
    TestTurn t;
    std::vector<std::vector<TestMessage>> skipped;
    ASSERT_TRUE(test_readTurn(rest, 2, &t, &skipped));
    EXPECT_EQ(t.player, next);
    EXPECT_EQ(rest[t.client], g.p[next]);
    for (auto &msgs : skipped) {
        ASSERT_GE(msgs.size(), 2u);
        EXPECT_EQ(msgs[0].name(), "COORDS");
        EXPECT_EQ(msgs[0].num(1), 2); // two teams left
        EXPECT_FALSE(test_hasMessage(msgs, "COW"));
    }
    // A watcher that leaves changes nothing until the turn ends.
    int watcher = (next + 1) % 3;
    g.c[watcher].close();
    ASSERT_TRUE(g.c[next].recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"DISCONNECTED", "P" + std::to_string(watcher)}));
    EXPECT_TRUE(g.c[next].quiet(300));
    // Then only one team is left: the game ends with it.
    TestBalls balls = g.balls;
    ASSERT_TRUE(g.c[next].send(test_syncLines(balls)));
    ASSERT_TRUE(g.c[next].expect("GAME END", &m));
    EXPECT_EQ(m.num(1), next);
}

TEST(ServerGame, TheTurnsPlayerLeavingAGameOfTwoEndsIt) {
    Game g;
    ASSERT_TRUE(g.open(2, {"sv_balls 1"}, "tiny"));
    int leaver = g.turn.player, stays = 1 - leaver;
    g.c[leaver].close();
    TestMessage m;
    ASSERT_TRUE(g.c[stays].recv(&m));
    EXPECT_EQ(m.name(), "DISCONNECTED");
    ASSERT_TRUE(g.c[stays].expect("GAME END", &m));
    EXPECT_EQ(m.num(1), stays);
}

// A player who leaves for good during the pause before the first turn
// (closing at once, or as the game's client leaves: SPECTATOR, then close)
// is not in the first COORDS, and its count says so: a client ignores a
// COORDS whose line count does not match its count.
TEST(ServerGame, AFinalLeaveDuringTheStartPauseLeavesAWellFormedFirstCoords) {
    struct Case {
        const char *how;
        const char *rejoin;
        bool spectatorFirst;
    } cases[] = {{"close, no rejoin", "sv_rejoin 0", false}, {"SPECTATOR then close", "sv_rejoin 60", true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.how);
        TestServer s;
        ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 3", "sv_balls 2", k.rejoin}, mapsDir()));
        TestClient c[3];
        TestClient *p[3] = {&c[0], &c[1], &c[2]};
        ASSERT_TRUE(test_joinPlayers(p, 3, s.port, fingerprint("tiny")));
        for (const char *what : {"INGAME", "READY"})
            for (int i = 0; i < 3; i++) {
                ASSERT_TRUE(c[i].send({what}));
                ASSERT_TRUE(test_allExpect(p, 3, "STATE"));
            }
        ASSERT_TRUE(test_allExpect(p, 3, "GAME START"));
        if (k.spectatorFirst) {
            ASSERT_TRUE(c[1].send({"SPECTATOR"}));
        }
        c[1].close();
        TestClient *rest[2] = {&c[0], &c[2]};
        std::vector<TestMessage> coords;
        std::vector<std::vector<TestMessage>> before;
        ASSERT_TRUE(test_allExpect(rest, 2, "COORDS", &coords, &before, 8000));
        for (int i = 0; i < 2; i++) {
            // The leave came within the pause, before the first COORDS.
            EXPECT_TRUE(test_hasMessage(before[i], "DISCONNECTED"));
            TestBalls balls;
            std::vector<int> teams;
            EXPECT_TRUE(test_readCoords(coords[i], &balls, &teams)) << coords[i].str();
            EXPECT_EQ(coords[i].num(1), 2);
            EXPECT_EQ(teams, (std::vector<int>{0, 2}));
            for (int t : {0, 2})
                for (int j = 0; j < 2; j++) EXPECT_EQ(balls.health[t][j], 100);
        }
        // The game goes on with the two teams left.
        TestTurn t;
        ASSERT_TRUE(test_readTurn(rest, 2, &t));
        EXPECT_TRUE(t.player == 0 || t.player == 2);
    }
}

TEST(ServerGame, ATurnsPlayerSilentForThirtySecondsIsTimedOut) {
    Game g;
    ASSERT_TRUE(g.open(2, {"sv_balls 1"}, "tiny"));
    TestClient &player = *g.p[g.turn.player];
    TestClient &watcher = *g.p[1 - g.turn.player];
    ASSERT_TRUE(player.send(test_secondLines(0)));
    TestMessage m;
    ASSERT_TRUE(watcher.expect("SECOND"));
    // The clock runs from the last accepted second; the watcher is never timed out.
    EXPECT_TRUE(player.quiet(24000 / timeScale));
    ASSERT_TRUE(player.recv(&m, 12000));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"ERROR", "Timeout"}));
    EXPECT_TRUE(player.waitClosed());
    ASSERT_TRUE(watcher.expect("DISCONNECTED", &m));
    ASSERT_TRUE(watcher.expect("GAME END", &m));
    EXPECT_EQ(m.num(1), 1 - g.turn.player);
}

TEST(ServerGame, TheShippedMapsStartGamesOfTheirTypes) {
    const std::string shipped = std::string(TARNWICK_DATA_DIR) + "/maps";
    struct Preset {
        const char *map;
        int gametype;
    } presets[] = {{"varlop1", 0}, {"fly1", 1}, {"wxw1", 2}, {"proper1", 3}, {"rr1", 4}};
    for (const Preset &k : presets) {
        const std::string fp = test_mapFingerprint(shipped + "/" + k.map + ".twm");
        if (fp.empty()) {
            ADD_FAILURE() << "missing map " << k.map;
            continue;
        }
        TestServer s;
        ASSERT_TRUE(s.start(TARNWICK_BIN,
                            {std::string("sv_map ") + k.map, "sv_gametype " + std::to_string(k.gametype),
                             "sv_max_players 2"},
                            shipped))
            << s.output();
        TestClient c[2];
        TestClient *p[2] = {&c[0], &c[1]};
        ASSERT_TRUE(test_joinPlayers(p, 2, s.port, fp)) << k.map;
        TestTurn t;
        TestMessage coords;
        ASSERT_TRUE(test_startGame(p, 2, &t, &coords)) << k.map;
        EXPECT_EQ(coords.num(2), k.gametype >= 3 ? 1 : 4) << k.map;
        EXPECT_EQ(t.lines, k.gametype == 4 ? 4u : 7u) << k.map;
    }
}

TEST(ServerGame, HostileTurnMessagesAreIgnored) {
    Game g;
    ASSERT_TRUE(g.open(2, {"sv_balls 1"}, "tiny"));
    TestClient &player = *g.p[g.turn.player];
    TestClient &other = *g.p[1 - g.turn.player];
    std::vector<std::vector<std::string>> bad;
    std::vector<std::string> sync = test_syncLines(g.balls);
    for (int line : {1, 2, 3, 40}) {
        std::vector<std::string> s = sync;
        s[(size_t)line] = "x";
        bad.push_back(s);
    }
    std::vector<std::string> negative = sync;
    negative[1] = "-5";
    bad.push_back(negative);
    std::vector<std::string> nan = sync;
    nan[2] = std::to_string(0x7fc00000);
    bad.push_back(nan);
    std::vector<std::string> huge = sync;
    huge[1] = "99999999999999999999";
    bad.push_back(huge);
    for (const auto &b : bad) ASSERT_TRUE(player.send(b));
    EXPECT_TRUE(other.quiet(400));
    // The turn goes on: a good SYNC still ends it.
    ASSERT_TRUE(g.sync());
}

} // namespace
