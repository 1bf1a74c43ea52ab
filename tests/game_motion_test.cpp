// Ball motion and collisions: free fall onto walls, corners, slopes, the
// one-sided wall tests, ball against ball, the water, and the numeric
// helpers and segment crossing they use.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"
#include "client/game_events.h"
#include "support/world_fixture.h"
#include "record/program_world.h"

namespace {

void useWalls(std::vector<MapElement> v) {
    world_useWalls(std::move(v));
}

// A fresh world with ball (0, 0) in play and its turn.
Ball &freshWorld(float x, float y) {
    return world_fresh(x, y);
}

Ball &addBall(int p, int q, float x, float y) {
    return world_addBall(p, q, x, y);
}

} // namespace

TEST(GameNumbers, AnglesUseSinglePrecisionPi) {
    EXPECT_EQ(misc_deg2rad(180.0f), 3.1415927f);
    EXPECT_EQ(misc_rad2deg(3.1415927f), 180.0f);
    EXPECT_NE(std::cos((double)misc_deg2rad(90.0f)), 0.0); // why a vertical rope is special-cased
}

TEST(GameNumbers, MinMaxLimitKeepsBoundsAndInside) {
    struct {
        float in, out;
    } cases[] = {{-90, -90}, {-91, -90}, {90, 90}, {95, 90}, {12.5f, 12.5f}};
    for (auto &c : cases) {
        float v = c.in;
        misc_minMaxLimit(&v, -90, 90);
        EXPECT_EQ(v, c.out) << c.in;
    }
}

TEST(GameSegments, CrossingPointsAndRefusals) {
    float x = 0, y = 0;
    EXPECT_EQ(misc_segmentsIntersect(0, 0, 10, 10, 0, 10, 10, 0, &x, &y), 1);
    EXPECT_FLOAT_EQ(x, 5);
    EXPECT_FLOAT_EQ(y, 5);

    // A vertical rope against a horizontal wall: the point straight above.
    EXPECT_EQ(misc_segmentsIntersect(3, 0, 3, 50, -10, 40, 10, 40, &x, &y), 1);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 40);

    // A horizontal rope against a vertical wall.
    EXPECT_EQ(misc_segmentsIntersect(0, 7, 50, 7, 20, 0, 20, 30, &x, &y), 1);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 7);

    // Overlapping collinear segments have no single crossing.
    EXPECT_EQ(misc_segmentsIntersect(0, 0, 10, 0, 5, 0, 15, 0, &x, &y), 0);
    EXPECT_EQ(misc_segmentsIntersect(0, 0, 10, 10, 5, 5, 15, 15, &x, &y), 0);
    // Both vertical.
    EXPECT_EQ(misc_segmentsIntersect(0, 0, 0, 10, 0, 5, 0, 15, &x, &y), 0);
    // Parallel, apart; disjoint boxes; crossing lines but not segments.
    EXPECT_EQ(misc_segmentsIntersect(0, 0, 10, 10, 0, 1, 10, 11, &x, &y), 0);
    EXPECT_EQ(misc_segmentsIntersect(0, 0, 1, 1, 5, 5, 6, 7, &x, &y), 0);
    EXPECT_EQ(misc_segmentsIntersect(0, 0, 10, 0, 4, 1, 6, 10, &x, &y), 0);

    // An end point of the wall on the rope's line: the boxes decide.
    EXPECT_EQ(misc_segmentsIntersect(0, 0, 10, 0, 5, 0, 5, 10, &x, &y), 1);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 0);
}

namespace {
// The sounds the last frame reported, in order.
std::vector<int> soundsOfFrame() {
    std::vector<int> v;
    for (int i = 0; i < game_events.count; i++)
        if (game_events.list[i].kind == GAME_EVENT_SOUND) v.push_back(game_events.list[i].what);
    return v;
}
} // namespace

