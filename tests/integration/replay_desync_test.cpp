// A forced desync as a player would meet it: the real game plays a
// recording (tarnwick --replay FILE, under its own virtual X screen) in
// which one snapshot of the golden turn was altered; the watcher's replay
// misses it, the console names the report, and the report names the turn,
// the second, the recording and the altered field with both values.
#include <gtest/gtest.h>

#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "record/record.h"
#include "record/replay_file.h"
#include "support/test_display.h"
#include "support/test_playback.h"
#include "support/test_recording.h"
#include "support/test_util.h"

namespace {

[[maybe_unused]] const int timeScale = test_timeScale(5);

std::vector<std::string> globFiles(const std::string &pattern) {
    std::vector<std::string> out;
    glob_t g;
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; i++) out.push_back(g.gl_pathv[i]);
    globfree(&g);
    return out;
}

struct Game {
    pid_t pid = -1;
    std::string log;
    ~Game() { stop(); }
    void start(const std::string &dir, const std::vector<std::string> &args, const std::vector<std::string> &env) {
        log = dir + "/game.log";
        pid = test_spawn(dir, args, env, log);
    }
    bool waitLog(const std::string &text, int seconds = 60) {
        for (int i = 0; i < seconds * 20; i++) {
            if (test_readFile(log).find(text) != std::string::npos) return true;
            int status;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return test_readFile(log).find(text) != std::string::npos;
            }
            usleep(50000);
        }
        return false;
    }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

TEST(ReplayDesync, AnAlteredSnapshotInARecordingLeavesAReportNamingTheField) {
    if (!test_haveXvfb()) GTEST_SKIP() << "Xvfb or xdotool missing";
    TestRecording golden;
    ASSERT_TRUE(golden.make()) << golden.error;
    ReplayFile file = golden.file(3);
    int at = TestRecording::secondEntry(file, 2);
    ASSERT_GE(at, 0);
    // Line 53 of SECOND is x of player 0's ball 0.
    file.entries[(size_t)at].lines[53] = std::to_string(record_floatBits(12.5f));

    char tmpl[] = "/tmp/tarnwick-replay-desync-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string base = tmpl, home = base + "/home", share = home + "/.local/share";
    ASSERT_EQ(0, std::system(("mkdir -p '" + share + "/tarnwick/maps' '" + home + "/.config'").c_str()));
    // The golden turn's map, among the player's own maps.
    {
        std::ofstream map(share + "/tarnwick/maps/islands.twm", std::ios::binary);
        map << test_readFile(test_goldenDir() + "/maps/islands.twm");
    }
    std::string recording = base + "/golden.twr", err;
    ASSERT_TRUE(replay_write(recording.c_str(), file, &err)) << err;
    {
        std::ofstream cfg(base + "/test.cfg");
        cfg << "vd_width 800\nvd_height 600\nvd_fullscreen 0\n";
    }

    TestDisplay x;
    ASSERT_TRUE(x.start("800x600x24", base + "/xvfb.log")) << x.error;
    Game game;
    game.start(base, {TARNWICK_BIN, "--data", TARNWICK_DATA_DIR, "-c", base + "/test.cfg", "--replay", recording},
               {"DISPLAY=" + x.name, "SDL_AUDIODRIVER=dummy", "HOME=" + home, "XDG_DATA_HOME=" + share,
                "XDG_CONFIG_HOME=" + home + "/.config"});
    ASSERT_TRUE(game.waitLog("  desync report: ")) << test_readFile(game.log);
    // The replay goes on to the end of the turn: later seconds start from
    // the altered snapshot and differ too, but the turn has its one report.
    EXPECT_TRUE(game.waitLog("replay out of step in 1 fields at second 3")) << test_readFile(game.log);
    game.stop();
    std::string log = test_readFile(game.log);
    EXPECT_NE(std::string::npos, log.find("replay out of step in 1 fields at second 2 (first: ball x 0.0)")) << log;

    std::vector<std::string> reports = globFiles(share + "/tarnwick/replays/desync-*.txt");
    ASSERT_EQ(1u, reports.size()) << log;
    // The console shows the home folder as "~".
    EXPECT_NE(std::string::npos, log.find("  desync report: ~" + reports[0].substr(home.size()))) << log;
    std::string text = test_readFile(reports[0]);
    for (const std::string &want : {std::string("map:     islands"), std::string("turn:    3 (player 0 Red, ball 0)"),
                                    std::string("second:  2 of the turn"), std::string("frames:  100-149"),
                                    std::string("replay:  ") + recording, std::string("differs: 1 of 172 fields"),
                                    std::string("ball[0][0].x"), std::string("12.5 (0x41480000)")})
        EXPECT_NE(std::string::npos, text.find(want)) << want << "\n" << text;
    EXPECT_EQ(0, std::system(("rm -rf '" + base + "'").c_str()));
}

}  // namespace
