// The bot's planner on small worlds built in memory: it takes the obvious
// shot when there is one, presses fire only where the rules let a weapon
// go (crate held, not in RopeRace, flight or target walls done), plays the
// same keys again for the same seed, and its keys replay to the outcome it
// planned.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bot/bot_plan.h"
#include "bot/bot_world.h"
#include "game/game.h"
#include "console/commands.h"
#include "map/map.h"
#include "mapgen_lib/mapgen.h"
#include "ui/ui_bots.h"
#include "record/program_world.h"
#include "support/world_fixture.h"

namespace {

struct SmallWorld {
    std::vector<MapElement> walls;
    Map map{};

    // A room: floor at y 100, ceiling at y 380, walls at x -400 and 400,
    // water below.
    explicit SmallWorld(int gametype, std::vector<MapElement> extra = {}) {
        walls = {{MAP_WALL, -400, 100, 400, 100},
                 {MAP_WALL, -400, 380, 400, 380},
                 {MAP_WALL, -400, 100, -400, 380},
                 {MAP_WALL, 400, 100, 400, 380}};
        walls.insert(walls.end(), extra.begin(), extra.end());
        map.elementCount = (int)walls.size();
        map.elements = walls.data();
        for (const MapElement &e : walls)
            if (e.kind == MAP_TARGET) map.targetCount++;
        map.areaLeft = -390;
        map.areaRight = 390;
        map.areaBottom = 110;
        map.areaTop = 370;
        map.loaded = 1;
        world = world_inGame(&map, 10);
        world.gametype = gametype;
        world.doTheJob = 1;
        world.turn = 0;
        world.turnBall = 0;
        world.frame = 0;
    }
    ~SmallWorld() { world.map = nullptr; }

