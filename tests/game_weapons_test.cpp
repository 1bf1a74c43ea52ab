// Weapons through the frame step: when firing is allowed, each type's fuse,
// blast and contact rules, the thrower's half second of safety, the cluster
// fan, the hamster releases, the blast table, falling damage and the crate.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"
#include "support/world_fixture.h"
#include "record/program_world.h"

namespace {

int frameNo;

void useWalls(std::vector<MapElement> v) {
    world_useWalls(std::move(v));
}

Ball &freshWorld(float x, float y) {
    Ball &b = world_fresh(x, y);
    useWalls({{MAP_WALL, -500, 100, 500, 100}});
    world.fall = 1;
    prepareTurn(world);
    world.drop = 0;
    frameNo = 0;
    return b;
}

Ball &addBall(int p, int q, float x, float y) {
    return world_addBall(p, q, x, y);
}

// The thrower hangs still on a rope, 200 above the floor.
Ball &hangingThrower(int type, float x = 0) {
    Ball &b = freshWorld(x, 300);
    world.dropType = type;
    world.rope = world.hooked = 1;
    world.hookPos[0] = x;
    world.hookPos[1] = 400;
    world.ropeang = 90;
    world.ropelen = 100;
    world.omega = 0;
    return b;
}

// One frame as the turn driver runs it: the frame step, then the escape count.
void step(const char *keys) {
    world_frame(frameNo, keys);
    frameNo++;
    if (world.escape != 0) world.escape++;
}

// Frames until slot 0 explodes (its picture starts), at most limit.
int framesUntilBoom(int slot, int limit) {
    for (int n = 1; n <= limit; n++) {
        step(".");
        if (world.weap[slot].boomTime != 0) return n;
    }
    return -1;
}

} // namespace

TEST(GameFiring, OnlyFromTheRopeOnceTheCrateIsTakenAndTheRulesAllow) {
    struct {
        const char *what;
        int hooked, drop, slotBusy, escape, gametype, walls2go, flight;
        const char *keys;
        int fires;
    } cases[] = {
        {"allowed", 1, 0, 0, 0, 0, 0, 0, "E", 1},
        {"no fire key", 1, 0, 0, 0, 0, 0, 0, "U", 0},
        {"not hooked", 0, 0, 0, 0, 0, 0, 0, "E", 0},
        {"crate not taken", 1, 1, 0, 0, 0, 0, 0, "E", 0},
        {"slot busy", 1, 0, 1, 0, 0, 0, 0, "E", 0},
        {"fired already", 1, 0, 0, 7, 0, 0, 0, "E", 0},
        {"rope race", 1, 0, 0, 0, 4, 0, 0, "E", 0},
        {"WxW walls left", 1, 0, 0, 0, 2, 1, 0, "E", 0},
        {"WxW all walls", 1, 0, 0, 0, 2, 0, 0, "E", 1},
        {"FlyVarlop no flight", 1, 0, 0, 0, 1, 0, 0, "E", 0},
        {"FlyVarlop flight", 1, 0, 0, 0, 1, 0, 1, "E", 1},
    };
    for (auto &c : cases) {
        hangingThrower(1, 100);
        world.hooked = (unsigned char)c.hooked;
        world.rope = (unsigned char)c.hooked;
        world.drop = (unsigned char)c.drop;
        world.dropPos[0] = 5000;
        world.weap[0].active = c.slotBusy;
        world.weap[0].x = -400;
        world.weap[0].y = 5000;
        world.escape = c.escape;
        world.gametype = c.gametype;
        world.walls2go = c.walls2go;
        world.flight = (unsigned char)c.flight;
        world.flightSide = 1;
        misc_copy(world.keys[0], c.keys);
        doFrame(world, 0, game_events);
        int fired = !c.slotBusy && world.weap[0].active && world.escape == 1;
        EXPECT_EQ(fired, c.fires) << c.what;
    }
}

TEST(GameFiring, ThrownWeaponsTakeTheSwingVelocityDroppedOnesNone) {
    for (int type = 0; type < 6; type++) {
        Ball &b = hangingThrower(type);
        world.omega = 2; // swinging right through the bottom
        step("E");
        ASSERT_EQ(world.weap[0].active, 1) << type;
        if (type == 2 || type == 4) {
            EXPECT_EQ(world.weap[0].vx, 0) << type; // only gravity acted since
        } else {
            EXPECT_GT(world.weap[0].vx, 100) << type;
        }
        (void)b;
    }
}

