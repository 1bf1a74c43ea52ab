// The feeder as the game client sees it: a scripted protocol client greets
// it on 127.0.0.1 and reads what it sends. It answers the handshake from the
// recording (without being full), refuses another map, sends the recorded
// messages in order and never a GO TURN, holds while paused, skips to the
// next turn's start, and tells a cut recording. Recordings it cannot play
// are refused before anything listens.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "map/map.h"
#include "record/replay_file.h"
#include "server/replay_feeder.h"
#include "support/test_client.h"
#include "support/test_util.h"

namespace {

using Lines = std::vector<std::string>;

std::string fingerprint(const char *map) {
    Map *m = map_load(map, 1);
    std::string f = m ? m->fingerprint : "";
    map_unload(m);
    return f;
}

const Lines serverState = {"SERVER STATE", "Recorded server", "0", "30", "1", "varlop1", "SECURED", "2", "100",
                           "2", "2", "Alice", "Bob"};

Lines welcome() {
    Lines l{"WELCOME"};
    for (int i = 1; i <= 9; i++) l.push_back("recorded motd " + std::to_string(i));
    return l;
}

ReplayEntry entry(uint32_t ms, const Lines &lines) {
    ReplayEntry e;
    e.ms = ms;
    e.lines = lines;
    return e;
}

// Two turns of a recorded game, its end included.
ReplayFile game() {
    ReplayFile f;
    f.header.server = "Recorded server";
    f.header.map = "varlop1";
    f.header.md5 = fingerprint("varlop1");
    f.header.players = {"Alice", "Bob"};
    const Lines state = {"STATE", "IN PROGRESS", "0", "READY", "INGAME", "Alice", "1", "READY", "INGAME", "Bob"};
    const Lines coords = {"COORDS", "2", "1", "0", "100", "0", "0", "1", "100", "0", "0"};
    f.entries = {entry(0, serverState),
                 entry(0, welcome()),
                 entry(0, state),
                 entry(0, {"GAME START"}),
                 entry(3000, coords),
                 entry(3000, {"TURN", "0", "0", "5", "10", "10", "1"}),
                 entry(4000, test_secondLines(0)),
                 entry(5000, test_secondLines(1)),
                 entry(5500, coords),
                 entry(5500, {"TURN", "1", "0", "-5", "20", "20", "2"}),
                 entry(6500, test_secondLines(0)),
                 entry(7000, state),
                 entry(7000, {"GAME END", "1"})};
    return f;
}

class Feeder : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0, chdir(TARNWICK_DATA_DIR)); }
    void TearDown() override { feeder_stop(); }

    // Starts the feeder on the recording and joins it like the client.
    void joinFeeder(const ReplayFile &f, TestClient &c, TestMessage *state = nullptr, int speed = 1,
                    bool paused = false) {
        std::string error;
        ASSERT_EQ(0, feeder_startFile(f, "game.twr", &error)) << error;
        feeder_setSpeed(speed);
        feeder_pause(paused);
        ASSERT_NE(0, feeder_port());
        ASSERT_TRUE(c.connect(feeder_port()));
        ASSERT_TRUE(c.hello(state));
        TestMessage w;
        ASSERT_TRUE(c.join("Whoever", f.header.md5, nullptr, &w));
        EXPECT_EQ(welcome(), w.lines);
    }

    // Every message up to and including the first one named `last`.
    static std::vector<Lines> readUpTo(TestClient &c, const std::string &last, int timeoutMs = TEST_WAIT_MS) {
        std::vector<Lines> out;
        TestMessage m;
        while (c.recv(&m, timeoutMs)) {
            out.push_back(m.lines);
            if (m.name() == last) break;
        }
        return out;
    }
};

