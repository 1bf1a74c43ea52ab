// The turn driver and the turn record: the countdown, the keyboard's key
// strings, the end-of-turn rules with their exact frame numbers and the
// seconds sent, the watcher's replay, SECOND and SYNC bodies (round trips
// and hostile ones), the golden turn, and the determinism property: a
// watcher replaying random turns stays in step with the player at every
// second.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "client/game_events.h"
#include "console/console.h"
#include "shell/input.h"
#include "platform/pacer.h"

#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"
#include "record/record.h"
#include "broadcheck_lib/broadcheck.h"
#include "support/world_fixture.h"
#include "turnrun_lib/turnrun.h"
#include "record/program_world.h"

namespace {

// One main-loop pass of the game: the step with the keyboard's keys, then
// what it reported (camera, lag sign, sounds, messages).
// The hooks the test's turns run with (set by startOwnTurn, or a test).
const GameTurnHooks *testHooks = nullptr;

void clientFrame() {
    // The second argument is true while the console or the chat line is open. testHooks is read
    // anew on each pass, so a test can swap or clear its hooks between two frames.
    client_gameFrame(input_keys, console_active || console_chatterActive, testHooks);
}

// The key string the controls make of the keyboard, into world.keys[frame].
void keyString(int frame) {
    // The same typing condition as in clientFrame; the two must agree, or the key tests would
    // check something other than what a played frame uses.
    bool typing = console_active || console_chatterActive;
    // This call can change input_keys: a space press is used up when it is turned into an S, which
    // HeldSpaceShootsOncePressingAgainLetsGo relies on.
    controls_keyString(input_keys, typing, world.fuseTime, world.keys[frame]);
}

Map *wallsMap(std::vector<MapElement> v) {
    return world_wallsMap(std::move(v));
}

// Red's ball resting on a floor, blue's far off on another.
TurnScenario restingScenario(int timelimit) {
    // The floors in these tests lie at y = 100 and a ball's radius is 10, so y = 110 puts a ball
    // exactly at rest. With x = 0 and x = 800 the two balls cannot touch, and the drop point at
    // 5000, 5000 is far from both. Tests change single fields of the returned scenario before they
    // start the turn.
    TurnScenario s;
    misc_copy(s.map, "inline");
    s.timelimit = timelimit;
    s.fall = 0;
    s.dropX = 5000;
    s.dropY = 5000;
    s.used[0][0] = 1;
    s.x[0][0] = 0;
    s.y[0][0] = 110;
    s.health[0][0] = 100;
    s.used[1][0] = 1;
    s.x[1][0] = 800;
    s.y[1][0] = 110;
    s.health[1][0] = 100;
    return s;
}

// What the turn hooks reported, kept so that a test can check both the numbers and their order
// after the turn is over. The two -1 values mean that no sync has come yet.
struct Sent {
    std::vector<int> seconds;
    int syncs = 0;
    int syncFrame = -1;
    // How many seconds had been reported when the sync came. Equal to the final count, it proves
    // that no second followed the sync.
    int secondsBeforeSync = -1;
};
// Shared by all tests here. startOwnTurn empties it and stopHooks leaves it alone, so the results
// can still be read after firingTurn has returned.
Sent sent;

void onSecond(int n) {
    sent.seconds.push_back(n);
}

void onSync() {
    sent.syncs++;
    // The frame counter as it stands when the hook is called, inside the step; for a turn of nine
    // seconds it is already 450, not 449.
    sent.syncFrame = world.frame;
    sent.secondsBeforeSync = (int)sent.seconds.size();
}

// Starts a turn played by this process. The setup comes first because it builds the world; the
// client view and the recorded results are then reset, so nothing from an earlier test shows, and
// doTheJob is set last, with the hooks in place. The tests loop until the step clears doTheJob
// again.
void startOwnTurn(const TurnScenario &s, Map *map) {
    turnrun_setup(s, map);
    client_view = ClientView{};
    sent = Sent();
    static const GameTurnHooks own{[](void *, const World &, int n) { onSecond(n); },
                                   [](void *, const World &) { onSync(); }, nullptr, nullptr};
    // The hooks must outlive this function, since clientFrame uses the pointer in later passes;
    // that is why the object is static.
    testHooks = &own;
    world.doTheJob = 1;
}

void stopHooks() {
    testHooks = nullptr;
}

} // namespace

// The counter goes up by one per pass. From 1, 118 passes bring it to 119, the next to 120, where
// the camera turns to the other player; 129 more give 249, and the pass after that sets it to 0
// and leaves the turn at frame 0. The ball hung at y = 300 would drop if even one of these passes
// simulated a frame.
TEST(GameTurn, CountdownRunsWithoutSimulationAndTurnsTheCamera) {
    TurnScenario s = restingScenario(30);
    startOwnTurn(s, wallsMap({{MAP_WALL, -1000, 100, 1000, 100}}));
    world.prepare = 1;
    world.players[0].balls[0].y = 300; // would fall if anything moved
    for (int i = 1; i < 119; i++) clientFrame();
    EXPECT_EQ(client_cameraFocus, 0);
    clientFrame();
    EXPECT_EQ(world.prepare, 120);
    EXPECT_EQ(client_cameraFocus, 1);
    for (int i = 120; i < 249; i++) clientFrame();
    EXPECT_EQ(world.prepare, 249);
    clientFrame();
    EXPECT_EQ(world.prepare, 0);
    EXPECT_EQ(world.frame, 0);
    EXPECT_EQ(world.players[0].balls[0].y, 300.0f);
    EXPECT_TRUE(sent.seconds.empty());
    stopHooks();
}

