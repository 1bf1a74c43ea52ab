// Recorded games watched again in the real game. Two computer players play
// a whole game on a real dedicated server on 127.0.0.1 that records it
// (sv_record); `tarnwick --replay` then shows the recording in a window of
// its own: its watcher path replays every recorded second in step with its
// snapshot and the game ends as it ended. The same recording cut in the
// middle plays to the cut and says so; one whose map is not here is refused
// with the reason.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <cstdio>

#include <string>
#include <vector>

#include "record/replay_file.h"
#include "support/test_client.h"
#include "support/test_display.h"
#include "support/test_playback.h"
#include "support/test_server.h"
#include "support/test_util.h"

namespace {

[[maybe_unused]] const int timeScale = test_timeScale(5);

std::vector<std::string> recordingsIn(const std::string &dir) {
    std::vector<std::string> out;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".twr") == 0) out.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    return out;
}

int seconds(const ReplayFile &f) {
    int n = 0;
    for (const ReplayEntry &e : f.entries) n += e.lines[0] == "SECOND";
    return n;
}

// The end line the game shows for the recording's GAME END.
std::string endLineOf(const ReplayFile &f) {
    std::vector<std::string> names(6);
    for (const ReplayEntry &e : f.entries)
        if (e.lines[0] == "STATE")
            for (size_t i = 2; i + 3 < e.lines.size(); i += 4) {
                int index = std::atoi(e.lines[i].c_str());
                if (index >= 0 && index < 6) names[(size_t)index] = e.lines[i + 3];
            }
    const ReplayEntry &last = f.entries.back();
    if (last.lines[0] != "GAME END") return "";
    int winner = std::atoi(last.lines[1].c_str());
    return winner >= 0 && winner < 6 ? names[(size_t)winner] + " ^0has won the game!" : "The game was drawn.";
}

// One game of two bots on a recording server; the recording's path. A
// spectator follows it and, so that no game runs for long, Alpha is taken
// away after a few turns: the server then ends the game with Beta as the
// winner, as it does whenever a player leaves.
std::string recordAGame(TestServer &server) {
    std::string maps = std::string(TARNWICK_DATA_DIR) + "/maps";
    if (!server.start(TARNWICK_BIN,
                      {"sv_map varlop1", "sv_max_players 3", "sv_balls 1", "sv_timelimit 5", "sv_health 20",
                       "sv_record 1", "sv_name Recording server"},
                      maps))
        return "";
    TestClient watcher;
    if (!watcher.connect(server.port) || !watcher.hello() ||
        !watcher.join("Watcher", test_mapFingerprint(maps + "/varlop1.twm")))
        return "";
    std::string port = std::to_string(server.port);
    pid_t a = test_spawn(server.dir, {TARNWICK_BIN, "bot", "--fast", "--seed", "3", "--name", "Alpha", "127.0.0.1", port},
                         {}, server.dir + "/alpha.log");
    if (!server.waitOutput("  server: Alpha", TEST_WAIT_MS)) return "";
    pid_t b = test_spawn(server.dir, {TARNWICK_BIN, "bot", "--fast", "--seed", "4", "--name", "Beta", "127.0.0.1", port},
                         {}, server.dir + "/beta.log");
    TestMessage m;
    int turns = 0;
    bool over = false;
    while (!over && watcher.recv(&m, 60000)) {
        if (m.name() == "TURN" && ++turns == 6) kill(a, SIGKILL);
        over = m.name() == "GAME END";
    }
    test_waitChild(a, TEST_WAIT_MS);
    // Beta goes back to the lobby and waits: the server's stop ends it.
    if (!over || !server.waitOutput("  server: game recorded in ", TEST_WAIT_MS)) return "";
    server.stop(false);
    test_waitChild(b, TEST_WAIT_MS);
    std::vector<std::string> files = recordingsIn(server.dir + "/replays");
    return files.size() == 1 ? files[0] : "";
}

TEST(Replay, ARecordedGamePlaysBackInStepToTheSameEnd) {
    if (!test_haveXvfb()) GTEST_SKIP() << "needs Xvfb and xdotool";
    TestServer server;
    std::string file = recordAGame(server);
    ASSERT_NE("", file) << server.output();
    ReplayFile f = replay_read(file.c_str());
    ASSERT_TRUE(f.ok()) << f.error;
    EXPECT_FALSE(f.truncated);
    EXPECT_EQ("Recording server", f.header.server);
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta"}), f.header.players);
    ASSERT_GT(seconds(f), 5);
    std::string end = endLineOf(f);
    ASSERT_NE("", end);
    // What the server sent its watchers: never the turn player's own message.
    for (const ReplayEntry &e : f.entries) EXPECT_NE("GO TURN", e.lines[0]);

    std::fprintf(stderr, "recorded %d seconds in %zu messages over %u ms\n", seconds(f), f.entries.size(), f.lengthMs());
    TestPlayback p;
    ASSERT_TRUE(test_playRecording(file, &p)) << p.log;
    EXPECT_EQ(end, p.endLine) << p.log;
    EXPECT_EQ(seconds(f), p.replayed) << p.log;
    EXPECT_EQ(0, p.outOfStep) << p.log;
    EXPECT_FALSE(p.cut);
    EXPECT_EQ(0, p.exitStatus);
    EXPECT_NE(std::string::npos, p.log.find("  replay: the recording has been played to its end."));

    // Cut in the middle of a turn, as a crash leaves a recording.
    ReplayFile cut = f;
    size_t half = cut.entries.size() / 2;
    while (half < cut.entries.size() && cut.entries[half].lines[0] != "SECOND") half++;
    cut.entries.resize(half + 1);
    cut.truncated = true;
    std::string cutFile = server.dir + "/cut.twr", error;
    ASSERT_TRUE(replay_write(cutFile.c_str(), cut, &error)) << error;
    TestPlayback q;
    ASSERT_TRUE(test_playRecording(cutFile, &q)) << q.log;
    EXPECT_TRUE(q.cut) << q.log;
    EXPECT_EQ("", q.endLine);
    EXPECT_GT(q.replayed, 0) << q.log;
    EXPECT_LE(q.replayed, seconds(cut));
    EXPECT_EQ(0, q.outOfStep) << q.log;
}

TEST(Replay, ARecordingOfAMapThatIsNotHereIsRefusedWithItsReason) {
    if (!test_haveXvfb()) GTEST_SKIP() << "needs Xvfb and xdotool";
    char tmpl[] = "/tmp/tw_replay_it_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    std::string dir = tmpl;
    ReplayFile f;
    f.header.map = "nosuchmap";
    f.header.md5 = "0123456789abcdef0123456789abcdef";
    ReplayEntry state;
    state.lines = {"SERVER STATE", "s", "0", "30", "1", "nosuchmap", "OPEN", "1", "100", "2", "0"};
    f.entries.push_back(state);
    std::string file = dir + "/other.twr", error;
    ASSERT_TRUE(replay_write(file.c_str(), f, &error)) << error;
    TestPlayback p;
    ASSERT_TRUE(test_playRecording(file, &p, 60000, true)) << p.log;
    EXPECT_EQ(1, p.exitStatus) << p.log;
    EXPECT_NE(std::string::npos, p.log.find("map nosuchmap (md5 0123456789abcdef0123456789abcdef) is not here"))
        << p.log;
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