TEST_F(Feeder, PlaysTheRecordingToAClientThatJoinsIt) {
    ReplayFile f = game();
    TestClient c;
    TestMessage state;
    joinFeeder(f, c, &state, 8);
    // The recorded state with nobody present, so the client is not refused
    // as full; the player names it never reads are left out.
    Lines wantState(serverState.begin(), serverState.begin() + 11);
    wantState[10] = "0";
    EXPECT_EQ(wantState, state.lines);

    std::vector<Lines> got = readUpTo(c, "GAME END");
    // Everything after the greeting, in order; a client that plays a
    // recording watches every turn.
    ASSERT_EQ(f.entries.size() - 2, got.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(f.entries[i + 2].lines, got[i]) << i;
    FeederStatus s = feeder_status();
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(2, s.turns);
    EXPECT_EQ(2, s.turn);
    EXPECT_EQ(7000u, s.lengthMs);
    EXPECT_EQ("varlop1", s.map);
    EXPECT_EQ("game.twr", s.path);
    for (int i = 0; i < 100 && !feeder_status().ended; i++) usleep(10000);
    EXPECT_TRUE(feeder_status().ended);
    EXPECT_FALSE(feeder_status().cut);
    // The connection stays: the client keeps showing the end.
    EXPECT_TRUE(c.quiet(100));
    c.close();
    for (int i = 0; i < 200 && feeder_status().running; i++) usleep(10000);
    EXPECT_FALSE(feeder_status().running);
    EXPECT_EQ(0, feeder_port());
}

TEST_F(Feeder, PausedItHoldsAndSkippingGoesToTheNextTurnsStart) {
    ReplayFile f = game();
    TestClient c;
    joinFeeder(f, c, nullptr, 1, true);
    // Paused from the start: the messages of the moment 0 only.
    std::vector<Lines> first = readUpTo(c, "GAME START");
    ASSERT_EQ(2u, first.size());
    EXPECT_TRUE(c.quiet(300));
    feeder_nextTurn();
    std::vector<Lines> toTurn = readUpTo(c, "TURN");
    ASSERT_EQ(2u, toTurn.size());
    EXPECT_EQ("COORDS", toTurn[0][0]);
    EXPECT_EQ(f.entries[5].lines, toTurn[1]);
    EXPECT_TRUE(c.quiet(300));
    EXPECT_EQ(1, feeder_status().turn);
    EXPECT_EQ(3000u, feeder_status().positionMs);
    // From inside a turn, the next one: its seconds and COORDS come first.
    feeder_nextTurn();
    std::vector<Lines> toNext = readUpTo(c, "TURN");
    ASSERT_EQ(4u, toNext.size());
    EXPECT_EQ(f.entries[9].lines, toNext[3]);
    // The feeder counts the turn once its messages are out.
    for (int i = 0; i < 200 && feeder_status().turn != 2; i++) usleep(10000);
    EXPECT_EQ(2, feeder_status().turn);
    EXPECT_TRUE(feeder_status().paused);
    // Going on plays the rest.
    feeder_togglePause();
    feeder_setSpeed(8);
    feeder_setSpeed(3);  // not a speed: ignored
    EXPECT_EQ(8, feeder_status().speed);
    EXPECT_EQ(8, feeder_speed());
    EXPECT_EQ(3u, readUpTo(c, "GAME END").size());
    feeder_stop();
    EXPECT_EQ(1, feeder_speed());  // the frame clock is the game's again
}

TEST_F(Feeder, AClientWithAnotherMapIsRefusedAndTheReasonKept) {
    ReplayFile f = game();
    std::string error;
    ASSERT_EQ(0, feeder_startFile(f, "game.twr", &error)) << error;
    TestClient c;
    ASSERT_TRUE(c.connect(feeder_port()));
    ASSERT_TRUE(c.hello());
    ASSERT_TRUE(c.send({"JOIN", "Whoever", std::string(32, 'a'), "0.18", "0.12"}));
    TestMessage m;
    ASSERT_TRUE(c.recv(&m));
    EXPECT_EQ((Lines{"ERROR", "Wrong md5 (your map differs from server's map)"}), m.lines);
    EXPECT_TRUE(c.waitClosed());
    EXPECT_EQ("map varlop1 (md5 " + f.header.md5 + ") is not here", feeder_status().error);
}

TEST_F(Feeder, ACutRecordingPlaysToItsEndAndSaysSo) {
    ReplayFile f = game();
    f.entries.resize(8);  // in the middle of the first turn
    f.truncated = true;
    TestClient c;
    joinFeeder(f, c, nullptr, 8);
    EXPECT_TRUE(feeder_status().cut);
    // Read until nothing more comes.
    std::vector<Lines> got = readUpTo(c, "none", 2000);
    EXPECT_EQ(6u, got.size());
    EXPECT_EQ("SECOND", got.back().at(0));
    EXPECT_TRUE(feeder_status().ended);
    // A recording that ends without the game's end is cut too, whatever
    // its last line says.
    ReplayFile g = game();
    g.entries.pop_back();
    std::string error;
    ASSERT_EQ(0, feeder_startFile(g, "g.twr", &error));
    EXPECT_TRUE(feeder_status().cut);
    EXPECT_FALSE(feeder_status().ended);
}

TEST_F(Feeder, RecordingsItCannotPlayAreRefusedWithTheirReason) {
    struct Case {
        const char *what;
        void (*change)(ReplayFile &);
        std::string error;
    };
    const std::string md5 = fingerprint("varlop1");
    const Case cases[] = {
        {"a map that is not here", [](ReplayFile &f) { f.header.map = "nosuchmap"; },
         "map nosuchmap (md5 " + md5 + ") is not here"},
        {"the map here differs", [](ReplayFile &f) { f.header.md5 = std::string(32, 'b'); },
         "map varlop1 (md5 " + std::string(32, 'b') + ") is not here"},
        {"another protocol", [](ReplayFile &f) { f.header.protocol = "0.11"; },
         "recorded with protocol 0.11; this game speaks 0.12"},
        {"no greeting to answer with", [](ReplayFile &f) { f.entries.erase(f.entries.begin()); },
         "the recording holds no server state to start from"},
        {"a damaged file", [](ReplayFile &f) { f.error = "line 9: entry time goes backwards"; },
         "line 9: entry time goes backwards"},
    };
    for (const Case &c : cases) {
        ReplayFile f = game();
        c.change(f);
        std::string error;
        EXPECT_EQ(1, feeder_startFile(f, "x.twr", &error)) << c.what;
        EXPECT_EQ(c.error, error) << c.what;
        EXPECT_EQ(0, feeder_port()) << c.what;
    }
    // A file that is not there, through the reader.
    std::string error;
    EXPECT_EQ(1, feeder_start("/nonexistent/x.twr", &error));
    EXPECT_NE(std::string::npos, error.find("cannot open")) << error;
}

}  // namespace
