// The rope through the frame step: shooting, growing and hooking, the swing
// and its keys, reversal on walls and balls, target walls of game type 2,
// letting go and what a let-go rope locks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"
#include "support/world_fixture.h"
#include "record/program_world.h"

namespace {

void useWalls(std::vector<MapElement> v) {
    world_useWalls(std::move(v));
}

Ball &freshWorld(float x, float y, std::vector<MapElement> v) {
    Ball &b = world_fresh(x, y);
    useWalls(std::move(v));
    prepareTurn(world);
    world.drop = 0;
    return b;
}

// Runs one frame of the frame step with the given keys.
void frame(int f, const char *keys) {
    world_frame(f, keys);
}

// Hooked at (hx, hy), the ball hanging at the given angle and length.
Ball &hang(float angle, float len, float omega, std::vector<MapElement> v, float hx = 0, float hy = 300) {
    Ball &b = freshWorld(0, 0, std::move(v));
    world.rope = world.hooked = 1;
    world.hookPos[0] = hx;
    world.hookPos[1] = hy;
    world.ropeang = angle;
    world.ropelen = len;
    world.omega = omega;
    b.x = hx - (float)std::cos((double)misc_deg2rad(angle)) * len;
    b.y = hy - (float)std::sin((double)misc_deg2rad(angle)) * len;
    return b;
}

std::vector<std::string> shownMessages() {
    std::vector<std::string> v;
    for (int i = 0; i < messagesCount; i++) v.push_back(messages[i]);
    return v;
}

} // namespace

TEST(GameRope, ShotStraightUpHooksExactlyAboveAndHopsFromRest) {
    for (int side = 0; side < 2; side++) {
        Ball &b = freshWorld(3, 110, {{MAP_WALL, -100, 100, 100, 100}, {MAP_WALL, -50, 300, 50, 300}});
        world.side = (unsigned char)side;
        world.aim = 90;
        frame(0, ".");
        frame(1, "S");
        EXPECT_EQ(world.ropeang, 90.0f);
        int f = 2;
        while (!world.hooked && f < 30) frame(f++, ".");
        ASSERT_EQ(world.hooked, 1) << side;
        EXPECT_EQ(world.hookPos[0], 3.0f);
        EXPECT_EQ(world.hookPos[1], 300.0f);
        // It was resting on the floor when the rope caught: a hop of 200.
        EXPECT_EQ(b.vy, 200.0f);
        EXPECT_FLOAT_EQ(world.ropelen, 190.0f);
    }
}

TEST(GameRope, RopeIntoOpenAirIsWithdrawnOnThe23rdFrame) {
    freshWorld(0, 110, {{MAP_WALL, -100, 100, 100, 100}});
    world.side = 1;
    world.aim = 45;
    frame(0, "S");
    EXPECT_EQ(world.ropelen, 22.0f); // grows in the frame it was shot
    for (int f = 1; f < 22; f++) {
        frame(f, ".");
        EXPECT_EQ(world.rope, 1) << f;
        EXPECT_EQ(world.ropelen, 22.0f * (f + 1)) << f;
    }
    frame(22, ".");
    EXPECT_EQ(world.rope, 0);
    EXPECT_EQ(world.ropelen, 0.0f);
    EXPECT_EQ(world.hooked, 0);
    EXPECT_EQ(world.roperep, 0); // withdrawn, not let go: the ball may still aim
}

TEST(GameRope, NearestCrossingWins) {
    // Both ceilings are crossed in the same frame; the farther one comes first in the list.
    freshWorld(0, 110, {{MAP_WALL, -100, 260, 100, 260}, {MAP_WALL, -100, 250, 100, 250}, {MAP_WALL, -100, 100, 100, 100}});
    world.aim = 90;
    frame(0, "S");
    for (int f = 1; f < 30 && !world.hooked; f++) frame(f, ".");
    EXPECT_EQ(world.hookPos[1], 250.0f);
}

TEST(GameRope, UpShortensToTwentyAndSpeedsTheSwing) {
    hang(90, 50, 0.5f, {});
    frame(0, "U");
    // Hanging straight down there is practically no pull: old / new length, then the damping.
    EXPECT_NEAR(world.omega, 0.5f * 50 / 45 * 0.989f, 1e-4);
    EXPECT_NEAR(world.ropelen, 45, 1e-3);
    for (int f = 1; f < 12; f++) {
        frame(f, "U");
        EXPECT_GE(world.ropelen, 20 - 1e-3) << f;
    }
    EXPECT_NEAR(world.ropelen, 20, 1e-3);
}

TEST(GameRope, DownLengthensToFiveHundredAtMost) {
    hang(90, 490, 0, {}, 0, 800);
    for (int f = 0; f < 5; f++) frame(f, "D");
    EXPECT_NEAR(world.ropelen, 500, 1e-2);
}

TEST(GameRope, SwingPushesAndGivesTheBallItsVelocity) {
    Ball &b = hang(90, 100, 0, {});
    frame(0, "R");
    EXPECT_GT(world.omega, 0);
    EXPECT_GT(b.vx, 0); // angle growing past 90: the ball moves right
    hang(90, 100, 0, {});
    frame(0, "L");
    EXPECT_LT(world.omega, 0);
}

TEST(GameRope, SwingIntoWallReversesAndKeepsTheBallInPlace) {
    Ball &b = hang(90, 100, 3, {{MAP_WALL, 12, 150, 12, 250}});
    float x = b.x, y = b.y, a = world.ropeang;
    frame(0, ".");
    EXPECT_EQ(b.x, x);
    EXPECT_EQ(b.y, y);
    EXPECT_EQ(world.ropeang, a);
    EXPECT_LT(world.omega, 0);
}