TEST(GameWeapons, GrenadeAndDynamiteBurstByFuseWithTheirRadius) {
    // Dropped by a thrower hanging still, each comes to rest on the floor
    // right below him and explodes when its fuse runs out; a victim on the
    // floor just inside the radius is hit, one just outside is not.
    struct {
        int type;
        const char *keys;
        int fuseFrames;
        float radius;
    } cases[] = {{1, "5E", 250, 70}, {1, "E", 150, 70}, {2, "E", 250, 75}};
    for (auto &c : cases) {
        hangingThrower(c.type);
        Ball &in = addBall(1, 0, -(c.radius - 0.5f), 110);
        Ball &out = addBall(1, 1, c.radius + 0.5f, 110);
        step(c.keys);
        int n = framesUntilBoom(0, 400);
        // The frame of firing counts: it explodes in the fuse's last frame.
        EXPECT_EQ(n + 1, c.fuseFrames) << "type " << c.type << " " << c.keys;
        EXPECT_EQ(world.weap[0].active, 0);
        EXPECT_NEAR(world.weap[0].y, 105, 0.01);
        // Shocked by the blast (one motion step has passed since).
        EXPECT_EQ(in.hurtTime, 4) << "type " << c.type;
        EXPECT_EQ(out.hurtTime, 0) << "type " << c.type;
    }
}

TEST(GameWeapons, FuseLengthsOfHamsterBeeAndShortGrenade) {
    struct {
        int type;
        const char *keys;
        int fuseFrames;
    } cases[] = {{4, "E", 250}, {5, "2E", 100}, {5, "E", 150}, {1, "1E", 50}};
    for (auto &c : cases) {
        hangingThrower(c.type);
        useWalls({{MAP_WALL, -5000, 100, 5000, 100}});
        world.omega = c.type == 5 ? 1 : 0; // the bee flies off level, away from the thrower
        step(c.keys);
        int n = framesUntilBoom(0, 400);
        EXPECT_EQ(n + 1, c.fuseFrames) << "type " << c.type << " " << c.keys;
    }
}

TEST(GameWeapons, BazookaBurstsOnTheFirstWallItTouches) {
    hangingThrower(0);
    world.wind = 50;
    step("E");
    int n = framesUntilBoom(0, 100);
    EXPECT_GT(n, 0);
    EXPECT_NEAR(world.weap[0].y, 105, 0.01);
    EXPECT_GT(world.weap[0].x, 0); // the wind drifted it right
}

TEST(GameWeapons, BazookaBurstsOnTouchingAnotherBall) {
    hangingThrower(0);
    Ball &v = addBall(1, 0, 0, 110);
    step("E");
    int n = framesUntilBoom(0, 100);
    EXPECT_GT(n, 0);
    EXPECT_GT(world.weap[0].y, 106); // on the victim, before the floor
    EXPECT_LT(v.health, 100);
}

TEST(GameWeapons, ThrowerIsSafeFromHisOwnProjectileFor24Frames) {
    // A bee with no speed sits on the thrower's centre.
    Ball &b = hangingThrower(5);
    step("5E");
    for (int k = 1; k < 24; k++) {
        step(".");
        ASSERT_EQ(world.weap[0].active, 1) << k;
    }
    step("."); // the 25th frame counting the one of firing
    EXPECT_EQ(world.weap[0].active, 0);
    EXPECT_EQ(b.health, 100 - 39);
    EXPECT_EQ(world.preparetoend, 1);
    EXPECT_EQ(world.hooked, 0);
}

TEST(GameWeapons, ClusterBombBurstsSmallAndThrowsASymmetricFan) {
    hangingThrower(3);
    step("1E");
    int n = framesUntilBoom(0, 100);
    EXPECT_EQ(n + 1, 50);
    float cx = world.weap[0].x;
    for (int i = 1; i <= 4; i++) ASSERT_EQ(world.weap[i].active, 1) << i;
    // Already one frame of their own flight behind them.
    EXPECT_FLOAT_EQ(world.weap[1].vx, -75);
    EXPECT_FLOAT_EQ(world.weap[2].vx, -25);
    EXPECT_FLOAT_EQ(world.weap[3].vx, 25);
    EXPECT_FLOAT_EQ(world.weap[4].vx, 75);
    EXPECT_FLOAT_EQ(world.weap[1].vy, 335);
    EXPECT_FLOAT_EQ(world.weap[2].vy, 370);
    EXPECT_FLOAT_EQ(world.weap[1].x - cx, cx - world.weap[4].x);
    EXPECT_FLOAT_EQ(world.weap[2].x - cx, cx - world.weap[3].x);
    EXPECT_EQ(world.weap[2].y, world.weap[3].y);
    // Each fragment bursts on its first wall contact.
    for (int f = 0; f < 200; f++) step(".");
    for (int i = 1; i <= 4; i++) {
        EXPECT_EQ(world.weap[i].active, 0) << i;
        EXPECT_NEAR(world.weap[i].y, 105, 0.01) << i;
    }
}

