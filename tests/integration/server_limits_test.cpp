// The framing limits of the real server (4096 bytes, 499 lines) and a
// bounded burst of hostile connections, after which a normal client is
// still served and nobody else was disturbed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "support/test_client.h"
#include "support/test_game.h"
#include "support/test_server.h"

namespace {

std::string mapsDir() { return std::string(TARNWICK_FIXTURES) + "/server/maps"; }
std::string fingerprint(const char *map) { return test_mapFingerprint(mapsDir() + "/" + map + ".twm"); }

// An RCON RESTART of `lines` lines in all (wrong password): a legal message
// of any length from 2 lines up.
std::string restartOfLines(int lines) {
    std::string b = "RCON RESTART\r\nwrong\r\n";
    for (int i = 2; i < lines; i++) b += "e\r\n";
    return b + "\r\n";
}

TEST(ServerFraming, MessagesUpTo4096BytesAnd499LinesAreAcceptedBeyondThatTheConnectionEnds) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 3", "rc_svpasswd right"}, mapsDir()));
    TestClient c[3];
    TestClient *p[3] = {&c[0], &c[1], &c[2]};
    ASSERT_TRUE(test_joinPlayers(p, 3, s.port, fingerprint("tiny")));
    TestMessage m;

    // Exactly 4096 bytes, terminator included: a SAY that is relayed.
    std::string say = "SAY\r\n" + std::string(4096 - 9, 'a') + "\r\n\r\n";
    ASSERT_EQ(say.size(), 4096u);
    ASSERT_TRUE(c[0].sendRaw(say));
    ASSERT_TRUE(c[1].recv(&m));
    EXPECT_EQ(m.name(), "SAY");
    ASSERT_TRUE(c[0].expect("SAY"));
    ASSERT_TRUE(c[2].expect("SAY"));

    // 499 lines: answered.
    ASSERT_TRUE(c[0].sendRaw(restartOfLines(499)));
    ASSERT_TRUE(c[0].recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"RCON WRONG PASSWORD"}));

    // 500 lines: the connection ends without an answer.
    ASSERT_TRUE(c[0].sendRaw(restartOfLines(500)));
    std::vector<TestMessage> before;
    EXPECT_TRUE(c[0].waitClosed(5000, &before));
    EXPECT_TRUE(before.empty());
    ASSERT_TRUE(c[1].expect("DISCONNECTED", &m));
    EXPECT_EQ(m.lines[1], "P0");
    ASSERT_TRUE(c[2].expect("DISCONNECTED"));
    ASSERT_TRUE(c[1].expect("STATE"));
    ASSERT_TRUE(c[2].expect("STATE"));

    // 4096 bytes without the terminator: the same.
    ASSERT_TRUE(c[1].sendRaw("SAY\r\n" + std::string(4091, 'b')));
    before.clear();
    EXPECT_TRUE(c[1].waitClosed(5000, &before));
    EXPECT_TRUE(before.empty());
    ASSERT_TRUE(c[2].expect("DISCONNECTED", &m));
    EXPECT_EQ(m.lines[1], "P1");

    // A message of 4095 bytes whose terminator only completes at byte 4097 is over the limit too.
    ASSERT_TRUE(c[2].sendRaw("SAY\r\n" + std::string(4089, 'c') + "\r\n\r\n"));
    EXPECT_TRUE(c[2].waitClosed(5000));
    EXPECT_TRUE(s.running());
}

TEST(ServerFraming, AClientThatStopsReadingIsDroppedAndTheOthersGoOn) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 3"}, mapsDir()));
    TestClient c[3];
    TestClient *p[3] = {&c[0], &c[1], &c[2]};
    ASSERT_TRUE(test_joinPlayers(p, 3, s.port, fingerprint("tiny")));
    // c[2] reads nothing from now on; c[0] chats until the server gives up on it.
    const std::string text(4000, 'z');
    bool dropped = false;
    double slowest = 0;
    for (int round = 0; round < 5000 && !dropped; round++) {
        auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(c[0].send({"SAY", text}));
        for (int i = 0; i < 2; i++) {
            std::vector<TestMessage> skipped;
            ASSERT_TRUE(c[i].expect("SAY", nullptr, 10000, &skipped)) << round;
            for (const TestMessage &m : skipped)
                if (m.name() == "DISCONNECTED" && m.lines[1] == "P2") dropped = true;
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
        if (ms > slowest) slowest = ms;
    }
    EXPECT_TRUE(dropped);
    // For the record, not a check: the longest the readers waited for a line.
    std::printf("slowest chat line while the other stopped reading: %.0f ms\n", slowest);
    // Chat still flows between the two who read.
    ASSERT_TRUE(c[1].send({"SAY", "after"}));
    TestMessage m;
    ASSERT_TRUE(c[0].expect("SAY", &m));
    EXPECT_EQ(m.lines[2], "after");
    EXPECT_TRUE(s.running());
}

