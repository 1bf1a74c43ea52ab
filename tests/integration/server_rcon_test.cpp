// The remote console of the real dedicated server: the password check, the
// kick and its ignored cases, the restart that applies queued commands and
// keeps them in the configuration file, and what a remote user may not do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_client.h"
#include "support/test_game.h"
#include "support/test_server.h"

namespace {

// The server is started on this directory and fingerprint() reads the same one, so the fingerprint
// a client sends at JOIN belongs to the very map file the server plays.
std::string mapsDir() { return std::string(TARNWICK_FIXTURES) + "/server/maps"; }
std::string fingerprint(const char *map) { return test_mapFingerprint(mapsDir() + "/" + map + ".twm"); }

TEST(ServerRemoteConsole, KickRemovesThatPlayerAndIgnoresBadIndices) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 4", "rc_svpasswd Sesame"}, mapsDir()));
    TestClient c[3];
    TestClient *p[3] = {&c[0], &c[1], &c[2]};
    ASSERT_TRUE(test_joinPlayers(p, 3, s.port, fingerprint("tiny")));
    TestMessage m;
    // A wrong password (or a near one) is answered and nothing happens;
    // two of them still leave the right one to work (a third would start
    // the address's back-off, tested with the other guesses).
    for (const char *pw : {"sesame", "Sesam"}) {
        ASSERT_TRUE(c[2].send({"RCON KICK", pw, "1"}));
        ASSERT_TRUE(c[2].recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"RCON WRONG PASSWORD"}));
    }
    // Kicks of oneself, a free record, an index out of range, or with no
    // number at all (which must not mean player 0) are ignored.
    for (const char *index : {"2", "3", "6", "-1", "red", "99999999999"}) ASSERT_TRUE(c[2].send({"RCON KICK", "Sesame", index}));
    EXPECT_TRUE(c[0].quiet(300));
    EXPECT_TRUE(c[1].quiet(1));
    EXPECT_TRUE(c[2].quiet(1));
    ASSERT_TRUE(c[2].send({"RCON KICK", "Sesame", "1"}));
    EXPECT_TRUE(c[1].waitClosed());
    for (int i : {0, 2}) {
        ASSERT_TRUE(c[i].recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"DISCONNECTED", "P1"}));
        ASSERT_TRUE(c[i].recv(&m));
        EXPECT_EQ(m.name(), "STATE");
        EXPECT_EQ(m.count(), 10u);
    }
    EXPECT_EQ(s.output().find("Sesame"), std::string::npos);
}

TEST(ServerRemoteConsole, AnEmptyServerPasswordRefusesEveryRequest) {
    TestServer s;
    // No rc_svpasswd is set here, so the server keeps its default.
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny"}, mapsDir()));
    TestClient c[2];
    TestClient *p[2] = {&c[0], &c[1]};
    ASSERT_TRUE(test_joinPlayers(p, 2, s.port, fingerprint("tiny")));
    TestMessage m;
    for (const char *pw : {" ", "x"}) {
        ASSERT_TRUE(c[0].send({"RCON RESTART", pw}));
        ASSERT_TRUE(c[0].recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"RCON WRONG PASSWORD"}));
        ASSERT_TRUE(c[0].send({"RCON KICK", pw, "1"}));
        ASSERT_TRUE(c[0].recv(&m));
        EXPECT_EQ(m.lines, (std::vector<std::string>{"RCON WRONG PASSWORD"}));
    }
    // Client 1 was named in both kicks; a kick carried out would have reached it by now.
    EXPECT_TRUE(c[1].quiet(200));
}