// Four seconds of 50 frames are 200 frames. The pass that starts at frame 199 sets preparetoend to
// 1, so it reaches 250 in the pass that starts at 199 + 249 = 448. The turn then runs on to the
// next whole second, frame 450, which makes 450 / 50 = 9 seconds, numbered 0 to 8.
TEST(GameTurn, TimeLimitEndsTheTurnAtFrame450With9Seconds) {
    TurnScenario s = restingScenario(4);
    startOwnTurn(s, wallsMap({{MAP_WALL, -1000, 100, 1000, 100}}));
    int reached250 = -1;
    // The guard only ends the test if doTheJob is never cleared; a turn stops at 4000 frames at
    // the latest.
    for (int guard = 0; world.doTheJob && guard < 5000; guard++) {
        // Taken before the pass, because the step moves world.frame on; f is the frame this pass
        // simulates.
        int f = world.frame;
        std::memset(input_keys, 0, sizeof input_keys);
        input_keys[KEY_LEFT] = 1; // held all the time
        clientFrame();
        if (reached250 < 0 && world.preparetoend >= 250) reached250 = f;
        if (f == 199) {
            EXPECT_EQ(world.preparetoend, 1); // begins when world.frame reaches 200
        }
    }
    // Left is held throughout, yet it is recorded only up to frame 199: once the end sequence has
    // begun, the player's keys no longer count and each frame is stored as a dot.
    EXPECT_STREQ(world.keys[199], "L");
    EXPECT_STREQ(world.keys[200], ".");
    EXPECT_STREQ(world.keys[449], ".");
    EXPECT_EQ(reached250, 448);
    EXPECT_EQ(world.frame, 450);
    std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(sent.seconds, expected);
    EXPECT_EQ(sent.syncs, 1);
    EXPECT_EQ(sent.secondsBeforeSync, 9); // SYNC comes after the last SECOND
    EXPECT_EQ(world.doTheJob, 0);
    // The end counter must be back at 0, or the next turn would begin inside its end sequence.
    EXPECT_EQ(world.preparetoend, 0);
    stopHooks();
}

namespace {
// A turn where red hangs on a rope 200 above the floor and drops a grenade
// in frame 100; hitAt >= 0 blows him off the rope then. Returns the frame at
// which the end sequence began.
int firingTurn(int hitAt) {
    // The limit of 30 seconds is 1500 frames, well past both expected ends (600 and 850), so only
    // the shot or the hit can end this turn.
    TurnScenario s = restingScenario(30);
    s.dropType = 1;
    s.x[0][0] = 0;
    s.y[0][0] = 300;
    startOwnTurn(s, wallsMap({{MAP_WALL, -1000, 100, 1000, 100}}));
    int endBegan = -1;
    for (int guard = 0; world.doTheJob && guard < 5000; guard++) {
        int f = world.frame;
        if (f == 1) {
            // Hooked from the first frame on (the turn start cleared the rope).
            world.drop = 0;
            world.rope = world.hooked = 1;
            // The hook is 100 above the ball at y = 300 and the rope is 100 long at 90 degrees, so
            // the ball hangs straight down at rest and stays there until something hits it.
            world.hookPos[0] = 0;
            world.hookPos[1] = 400;
            world.ropeang = 90;
            world.ropelen = 100;
            world.omega = 0;
        }
        // Read before the blast below, because that blast can start the end sequence outside the
        // step, and this pass must still see the change from 0.
        int before = world.preparetoend;
        if (f == hitAt) {
            // A weapon slot serves only as the place of the blast: boom takes the slot's position,
            // 30 to the right of the ball. With hitAt = -1 this branch never runs, as no frame has
            // that number.
            Weapon &w = world.weap[3];
            w.active = 1;
            w.x = world.players[0].balls[0].x + 30;
            w.y = world.players[0].balls[0].y;
            boom(world, game_events, 70, 3);
        }
        std::memset(input_keys, 0, sizeof input_keys);
        // Fire is down in this one frame only; the table is cleared on each pass, so there is a
        // single press.
        if (f == 100) input_keys[KEY_RETURN] = 1;
        clientFrame();
        // A blast begins the end before the step, so the frame is f itself. In the other case the
        // step has already moved the counter on, and the new value of world.frame is taken.
        if (endBegan < 0 && before == 0 && world.preparetoend != 0) endBegan = f == hitAt ? f : (int)world.frame;
    }
    stopHooks();
    return endBegan;
}
} // namespace

// The shot falls in frame 100 and the end sequence begins at frame 599. Its 250 frames are over
// shortly before 850, the next multiple of 50, where the turn stops: 850 / 50 = 17 seconds, the
// last one numbered 16.
TEST(GameTurn, FiringEndsTheTurnTenSecondsLaterAtFrame850) {
    int began = firingTurn(-1);
    EXPECT_EQ(began, 599); // world.escape reached 500
    EXPECT_EQ(sent.syncFrame, 850);
    EXPECT_EQ((int)sent.seconds.size(), 17);
    EXPECT_EQ(sent.seconds.back(), 16);
}

// The hit begins the end sequence at frame 150, so its 250 frames are over by about 400. The turn
// still has to wait for the escape time of the shot from frame 100, which runs out at about 599,
// and so it ends at the whole second 600, after 12 seconds.
TEST(GameTurn, ThrowerHitAfterFiringEndsAtTheFirstWholeSecondAfterEscape) {
    int began = firingTurn(150);
    EXPECT_EQ(began, 150);
    EXPECT_EQ(sent.syncFrame, 600);
    EXPECT_EQ((int)sent.seconds.size(), 12);
}

// The limit of 1000 seconds would be 50000 frames, so the cap on the length of a turn decides
// here: 4000 frames are 80 seconds, numbered 0 to 79, which is as many as the record can index.
TEST(GameTurn, LongestTurnEndsAt4000WithSecond79) {
    TurnScenario s = restingScenario(1000);
    startOwnTurn(s, wallsMap({{MAP_WALL, -1000, 100, 1000, 100}}));
    for (int guard = 0; world.doTheJob && guard < 5000; guard++) {
        std::memset(input_keys, 0, sizeof input_keys);
        clientFrame();
    }
    EXPECT_EQ(world.frame, 4000);
    EXPECT_EQ((int)sent.seconds.size(), 80);
    EXPECT_EQ(sent.seconds.back(), 79);
    EXPECT_EQ(sent.syncs, 1);
    stopHooks();
}

TEST(GameTurn, NothingHappensWithoutAGameInProgress) {
    TurnScenario s = restingScenario(4);
    // There is no floor on purpose: a single simulated frame would pull the ball below 110.
    startOwnTurn(s, wallsMap({}));
    world.gameInProgress = 0;
    game_step(world, nullptr, game_events, testHooks);
    EXPECT_EQ(world.frame, 0);
    EXPECT_EQ(world.players[0].balls[0].y, 110.0f);
    stopHooks();
}