TEST(GameWeapons, BlastOfTheCentreBombReachesOnly25) {
    hangingThrower(3);
    Ball &in = addBall(1, 0, -24, 110);
    Ball &out = addBall(1, 1, 30, 110);
    step("1E");
    // Just before the fuse runs out, move the victims next to the bomb.
    for (int k = 1; k < 49; k++) step(".");
    in.x = world.weap[0].x - 24;
    in.y = world.weap[0].y;
    out.x = world.weap[0].x + 26;
    out.y = world.weap[0].y;
    in.hurtTime = out.hurtTime = 0;
    step(".");
    EXPECT_GT(in.hurtTime, 0);
    EXPECT_EQ(out.hurtTime, 0);
}

TEST(GameWeapons, HamstersLeaveAtZero25And50AndHopAlong) {
    hangingThrower(4);
    step("E");
    EXPECT_EQ(world.weap[0].active, 1);
    EXPECT_EQ(world.weap[1].active, 0);
    for (int k = 1; k < 24; k++) step(".");
    EXPECT_EQ(world.weap[1].active, 0);
    step("."); // world.escape is 25 in this frame
    EXPECT_EQ(world.weap[1].active, 1);
    EXPECT_EQ(world.weap[2].active, 0);
    for (int k = 25; k < 49; k++) step(".");
    EXPECT_EQ(world.weap[2].active, 0);
    step(".");
    EXPECT_EQ(world.weap[2].active, 1);
    EXPECT_EQ(world.weap[2].fuse, 249);
    // The first one has reached the floor long since and hops left (the thrower's vx was 0).
    EXPECT_LT(world.weap[0].x, -5);
    EXPECT_GE(world.weap[0].y, 110 - 0.01);
}

TEST(GameWeapons, HamsterBurstsOnTheFirstBallInOrderAndBothMayBeHurt) {
    hangingThrower(4);
    Ball &a = addBall(1, 0, -60, 110);
    Ball &c = addBall(2, 0, -60, 130);
    step("E");
    int n = framesUntilBoom(0, 250);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 249); // by contact, not by its fuse
    EXPECT_GT(a.hurtTime, 0);
    EXPECT_GT(c.hurtTime, 0);
}

TEST(GameWeapons, ProjectileInTheWaterIsLostWithoutBlast) {
    Ball &b = hangingThrower(1);
    useWalls({});
    step("5E");
    for (int f = 0; f < 100 && world.weap[0].active; f++) step(".");
    EXPECT_EQ(world.weap[0].active, 0);
    EXPECT_EQ(world.weap[0].fuse, 0);
    EXPECT_EQ(world.weap[0].boomTime, 0);
    EXPECT_EQ(b.health, 100);
}

TEST(GameWeapons, BlastDamageTableAtCentreAndHalfRadius) {
    struct {
        float radius;
        int centre, half;
    } cases[] = {{75, 45, 32}, {70, 42, 30}, {65, 39, 28}, {50, 30, 21}, {25, 15, 10}};
    for (auto &c : cases) {
        freshWorld(2000, 2000);
        Ball &v = addBall(1, 0, 0, 500);
        Ball &h = addBall(1, 1, 300 + c.radius / 2, 500);
        for (int s = 0; s < 2; s++) {
            Weapon &w = world.weap[s];
            w.active = 1;
            w.x = s == 0 ? 0 : 300;
            w.y = 500;
        }
        boom(world, game_events, c.radius, 0);
        boom(world, game_events, c.radius, 1);
        EXPECT_EQ(100 - v.health, c.centre) << c.radius;
        EXPECT_EQ(100 - h.health, c.half) << c.radius;
        EXPECT_GT(h.vx, 0); // thrown away from the blast
        EXPECT_GT(v.vy, 0); // and always upward
        EXPECT_EQ(v.vx, 0); // at the very centre there is no side to throw it to
        EXPECT_EQ(world.weap[0].active, 0);
        EXPECT_EQ(world.weap[0].boomTime, 1);
    }
}

TEST(GameWeapons, BoomOfAnEmptySlotHurtsNobody) {
    freshWorld(0, 500);
    Ball &v = addBall(1, 0, 0, 500);
    boom(world, game_events, 75, 0);
    EXPECT_EQ(v.health, 100);
    EXPECT_EQ(world.weap[0].boomTime, 0);
}

TEST(GameWeapons, HealthNeverGoesBelowZero) {
    freshWorld(2000, 2000);
    Ball &v = addBall(1, 0, 0, 500);
    v.health = 10;
    world.weap[0].active = 1;
    world.weap[0].y = 500;
    boom(world, game_events, 75, 0);
    EXPECT_EQ(v.health, 0);
}

