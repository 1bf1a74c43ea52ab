// The bot's planner: at the start of its own turn it tries candidate plans on
// the real frame step from the world its replay reached, scores where each
// leaves the world when the turn is over, and returns the key strings of the
// best one. A plan is a small program of the actions a player has: look
// left or right, aim, jump, shoot the rope, swing (push, pump, climb or let
// out) for some frames, let go, shoot again in flight, and fire at one
// chosen frame with a chosen fuse once the crate is held. Firing is only
// ever pressed where the rules allow it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum BotLevel { BOT_STILL = 0, BOT_EASY = 1, BOT_NORMAL = 2, BOT_HARD = 3 };

// Parses "easy", "normal", "hard" (and "still", a player who never moves,
// for benchmarks). Returns -1 for anything else.
int bot_parseLevel(const char *text);
const char *bot_levelName(int level);

#define BOT_MOVES 3

struct BotMove {
    int push;       // -1 left, +1 right, 0 pump along the swing
    int pushFrames; // frames of pushing after hooking
    int length;     // frames of climbing (> 0) or letting out (< 0) after hooking
    int hold;       // frames hooked before letting go
    int wait;       // frames of flight before this move's rope is shot (moves after the first)
    int release;    // let go after `hold` (the last move may hang on)
};

struct BotPlan {
    int side;     // 0 left, 1 right
    int aim;      // aim steps of 3 degrees, -10..30
    int jump;     // 0 none, 1 left, 2 right
    int jumpWait; // frames between the jump and the shot
    int moves;    // 1..BOT_MOVES
    BotMove mv[BOT_MOVES];
    int fireFrame; // frame that presses fire, -1 never
    int fuse;      // 1..5 seconds
    // Chained swings after the first move: pump, let go when flying the
    // right way fast enough, shoot again after a moment; stop once past
    // `chainStop` (or once the crate is held) and hang on.
    int chain;        // 0 off, else the way to go: -1 left, +1 right
    int chainHold;    // frames hooked before letting go is considered
    int chainAngle;   // let go while the flight rises at most this many degrees
    int chainSpeed;   // ... and is at least this fast
    int chainWait;    // frames of flight before shooting again
    int chainStop;    // x where the chain stops
    int chainMax;     // most swings chained
};

struct BotOutcome {
    double score = -1e9;
    int frames = 0;
    int fired = 0;
    int crate = 0;
    int damageDealt = 0;  // health taken from other teams this turn
    int damageTaken = 0;  // health the own team lost
    int killed = 0;       // balls of other teams out (drowned or no health)
    int lost = 0;         // own balls out
    float finishDist = 0; // RopeRace: distance of the ball to the finish area
    int armed = 0;        // firing was allowed in some frame (a weapon in hand, on the rope)
    int moved = 0;        // the own ball ended the turn away from where it began
    int shot = 0;         // the search found a moment to fire that hurts another team
};

struct BotChoice {
    BotPlan plan;
    BotOutcome outcome;
    std::vector<std::string> keys; // one key string per frame of the whole turn
    int candidates = 0;
    int reach = 0; // some plan tried had a shot that hurts another team
    double ms = 0;
};

struct BotPlannerConfig {
    int level = BOT_NORMAL;
    uint64_t seed = 1;
    double budgetMs = 0; // 0: the level's own cap
    int workers = 1;     // plans tried side by side (threads, each on its own copy of the world)
};

// Plans the own turn from the bot's world (the turn-start state that COORDS
// and GO TURN left in it: world.turn / world.turnBall is the own ball); the
// candidates are tried on copies of it. The world is put back as it was before returning. `turnIndex`
// varies the random draws from turn to turn.
BotChoice bot_plan(const BotPlannerConfig &cfg, int turnIndex);

// One line describing a plan, for --verbose.
std::string bot_describe(const BotPlan &plan);
