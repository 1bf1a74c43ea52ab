// Re-running recorded turns: the golden turn, played by the turn runner,
// goes out as the messages a watching client receives around it (server
// state, lobby, game start, positions, turn start, its seconds); the re-run
// must reach every snapshot, and one altered snapshot must show as the
// first frame not reached with the field and both values.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <string>
#include <vector>

#include "map/map.h"
#include "record/record.h"
#include "record/replay_file.h"
#include "support/test_recording.h"
#include "support/test_util.h"
#include "turnrun_lib/rerun.h"
#include "turnrun_lib/turnrun.h"

namespace {

using Message = std::vector<std::string>;

std::string bits(float f) { return std::to_string(record_floatBits(f)); }

class RerunTest : public ::testing::Test {
protected:
    TestRecording golden;
    const TurnResult &played = golden.played;
    char cwd[4096];

    void SetUp() override {
        ASSERT_TRUE(golden.make()) << golden.error;
        ASSERT_GE(played.seconds.size(), 4u);
        // The islands map is the golden turn's.
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        ASSERT_EQ(0, chdir(test_goldenDir().c_str()));
    }
    void TearDown() override { ASSERT_EQ(0, chdir(cwd)); }

    // What a watcher of the golden turn receives, the turn numbered `turns`
    // in its game.
    std::vector<Message> game(int turns = 1) { return golden.messages(turns); }