TEST(GameFalling, HardLandingHurtsAndEndsTheTurnOnlyWhenSwitchedOn) {
    for (int fall = 0; fall < 2; fall++) {
        Ball &b = freshWorld(0, 115);
        world.fall = fall;
        b.vy = -1185; // -1200 after gravity; 600 after the bounce
        step(".");
        float speed = std::sqrt(b.vx * b.vx + b.vy * b.vy);
        EXPECT_FLOAT_EQ(speed, 600);
        EXPECT_EQ(b.health, fall ? 100 - (int)((600 - 265) * 0.125) : 100) << fall;
        EXPECT_EQ(world.preparetoend, fall) << fall;
    }
}

TEST(GameFalling, SoftLandingDoesNoHarm) {
    Ball &b = freshWorld(0, 115);
    b.vy = -515; // 265 after the bounce: not above the limit
    step(".");
    EXPECT_EQ(b.health, 100);
    EXPECT_EQ(world.preparetoend, 0);
}

TEST(GameFalling, NoFallingDamageWhileStillShockedByABlast) {
    struct {
        int hurt;
        int damaged;
    } cases[] = {{5, 0}, {2, 0}, {1, 1}, {0, 1}};
    for (auto &c : cases) {
        Ball &b = freshWorld(0, 115);
        b.hurtTime = c.hurt;
        b.vy = -1185;
        step(".");
        EXPECT_EQ(b.health < 100, c.damaged == 1) << c.hurt;
    }
}

TEST(GameFalling, OtherBallsAreHurtButDoNotEndTheTurn) {
    freshWorld(300, 300);
    Ball &o = addBall(1, 0, 0, 115);
    o.vy = -1185;
    step(".");
    EXPECT_LT(o.health, 100);
    EXPECT_EQ(world.preparetoend, 0);
}

TEST(GameCrate, PickedUpWithinTwentyAndHealsInProper) {
    for (int type = 0; type < 5; type++) {
        Ball &b = freshWorld(0, 110);
        world.gametype = type;
        world.drop = 1;
        world.dropType = 3;
        world.dropPos[0] = 19;
        world.dropPos[1] = 110;
        step(".");
        EXPECT_EQ(world.drop, 0) << type;
        EXPECT_EQ(b.health, type == 3 ? 120 : 100) << type;
        ASSERT_EQ(messagesCount, 1);
        EXPECT_STREQ(messages[0], "Picked up weapon: ^1Cluster Bomb^0.");
    }
    freshWorld(0, 110);
    world.drop = 1;
    world.dropPos[0] = 21;
    world.dropPos[1] = 110;
    step(".");
    EXPECT_EQ(world.drop, 1);
}

TEST(GameFuse, DigitsSetTheFuseAndSayItOnce) {
    freshWorld(0, 110);
    step("3");
    EXPECT_EQ(messagesCount, 0); // 3 is the fuse every turn starts with
    step("4");
    step("4");
    step("U1");
    ASSERT_EQ(messagesCount, 2);
    EXPECT_STREQ(messages[0], "Fuse time changed to 4");
    EXPECT_STREQ(messages[1], "Fuse time changed to 1");
    EXPECT_EQ(world.fuseTime, 1);
}

TEST(GameWeapons, SpectatorsBallsAreNotHurtByBlasts) {
    freshWorld(2000, 2000);
    Ball &v = addBall(1, 0, 10, 500);
    world.players[1].inGame = 0;
    world.weap[0].active = 1;
    world.weap[0].y = 500;
    boom(world, game_events, 75, 0);
    EXPECT_EQ(v.health, 100);
    EXPECT_EQ(v.hurtTime, 0);
}

TEST(GameAim, UpAndDownTogetherCancelAndTheAimIsClamped) {
    freshWorld(0, 110);
    world.aim = 12;
    step("UD");
    EXPECT_EQ(world.aim, 12);
    for (int i = 0; i < 40; i++) step("U");
    EXPECT_EQ(world.aim, 90);
    for (int i = 0; i < 70; i++) step("D");
    EXPECT_EQ(world.aim, -90);
    // With a rope out the keys no longer aim.
    world.rope = 1;
    step("U");
    EXPECT_EQ(world.aim, -90);
}

TEST(GameFalling, AbsurdSpeedsTakeAllHealthWithoutOverflow) {
    struct {
        float vy;
        int health;
    } cases[] = {{-3e38f, 0}, {-1e30f, 0}, {NAN, 100}};
    for (auto &c : cases) {
        Ball &b = freshWorld(0, 2000);
        b.vy = c.vy;
        b.vx = c.vy;
        EXPECT_EQ(fallingDamage(world, 0, 0), std::isnan(c.vy) ? 0 : 1);
        EXPECT_EQ(b.health, c.health);
    }
}