// Times are in microseconds, so the period of 20000 is one frame at 50 frames a second. Each
// deadline is the previous one plus a period, not the wake-up time plus a period; otherwise the
// small delays would add up over the 3000 frames.
TEST(GamePacer, DeadlinesFollowTheClockWithoutDrift) {
    Pacer p{};
    const long long period = 20000;
    EXPECT_EQ(pacer_next(p, 1000, period), 1000);  // the first frame starts at once
    // Each wake-up comes late by some slack; the deadlines do not move with it.
    long long now = 1000;
    for (int i = 1; i <= 3000; i++) {
        long long deadline = pacer_next(p, now, period);
        EXPECT_EQ(deadline, 1000 + i * period);
        now = deadline + (i % 7) * 150;  // woke up to a millisecond late
    }
    // A frame that ran long is made up by the next, shorter wait.
    long long last = p.deadline;
    // The clock is one and a half periods past the last deadline. The deadline returned is already
    // over, so that frame starts at once, and the next one, at two periods, lies half a period
    // ahead: the schedule is caught up.
    EXPECT_EQ(pacer_next(p, last + 30000, period), last + period);
    EXPECT_EQ(pacer_next(p, last + 30000, period), last + 2 * period);
    // After a stall of whole periods the frames start again from now,
    // without a burst through the missed ones.
    last = p.deadline;
    // Here the clock is 25 periods late. Catching up would run 25 frames without a wait, so the
    // schedule starts again from the current time.
    EXPECT_EQ(pacer_next(p, last + 500000, period), last + 500000);
    EXPECT_EQ(pacer_next(p, last + 500100, period), last + 500000 + period);
}

// The first call sets a deadline and the second must build on it, so misc_waitFrame keeps its
// schedule from one call to the next.
TEST(GamePacer, WaitsUntilTheDeadline) {
    long long deadline = misc_waitFrame(5000);
    long long next = misc_waitFrame(5000);
    EXPECT_EQ(next, deadline + 5000);
    EXPECT_GE(pacer_now(), next);  // it did not return before the deadline
}

// The string has a fixed order, U D L R, digit, S, E, whatever the order in which keys are held.
// It carries one digit at most: with 4 and 2 both down the result is 2. Nothing held, an unknown
// key or typing gives a dot, never an empty string.
TEST(GameInput, KeyStringsFromTheKeyboard) {
    world = World{};
    struct {
        std::vector<int> held;
        int console, chat;
        const char *expected;
    } cases[] = {
        {{}, 0, 0, "."},
        {{KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_1, KEY_SPACE, KEY_RETURN}, 0, 0, "UDLR1SE"},
        {{KEY_w, KEY_s, KEY_a, KEY_d}, 0, 0, "UDLR"},
        {{KEY_RETURN, KEY_4, KEY_2}, 0, 0, "2E"},
        {{KEY_5}, 0, 0, "5"},
        {{KEY_6, KEY_q, KEY_LSHIFT}, 0, 0, "."},
        {{KEY_UP, KEY_RETURN}, 1, 0, "."},
        {{KEY_UP, KEY_RETURN}, 0, 1, "."},
    };
    for (auto &c : cases) {
        std::memset(input_keys, 0, sizeof input_keys);
        for (int k : c.held) input_keys[k] = 1;
        console_active = (unsigned char)c.console;
        console_chatterActive = (unsigned char)c.chat;
        // Any frame number would do; 7 shows that the string goes to the frame asked for and not
        // to frame 0.
        keyString(7);
        EXPECT_STREQ(world.keys[7], c.expected);
    }
    // Both flags are global to the program; left set, they would silence the keys in the tests
    // that follow.
    console_active = console_chatterActive = 0;
}

TEST(GameInput, HeldSpaceShootsOncePressingAgainLetsGo) {
    world = World{};
    std::memset(input_keys, 0, sizeof input_keys);
    input_keys[KEY_SPACE] = 1;
    keyString(0);
    EXPECT_STREQ(world.keys[0], "S");
    // Still held: the key table marked it released, no new press event came.
    keyString(1);
    EXPECT_STREQ(world.keys[1], ".");
    input_keys[KEY_SPACE] = 1; // pressed again
    keyString(2);
    EXPECT_STREQ(world.keys[2], "S");
}

TEST(GameWatcher, ThreeRecordsReplayExactly150FramesThenLag) {
    // Play a turn to get real records.
    TurnScenario s = restingScenario(6);
    Map *map = wallsMap({{MAP_WALL, -1000, 100, 1000, 100}});
    std::vector<std::string> keys(400, ".");
    // Some running and jumping, so that the snapshots differ from one second to the next and a
    // replay that ignored the keys would be noticed.
    for (int i = 20; i < 40; i++) keys[i] = "RE";
    TurnResult played;
    ASSERT_EQ(turnrun_play(s, map, keys, &played), 0);
    ASSERT_GE(played.seconds.size(), 4u);

    // Puts the world back to the start of the same turn. From here on playTheJob makes the step
    // take its keys from the stored records and not from the keyboard.
    turnrun_setup(s, map);
    world.playTheJob = 1;
    int replayed = 0;
    // A watcher reports no seconds and no sync, so the first two hooks are null; the third is
    // given as a function that does nothing.
    static const GameTurnHooks quiet{nullptr, nullptr, [](void *, const World &, int) {}, nullptr};
    testHooks = &quiet;
    for (int i = 0; i < 3; i++) {
        // record_splitLines takes writable, terminated text, so each message is copied into a
        // buffer of its own and gets a final zero.
        std::vector<char> text(played.seconds[i].begin(), played.seconds[i].end());
        text.push_back(0);
        // One entry more than a valid message needs: a message with one line too many then reaches
        // the parser with a wrong count and is refused there.
        const char *lines[RECORD_SECOND_LINES + 1];
        int count = record_splitLines(text.data(), lines, RECORD_SECOND_LINES + 1);
        RecordSecond sec;
        ASSERT_EQ(record_parseSecond(lines, count, &sec), 0);
        ASSERT_EQ(record_storeSecond(world, &sec), 0);
    }
    for (int i = 0; i < 400; i++) {
        int f = world.frame;
        clientFrame();
        // Passes that find no record leave world.frame unchanged, so this counts only frames
        // really replayed: three records of 50 out of 400 passes.
        if (world.frame != f) replayed++;
    }
    EXPECT_EQ(replayed, 150);
    EXPECT_EQ(world.frame, 150);
    EXPECT_EQ(client_lag, 1);
    // The state after the third second is the player's snapshot exactly.
    TurnRecord mine;
    record_take(world, &mine);
    // Snapshot 2 was taken at the end of the third second, which is frame 150, exactly where the
    // watcher stopped.
    EXPECT_EQ(turnrun_compare(mine, played.snapshots[2], nullptr), 0);

    // The fourth record arrives: it goes on.
    std::vector<char> text(played.seconds[3].begin(), played.seconds[3].end());
    text.push_back(0);
    const char *lines[RECORD_SECOND_LINES + 1];
    int count = record_splitLines(text.data(), lines, RECORD_SECOND_LINES + 1);
    RecordSecond sec;
    ASSERT_EQ(record_parseSecond(lines, count, &sec), 0);
    ASSERT_EQ(record_storeSecond(world, &sec), 0);
    // One pass is enough: the wait ends and frame 150 is replayed in the same call.
    clientFrame();
    EXPECT_EQ(client_lag, 0);
    EXPECT_EQ(world.frame, 151);
    // The world is shared by the tests, so the watcher's mode is switched off before the next one.
    world.playTheJob = 0;
    stopHooks();
}