TEST(GameRope, SwingIntoAnotherBallReverses) {
    Ball &b = hang(90, 100, 3, {});
    world.players[1].used = world.players[1].inGame = 1;
    world.players[1].balls[0].alive = 1;
    world.players[1].balls[0].x = b.x + 24;
    world.players[1].balls[0].y = b.y;
    float x = b.x;
    frame(0, ".");
    EXPECT_EQ(b.x, x);
    EXPECT_LT(world.omega, 0);
}

TEST(GameRope, TargetWallsAreCountedOncePerTurnDownToThatsAll) {
    hang(90, 100, 3, {{MAP_TARGET, 12, 150, 12, 250}, {MAP_TARGET, -12, 150, -12, 250}, {MAP_TARGET, 900, 0, 900, 50}});
    world.gametype = 2;
    world.walls2go = world.map->targetCount; // as the turn start sets it
    ASSERT_EQ(world.walls2go, 3);
    for (int f = 0; f < 60; f++) frame(f, ".");
    // Both side walls touched, each counted once however often it was hit.
    EXPECT_EQ(world.walls2go, 1);
    EXPECT_EQ(world.walls[0], 1);
    EXPECT_EQ(world.walls[1], 1);
    EXPECT_EQ(world.walls[2], 0);
    std::vector<std::string> expected = {"^12^0 more walls to go!", "^11^0 more wall to go!"};
    EXPECT_EQ(shownMessages(), expected);

    // Firing stays locked until every target is marked.
    world.dropType = 0;
    frame(60, "E");
    EXPECT_EQ(world.weap[0].active, 0);

    // The last target.
    world.players[0].balls[0].x = 890;
    world.players[0].balls[0].y = 25;
    world.hookPos[0] = 890;
    world.hookPos[1] = 125;
    world.ropeang = 90;
    world.ropelen = 100;
    world.omega = 0;
    console_messagesClear();
    for (int f = 61; f < 80 && world.walls2go; f++) frame(f, "R");
    EXPECT_EQ(world.walls2go, 0);
    ASSERT_EQ(messagesCount, 1);
    EXPECT_STREQ(messages[0], "^1That's all!");
}

TEST(GameRope, LettingGoSetsSideAndAimFromTheRopeAngle) {
    struct {
        float angle;
        int side;
        float aim;
    } cases[] = {{31, 0, 31}, {45, 0, 45}, {89.5f, 0, 89.5f}, {90, 1, 90}, {120, 1, 60}, {149, 1, 31},
                 {200, 1, 30}, {269, 1, 30}, {270, 0, 30}, {10, 0, 30}, {330, 0, 30}};
    for (auto &c : cases) {
        hang(c.angle, 100, 0, {});
        frame(0, "S");
        // The swing of this frame moves the angle by up to 0.11 degrees before the rope is let go.
        EXPECT_EQ(world.rope, 0) << c.angle;
        EXPECT_EQ(world.hooked, 0);
        EXPECT_EQ(world.roperep, 1);
        EXPECT_EQ(world.side, c.side) << c.angle;
        EXPECT_NEAR(world.aim, c.aim, 0.15) << c.angle;
    }
}

TEST(GameRope, AfterLettingGoKeysAreLockedAndTheNextWallEndsTheTurn) {
    Ball &b = hang(90, 100, 0, {{MAP_WALL, -200, 100, 200, 100}});
    frame(0, "S");
    ASSERT_EQ(world.roperep, 1);
    int side = world.side;
    float aim = world.aim;
    frame(1, b.facingRight ? "LU" : "RU");
    EXPECT_EQ(world.side, side);
    EXPECT_EQ(world.aim, aim);
    EXPECT_EQ(world.preparetoend, 0);
    for (int f = 2; f < 200 && !world.preparetoend; f++) frame(f, ".");
    EXPECT_EQ(world.preparetoend, 1);
    EXPECT_NEAR(b.y, 110, 0.5);
}

TEST(GameRope, TouchingAnotherBallGivesTheRopeBack) {
    Ball &b = freshWorld(0, 300, {});
    world.roperep = 1;
    world.players[1].used = world.players[1].inGame = 1;
    world.players[1].balls[0].alive = 1;
    world.players[1].balls[0].x = 15;
    world.players[1].balls[0].y = b.y;
    frame(0, ".");
    EXPECT_EQ(world.roperep, 0);
}

TEST(GameRope, RopeInWaterEndsTheTurn) {
    Ball &b = hang(90, 100, 0, {}, 0, 95);
    frame(0, ".");
    EXPECT_LT(b.y, 0);
    EXPECT_EQ(b.health, 0);
    EXPECT_EQ(world.preparetoend, 1);
    EXPECT_EQ(world.hooked, 0);
}

// A snapshot may carry any finite rope angle and swing speed: the swing must
// still wrap them into one turn, not loop for ever.
TEST(RopeSwing, AngleFarOutsideOneTurnIsWrappedNotLoopedOn) {
    const float cases[][2] = {{1e30f, 0}, {-1e30f, 0}, {45, 1e30f}, {3e7f, -2e9f}, {725, 0}};
    for (const auto &c : cases) {
        hang(c[0], 100, c[1], {});
        for (int f = 0; f < 3; f++) frame(f, ".");
        if (world.hooked) {
            EXPECT_GE(world.ropeang, 0) << c[0] << " " << c[1];
            EXPECT_LT(world.ropeang, 360) << c[0] << " " << c[1];
        }
    }
}