// The step plays nothing itself: it reports each sound, and the client's
// player turns it into the chunk the client loaded for it.
TEST(GameEvents, TheStepReportsItsSoundsAndTheClientPicksTheChunks) {
    Ball &b = freshWorld(0, 110);
    useWalls({{MAP_WALL, -100, 100, 100, 100}});
    world_frame(0, ".");
    world_frame(1, "RE");  // resting: the jump
    EXPECT_EQ(soundsOfFrame(), std::vector<int>{GAME_SOUND_JUMP});
    EXPECT_EQ(game_events.list[0].frame, world.frame.load());
    b.x = 500;  // far off the floor, over the water
    b.y = 1;
    b.vy = -100;
    world_frame(2, ".");
    EXPECT_EQ(soundsOfFrame(), std::vector<int>{GAME_SOUND_WATER});
    world_frame(3, ".");
    EXPECT_TRUE(soundsOfFrame().empty());  // once, when it goes under

    Mix_Chunk *const chunk = reinterpret_cast<Mix_Chunk *>(&b);  // any distinct address
    client_sndJump = chunk;
    EXPECT_EQ(client_soundOf(GAME_SOUND_JUMP), chunk);
    EXPECT_EQ(client_soundOf(GAME_SOUND_WATER), client_sndWater);
    EXPECT_EQ(client_soundOf(GAME_SOUNDS), nullptr);
    client_sndJump = nullptr;
    // A landing hamster squeaks with one of the four.
    Mix_Chunk *squeaks[4];
    for (int i = 0; i < 4; i++) squeaks[i] = reinterpret_cast<Mix_Chunk *>(&world.players[i]);
    client_sndHamster1 = squeaks[0];
    client_sndHamster2 = squeaks[1];
    client_sndHamster3 = squeaks[2];
    client_sndHamster4 = squeaks[3];
    int heard[4] = {};
    for (int i = 0; i < 400; i++) {
        Mix_Chunk *c = client_soundOf(GAME_SOUND_SQUEAK);
        for (int k = 0; k < 4; k++) heard[k] += c == squeaks[k];
    }
    for (int k = 0; k < 4; k++) EXPECT_GT(heard[k], 0) << k;
    EXPECT_EQ(heard[0] + heard[1] + heard[2] + heard[3], 400);
    client_sndHamster1 = client_sndHamster2 = client_sndHamster3 = client_sndHamster4 = nullptr;
}

// More events than a frame can hold keep the first ones and count the rest.
TEST(GameEvents, AFullQueueKeepsTheFirstAndCountsTheLost) {
    freshWorld(0, 300);
    game_clearEvents(game_events);
    world.weap[0].active = 1;
    world.weap[0].x = 0;
    world.weap[0].y = 300;
    for (int i = 0; i < GAME_EVENTS_MAX + 7; i++) {
        world.weap[0].active = 1;
        boom(world, game_events, 10, 0);
    }
    EXPECT_EQ(game_events.count, GAME_EVENTS_MAX);
    EXPECT_EQ(game_events.lost, 7);
    game_clearEvents(game_events);
    EXPECT_EQ(game_events.count, 0);
    EXPECT_EQ(game_events.lost, 0);
}

TEST(GameMotion, BallRestsOnHorizontalWallReportingContact) {
    Ball &b = freshWorld(0, 110);
    useWalls({{MAP_WALL, -100, 100, 100, 100}});
    for (int f = 0; f < 20; f++) {
        EXPECT_EQ(physics(world, game_events, 0, 0), 1) << f;
        EXPECT_EQ(b.y, 110.0f) << f;
        EXPECT_GE(b.vy, 0);
        EXPECT_LT(b.vy, 15);
    }
    // The second pass of the frame found nothing more.
    EXPECT_EQ(world.colIndex, -1);
}

TEST(GameMotion, FallingBallBouncesWithHalfSpeed) {
    Ball &b = freshWorld(0, 115);
    b.vy = -485; // -500 after gravity
    useWalls({{MAP_WALL, -100, 100, 100, 100}});
    EXPECT_EQ(physics(world, game_events, 0, 0), 1);
    EXPECT_EQ(b.y, 110.0f);
    EXPECT_EQ(b.vy, 250.0f);
}