// ---------------------------------------------------------------------------
// Turn record bodies

namespace {
// Fills the world with values that the parser accepts: health from 0 to 149, boomTime below 50,
// fuse up to 250, flags of 0 or 1 and finite floats. A value outside these ranges would make the
// round trips fail for the wrong reason. The fixed seed makes a failure repeatable.
void scrambleWorld(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-2000, 2000);
    world = World{};
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &x = world.players[p].balls[b];
            x.health = (int)(rng() % 150);
            x.x = pos(rng);
            x.y = pos(rng);
            x.vx = pos(rng);
            x.vy = pos(rng);
        }
    for (int w = 0; w < GAME_WEAPONS; w++) {
        Weapon &x = world.weap[w];
        x.active = (int)(rng() % 2);
        x.boomTime = (int)(rng() % 50);
        x.fuse = (int)(rng() % 251);
        x.facingRight = (unsigned char)(rng() % 2);
        x.x = pos(rng);
        x.y = pos(rng);
        x.vx = pos(rng);
        x.vy = pos(rng);
    }
    world.side = 1;
    world.aim = -42.5f;
    world.rope = 1;
    world.ropeang = 359.99f;
    world.ropelen = 123.456f;
    world.hooked = 1;
    // Minus zero equals zero in a comparison but has other bits, so it survives only if the sender
    // and the parser both keep the bit pattern.
    world.hookPos[0] = -0.0f;
    world.hookPos[1] = 1.0f;
    world.roperep = 1;
    world.omega = -1.0f;
    world.drop = 1;
    world.walls2go = 7;
    // Frames 50 to 99 are second 1. Every seventh of them, beginning with the first, gets a string
    // of seven characters, the longest a key line may hold.
    for (int i = 0; i < 50; i++) misc_copy(world.keys[50 + i], i % 7 == 0 ? "UDLR5SE" : ".");
    world.keys[50 + 3][0] = 0; // never sent as an empty line
}

// Builds a whole SECOND message from the world: the head with the name, the index and the 50 key
// lines of second n, then the snapshot of the state as it is now. The keys come from the frames n
// * 50 onwards, the snapshot does not depend on n.
std::string secondText(int n) {
    char head[RECORD_BUFSIZE], snap[RECORD_BUFSIZE];
    TurnRecord rec;
    record_take(world, &rec);
    EXPECT_GT(record_secondHead(world, head, n), 0);
    EXPECT_GT(record_secondSnapshot(snap, &rec), 0);
    return std::string(head) + snap;
}

std::vector<std::string> splitWire(const std::string &msg) {
    std::vector<char> t(msg.begin(), msg.end());
    t.push_back(0);
    // More entries than either message has lines. Had the split failed with -1, the loop below
    // would not run and the caller would see an empty list.
    std::vector<const char *> l(600);
    int n = record_splitLines(t.data(), l.data(), 600);
    std::vector<std::string> out;
    // Each line is copied into a string, because the split text is gone when this function
    // returns.
    for (int i = 0; i < n; i++) out.push_back(l[i]);
    return out;
}

int parseSecondLines(const std::vector<std::string> &lines, RecordSecond *out) {
    std::vector<const char *> p;
    // The pointers lead into the caller's strings, which must therefore stay unchanged until the
    // parser has returned.
    for (auto &s : lines) p.push_back(s.c_str());
    return record_parseSecond(p.data(), (int)p.size(), out);
}

int parseSyncLines(const std::vector<std::string> &lines, RecordSync *out) {
    std::vector<const char *> p;
    for (auto &s : lines) p.push_back(s.c_str());
    return record_parseSync(p.data(), (int)p.size(), out);
}
} // namespace

// The number sent is the float's 32 bits read as a signed integer. 1.0 is 0x3F800000, which is
// 1065353216; -1.0 also has the top bit set and so comes out negative; -0.0 is the top bit alone,
// the smallest integer.
TEST(GameRecord, FloatsTravelAsTheirBitPattern) {
    EXPECT_EQ(record_floatBits(1.0f), 1065353216);
    EXPECT_EQ(record_floatBits(-1.0f), -1082130432);
    EXPECT_EQ(record_floatBits(0.0f), 0);
    EXPECT_EQ(record_floatBits(-0.0f), INT_MIN);
    EXPECT_TRUE(std::signbit(record_bitsFloat(INT_MIN)));
}

TEST(GameRecord, SecondRoundTripIsExact) {
    scrambleWorld(11);
    std::string msg = secondText(1);
    EXPECT_EQ(msg.substr(msg.size() - 4), "\r\n\r\n");
    EXPECT_LE(msg.size(), (size_t)RECORD_BUFSIZE);
    std::vector<std::string> lines = splitWire(msg);
    // 224 lines: the name, the index, 50 key lines and 172 snapshot lines.
    ASSERT_EQ(lines.size(), (size_t)RECORD_SECOND_LINES);
    EXPECT_EQ(lines[0], "SECOND");
    EXPECT_EQ(lines[1], "1");
    EXPECT_EQ(lines[2], "UDLR5SE");
    EXPECT_EQ(lines[5], "."); // the empty key string went out as "."
    // The offsets add up in wire order: 2 head lines, 50 key lines, 24 balls of 5 fields, 5
    // weapons of 8 fields, and then the seventh control field.
    EXPECT_EQ(lines[2 + 50 + 120 + 40 + 6], std::to_string(INT_MIN)); // hook x = -0.0

    RecordSecond sec;
    ASSERT_EQ(parseSecondLines(lines, &sec), 0);
    EXPECT_EQ(sec.n, 1);
    EXPECT_STREQ(sec.keys[0], "UDLR5SE");
    TurnRecord mine;
    record_take(world, &mine);
    EXPECT_EQ(turnrun_compare(mine, sec.rec, nullptr), 0);
    EXPECT_TRUE(std::signbit(sec.rec.hookPos[0]));

    // Stored and unpacked into a blank world: the same world again.
    world = World{};
    ASSERT_EQ(record_storeSecond(world, &sec), 1); // index 1 before 0: refused
    EXPECT_EQ(world.secondsRecieved, 0);
    // The same content sent as second 0 is accepted, and its keys then land in the frames from 0
    // on, although they were taken from frames 50 to 99.
    sec.n = 0;
    ASSERT_EQ(record_storeSecond(world, &sec), 0);
    EXPECT_EQ(world.secondsRecieved, 1);
    EXPECT_STREQ(world.keys[0], "UDLR5SE");
    // Storing a second keeps the snapshot aside without touching the live state; only unpackEss
    // writes it into the world, so the comparison below needs this call.
    unpackEss(world, 0);
    TurnRecord after;
    record_take(world, &after);
    EXPECT_EQ(turnrun_compare(after, sec.rec, nullptr), 0);
}