    void ball(int p, int b, float x, float y, int health = 100) {
        world.players[p].used = 1;
        world.players[p].inGame = 1;
        Ball &o = world.players[p].balls[b];
        o.alive = 1;
        o.health = health;
        o.x = x;
        o.y = y;
    }
    void crate(int x, int y, int type) {
        world.dropPos[0] = x;
        world.dropPos[1] = y;
        world.dropType = type;
    }
};

// Replays keys from the current world as the turn driver would and checks
// every frame that presses fire on the rope: the rules must let it fire.
// Returns the number of frames in which a weapon left the rope.
int replayChecked(const std::vector<std::string> &keys, std::string *why) {
    botturn_begin(world);
    int fired = 0;
    for (int f = 0; f < GAME_MAX_FRAMES; f++) {
        const char *k = f < (int)keys.size() ? keys[f].c_str() : ".";
        bool hookedBefore = world.hooked;
        // The first frame resets the turn: the crate is in the world then.
        bool crateHeld = f > 0 && world.drop == 0;
        bool unlocked = world.gametype != 4 && (world.gametype != 2 || world.walls2go == 0) &&
                        (world.gametype != 1 || world.flight);
        int activeBefore = world.weap[0].active;
        int escapeBefore = world.escape;
        if (hookedBefore && std::strchr(k, 'E') && !(crateHeld && unlocked) && why->empty())
            *why = "fire pressed at frame " + std::to_string(f) + " (crate held " + std::to_string(crateHeld) +
                   ", unlocked " + std::to_string(unlocked) + ")";
        int over = botturn_frame(world, k);
        if (!activeBefore && escapeBefore == 0 && world.escape != 0) fired++;
        if (over) break;
    }
    return fired;
}

int teamHealth(int p) {
    int h = 0;
    for (int b = 0; b < GAME_BALLS; b++) {
        const Ball &o = world.players[p].balls[b];
        if (o.alive) h += o.y < 0 ? 0 : o.health;
    }
    return h;
}

TEST(BotPlanner, TakesTheObviousShot) {
    // The crate lies where the bot stands and the target stands in the open
    // a little to the right, under the same ceiling.
    for (int level : {BOT_EASY, BOT_NORMAL, BOT_HARD}) {
        SmallWorld w(0);
        w.ball(0, 0, -80, 110);
        w.ball(1, 0, 80, 110);
        w.crate(-80, 110, 0);
        BotWorld start;
        botworld_take(&start);
        BotPlannerConfig cfg;
        cfg.level = level;
        cfg.seed = 7;
        cfg.budgetMs = 1e9; // the choice, not the clock: a slow build plans as far
        BotChoice c = bot_plan(cfg, 0);
        SCOPED_TRACE(std::string(bot_levelName(level)) + ": " + bot_describe(c.plan));
        EXPECT_EQ(c.outcome.fired, 1);
        EXPECT_GT(c.outcome.damageDealt, 10);
        // The world is as it was before planning.
        std::string what;
        EXPECT_TRUE(world_same(start, world, &what)) << what;
        // Its keys, played for real, do what was planned.
        std::string why;
        EXPECT_EQ(replayChecked(c.keys, &why), 1);
        EXPECT_EQ(why, "");
        EXPECT_EQ(teamHealth(1), 100 - c.outcome.damageDealt);
    }
}

TEST(BotPlanner, NeverStandsStillWhenItCanGetSomewhere) {
    // Nothing to shoot: the crate lies out of reach outside the room and the
    // enemy at its far end. Whatever the level, the turn ends elsewhere,
    // nearer the enemy.
    for (int level : {BOT_EASY, BOT_NORMAL, BOT_HARD}) {
        SmallWorld w(0);
        w.ball(0, 0, -330, 110);
        w.ball(1, 0, 340, 110);
        w.crate(3000, 110, 0);
        BotPlannerConfig cfg;
        cfg.level = level;
        cfg.seed = 3;
        BotChoice c = bot_plan(cfg, 0);
        SCOPED_TRACE(std::string(bot_levelName(level)) + ": " + bot_describe(c.plan));
        EXPECT_EQ(c.outcome.moved, 1);
        EXPECT_EQ(c.outcome.lost, 0);
        // Its keys, played for real, take the ball towards the enemy.
        std::string why;
        replayChecked(c.keys, &why);
        EXPECT_GT(world.players[0].balls[0].x, -330 + 6);
    }
}

TEST(BotPlanner, FiresOnlyWhereTheRulesAllowIt) {
    struct Case {
        const char *name;
        int gametype;
        int crateX, crateY;
        bool targets;
    } cases[] = {
        {"crate out of reach", 0, 5000, 5000, false},
        {"RopeRace", 4, -80, 110, false},
        {"FlyVarlop, crate at hand", 1, -80, 110, false},
        {"WxW, crate at hand, target walls far", 2, -80, 110, true},
        {"Proper, crate at hand", 3, -80, 110, false},
    };
    for (const Case &k : cases) {
        for (int level : {BOT_EASY, BOT_HARD}) {
            SCOPED_TRACE(std::string(k.name) + ", " + bot_levelName(level));
            std::vector<MapElement> extra;
            if (k.targets) extra = {{MAP_TARGET, 2000, 2000, 2100, 2000}, {MAP_TARGET, -2000, 2000, -2100, 2000}};
            SmallWorld w(k.gametype, extra);
            w.ball(0, 0, -80, 110);
            w.ball(1, 0, 80, 110);
            w.crate(k.crateX, k.crateY, 2);
            BotPlannerConfig cfg;
            cfg.level = level;
            cfg.seed = 3;
            BotChoice c = bot_plan(cfg, 1);
            std::string why;
            int fired = replayChecked(c.keys, &why);
            EXPECT_EQ(why, "");
            if (k.gametype == 4 || k.crateX == 5000 || k.targets) {
                EXPECT_EQ(fired, 0);
            }
            EXPECT_EQ(fired, c.outcome.fired);
        }
    }
}

TEST(BotPlanner, SameSeedSameKeys) {
    // Also with the work shared among worker threads, each on its own copy
    // of the world: the choice does not depend on who tried which plan.
    std::vector<std::string> first;
    for (int run = 0; run < 3; run++) {
        SmallWorld w(0);
        w.ball(0, 0, -80, 110);
        w.ball(1, 0, 80, 110);
        w.ball(1, 1, 250, 110);
        w.crate(200, 250, 1);
        BotPlannerConfig cfg;
        cfg.level = BOT_NORMAL;
        cfg.seed = 42;
        cfg.budgetMs = 1e9; // never cut short by the clock
        cfg.workers = run == 2 ? 3 : 1;
        BotChoice c = bot_plan(cfg, 5);
        if (run == 0)
            first = c.keys;
        else
            EXPECT_EQ(first, c.keys);
    }
}

TEST(BotPlanner, OutOfTimeItPlaysTheBestPlanSoFar) {
    // A budget that leaves no time for any plan (a nanosecond: less than
    // the chosen plan, played in full, takes on any machine): no candidate
    // is tried, alone or with worker threads, and the bot does nothing
    // rather than keep planning. On the dense map, too, where every frame
    // has thousands of walls near.
    std::string dense = mapgen::dense(2);
    Map denseMap;
    ASSERT_EQ(map_parse(dense.data(), dense.size(), &denseMap), MAP_OK);
    for (int onDense : {0, 1})
        for (int workers : {1, 3}) {
            SCOPED_TRACE(std::string(onDense ? "dense" : "room") + ", workers " + std::to_string(workers));
            SmallWorld w(0);
            w.ball(0, 0, -80, 110);
            w.ball(1, 0, 80, 110);
            w.crate(-80, 110, 0);
            if (onDense) {
                world.map = &denseMap;
                w.ball(0, 0, (float)denseMap.spawns[0].x, (float)denseMap.spawns[0].y);
                w.ball(1, 0, (float)denseMap.spawns[5].x, (float)denseMap.spawns[5].y);
            }
            BotPlannerConfig cfg;
            cfg.level = BOT_HARD;
            cfg.budgetMs = 1e-6;
            cfg.workers = workers;
            BotChoice c = bot_plan(cfg, 0);
            EXPECT_EQ(c.candidates, 0);
            EXPECT_EQ(c.plan.moves, 0);
            EXPECT_EQ(c.plan.fireFrame, -1);
            // The keys still cover the whole turn, which ends.
            ASSERT_FALSE(c.keys.empty());
            botturn_begin(world);
            int over = 0;
            for (const std::string &k : c.keys) over = botturn_frame(world, k.c_str());
            EXPECT_EQ(over, 1);
        }
    world.map = nullptr;
    map_release(&denseMap);
}

TEST(BotPlanner, AStillPlayerNeverMoves) {
    SmallWorld w(0);
    w.ball(0, 0, -80, 110);
    w.ball(1, 0, 80, 110);
    w.crate(-80, 110, 0);
    BotPlannerConfig cfg;
    cfg.level = BOT_STILL;
    BotChoice c = bot_plan(cfg, 0);
    for (const std::string &k : c.keys) EXPECT_EQ(k, ".");
}

TEST(BotPlanner, LevelsAndKeys) {
    EXPECT_EQ(bot_parseLevel("easy"), BOT_EASY);
    EXPECT_EQ(bot_parseLevel("normal"), BOT_NORMAL);
    EXPECT_EQ(bot_parseLevel("hard"), BOT_HARD);
    EXPECT_EQ(bot_parseLevel("still"), BOT_STILL);
    EXPECT_EQ(bot_parseLevel("Hard"), -1);
    EXPECT_EQ(bot_parseLevel(""), -1);
    char out[8];
    botturn_cleanKeys("ESRLDU3", out);
    EXPECT_STREQ(out, "UDLR3SE");
    botturn_cleanKeys("xyz", out);
    EXPECT_STREQ(out, ".");
    botturn_cleanKeys("51", out);
    EXPECT_STREQ(out, "1");
}

TEST(BotMenuFields, TypedValuesAreKeptOnlyWhenTheBotsUnderstandThem) {
    struct Case {
        int field;
        const char *typed;
        int bots;
        const char *level;
    } cases[] = {
        {0, "3", 3, "normal"}, {0, "9", 3, "normal"}, {0, "x", 3, "normal"}, {0, "0", 0, "normal"},
        {1, "hard", 0, "hard"}, {1, "superb", 0, "hard"}, {1, "easy", 0, "easy"},
    };
    ui_bots = 0;
    std::strcpy(ui_botLevel, "normal");
    ui_botsCheckout();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        const EditField &f = ui_editsBots[k.field];
        ASSERT_EQ(ui_botsClick((f.left + f.right) / 2, (f.bottom + f.top) / 2), 1);
        for (int i = 0; i < 8; i++) ui_botsKey(8);  // backspace
        // Each key's press, then the text the keyboard made of it.
        for (const char *c = k.typed; *c; c++) {
            char one[2] = {*c, 0};
            ui_botsKey(*c);
            ui_botsText(one);
        }
        ui_botsKey(13);
        EXPECT_EQ(ui_activeEditBots, -1);
        EXPECT_EQ(ui_bots, k.bots);
        EXPECT_STREQ(ui_botLevel, k.level);
    }
    // A click elsewhere takes no field and leaves the values.
    EXPECT_EQ(ui_botsClick(5, 5), 0);
    EXPECT_EQ(ui_bots, 0);
}

TEST(BotMenuFields, PracticeWithBotsIsAHostedGameWithARecordPerBot) {
    int players = commands_sv_max_players;
    ui_bots = 0;
    EXPECT_EQ(ui_botsBeforeStart(2), 2);  // no bots: a plain practice game
    EXPECT_EQ(ui_botsBeforeStart(1), 1);
    ui_bots = 3;
    EXPECT_EQ(ui_botsBeforeStart(2), 1);
    EXPECT_EQ(commands_sv_max_players, 4);
    commands_sv_max_players = 6;
    EXPECT_EQ(ui_botsBeforeStart(1), 1);  // hosting keeps its player count
    EXPECT_EQ(commands_sv_max_players, 6);
    ui_bots = 0;
    commands_sv_max_players = players;
}

} // namespace