    void follow(Rerun *r, const std::vector<Message> &messages, const RerunOptions &o = RerunOptions()) {
        rerun_begin(r, o);
        for (const Message &msg : messages) {
            std::vector<const char *> lines;
            for (const std::string &l : msg) lines.push_back(l.c_str());
            rerun_message(r, lines.data(), (int)lines.size());
        }
        rerun_end(r);
    }
};

TEST_F(RerunTest, TheRecordedGoldenTurnReachesEverySnapshot) {
    Rerun r;
    follow(&r, game());
    ASSERT_EQ(1u, r.turns.size()) << r.error;
    const RerunTurn &t = r.turns[0];
    EXPECT_EQ(1, t.number);
    EXPECT_EQ(0, t.player);
    EXPECT_EQ((int)played.seconds.size(), t.received);
    EXPECT_EQ(t.received * 50, t.frames);
    EXPECT_EQ(played.seconds.size(), t.seconds.size());
    EXPECT_EQ(-1, t.firstFrame);
    std::string report;
    EXPECT_EQ(0, rerun_report(r, &report));
    EXPECT_NE(std::string::npos, report.find("every snapshot reached")) << report;
}

// The altered snapshot 2 of turn 3 (the turns before are the recording
// client's own): adopting snapshots, as a watcher does, the re-run misses 2
// and then 3, which starts from the altered world; without adopting, only 2.
TEST_F(RerunTest, AnAlteredSnapshotIsTheFirstFrameNotReachedWithBothValues) {
    std::vector<Message> messages = game(3);
    int at = -1;
    for (int i = 0; i < (int)messages.size(); i++)
        if (messages[i][0] == "SECOND" && messages[i][1] == "2") at = i;
    ASSERT_GE(at, 0);
    // Line 53 is x of player 0's ball 0.
    messages[at][53] = bits(12.5f);
    char reached[48];
    record_wordText(1, record_floatBits(played.snapshots[2].balls[0][0].x), reached);

    struct Case {
        const char *what;
        int adopt, second;
        std::vector<int> missed;
    } cases[] = {
        {"adopting, every snapshot", 1, -1, {2, 3}},
        {"not adopting", 0, -1, {2}},
        {"snapshot 3 alone", 1, 3, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RerunOptions o;
        o.turn = 3;
        o.adopt = c.adopt;
        o.second = c.second;
        Rerun r;
        follow(&r, messages, o);
        ASSERT_EQ(1u, r.turns.size()) << r.error;
        const RerunTurn &t = r.turns[0];
        EXPECT_EQ(3, t.number);
        std::vector<int> missed;
        for (const RerunSecond &s : t.seconds)
            if (s.differ) missed.push_back(s.n);
        EXPECT_EQ(c.missed, missed);
        EXPECT_EQ(c.missed[0] * 50 + 49, t.firstFrame);
        std::string report;
        EXPECT_EQ(2, rerun_report(r, &report));
        if (c.second < 0) {
            ASSERT_EQ(1u, t.seconds[2].fields.size());
            EXPECT_EQ("ball[0][0].x", t.seconds[2].fields[0].name);
            EXPECT_EQ(reached, t.seconds[2].fields[0].replayed);
            EXPECT_EQ("12.5 (0x41480000)", t.seconds[2].fields[0].received);
            EXPECT_NE(std::string::npos, report.find("second 2 (frames 100-149): NOT REACHED at frame 149")) << report;
            EXPECT_NE(std::string::npos, report.find("first frame not reached: 149")) << report;
        }
    }
}

TEST_F(RerunTest, OwnTurnsAndMissingTurnsAndMapsAreSaidSo) {
    RerunOptions o;
    Rerun r;
    // A turn the client played itself arrives as GO TURN.
    std::vector<Message> own = game(2);
    for (Message &m : own)
        if (m[0] == "TURN" && m[1] == "1") m[0] = "GO TURN";
    follow(&r, own, o);
    ASSERT_EQ(2u, r.turns.size());
    EXPECT_EQ(1, r.turns[0].own);
    std::string report;
    EXPECT_EQ(0, rerun_report(r, &report));
    EXPECT_NE(std::string::npos, report.find("turn 1: player 1 ball 0: played by the recording client")) << report;

    o.turn = 9;
    follow(&r, own, o);
    EXPECT_EQ(0, rerun_report(r, &report));
    EXPECT_NE(std::string::npos, report.find("no turn 9 in the recording")) << report;

    std::vector<Message> m = game();
    m[0][5] = "nosuchmap";
    follow(&r, m, RerunOptions());
    rerun_report(r, &report);
    EXPECT_NE(std::string::npos, report.find("cannot load map nosuchmap")) << report;
}

// The command line on a recording written as the recorder writes it: the
// report of the asked turn, its exit status, and a clear refusal of a file
// that does not read and of a map that is not the recorded one.
TEST_F(RerunTest, TheToolReadsARecordingAndNamesTheFirstFrameNotReached) {
    ReplayFile file = golden.file(3);
    int at = TestRecording::secondEntry(file, 2);
    ASSERT_GE(at, 0);
    file.entries[(size_t)at].lines[53] = bits(12.5f);
    char tmpl[] = "/tmp/tarnwick-rerun-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string path = std::string(tmpl) + "/game.twr", err;
    ASSERT_TRUE(replay_write(path.c_str(), file, &err)) << err;
    std::string bad = std::string(tmpl) + "/bad.twr";
    FILE *f = std::fopen(bad.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fputs("not a recording\n", f);
    std::fclose(f);
    file.header.md5 = std::string(32, '0');
    std::string otherMap = std::string(tmpl) + "/othermap.twr";
    ASSERT_TRUE(replay_write(otherMap.c_str(), file, &err)) << err;

    auto run = [&](const std::string &args, std::string *out) {
        std::string cmd = std::string(TARNWICK_BUILD_DIR) + "/rerun -d " + test_goldenDir() + " " + args + " 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        out->clear();
        while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
        int status = p ? pclose(p) : -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out;
    EXPECT_EQ(2, run(path + " 3", &out)) << out;
    EXPECT_NE(std::string::npos, out.find("turn 3: player 0 ball 0")) << out;
    EXPECT_NE(std::string::npos, out.find("second 1 (frames 50-99): reached")) << out;
    EXPECT_NE(std::string::npos, out.find("second 2 (frames 100-149): NOT REACHED at frame 149, 1 fields differ")) << out;
    EXPECT_NE(std::string::npos, out.find("received 12.5 (0x41480000)")) << out;
    EXPECT_NE(std::string::npos, out.find("first frame not reached: 149")) << out;
    EXPECT_EQ(std::string::npos, out.find("turn 1:")) << out;
    EXPECT_EQ(2, run("--free --second 2 " + path, &out)) << out;
    EXPECT_NE(std::string::npos, out.find("turn 1: player 1 ball 0, 0 seconds received, 0 frames re-run")) << out;
    EXPECT_EQ(std::string::npos, out.find("second 3 ")) << out;
    EXPECT_EQ(1, run(bad, &out));
    EXPECT_NE(std::string::npos, out.find("rerun: " + bad + ": ")) << out;
    EXPECT_EQ(1, run(otherMap, &out));
    EXPECT_NE(std::string::npos, out.find("is not the recorded map")) << out;
    EXPECT_EQ(1, run("", &out));
    EXPECT_NE(std::string::npos, out.find("usage: rerun")) << out;
    std::remove(path.c_str());
    std::remove(bad.c_str());
    std::remove(otherMap.c_str());
    rmdir(tmpl);
}

}  // namespace