// Every field of the snapshot is compared, once, in wire order, by its bits:
// a change to any one word is found and named, and nothing else is.
TEST(GameRecord, CompareFindsAndNamesEachFieldAlone) {
    scrambleWorld(8);
    TurnRecord base;
    record_take(world, &base);
    std::vector<std::string> names;
    // The loop below treats the record as a plain row of 4-byte words. Padding or a field of
    // another size would break that, and this stops the build if it happens.
    static_assert(sizeof(TurnRecord) / 4 == RECORD_SNAPSHOT_LINES, "one word per line");
    for (size_t word = 0; word < sizeof(TurnRecord) / 4; word++) {
        TurnRecord other = base;
        unsigned char *p = reinterpret_cast<unsigned char *>(&other) + 4 * word;
        p[0] ^= 1;  // one bit: a float of another rounding, an integer off by one
        std::vector<std::string> one;
        ASSERT_EQ(turnrun_compare(base, other, &one), 1) << "word " << word;
        ASSERT_EQ(one.size(), 1u);
        // Gathered in word order, so the checks at the end compare the order of the names with the
        // order on the wire.
        names.push_back(one[0]);
    }
    EXPECT_EQ(turnrun_compare(base, base, nullptr), 0);
    // -0.0 and 0.0 are different words on the wire.
    TurnRecord neg = base;
    // Both copies first get the same aim, so that the sign of zero is the one difference left
    // between them. A comparison with == would miss it.
    neg.aim = 0.0f;
    TurnRecord pos = neg;
    neg.aim = -0.0f;
    EXPECT_EQ(turnrun_compare(neg, pos, nullptr), 1);
    ASSERT_EQ(names.size(), 172u);
    EXPECT_EQ(names[0], "ball[0][0].health");
    EXPECT_EQ(names[4], "ball[0][0].vy");
    EXPECT_EQ(names[5], "ball[0][1].health");
    EXPECT_EQ(names[119], "ball[5][3].vy");
    EXPECT_EQ(names[120], "weap[0].active");
    // The weapons begin at word 120, after 24 balls of 5 words, and take 8 words each, so word 123
    // is the fourth field of weapon 0 and 159 the last field of weapon 4.
    EXPECT_EQ(names[123], "weap[0].facingRight");
    EXPECT_EQ(names[159], "weap[4].vy");
    const char *controls[] = {"side", "aim", "rope", "ropeang", "ropelen", "hooked",
                              "hookPos[0]", "hookPos[1]", "roperep", "omega", "drop", "walls2go"};
    for (int i = 0; i < 12; i++) EXPECT_EQ(names[160 + i], controls[i]);
}

// A sync carries only health and position for each ball; speeds, weapons and rope are not in it
// and are not compared.
TEST(GameRecord, SyncRoundTripIsExact) {
    scrambleWorld(5);
    char buf[RECORD_BUFSIZE];
    ASSERT_GT(record_sync(world, buf), 0);
    std::vector<std::string> lines = splitWire(buf);
    ASSERT_EQ(lines.size(), (size_t)RECORD_SYNC_LINES);
    RecordSync sync;
    ASSERT_EQ(parseSyncLines(lines, &sync), 0);
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            EXPECT_EQ(sync.health[p][b], world.players[p].balls[b].health);
            // Compared as bits, so a changed last digit or a lost sign of zero fails the test too.
            EXPECT_EQ(record_floatBits(sync.x[p][b]), record_floatBits(world.players[p].balls[b].x));
            EXPECT_EQ(record_floatBits(sync.y[p][b]), record_floatBits(world.players[p].balls[b].y));
        }
}

// Each case changes one line of a message known to be good, so a refusal can only come from that
// line. The accepted cases mark the edges: a key line of seven characters passes and one of eight
// does not, and minus zero passes while infinity and NaN do not.
TEST(GameRecord, HostileSecondsAreRefusedWhole) {
    scrambleWorld(3);
    std::vector<std::string> good = splitWire(secondText(0));
    RecordSecond sec;
    ASSERT_EQ(parseSecondLines(good, &sec), 0);
    // Line numbers of the parts: the snapshot follows the name, the index and 50 key lines, so it
    // begins at 52; the weapons begin at 172, the controls at 212, and the last line is 223.
    const int snap = 52, weap = snap + 120, ctl = weap + 40;
    struct {
        const char *what;
        int line; // -1: drop the last line, -2: add a line
        const char *text;
        int refused;
    } cases[] = {
        {"one line short", -1, "", 1},
        {"one line too many", -2, "0", 1},
        {"other name", 0, "SYNC", 1},
        {"index 80", 1, "80", 1},
        {"index -1", 1, "-1", 1},
        {"index not a number", 1, "x", 1},
        {"index with blanks", 1, "  0", 0},
        {"key of 8", 2, "UDLR1SEE", 1},
        {"key of 7", 2, "UDLR1SE", 0},
        {"health word", snap, "lots", 1},
        {"health below 0", snap, "-5", 1},
        {"health huge", snap, "99999999999", 1},
        {"float NaN", snap + 1, "2143289344", 1},
        {"float infinity", snap + 2, "2139095040", 1},
        {"float -0", snap + 2, "-2147483648", 0},
        {"flag 2", weap, "2", 1},
        {"boomTime 51", weap + 1, "51", 1},
        {"fuse -1", weap + 2, "-1", 1},
        {"side 7", ctl, "7", 1},
        {"walls2go -1", ctl + 11, "-1", 1},
        {"walls2go 10001", ctl + 11, "10001", 1},
        {"empty field", ctl + 3, "", 1},
        {"sign only", ctl + 3, "-", 1},
    };
    for (auto &c : cases) {
        std::vector<std::string> bad = good;
        if (c.line == -1)
            bad.pop_back();
        else if (c.line == -2)
            bad.push_back(c.text);
        else
            bad[c.line] = c.text;
        RecordSecond out;
        // A fixed byte pattern beforehand makes a write to any part of the result visible, even
        // one that stores zeros.
        std::memset(&out, 0x5a, sizeof out);
        RecordSecond untouched = out;
        int r = parseSecondLines(bad, &out);
        EXPECT_EQ(r, c.refused) << c.what;
        if (r) {
            // The parser must check the whole message before it fills anything, so a caller never
            // holds half a second. This counts most for the late lines, such as walls2go, the very
            // last one.
            EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0) << c.what << ": nothing filled";
        }
    }
    // Null and empty input.
    EXPECT_EQ(record_parseSecond(nullptr, 224, &sec), 1);
    const char *one[1] = {"SECOND"};
    EXPECT_EQ(record_parseSecond(one, 1, &sec), 1);
}