TEST(GameMotion, BallCaughtByWallCornerBouncesAwayFromIt) {
    // Just beyond the right end of a floor: only the end point can catch it.
    Ball &b = freshWorld(6, 130);
    useWalls({{MAP_WALL, -100, 100, 0, 100}});
    int r = 0, f = 0;
    for (; f < 100 && r == 0; f++) r = physics(world, game_events, 0, 0);
    ASSERT_EQ(r, 1);
    float dist = std::sqrt(b.x * b.x + (b.y - 100) * (b.y - 100));
    EXPECT_NEAR(dist, 10.0f, 0.02f);
    EXPECT_GT(b.x, 0);
    // Reflected along the line from the corner to the centre: up and outwards.
    EXPECT_GT(b.vx, 0);
    EXPECT_GT(b.vy, 0);
}

TEST(GameMotion, WallTestsAreOneSidedInTime) {
    // Already inside the band before the frame: not pushed out.
    Ball &b = freshWorld(0, 105);
    useWalls({{MAP_WALL, -100, 100, 100, 100}});
    EXPECT_EQ(physics(world, game_events, 0, 0), 0);
    EXPECT_LT(b.y, 105);
}

TEST(GameMotion, VerticalWallsPushOutAndReverse) {
    Ball &b = freshWorld(15, 150);
    b.vx = -500;
    useWalls({{MAP_WALL, 0, 100, 0, 200}});
    EXPECT_EQ(physics(world, game_events, 0, 0), 1);
    EXPECT_EQ(b.x, 10.0f);
    EXPECT_EQ(b.vx, 250.0f);

    Ball &c = freshWorld(-15, 150);
    c.vx = 500;
    useWalls({{MAP_WALL, 0, 200, 0, 100}});
    EXPECT_EQ(physics(world, game_events, 0, 0), 1);
    EXPECT_EQ(c.x, -10.0f);
    EXPECT_EQ(c.vx, -250.0f);
}

TEST(GameMotion, SlopedWallReflectsOnItsLine) {
    // A 45 degree slope y = x + 100; a ball falling straight down onto it
    // leaves to the left, at half speed.
    Ball &b = freshWorld(50, 170);
    b.vy = -400;
    useWalls({{MAP_WALL, 0, 100, 100, 200}});
    EXPECT_EQ(physics(world, game_events, 0, 0), 1);
    EXPECT_NEAR(b.y, 50 + 100 + 10 * std::sqrt(2.0f) + 1, 0.01);
    EXPECT_NEAR(b.vx, -207.5f, 0.05);
    EXPECT_NEAR(b.vy, 0.0f, 0.05);

    // From below the underside damps by a half too.
    Ball &c = freshWorld(50, 130);
    c.vy = 400;
    useWalls({{MAP_WALL, 0, 100, 100, 200}});
    EXPECT_EQ(physics(world, game_events, 0, 0), 1);
    EXPECT_LT(c.y - c.x, 100 - 10 * std::sqrt(2.0f));
    EXPECT_NEAR(c.vx, 192.5f, 0.05);
}

TEST(GameMotion, TestOnlyCollisionChangesNothingButReports) {
    freshWorld(0, 0);
    useWalls({{MAP_WALL, -100, 100, 100, 100}, {MAP_TARGET, -5, 50, 5, 50}});
    float x = 0, y = 59, vx = 3, vy = -100;
    EXPECT_EQ(colisions(world, &x, &y, &vx, &vy, 0, 61, 10, 0.5f, 1), 1);
    EXPECT_EQ(world.colIndex, 1);
    EXPECT_EQ(y, 59);
    EXPECT_EQ(vx, 3);
    EXPECT_EQ(vy, -100);
    EXPECT_EQ(colisions(world, &x, &y, &vx, &vy, 0, 59, 10, 0.5f, 1), 0);
    EXPECT_EQ(world.colIndex, -1);
}

