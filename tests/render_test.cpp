// The arithmetic behind the game screen: camera easing, hold and clamp,
// timer and fuse digits, labels, team bar order, score table layout,
// projectile and ball orientation, flash radii, animation frames and the
// background tiling. No window needed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"
#include "render/client_render.h"
#include "render/scenery.h"

namespace {

// Feeds small hand-worked inputs to the client_render and scenery functions and compares the
// numbers, digits and lines they give back. Results with several parts arrive in arrays owned by
// the test together with a count, which is checked with a fatal assertion before those entries are
// indexed. Camera cases pass the same position and follow counter through several calls, so there
// each result depends on the calls before it. The last case goes the longer way, from map text
// through map_parse and scenery_loops to triangles whose areas are added up.
Map viewMap(int left, int right, int top) {
    Map m;
    std::memset(&m, 0, sizeof m);
    m.viewLeft = left;
    m.viewRight = right;
    m.viewTop = top;
    m.loaded = 1;
    return m;
}

TEST(RenderCamera, EasesATenthOfTheWayEachFrame) {
    float cam[2] = {0, 0};
    int follow = 0;
    client_render_camera(cam, &follow, 1, 100, 0, nullptr);
    EXPECT_FLOAT_EQ(cam[0], 10);
    // The step is a tenth of what is left, not of the whole way: from 10 there are 90 to go, so
    // the camera adds 9 and stands at 19.
    client_render_camera(cam, &follow, 1, 100, 0, nullptr);
    EXPECT_FLOAT_EQ(cam[0], 19);
    EXPECT_FLOAT_EQ(cam[1], 0);
}

TEST(RenderCamera, DoesNotMoveWithoutATarget) {
    float cam[2] = {5, 6};
    int follow = 0;
    client_render_camera(cam, &follow, 0, 100, 100, nullptr);
    EXPECT_FLOAT_EQ(cam[0], 5);
    EXPECT_FLOAT_EQ(cam[1], 6);
}

TEST(RenderCamera, MouseHoldCountsTo120ThenFollowingResumesNextFrame) {
    float cam[2] = {0, 0};
    int follow = 1;
    // A nonzero follow means the mouse holds the camera. Every call adds one, so 118 calls take it
    // from 1 to 119 without the position changing.
    for (int f = 2; f <= 119; f++) {
        client_render_camera(cam, &follow, 1, 100, 100, nullptr);
        // Fatal, since one wrong count would make every later step of the loop fail as well.
        ASSERT_EQ(follow, f);
    }
    EXPECT_FLOAT_EQ(cam[0], 0);
    // The frame that reaches 120 releases the hold but does not move yet.
    client_render_camera(cam, &follow, 1, 100, 100, nullptr);
    EXPECT_EQ(follow, 0);
    EXPECT_FLOAT_EQ(cam[0], 0);
    // With follow back at 0 the next call eases as usual, a tenth of 100 on both axes.
    client_render_camera(cam, &follow, 1, 100, 100, nullptr);
    EXPECT_FLOAT_EQ(cam[0], 10);
    EXPECT_FLOAT_EQ(cam[1], 10);
}

TEST(RenderCamera, ClampsToTheMapViewEvenWhileHeld) {
    // The sideways limits come from viewLeft and viewRight. Upwards the limit is viewTop, while
    // the lower one is fixed at 0, so -50 becomes 0.
    Map m = viewMap(-300, 500, 400);
    struct Case {
        float x, y, wantX, wantY;
    } cases[] = {
        {900, 100, 500, 100}, {-1000, 100, -300, 100}, {0, -50, 0, 0}, {0, 1000, 0, 400}, {20, 30, 20, 30},
    };
    for (const Case &c : cases) {
        float cam[2] = {c.x, c.y};
        // The running hold keeps easing out of the result. The target is at 0, 0, yet the case
        // that starts at 20, 30 stays there because it is already inside the limits.
        int follow = 5;
        client_render_camera(cam, &follow, 1, 0, 0, &m);
        EXPECT_FLOAT_EQ(cam[0], c.wantX) << c.x;
        EXPECT_FLOAT_EQ(cam[1], c.wantY) << c.y;
    }
    // A map that is not loaded does not clamp.
    m.loaded = 0;
    // The limits in m are still set; only the loaded flag has changed, so 900 staying 900 shows
    // that the flag is what counts.
    float cam[2] = {900, -50};
    int follow = 0;
    client_render_camera(cam, &follow, 0, 0, 0, &m);
    EXPECT_FLOAT_EQ(cam[0], 900);
    EXPECT_FLOAT_EQ(cam[1], -50);
}

TEST(RenderTime, FrameCountsReadAsSecondsWithTwoDecimals) {
    struct Case {
        int frames;
        int d[4];
    } cases[] = {
        {2250, {4, 5, 0, 0}}, {150, {0, 3, 0, 0}}, {149, {0, 2, 9, 8}}, {0, {0, 0, 0, 0}},
        {1, {0, 0, 0, 2}},    {5, {0, 0, 1, 0}},   {-7, {0, 0, 0, 0}},  {5049, {0, 0, 9, 8}},
    };
    // There are 50 frames to the second, so each frame is two hundredths: 149 frames are 2 seconds
    // and 49 left over, read as 02.98. Negative counts show zero, and 5049 frames, 100.98 seconds,
    // lose the hundreds digit and read 00.98.
    for (const Case &c : cases) {
        int d[4];
        client_render_timeDigits(c.frames, d);
        for (int i = 0; i < 4; i++) EXPECT_EQ(d[i], c.d[i]) << c.frames << " digit " << i;
    }
}

TEST(RenderTime, TimerCountPrefersPreparationThenEscapeThenTimeLimit) {
    EXPECT_EQ(client_render_timerCount(1, 0, 45, 0), 249);
    EXPECT_EQ(client_render_timerCount(100, 30, 45, 200), 150);
    // Escape counts down from 500 frames, so 100 leaves 400, and 600 stops at 0 instead of going
    // negative.
    EXPECT_EQ(client_render_timerCount(0, 100, 45, 200), 400);
    EXPECT_EQ(client_render_timerCount(0, 600, 45, 0), 0);
    // The limit is in seconds and the count in frames: 45 times 50 is 2250. At 2300 frames the
    // time is over and the result is held at 0.
    EXPECT_EQ(client_render_timerCount(0, 0, 45, 0), 2250);
    EXPECT_EQ(client_render_timerCount(0, 0, 45, 2300), 0);
    // Preparation past its 250 frames gives 0 and does not fall through to the time limit, which
    // would have given 2250.
    EXPECT_EQ(client_render_timerCount(300, 0, 45, 0), 0);
}

// Preparation is tested before escape, so red wins when both are set. The red of waiting needs
// playTheJob and lag together at frame 0; with either one at zero, or at frame 3, the colour is
// white.
TEST(RenderTime, TimerColourRedWhilePreparingYellowAfterFiringRedWhileWaitingForTheFirstSecond) {
    struct Case {
        int prepare, escape, playTheJob, lag, frame, want;
    } cases[] = {
        {10, 0, 0, 0, 0, RENDER_RED},   {10, 5, 1, 1, 0, RENDER_RED},  {0, 5, 1, 1, 0, RENDER_YELLOW},
        {0, 0, 1, 1, 0, RENDER_RED},    {0, 0, 1, 1, 3, RENDER_WHITE}, {0, 0, 1, 0, 0, RENDER_WHITE},
        {0, 0, 0, 1, 0, RENDER_WHITE},  {0, 0, 0, 0, 40, RENDER_WHITE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(client_render_timerColour(c.prepare, c.escape, c.playTheJob, c.lag, c.frame), c.want)
            << c.prepare << " " << c.escape << " " << c.playTheJob << " " << c.lag << " " << c.frame;
}

TEST(RenderLabel, ShowsBallNumberAndThreeHealthDigits) {
    struct Case {
        int ball, health;
        const char *want;
    } cases[] = {{0, 100, "#1100"}, {0, 7, "#1007"}, {3, 45, "#4045"}, {1, 1234, "#2234"}, {2, -5, "#3000"}};
    // Balls are numbered from 0 but shown from 1. Health is padded to three digits, 7 becoming
    // 007; 1234 keeps only its last three digits, and -5 is shown as 000.
    for (const Case &c : cases) {
        char g[5];
        client_render_labelGlyphs(c.ball, c.health, g);
        // The glyphs fill all five characters with no terminating zero, so the length has to be
        // given when the string is built.
        EXPECT_EQ(std::string(g, 5), c.want);
    }
}

Player team(int used, int inGame, int h0, int h1, int h2, int h3) {
    Player p;
    // Clears everything first, so the fields a case does not mention are zero and not leftover
    // stack contents.
    std::memset(&p, 0, sizeof p);
    p.used = (unsigned char)used;
    p.inGame = (unsigned char)inGame;
    int h[4] = {h0, h1, h2, h3};
    for (int i = 0; i < 4; i++) p.balls[i].health = h[i];
    return p;
}

TEST(RenderTeamBars, HighestFirstOnlyPlayingTeamsCappedAtTheFullBar) {
    Player players[GAME_PLAYERS] = {
        team(1, 1, 50, 50, 0, 0),   // 100
        team(1, 0, 100, 100, 0, 0), // spectator
        team(1, 1, 150, 100, 0, 0), // 250 -> capped at 200
        team(0, 1, 100, 100, 0, 0), // empty slot
        team(1, 1, 10, 0, 99, 99),  // only balls 0 and 1 count: 10
        team(1, 1, 60, 70, 0, 0),   // 130
    };
    // Room for every slot, since all the teams may be playing.
    RenderTeamBar bars[GAME_PLAYERS];
    // Two balls per team are counted and the bar is full at 200. Slot 2 has 250 and is cut to 200,
    // while slot 4 gets 10 because the 99s of its other two balls are left out.
    int n = client_render_teamBars(players, 2, 200, bars);
    ASSERT_EQ(n, 4);
    int slots[4] = {2, 5, 0, 4}, healths[4] = {200, 130, 100, 10};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(bars[i].slot, slots[i]) << i;
        EXPECT_EQ(bars[i].health, healths[i]) << i;
    }
}

// The order of equal teams is part of what is checked: a stable sort would put slot 1 before slot
// 2, so replacing the exchange pass with one changes what the player sees.
TEST(RenderTeamBars, EqualTeamsKeepTheOrderOfTheExchangePass) {
    // Healths in slot order 10, 20, 20, 30: the pass gives 30 (slot 3), then
    // the two 20s as slot 2 before slot 1, then 10.
    Player players[GAME_PLAYERS] = {team(1, 1, 10, 0, 0, 0), team(1, 1, 20, 0, 0, 0), team(1, 1, 20, 0, 0, 0),
                                    team(1, 1, 30, 0, 0, 0), team(0, 0, 0, 0, 0, 0),  team(0, 0, 0, 0, 0, 0)};
    RenderTeamBar bars[GAME_PLAYERS];
    int n = client_render_teamBars(players, 1, 100, bars);
    ASSERT_EQ(n, 4);
    // By hand: r=1 swaps -> [20a,10,20b,30]; r=2, j=1 swaps -> [20a,20b,10,30];
    // r=3, j=0 swaps -> [30,20b,10,20a]; j=2 swaps -> [30,20b,20a,10].
    int slots[4] = {3, 2, 1, 0};
    for (int i = 0; i < 4; i++) EXPECT_EQ(bars[i].slot, slots[i]) << i;
}

TEST(RenderScoreTable, LinesForThreePlayersAndOneSpectator) {
    Player players[GAME_PLAYERS];
    std::memset(players, 0, sizeof players);
    const char *names[GAME_PLAYERS] = {"anna", "", "bert", "carl", "dora", ""};
    // Slots 1 and 5 are empty, and slot 3 is used but not in the game. carl therefore moves to the
    // spectators, although his slot comes before dora's.
    int used[GAME_PLAYERS] = {1, 0, 1, 1, 1, 0}, inGame[GAME_PLAYERS] = {1, 0, 1, 0, 1, 0};
    for (int i = 0; i < GAME_PLAYERS; i++) {
        misc_copy(players[i].name, names[i]);
        players[i].used = (unsigned char)used[i];
        players[i].inGame = (unsigned char)inGame[i];
    }
    players[2].ready = 1;
    char motd[9][81];
    for (int i = 0; i < 9; i++) misc_format(motd[i], "motd %d", i + 1);

    RenderTextLine lines[RENDER_SCORE_LINES];
    int n = client_render_scoreLayout(players, "^1Server", motd, lines);
    struct Want {
        int line;
        float x;
        const char *text;
    } want[] = {
        {0, 100, "In game:"}, {0, 500, "Color:"},  {0, 600, "Ready?"},
        {1, 100, "anna"},     {1, 500, "^1red"},   {1, 600, "^1NOT READY"},
        {2, 100, "bert"},     {2, 500, "^2green"}, {2, 600, "^4READY"},
        {3, 100, "dora"},     {3, 500, "^6magenta"}, {3, 600, "^1NOT READY"},
        {5, 100, "Spectators:"}, {5, 500, "Color:"},
        {6, 100, "carl"},     {6, 500, "^4yellow"},
        {8, 100, "^1Server"},
        {9, 100, "motd 1"},   {10, 100, "motd 2"}, {11, 100, "motd 3"}, {12, 100, "motd 4"},
        {13, 100, "motd 5"},  {14, 100, "motd 6"}, {15, 100, "motd 7"}, {16, 100, "motd 8"},
        {17, 100, "motd 9"},
    };
    int count = (int)(sizeof want / sizeof want[0]);
    // Fatal, because with fewer lines the loop would compare entries that were never filled.
    ASSERT_EQ(n, count);
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(lines[i].line, want[i].line) << i;
        EXPECT_FLOAT_EQ(lines[i].x, want[i].x) << i;
        EXPECT_STREQ(lines[i].text, want[i].text) << i;
    }
}

TEST(RenderScoreTable, EmptyLobbyStillShowsHeadingsServerAndMotd) {
    Player players[GAME_PLAYERS];
    std::memset(players, 0, sizeof players);
    char motd[9][81] = {};
    RenderTextLine lines[RENDER_SCORE_LINES];
    int n = client_render_scoreLayout(players, "srv", motd, lines);
    // Three headings for players, two for spectators, the server name and nine message lines make
    // 15. Message lines get an entry even when empty, so the layout does not depend on their text.
    ASSERT_EQ(n, 3 + 2 + 1 + 9);
    EXPECT_EQ(lines[3].line, 2);   // "Spectators:"
    EXPECT_EQ(lines[5].line, 4);   // server name
    EXPECT_EQ(lines[14].line, 13); // last motd line
}

TEST(RenderOrientation, HeadingIsAtanOfTheVelocityAndNeverNaN) {
    // atan(30 / 20) is 56.31 degrees. Only the slope counts, so a velocity of -20, 20 gives -45
    // and not 135, and the result stays between -90 and 90.
    EXPECT_NEAR(client_render_heading(20, 30, 1), 56.31, 0.01);
    EXPECT_NEAR(client_render_heading(-20, 20, 0), -45, 0.01);
    EXPECT_NEAR(client_render_heading(-100, 1, 0), -0.573, 0.01);
    EXPECT_FLOAT_EQ(client_render_heading(50, 0, 1), 0);
    // Straight up or down: the nose points along vy whichever way the picture looks.
    EXPECT_FLOAT_EQ(client_render_heading(0, 30, 1), 90);
    EXPECT_FLOAT_EQ(client_render_heading(0, 30, 0), -90);
    EXPECT_FLOAT_EQ(client_render_heading(0, -30, 1), -90);
    EXPECT_FLOAT_EQ(client_render_heading(0, -30, 0), 90);
    EXPECT_FLOAT_EQ(client_render_heading(0, 0, 0), 0);
    // A negative zero has to be treated like zero, or the quotient would be 0 / 0, which is not a
    // number.
    EXPECT_FLOAT_EQ(client_render_heading(-0.0f, 0, 1), 0);
    // Zeros of both signs and extreme sizes force the awkward quotients: 1e30 / 1e-30 is too large
    // for a float and becomes infinite, and 0 / 0 is undefined. Every pair is tried with both nose
    // values.
    float vals[] = {0, -0.0f, 1e-30f, -1e-30f, 1e30f, -1e30f, 5};
    for (float vx : vals)
        for (float vy : vals)
            for (int nose = 0; nose < 2; nose++) {
                float h = client_render_heading(vx, vy, nose);
                EXPECT_FALSE(std::isnan(h)) << vx << " " << vy;
                EXPECT_LE(std::fabs(h), 90.0f);
            }
}

TEST(RenderOrientation, FastOrSwingingBallsTiltSlowOnesStandUpright) {
    float a = 0;
    // The speed is about 36 here and about 28 for 20, 20. The slower ball stays upright unless the
    // third argument says it swings.
    EXPECT_TRUE(client_render_ballTilt(20, 30, 0, &a));
    EXPECT_NEAR(a, 56.3, 0.05);
    EXPECT_FALSE(client_render_ballTilt(20, 20, 0, &a));
    EXPECT_TRUE(client_render_ballTilt(20, 20, 1, &a));
    EXPECT_NEAR(a, 45, 0.01);
    EXPECT_FALSE(client_render_ballTilt(40, 0, 0, &a));
    // A ball moving exactly along one axis stays upright however fast it is, even while swinging.
    EXPECT_FALSE(client_render_ballTilt(400, 0, 1, &a));
    EXPECT_FALSE(client_render_ballTilt(0, -400, 1, &a));
}

// The alpha falls evenly over 250 frames, which is five seconds at 50 frames each, so 125 gives
// 0.5. Counts outside 0 to 250 are held at 1 or 0.
TEST(RenderBalls, FadeOutOverFiveSecondsUnderWater) {
    EXPECT_FLOAT_EQ(client_render_ballAlpha(0), 1);
    EXPECT_FLOAT_EQ(client_render_ballAlpha(125), 0.5f);
    EXPECT_FLOAT_EQ(client_render_ballAlpha(250), 0);
    EXPECT_FLOAT_EQ(client_render_ballAlpha(400), 0);
    EXPECT_FLOAT_EQ(client_render_ballAlpha(-10), 1);
}

// The slot matters for type 3 alone: 25 in slot 0 and 50 in the later slots tried. The types 6 and
// -1 lie outside the known range and must give 0, not a read beyond a table.
TEST(RenderWeapons, FlashRadiusByKindAndSlot) {
    struct Case {
        int type, slot;
        float r;
    } cases[] = {{0, 0, 75}, {1, 0, 70}, {2, 0, 75}, {3, 0, 25}, {3, 1, 50}, {3, 4, 50},
                 {4, 2, 50}, {5, 0, 65}, {6, 0, 0},  {-1, 0, 0}};
    for (const Case &c : cases) EXPECT_FLOAT_EQ(client_render_boomRadius(c.type, c.slot), c.r) << c.type;
}

// The half changes every 10 frames and repeats after 20, so frame 20 looks like frame 0. Facing
// right swaps the two edges, which mirrors the picture: frame 15 gives 0.5 to 0 instead of 0 to
// 0.5.
TEST(RenderWeapons, AnimationShowsRightHalfThenLeftHalfMirroredWhenFacingRight) {
    struct Case {
        int frame, facingRight;
        float a, b;
    } cases[] = {{0, 0, 0.5f, 1}, {9, 0, 0.5f, 1}, {10, 0, 0, 0.5f}, {19, 0, 0, 0.5f},
                 {20, 0, 0.5f, 1}, {0, 1, 1, 0.5f}, {15, 1, 0.5f, 0}};
    for (const Case &c : cases) {
        float a, b;
        client_render_animS(c.frame, c.facingRight, &a, &b);
        EXPECT_FLOAT_EQ(a, c.a) << c.frame;
        EXPECT_FLOAT_EQ(b, c.b) << c.frame;
    }
}

TEST(RenderScenery, NarrowViewHasOneBackgroundTileEachSideOfZero) {
    float lefts[32];
    // Tiles are 800 wide. The view from -400 to 400 cuts the tile starting at 0 and the one
    // starting at -800, and the tiles to the right are listed first.
    int n = client_render_backTiles(0, 0, 0, -400, 400, lefts, 32);
    ASSERT_EQ(n, 2);
    EXPECT_FLOAT_EQ(lefts[0], 0);
    EXPECT_FLOAT_EQ(lefts[1], -800);
}

TEST(RenderScenery, BackgroundTilesStopAtTheViewLimitsAndOffScreen) {
    float lefts[32];
    // Wide window (x offset 133) on a map from -1000 to 1500, camera at 1500.
    int n = client_render_backTiles(-1000, 1500, 133.33f, 1500 - 533.33f, 1500 + 533.33f, lefts, 32);
    // Visible 966.67..2033.33: tiles 800..1600 and 1600..2400 (2400 > 1500+533 stops more).
    ASSERT_EQ(n, 2);
    // The tile starting at 0 ends at 800, short of the visible 966.67, so the list begins with the
    // next one.
    EXPECT_FLOAT_EQ(lefts[0], 800);
    EXPECT_FLOAT_EQ(lefts[1], 1600);
    // A hostile map a billion units wide still yields only the visible tiles.
    n = client_render_backTiles(-1000000000, 1000000000, 0, -400, 400, lefts, 32);
    // Walking over the whole map would mean 1,250,000 tiles on each side; the work and the 32
    // places must depend on the view, not on the map.
    EXPECT_EQ(n, 2);
}

}  // namespace