// Random damage in place of chosen cases. Whether a message is accepted does not matter here; what
// matters is that each accepted one holds only values in their ranges.
TEST(GameRecord, MangledSecondsNeverYieldOutOfRangeValues) {
    scrambleWorld(21);
    std::vector<std::string> good = splitWire(secondText(2));
    std::mt19937 rng(99);
    // Characters that numbers are made of, plus a few that do not belong, so that many damaged
    // lines come close to a valid number. The final zero of the array is left out of the draw.
    const char alphabet[] = "0123456789-+ .xE\t";
    int accepted = 0;
    for (int round = 0; round < 3000; round++) {
        std::vector<std::string> bad = good;
        int edits = 1 + (int)(rng() % 3);
        for (int e = 0; e < edits; e++) {
            std::string &line = bad[rng() % bad.size()];
            // Zero to twelve characters: empty lines occur, and so do numbers too large for 32
            // bits.
            int len = (int)(rng() % 13);
            line.clear();
            for (int i = 0; i < len; i++) line += alphabet[rng() % (sizeof alphabet - 1)];
        }
        // About one round in ten also loses its end. The new length is always smaller than the
        // full one, down to no lines at all.
        if (rng() % 10 == 0) bad.resize(rng() % bad.size());
        RecordSecond out;
        if (parseSecondLines(bad, &out) != 0) continue;
        accepted++;
        EXPECT_GE(out.n, 0);
        EXPECT_LT(out.n, GAME_MAX_SECONDS);
        for (auto &k : out.keys) EXPECT_TRUE(std::strlen(k) >= 1 && std::strlen(k) <= 7);
        for (auto &w : out.rec.weapons) {
            EXPECT_TRUE(w.active == 0 || w.active == 1);
            EXPECT_TRUE(w.boomTime >= 0 && w.boomTime <= 50);
            EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.vy));
        }
        EXPECT_TRUE(out.rec.hooked == 0 || out.rec.hooked == 1);
        EXPECT_TRUE(out.rec.walls2go >= 0 && out.rec.walls2go <= GAME_MAX_WALLS);
    }
    // Without this the test would pass even if the parser refused everything and none of the range
    // checks above ever ran.
    EXPECT_GT(accepted, 0); // some edits are harmless (a key line, a number)
}

TEST(GameRecord, HostileSyncsAreRefused) {
    scrambleWorld(4);
    char buf[RECORD_BUFSIZE];
    record_sync(world, buf);
    std::vector<std::string> good = splitWire(buf);
    RecordSync s;
    ASSERT_EQ(parseSyncLines(good, &s), 0);
    std::vector<std::string> bad = good;
    bad.pop_back();
    EXPECT_EQ(parseSyncLines(bad, &s), 1);
    bad = good;
    bad[1] = "x";
    EXPECT_EQ(parseSyncLines(bad, &s), 1);
    bad = good;
    bad[2] = "2139095040";
    EXPECT_EQ(parseSyncLines(bad, &s), 1);
    bad = good;
    bad[0] = "SECOND";
    EXPECT_EQ(parseSyncLines(bad, &s), 1);
}

TEST(GameRecord, OutOfRangeIndicesTouchNothing) {
    scrambleWorld(9);
    TurnRecord before;
    record_take(world, &before);
    // Valid seconds are 0 to 79, so -1 and 80 are the nearest values outside on either side.
    unpackEss(world, -1);
    unpackEss(world, 80);
    TurnRecord after;
    record_take(world, &after);
    EXPECT_EQ(turnrun_compare(before, after, nullptr), 0);
    char buf[RECORD_BUFSIZE];
    EXPECT_EQ(record_secondHead(world, buf, 80), -1);
    EXPECT_EQ(record_secondHead(world, buf, -1), -1);
    RecordSecond sec;
    std::memset(&sec, 0, sizeof sec);
    sec.n = 80;
    // Seconds are accepted only in order, so the count is set to 80 to make the index the next one
    // due. The range check alone can then refuse it.
    world.secondsRecieved = 80;
    EXPECT_EQ(record_storeSecond(world, &sec), 1);
    world.secondsRecieved = 0;
    // Too many lines for the caller's table.
    char text[] = "A\r\nB\r\nC\r\n\r\n";
    const char *lines[2];
    // Three lines for a table of two: the split reports failure and does not hand back a shortened
    // message as if it were whole.
    EXPECT_EQ(record_splitLines(text, lines, 2), -1);
}

// ---------------------------------------------------------------------------
// Whole turns: golden run and determinism

// ---------------------------------------------------------------------------
// The turn runner's scenario lines: held keys, the console, spectators, a
// watcher that received only part of the turn, and the trace.

TEST(TurnRunner, HeldKeysActOncePerPressFreshKeysEveryFrame) {
    // The script presses S in frames 0 to 29, nothing in 30 to 39, and S with R in 40 to 44.
    // Without hold each frame counts as a new press; with hold, a key that stays in the script
    // from frame to frame stays down, and the rope key acts only when it goes down.
    TurnScenario s = restingScenario(3);
    Map *map = wallsMap({{MAP_WALL, -1000, 100, 1000, 100}});
    std::vector<std::string> keys(30, "S");
    for (int i = 30; i < 40; i++) keys.push_back(".");
    for (int i = 40; i < 45; i++) keys.push_back("SR");
    TurnResult played;
    ASSERT_EQ(turnrun_play(s, map, keys, &played), 0);
    EXPECT_STREQ(world.keys[0], "S");
    EXPECT_STREQ(world.keys[1], "S");  // pressed anew in every frame
    s.hold = 1;
    ASSERT_EQ(turnrun_play(s, map, keys, &played), 0);
    EXPECT_STREQ(world.keys[0], "S");
    for (int f = 1; f < 40; f++) EXPECT_STREQ(world.keys[f], ".") << f;  // held: once
    // The script says SR, the record says RS: the strings go through the keyboard table and come
    // out in the fixed order.
    EXPECT_STREQ(world.keys[40], "RS");                                   // pressed again
    EXPECT_STREQ(world.keys[41], "R");
}