TEST(GameBalls, TouchAtExactlyTwentyNotAHairFurther) {
    freshWorld(0, 300);
    addBall(1, 0, 20, 300);
    EXPECT_EQ(checkBall2ballColisions(world, 0, 0, 1, 0), 1);
    world.players[1].balls[0].x = std::nextafter(20.0f, 21.0f);
    EXPECT_EQ(checkBall2ballColisions(world, 0, 0, 1, 0), 0);
    EXPECT_EQ(ball2ballColisions(world, 0, 0, 1, 0), 0);
}

TEST(GameBalls, ContactExchangesVelocityAlongCentresAndSeparates) {
    Ball &p = freshWorld(0, 300);
    Ball &q = addBall(1, 0, 12, 300);
    p.vx = 100;
    EXPECT_EQ(ball2ballColisions(world, 0, 0, 1, 0), 1);
    EXPECT_FLOAT_EQ(p.vx, 0);
    EXPECT_FLOAT_EQ(q.vx, 100);
    EXPECT_FLOAT_EQ(q.x, 12); // the other ball stays
    EXPECT_FLOAT_EQ(q.x - p.x, 20);
}

TEST(GameBalls, BallsOnTheSamePointSeparateAlongX) {
    Ball &p = freshWorld(40, 300);
    Ball &q = addBall(1, 0, 40, 300);
    p.vx = 30;
    p.vy = -7;
    EXPECT_EQ(ball2ballColisions(world, 0, 0, 1, 0), 1);
    EXPECT_TRUE(std::isfinite(p.vx) && std::isfinite(p.vy) && std::isfinite(q.vx) && std::isfinite(q.vy));
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 300);
    EXPECT_EQ(q.vx, 30);
    EXPECT_EQ(p.vx, 0);
}

TEST(GameBalls, PhysicsReportsBallContactOverWallContact) {
    freshWorld(0, 110);
    useWalls({{MAP_WALL, -100, 100, 100, 100}});
    addBall(1, 0, 15, 110);
    EXPECT_EQ(physics(world, game_events, 0, 0), 2);
}

TEST(GameBalls, SpectatorsBallsTakeNoPart) {
    Ball &b = freshWorld(0, 300);
    addBall(1, 0, 10, 300);
    world.players[1].inGame = 0; // a spectator, its ball still marked alive
    EXPECT_EQ(physics(world, game_events, 0, 0), 0);
    EXPECT_EQ(b.vx, 0);
}

TEST(GameWater, EntryKillsAtOnceAndTheBallSinksInTheEnd) {
    Ball &b = freshWorld(0, 0);
    // Exactly on the water line is not under water: plain gravity.
    EXPECT_EQ(physics(world, game_events, 0, 0), 0);
    EXPECT_EQ(b.vy, -15);
    EXPECT_EQ(b.health, 0);
    EXPECT_EQ(b.waterTime, 1); // the sound is played only when this was 0
    EXPECT_EQ(world.preparetoend, 1);
    EXPECT_EQ(world.roperep, 1);

    float lowest = b.y;
    int surfaced = 0;
    for (int f = 0; f < 100; f++) {
        physics(world, game_events, 0, 0);
        if (b.y < lowest) lowest = b.y;
        if (b.y >= 0) surfaced = 1;
    }
    EXPECT_GT(b.waterTime, 1);
    EXPECT_LE(b.waterTime, 101); // counts only the frames spent under water
    EXPECT_TRUE(surfaced); // buoyancy lifted it again: it bobs
    for (int f = 0; f < 600; f++) physics(world, game_events, 0, 0);
    EXPECT_LT(b.y, lowest); // buoyancy used up: it sinks
    EXPECT_EQ(b.vy, -100);
    EXPECT_EQ(b.health, 0);
}

TEST(GameWater, AnotherBallInTheWaterDoesNotEndTheTurn) {
    freshWorld(0, 300);
    Ball &o = addBall(1, 0, 200, 0.1f);
    EXPECT_EQ(physics(world, game_events, 1, 0), 0);
    EXPECT_EQ(o.health, 0);
    EXPECT_EQ(world.preparetoend, 0);
}