TEST(ServerRemoteConsole, RestartRunsTheCommandsAndTheNewServerKeepsThem) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN,
                        {"sv_map tiny", "sv_max_players 2", "rc_svpasswd rcpw", "sv_status 1", "sv_statusfile st.txt"},
                        mapsDir()));
    int newPort = test_freePort();
    TestClient c[2];
    TestClient *p[2] = {&c[0], &c[1]};
    ASSERT_TRUE(test_joinPlayers(p, 2, s.port, fingerprint("tiny")));
    // The first start has already logged lines such as "listening.", so the waits below search
    // only from this offset.
    size_t before = s.output().size();
    ASSERT_TRUE(c[0].send({"RCON RESTART", "rcpw", "sv_name Renamed Server", "sv_max_players 3", "sv_passwd Hidden1",
                           "sv_gametype 3", "sv_port " + std::to_string(newPort),
                           // What the remote console may not do:
                           "sv_statusfile ../escape.txt", "sv_statusfile /tmp/escape.txt", "sv_statusfile sub/x.txt",
                           "sv_statusfile server.cfg",
                           "sv_map ../maps/tiny", "vd_reload", "quit", "clear", "no_such_command 1"}));
    // Everybody is disconnected, the requester too.
    EXPECT_TRUE(c[0].waitClosed(8000));
    EXPECT_TRUE(c[1].waitClosed(8000));
    ASSERT_TRUE(s.waitOutput("Restarting server...", 5000, before));
    // Each wait starts where the previous text was found, which proves the order: restart
    // announced, listening again, then DONE.
    ASSERT_TRUE(s.waitOutput("  server: listening.", 8000, s.output().find("Restarting server...", before)));
    ASSERT_TRUE(s.waitOutput("^2DONE", 5000, s.output().rfind("  server: listening.")));
    std::string out = s.output().substr(before);
    // A refused command does not stop the list: the ones after it still run, down to
    // no_such_command at the end.
    EXPECT_NE(out.find("  server: vd_reload is not available on a dedicated server."), std::string::npos) << out;
    EXPECT_NE(out.find("  server: quit is not available on a dedicated server."), std::string::npos) << out;
    EXPECT_NE(out.find("  server: clear is not available on a dedicated server."), std::string::npos) << out;
    // Three refusals: the parent directory, the absolute path and the subdirectory. server.cfg is
    // a plain name and gets its own message, checked below.
    EXPECT_EQ(s.countOutput("  server: remote console: sv_statusfile must name a file in the server's directory."), 3);
    EXPECT_EQ(s.countOutput("  server: remote console: sv_map must name a file in the server's directory."), 1);
    EXPECT_NE(out.find("No such command: no_such_command"), std::string::npos) << out;
    EXPECT_NE(out.find("  server: remote console: sv_statusfile may not name the configuration file."),
              std::string::npos)
        << out;
    EXPECT_EQ(s.output().find("Hidden1"), std::string::npos);
    EXPECT_EQ(s.output().find("rcpw"), std::string::npos);

    // The new server has the new settings.
    TestClient n;
    // Connecting on newPort already shows that the queued sv_port took effect.
    ASSERT_TRUE(n.connect(newPort));
    TestMessage m;
    ASSERT_TRUE(n.hello(&m));
    // An ASSERT, because the checks below index the lines up to 9 and a short reply must end the
    // test first.
    ASSERT_GE(m.count(), 11u);
    EXPECT_EQ(m.lines[1], "Renamed Server");
    EXPECT_EQ(m.lines[2], "3");
    EXPECT_EQ(m.lines[6], "SECURED");
    EXPECT_EQ(m.lines[7], "1"); // Proper: one ball
    EXPECT_EQ(m.lines[9], "3");
    // This JOIN carries no password, so the refusal shows that sv_passwd is in force and not
    // merely announced as SECURED.
    ASSERT_TRUE(n.send({"JOIN", "New", fingerprint("tiny"), "0.18", "0.12"}));
    ASSERT_TRUE(n.recv(&m));
    EXPECT_EQ(m.lines, (std::vector<std::string>{"ERROR", "Password requied"}));
    // ... and the configuration file holds them; the refused lines changed nothing.
    std::string cfg = s.readFile("server.cfg");
    // The newlines on both sides make each search match a whole line; without them "sv_max_players
    // 3" would also be found in "sv_max_players 30".
    EXPECT_NE(cfg.find("\nsv_name Renamed Server\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nsv_max_players 3\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nsv_port " + std::to_string(newPort) + "\n"), std::string::npos) << cfg;
    // The value from the first start, still there after four refused attempts to change it.
    EXPECT_NE(cfg.find("\nsv_statusfile st.txt\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nsv_map tiny\n"), std::string::npos) << cfg;
    EXPECT_FALSE(s.fileExists("../escape.txt"));
    // The restarted server writes its status to the old file under the new name.
    EXPECT_NE(s.readFile("st.txt").find("Server Name:      Renamed Server\n"), std::string::npos);
}

TEST(ServerRemoteConsole, ARestartWithNoCommandsKeepsTheSettings) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "rc_svpasswd pw", "sv_name Same"}, mapsDir()));
    TestClient c;
    TestClient *p[1] = {&c};
    ASSERT_TRUE(test_joinPlayers(p, 1, s.port, fingerprint("tiny")));
    // The message ends after the password, so the list of queued commands is empty.
    ASSERT_TRUE(c.send({"RCON RESTART", "pw"}));
    EXPECT_TRUE(c.waitClosed(8000));
    ASSERT_TRUE(s.waitOutput("Restarting server..."));
    ASSERT_TRUE(s.waitOutput("  server: listening.", 8000, s.output().find("Restarting server...")));
    TestClient again;
    TestMessage m;
    bool ok = false;
    // The port is unchanged, as no sv_port was sent. Up to 50 tries are made, each giving hello
    // 1000 ms, and the first success leaves its reply in m for the check of the name.
    for (int i = 0; i < 50 && !ok; i++) ok = again.connect(s.port) && again.hello(&m, 1000);
    ASSERT_TRUE(ok);
    EXPECT_EQ(m.lines[1], "Same");
}

} // namespace