TEST(TurnRunner, AnOpenConsoleGivesTheGameNoKeysAndKeepsSpaceForLater) {
    TurnScenario s = restingScenario(3);
    Map *map = wallsMap({{MAP_WALL, -1000, 100, 1000, 100}});
    std::vector<std::string> keys(60, "R");
    for (int i = 15; i < 18; i++) keys[i] = "RS";
    // The console is open from frame 10 to frame 20, both included, as the loop below checks.
    s.console.push_back({10, 20});
    s.hold = 1;
    TurnResult played;
    ASSERT_EQ(turnrun_play(s, map, keys, &played), 0);
    EXPECT_STREQ(world.keys[9], "R");
    for (int f = 10; f <= 20; f++) EXPECT_STREQ(world.keys[f], ".") << f;
    // Space went down while typing and was let go before the console
    // closed: the key table still holds it down, as SDL's would.
    EXPECT_STREQ(world.keys[21], "R");
    // Now the console closes after frame 16 while the script still holds space in frame 17, so the
    // unused press takes effect there.
    s.console = {{10, 16}};
    ASSERT_EQ(turnrun_play(s, map, keys, &played), 0);
    EXPECT_STREQ(world.keys[16], ".");
    EXPECT_STREQ(world.keys[17], "RS");  // held through the closing: acts now, once
    EXPECT_STREQ(world.keys[18], "R");
}

TEST(TurnRunner, ASpectatorsBallsTakeNoPart) {
    TurnScenario s = restingScenario(3);
    Map *map = wallsMap({{MAP_WALL, -1000, 100, 1000, 100}});
    // Blue watches; his ball hangs in the air right beside red's.
    s.spectator[1] = 1;
    // Level with the air and 15 from red's ball in x; a ball in play would start to fall in the
    // first frame.
    s.x[1][0] = 15;
    s.y[1][0] = 300;
    std::vector<std::string> keys(60, ".");
    std::string report;
    // Zero means that the replay matched the played turn, so player and watcher both left the
    // spectator out.
    ASSERT_EQ(turnrun_run(s, map, keys, &report), 0) << report;
    EXPECT_EQ(world.players[1].used, 1);
    EXPECT_EQ(world.players[1].inGame, 0);
    EXPECT_EQ(world.players[1].balls[0].y, 300.0f);  // no gravity, no collision
    EXPECT_NE(report.find("watcher: in step"), std::string::npos);
    // The turn cannot be a spectator's.
    s.spectator[0] = 1;
    std::string dir = ::testing::TempDir();
    std::string path = dir + "/spectator.scn";
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Player 0 is the one whose turn it is, so a scenario that makes him a spectator has to be
    // refused when it is loaded.
    std::fputs("map x\nball 0 0 0 110 100\nspectator 0\n", f);
    std::fclose(f);
    TurnScenario t;
    std::string err;
    EXPECT_EQ(turnrun_loadScenario(path.c_str(), &t, &err), 1);
    EXPECT_NE(err.find("spectator"), std::string::npos) << err;
}

TEST(TurnRunner, AWatcherWithPartOfTheTurnWaitsRightAfterIt) {
    TurnScenario s = restingScenario(4);
    Map *map = wallsMap({{MAP_WALL, -1000, 100, 1000, 100}});
    std::vector<std::string> keys(60, "R");
    // Three seconds of 50 frames take the watcher to frame 150. The whole turn has nine, because a
    // limit of 4 seconds ends at frame 450.
    s.watchSeconds = 3;
    std::string report;
    ASSERT_EQ(turnrun_run(s, map, keys, &report), 0) << report;
    EXPECT_NE(report.find("watcher: received 3 of 9 seconds, waits at frame 150\n"), std::string::npos) << report;
    EXPECT_EQ(client_lag, 0);  // the runner has no client view: the wait is in the report
    EXPECT_NE(report.find("watcher: in step"), std::string::npos);
    // Seconds count from 0, so number 3 would be the fourth, which this watcher never received.
    EXPECT_EQ(report.find("watcher: second 3:"), std::string::npos);
    // Zero is a real count here and does not mean the whole turn: the watcher receives nothing and
    // waits at the first frame.
    s.watchSeconds = 0;
    ASSERT_EQ(turnrun_run(s, map, keys, &report), 0) << report;
    EXPECT_NE(report.find("received 0 of 9 seconds, waits at frame 0\n"), std::string::npos) << report;
}

TEST(TurnRunner, TraceShowsEveryFrameAndTheHandOvers) {
    TurnScenario s = restingScenario(3);
    s.dropType = 0;
    Map *map = wallsMap({{MAP_WALL, -1000, 100, 1000, 100}});
    std::vector<std::string> keys(60, "R");
    keys[5] = "S";
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    turnrunTrace = f;
    std::string report;
    int rc = turnrun_run(s, map, keys, &report);
    // Cleared before the first assertion that can leave the test, so later runs do not write to
    // this file.
    turnrunTrace = nullptr;
    ASSERT_EQ(rc, 0);
    std::rewind(f);
    std::vector<std::string> lines;
    char buf[1024];
    while (std::fgets(buf, sizeof buf, f)) lines.push_back(std::string(buf, std::strcspn(buf, "\n")));
    std::fclose(f);
    // Counts lines by how they begin, so a check can name only the fields it cares about and leave
    // out the rest.
    auto count = [&](const std::string &prefix) {
        int n = 0;
        for (auto &l : lines) n += l.compare(0, prefix.size(), prefix) == 0;
        return n;
    };
    // 400 frames played (end sequence from 150, 250 frames), 400 replayed;
    // each with one control line and the used players' 8 balls.
    EXPECT_EQ(count("trace play 0 ctl keys=R frame=1 "), 1);
    EXPECT_EQ(count("trace play 0 ball 0 0 alive=1 health=100 x="), 1);
    EXPECT_EQ(count("trace play 0 ball 1 3 alive=0 "), 1);
    EXPECT_EQ(count("trace play 5 event sound rope_shot"), 1);
    EXPECT_EQ(count("trace play 5 event steered"), 1);
    // A second is handed over in its last frame: number 0 in frame 49 and number 7 in frame 399,
    // where the sync follows too.
    EXPECT_EQ(count("trace play 49 second 0"), 1);
    EXPECT_EQ(count("trace watch 49 adopt 0"), 1);
    EXPECT_EQ(count("trace play 399 sync"), 1);
    EXPECT_EQ(count("trace play 399 second 7"), 1);
    int ctlPlay = count("trace play "), ctl = 0;
    for (auto &l : lines)
        if (l.find(" ctl keys=") != std::string::npos) ctl++;
    EXPECT_EQ(ctl, 800);
    // A played frame writes at least nine lines, one for the controls and eight for the balls of
    // two players with four each. The events and the seconds come on top, hence more than 3600.
    EXPECT_GT(ctlPlay, 400 * 9);
    // Floats print as %.9g: the ball stands on the floor, exactly at 110.
    EXPECT_EQ(count("trace play 0 ball 0 0 alive=1 health=100 x=0 y=110 vx=0 vy="), 1) << lines[1];
}

