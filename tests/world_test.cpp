// Two games in one process: Worlds stepped side by side, frame by frame, on
// different maps and turns, each send exactly what it sends when stepped
// alone, and copying a World and stepping the copy leaves the original as
// it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "game/game.h"
#include "map/map.h"
#include "record/apply.h"
#include "record/program_world.h"
#include "record/record.h"
#include "support/world_fixture.h"
#include "turnrun_lib/turnrun.h"

namespace {

// One own turn: the key strings it plays and the SECOND and SYNC bodies it
// hands over.
struct Turn {
    World world;
    std::vector<std::string> keys;
    std::vector<std::string> sent;
};

void readKeys(void *context, char (&keys)[8]) {
    const Turn &t = *static_cast<const Turn *>(context);
    int f = t.world.frame;
    misc_copy(keys, f < (int)t.keys.size() ? t.keys[f].c_str() : ".");
}

void onSecond(void *context, const World &w, int n) {
    Turn &t = *static_cast<Turn *>(context);
    char head[RECORD_BUFSIZE], snap[RECORD_BUFSIZE];
    TurnRecord rec;
    record_take(w, &rec);
    ASSERT_GE(record_secondHead(w, head, n), 0);
    ASSERT_GE(record_secondSnapshot(snap, &rec), 0);
    t.sent.push_back(std::string(head) + snap);
}

void onSync(void *context, const World &w) {
    Turn &t = *static_cast<Turn *>(context);
    char buf[RECORD_BUFSIZE];
    ASSERT_GE(record_sync(w, buf), 0);
    t.sent.push_back(buf);
}

// One frame of the turn; false once it is over.
bool step(Turn &t) {
    if (!t.world.doTheJob) return false;
    GameKeySource keys{readKeys, &t};
    GameTurnHooks hooks{onSecond, onSync, nullptr, &t};
    GameEvents events;
    game_step(t.world, &keys, events, &hooks);
    return t.world.doTheJob;
}

std::vector<std::string> alone(const Turn &start) {
    std::unique_ptr<Turn> t(new Turn(start));
    for (int guard = 0; step(*t) && guard < GAME_MAX_FRAMES + 10; guard++) {
    }
    return t->sent;
}

// The world a scenario sets up, with its own turn about to begin.
World startOf(const TurnScenario &s, Map *map) {
    turnrun_setup(s, map);
    World w = world;
    w.doTheJob = 1;
    return w;
}

TEST(TwoWorlds, SteppedSideBySideEachSendsWhatItSendsAlone) {
    // A: the golden turn on the islands map.
    std::string dir = std::string(TARNWICK_FIXTURES) + "/turns";
    TurnScenario sa;
    std::unique_ptr<Turn> a(new Turn);
    std::string err;
    ASSERT_EQ(turnrun_loadScenario((dir + "/golden.scn").c_str(), &sa, &err), 0) << err;
    ASSERT_EQ(turnrun_loadKeys((dir + "/golden.keys").c_str(), &a->keys, &err), 0) << err;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    Map *islands = map_load(sa.map, 1);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_NE(islands, nullptr);
    a->world = startOf(sa, islands);

    // B: blue's turn in a box of walls, with another game type, wind and
    // time: aim up, rope to the ceiling, swing and pump.
    Map *box = world_wallsMap({{MAP_WALL, -600, 0, 600, 0},
                               {MAP_WALL, -600, 400, 600, 400},
                               {MAP_WALL, -600, 0, -600, 400},
                               {MAP_WALL, 600, 0, 600, 400},
                               {MAP_WALL, 100, 0, 300, 150}});
    TurnScenario sb;
    misc_copy(sb.map, "inline");
    sb.gametype = 3;
    sb.timelimit = 6;
    sb.wind = -70;
    sb.turn = 1;
    sb.dropX = 5000;
    sb.dropY = 5000;
    sb.used[0][0] = sb.used[1][0] = sb.used[1][1] = 1;
    sb.x[0][0] = 400, sb.y[0][0] = 12, sb.health[0][0] = 100;
    sb.x[1][0] = -300, sb.y[1][0] = 12, sb.health[1][0] = 100;
    sb.x[1][1] = -100, sb.y[1][1] = 12, sb.health[1][1] = 100;
    std::unique_ptr<Turn> b(new Turn);
    b->world = startOf(sb, box);
    for (int i = 0; i < 20; i++) b->keys.push_back("U");
    b->keys.push_back("RS");
    for (int i = 0; i < 300; i++) b->keys.push_back(i % 60 < 30 ? "RU" : "L");
    b->keys.push_back("S");

    const std::vector<std::string> aloneA = alone(*a), aloneB = alone(*b);
    ASSERT_GE(aloneA.size(), 3u);
    ASSERT_GE(aloneB.size(), 3u);
    EXPECT_NE(aloneA[1], aloneB[1]);
    EXPECT_EQ(aloneA.back().compare(0, 4, "SYNC"), 0);

    // Side by side, in two rhythms: one frame each, and two of B to one of A.
    for (int rhythm = 1; rhythm <= 2; rhythm++) {
        SCOPED_TRACE("frames of B per frame of A: " + std::to_string(rhythm));
        std::unique_ptr<Turn> x(new Turn(*a)), y(new Turn(*b));
        bool goA = true, goB = true;
        for (int guard = 0; (goA || goB) && guard < 2 * GAME_MAX_FRAMES; guard++) {
            if (goA) goA = step(*x);
            for (int i = 0; i < rhythm && goB; i++) goB = step(*y);
        }
        ASSERT_EQ(x->sent.size(), aloneA.size());
        ASSERT_EQ(y->sent.size(), aloneB.size());
        for (size_t i = 0; i < aloneA.size(); i++) EXPECT_EQ(x->sent[i], aloneA[i]) << "A, message " << i;
        for (size_t i = 0; i < aloneB.size(); i++) EXPECT_EQ(y->sent[i], aloneB[i]) << "B, message " << i;
    }

    // The starting worlds the copies came from are untouched.
    std::string what;
    World again = startOf(sb, box);
    EXPECT_TRUE(world_same(again, b->world, &what)) << what;
    world = World{};
    map_unload(islands);
}

TEST(WorldApply, TurnMessagesSetTheTurnOrLeaveTheWorldAsItWas) {
    struct Case {
        std::vector<const char *> lines;
        int gametype;
        int applied;
    } cases[] = {
        {{"TURN", "1", "2", "-40"}, 0, 1},
        {{"GO TURN", "1", "3", "100", "-250", "305", "4"}, 0, 1},
        {{"TURN", " 1", "0", "+7x"}, 3, 1},                      // blanks, sign, trailing text
        {{"TURN", "2", "0", "0"}, 0, 0},                         // a team not in the game
        {{"TURN", "6", "0", "0"}, 0, 0},                         // no such player
        {{"TURN", "1", "4", "0"}, 0, 0},                         // no such ball
        {{"TURN", "1", "0", "101"}, 0, 0},                       // wind out of range
        {{"TURN", "1", "0", "99999999999"}, 0, 0},               // beyond the int range
        {{"TURN", "1", "0", "5", "10", "20", "6"}, 0, 0},        // no such weapon
        {{"TURN", "1", "0", "5", "10", "20", "1"}, GAMETYPE_ROPERACE, 0},  // no crate in RopeRace
        {{"TURN", "1", "0"}, 0, 0},                              // cut short
    };
    for (const Case &c : cases) {
        std::unique_ptr<World> w(new World);
        w->gametype = c.gametype;
        w->players[0].used = w->players[1].used = 1;
        w->turn = 0;
        w->wind = 33;
        w->dropType = 2;
        std::unique_ptr<World> before(new World(*w));
        int r = record_applyTurn(*w, c.lines.data(), (int)c.lines.size());
        std::string what;
        SCOPED_TRACE(std::string(c.lines[0]) + " " + (c.lines.size() > 3 ? c.lines[3] : ""));
        if (!c.applied) {
            EXPECT_EQ(r, 1);
            EXPECT_TRUE(world_same(*before, *w, &what)) << what;
            continue;
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(w->turn, 1);
        if (c.lines.size() == 7) {
            EXPECT_EQ(w->turnBall, 3);
            EXPECT_EQ(w->wind, 100);
            EXPECT_EQ(w->dropPos[0], -250);
            EXPECT_EQ(w->dropPos[1], 305);
            EXPECT_EQ(w->dropType, 4);
        } else {
            EXPECT_EQ(w->dropType, 2);  // a TURN without a crate leaves the last one's weapon
        }
    }
}

TEST(WorldApply, CoordsPutTheBallsOrNothing) {
    // 1.0f is 1065353216, 2.0f 1073741824; 2143289344 is not a number.
    struct Case {
        std::vector<const char *> lines;
        int read;   // the message is good
        int moved;  // balls that were elsewhere
    } cases[] = {
        {{"COORDS", "2", "1", "0", "100", "1065353216", "1073741824", "1", "0", "0", "0"}, 1, 1},
        {{"COORDS", "1", "1", "0", "90", "0", "0"}, 1, 1},
        {{"COORDS", "2", "1", "0", "100", "1065353216", "1073741824", "7", "0", "0", "0"}, 1, 1},  // list ends
        {{"COORDS", "1", "1", "0", "100", "2143289344", "0"}, 0, 0},                            // not a number
        {{"COORDS", "2", "1", "0", "100", "0", "0"}, 0, 0},                                     // lines missing
        {{"COORDS", "1", "5", "0", "100", "0", "0"}, 0, 0},                                     // no fifth ball
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        std::unique_ptr<World> w(new World);
        w->players[0].balls[0].health = 100;
        w->players[1].balls[0] = Ball{};
        RecordCoords coords;
        int bad = record_readCoords(c.lines.data(), (int)c.lines.size(), &coords);
        EXPECT_EQ(bad == 0, c.read == 1);
        if (bad) continue;
        EXPECT_EQ(record_applyCoords(*w, coords), c.moved);
        EXPECT_EQ(w->players[0].balls[0].alive, 1);
    }
}

TEST(WorldApply, StateListsThePresentRecordsAndClearsTheOthers) {
    const std::string longName(120, 'n');
    struct Case {
        std::vector<const char *> lines;
        int inProgress;              // the world's flag after it (it was 1)
        std::vector<int> present;    // records present, in index order
        const char *nameOf2;         // record 2's name when present
    } cases[] = {
        {{"STATE", "IN PROGRESS", "0", "READY", "INGAME", "Ann", "2", "UNREADY", "SPECTATOR", "Bo"}, 1, {0, 2}, "Bo"},
        {{"STATE", "WAITING FOR PLAYERS", "2", "READY", "INGAME", "Cy"}, 0, {2}, "Cy"},
        {{"STATE", "SOMETHING", "2", "READY", "INGAME", "Cy"}, 1, {2}, "Cy"},            // the flag stays
        {{"STATE", "IN PROGRESS", "2", "READY", "INGAME", "A", "2", "READY", "INGAME", "B"}, 1, {2}, "B"},  // last wins
        {{"STATE", "IN PROGRESS", "0", "READY", "INGAME", "Ann", "6", "READY", "INGAME", "X", "2", "READY",
          "INGAME", "Cy"},
         1, {0}, ""},                                                                     // 6 ends the table
        {{"STATE", "IN PROGRESS", "0", "READY", "INGAME"}, 1, {}, ""},                   // an entry cut short
        {{"STATE", "IN PROGRESS", "2", "READY", "INGAME", longName.c_str()}, 1, {2}, nullptr},  // cut to fit
        {{"STATE"}, 1, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        std::unique_ptr<World> w(new World);
        w->gameInProgress = 1;
        for (int p = 0; p < GAME_PLAYERS; p++) {
            w->players[p].used = w->players[p].ready = w->players[p].inGame = 1;
            std::snprintf(w->players[p].name, sizeof w->players[p].name, "old%d", p);
        }
        RecordState state;
        record_readState(c.lines.data(), (int)c.lines.size(), &state);
        record_applyState(*w, state);
        EXPECT_EQ(w->gameInProgress, c.inProgress);
        std::vector<int> present;
        for (int p = 0; p < GAME_PLAYERS; p++) {
            if (w->players[p].used) {
                present.push_back(p);
                continue;
            }
            EXPECT_FALSE(w->players[p].ready || w->players[p].inGame || w->players[p].name[0]) << p;
        }
        EXPECT_EQ(present, c.present);
        if (!w->players[2].used) continue;
        if (c.nameOf2) {
            EXPECT_STREQ(w->players[2].name, c.nameOf2);
        } else {
            EXPECT_EQ(std::string(w->players[2].name), longName.substr(0, sizeof w->players[2].name - 1));
        }
    }
    // The flags of a listed record as the table gives them.
    std::unique_ptr<World> w(new World);
    const char *lines[] = {"STATE", "IN PROGRESS", "1", "UNREADY", "SPECTATOR", "Di", "3", "READY", "INGAME", "Ed"};
    RecordState state;
    record_readState(lines, 10, &state);
    record_applyState(*w, state);
    EXPECT_EQ(w->players[1].ready + w->players[1].inGame, 0);
    EXPECT_EQ(w->players[3].ready + w->players[3].inGame, 2);
}

}  // namespace