TEST(ServerFraming, ABurstOfHostileConnectionsLeavesTheServerServingOthers) {
    TestServer s;
    // The whole burst comes from 127.0.0.1: one address may hold every slot.
    ASSERT_TRUE(s.start(TARNWICK_BIN,
                        {"sv_map tiny", "sv_max_players 4", "sv_max_clients 64", "sv_max_pending 64", "rc_svpasswd pw"},
                        mapsDir()));
    const std::string fp = fingerprint("tiny");
    // Two honest players in a game, who must not notice anything.
    TestClient honest[2];
    TestClient *p[2] = {&honest[0], &honest[1]};
    ASSERT_TRUE(test_joinPlayers(p, 2, s.port, fp));
    TestTurn turn;
    ASSERT_TRUE(test_startGame(p, 2, &turn));

    std::mt19937 rng(12345);
    auto junk = [&rng](size_t n) {
        std::string b(n, 0);
        for (char &ch : b) ch = (char)(rng() & 0xff);
        return b;
    };
    std::vector<std::string> attacks = {
        junk(100),
        junk(5000),
        "\r\n\r\n\r\n\r\n",
        std::string(3000, '\n') + "\r\n\r\n",
        "HELLO\r\n\r\nJOIN\r\n\r\n",
        "HELLO\r\n\r\nJOIN\r\n" + std::string(4000, 'x') + "\r\n" + fp + "\r\n0.18\r\n0.12\r\n\r\n",
        "HELLO\r\n\r\nJOIN\r\nx\r\n" + fp + "\r\n0.18\r\n" + std::string(3000, '9') + "\r\n\r\n",
        "HELLO\r\n\r\nJOIN\r\n%s%n%s\r\n" + fp + "\r\n0.18\r\n0.12\r\n\r\nSAY\r\n%n%n%n\r\n\r\nRCON KICK\r\npw\r\n"
        "-2147483649\r\n\r\nRCON KICK\r\npW\r\n0\r\n\r\nRCON RESTART\r\np\r\n\r\nSECOND\r\n\r\n",
        "HELLO\r\n\r\nJOIN\r\nx\r\n" + fp + "\r\n0.18\r\n0.12\r\n\r\nSYNC\r\n" + std::string(71 * 3, '\r') + "\r\n\r\n",
        "HELLO\r\n\r\nJOIN\r\nx\r\n" + fp + "\r\n0.18\r\n0.12\r\n\r\n" + std::string(test_secondLines(0)[0]) +
            "\r\n99999999999999999999\r\n\r\n",
        "HELLO\r\n\r\nJOIN\r\nx\r\n" + fp + "\r\n0.18\r\n0.12\r\n\r\nINGAME\r\n\r\nREADY\r\n\r\nUNREADY\r\n\r\n"
        "SPECTATOR\r\n\r\nNAME\r\n" + std::string(4000, 'n') + "\r\n\r\n",
        "HELLO\r\n\r\nJOIN\r\nx\r\n" + fp + "\r\n0.18\r\n0.12\r\n\r\n" + restartOfLines(499),
        "SCAN\r\n\r\nSCAN\r\n\r\n",
        "HEL",
    };
    const int rounds = 3;
    for (int r = 0; r < rounds; r++) {
        std::vector<TestClient> burst(attacks.size());
        for (size_t i = 0; i < attacks.size(); i++) {
            ASSERT_TRUE(burst[i].connect(s.port));
            burst[i].sendRaw(attacks[i]);
        }
        // Some leave at once, the others wait for the server's answer or close.
        for (size_t i = 0; i < burst.size(); i++)
            if ((i + (size_t)r) % 2 == 0) burst[i].close();
        for (size_t i = 0; i < burst.size(); i++)
            if (burst[i].connected()) burst[i].waitClosed(300);
    }
    EXPECT_TRUE(s.running());
    // The game goes on: the turn's player still has the turn, relays still work.
    TestClient &player = *p[turn.player];
    TestClient &other = *p[1 - turn.player];
    ASSERT_TRUE(player.send(test_secondLines(0)));
    TestMessage m;
    std::vector<TestMessage> skipped;
    ASSERT_TRUE(other.expect("SECOND", &m, 5000, &skipped)) << s.output().substr(s.output().size() > 3000 ? s.output().size() - 3000 : 0);
    for (const TestMessage &k : skipped) {
        // Hostile joiners come and go as spectators; nothing else reaches the players.
        EXPECT_TRUE(k.name() == "CONNECTED" || k.name() == "DISCONNECTED" || k.name() == "STATE" ||
                    k.name() == "SAY" || k.name() == "NAME")
            << k.str();
    }
    // A fresh client is served normally, once the hostile joiners are gone.
    TestClient fresh;
    bool two = false;
    for (int i = 0; i < 200 && !two; i++) {  // up to 20 s on a busy machine
        ASSERT_TRUE(fresh.connect(s.port));
        ASSERT_TRUE(fresh.hello(&m));
        two = m.lines[10] == "2";
        if (!two) usleep(100 * 1000);
    }
    ASSERT_TRUE(two);
    ASSERT_TRUE(fresh.join("Fresh", fp));
    ASSERT_TRUE(fresh.expect("SPEC"));
}

} // namespace