TEST(GameGolden, ScriptedTurnMatchesTheStoredRecord) {
    std::string dir = std::string(TARNWICK_FIXTURES) + "/turns";
    TurnScenario s;
    std::vector<std::string> keys;
    std::string err;
    ASSERT_EQ(turnrun_loadScenario((dir + "/golden.scn").c_str(), &s, &err), 0) << err;
    ASSERT_EQ(turnrun_loadKeys((dir + "/golden.keys").c_str(), &keys, &err), 0) << err;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The map is looked up from the working directory, so the test goes there for the load alone.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Map *map = map_load(s.map, 1);
    // Going back comes before the check of the map, so that a failed load does not leave the later
    // tests in the wrong directory.
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_NE(map, nullptr);
    std::string report;
    EXPECT_EQ(turnrun_run(s, map, keys, &report), 0);
    // The world still points to this map after the run; the pointer is cleared before the map is
    // freed.
    world.map = nullptr;
    map_unload(map);

    FILE *f = std::fopen((dir + "/golden.expected").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string expected;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) expected.append(chunk, n);
    std::fclose(f);
    // The whole report must match byte for byte, so any change in the physics, the record or the
    // wording of the report shows up here.
    EXPECT_EQ(report, expected);
    EXPECT_NE(report.find("watcher: in step"), std::string::npos);
}

namespace {
// A random but lively turn: aim, shoot the rope, then swing with keys held
// for a few frames at a time, with a jump, a fuse digit, a shot or a let-go
// now and then.
std::vector<std::string> randomKeys(std::mt19937 &rng) {
    // L and R stand in the list twice to be drawn more often; a drawn entry is held for 1 to 20
    // frames.
    static const char *const swing[] = {".", "L", "R", "UL", "UR", "DL", "DR", "U", "D", "R", "L", "E", "RE"};
    // Drawn about once in eight times and held for one frame only. S is listed twice, since it
    // both shoots the rope and lets it go.
    static const char *const rare[] = {"S", "1", "5", "LE", "UDLR3SE", "E", "S"};
    std::vector<std::string> keys;
    int aim = (int)(rng() % 30);
    for (int i = 0; i < aim; i++) keys.push_back("U");
    keys.push_back(rng() % 2 ? "R" : "L");
    if (rng() % 3 == 0) keys.push_back("RE");
    for (int i = 0; i < (int)(rng() % 20); i++) keys.push_back(".");
    keys.push_back("S");
    // 200 to 999 frames are wanted. The last held key may run past that by up to 19 frames, as it
    // is not cut short.
    int total = 200 + (int)(rng() % 800);
    while ((int)keys.size() < total) {
        if (rng() % 8 == 0) {
            keys.push_back(rare[rng() % (sizeof rare / sizeof *rare)]);
            continue;
        }
        std::string k = swing[rng() % (sizeof swing / sizeof *swing)];
        int hold = 1 + (int)(rng() % 20);
        for (int i = 0; i < hold; i++) keys.push_back(k);
    }
    return keys;
}

void propertyOnMap(Map *map, const char *name, unsigned seed, int turns) {
    // One generator serves all turns of a map, so turn 7 depends on the draws of the turns before
    // it: to repeat a failure, run the map from its seed and not the one turn.
    std::mt19937 rng(seed);
    for (int t = 0; t < turns; t++) {
        // Time limits of 3 to 14 seconds.
        TurnScenario s = broadcheck::randomScenario(rng, map, name, 12);
        std::vector<std::string> keys = randomKeys(rng);
        std::string report;
        int rc = turnrun_run(s, map, keys, &report);
        // A failure leaves only this function, so the caller still frees the map and goes on to
        // the next one.
        ASSERT_EQ(rc, 0) << name << " turn " << t << "\n" << report.substr(report.find("watcher:"));
    }
}
} // namespace

TEST(GameDeterminism, WatcherStaysInStepOnRandomTurnsOnSmallMaps) {
    struct {
        const char *name;
        std::vector<MapElement> v;
    } maps[] = {
        {"box",
         {{MAP_WALL, -400, 100, 400, 100}, {MAP_WALL, -400, 100, -400, 600}, {MAP_WALL, 400, 100, 400, 600},
          {MAP_WALL, -400, 600, 400, 600}, {MAP_TARGET, -100, 350, 100, 350}}},
        {"slopes",
         {{MAP_WALL, -500, 100, 0, 160}, {MAP_WALL, 0, 160, 500, 90}, {MAP_WALL, -300, 500, 300, 430},
          {MAP_TARGET, -450, 300, -350, 380}, {MAP_WALL, 200, 250, 260, 250}}},
    };
    unsigned seed = 1234;
    for (auto &m : maps) {
        // Every map gets its own seed, and 25 turns are played on it; adding a map at the end
        // leaves the turns of the earlier ones as they were.
        Map *map = wallsMap(m.v);
        propertyOnMap(map, m.name, seed++, 25);
    }
    stopHooks();
}

TEST(GameDeterminism, WatcherStaysInStepOnRandomTurnsOnBundledMaps) {
    const char *names[] = {"varlop1", "fly1", "wxw1", "proper1", "rr1"};
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // All maps are loaded in one visit to the data directory, and the check that each one loaded
    // waits until the old directory is back.
    ASSERT_EQ(chdir(TARNWICK_DATA_DIR), 0);
    std::vector<Map *> loaded;
    for (const char *n : names) loaded.push_back(map_load(n, 1));
    ASSERT_EQ(chdir(cwd), 0);
    unsigned seed = 77;
    for (size_t i = 0; i < loaded.size(); i++) {
        if (!loaded[i]) {
            // Reported as a failure without ending the test, so the remaining maps are still
            // played and freed.
            ADD_FAILURE() << "bundled map " << names[i] << " did not load";
            continue;
        }
        propertyOnMap(loaded[i], names[i], seed++, 12);
        // As in the golden test, the world must let go of the map before it is freed.
        world.map = nullptr;
        map_unload(loaded[i]);
    }
    stopHooks();
}