// Closed loops of walls become land: found whichever way each wall is
// written, open chains left out, and the triangles cover the loop's area
// exactly, concave corners included.
TEST(RenderScenery, ClosedWallLoopsAreFilledOpenChainsAreNot) {
    // The 12 has to match the number of wall lines that follow: four for the square, six for the L
    // and two for the open chain. The L is a 200 by 100 strip with a 100 by 100 square on top,
    // hence 30000.
    const char *text =
        "Loops\nA square, an L written backwards in places, an open chain\n12\n"
        "0 0 0 100 0\n0 100 0 100 100\n0 0 100 100 100\n0 0 0 0 100\n"  // square, one wall reversed
        "0 200 0 400 0\n0 400 0 400 100\n0 300 100 400 100\n0 300 100 300 200\n"
        "0 200 200 300 200\n0 200 0 200 200\n"                            // an L of area 30000
        "0 500 0 600 0\n0 600 0 600 100\n";                               // open
    Map map{};
    ASSERT_EQ(map_parse(text, std::strlen(text), &map), MAP_OK);
    std::vector<SceneryLoop> loops = scenery_loops(&map);
    // The open chain must give no loop of its own. Fatal, because loops[0] and loops[1] are read
    // below.
    ASSERT_EQ(loops.size(), 2u);
    const double areas[2] = {10000, 30000};
    for (int i = 0; i < 2; i++) {
        std::vector<float> tri;
        int n = scenery_triangulate(loops[i].xy, &tri);
        // A simple outline with n corners always splits into n - 2 triangles, and xy holds two
        // numbers per corner. The L has 12 numbers, so 6 corners and 4 triangles.
        EXPECT_EQ(n, (int)loops[i].xy.size() / 2 - 2);
        // Adding absolute areas ignores which way each triangle turns. Triangles that overlap or
        // fill in the L's concave corner would push the sum above 30000, and gaps would leave it
        // below.
        double area = 0;
        // Each triangle takes six floats, x and y for three corners. The test on k + 5 keeps the
        // last read inside the vector and skips the loop when it is empty.
        for (size_t k = 0; k + 5 < tri.size(); k += 6)
            area += std::fabs((tri[k + 2] - tri[k]) * (tri[k + 5] - tri[k + 1]) -
                              (tri[k + 4] - tri[k]) * (tri[k + 3] - tri[k + 1])) / 2;
        EXPECT_NEAR(area, areas[i], 1e-3) << i;
    }
    map_release(&map);
}
