// The turn runner: plays one turn headless, as the playing client would
// (keys through the client's controls, the turn driver, SECOND and SYNC
// bodies), then replays it as a watching client would, comparing the
// watcher's world with every snapshot before adopting it. No window, no
// sound, no network. The command-line front end is tools/turnrun.cpp; the
// tests and tools/broadcheck use these functions directly.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "client/controls.h"
#include "game/game.h"

struct Map;

// The starting state of a turn and how its keys are fed.
struct TurnScenario {
    char map[81];
    int gametype = 0;
    int timelimit = 30;
    int fall = 1;
    int wind = 0;
    int turn = 0, turnBall = 0;
    int dropX = 0, dropY = 0, dropType = 0;
    int used[GAME_PLAYERS][GAME_BALLS] = {};
    float x[GAME_PLAYERS][GAME_BALLS] = {};
    float y[GAME_PLAYERS][GAME_BALLS] = {};
    int health[GAME_PLAYERS][GAME_BALLS] = {};
    // Used players who are not in the game (their balls take no part).
    int spectator[GAME_PLAYERS] = {};
    // Keys held across frames, as a keyboard holds them (a held Space acts
    // once), instead of pressed afresh in every frame.
    int hold = 0;
    // Frames [from, to] (both included) during which the console is open.
    std::vector<std::pair<int, int>> console;
    // The watcher receives only the first this many seconds (-1: all).
    int watchSeconds = -1;
};

struct TurnResult {
    std::vector<std::string> seconds;  // SECOND messages, CR LF line ends, closing empty line
    std::vector<TurnRecord> snapshots;
    std::string sync;
    std::vector<std::string> messages;  // "message FRAME TEXT"
    int frames = 0;
};

struct TurnrunWatch {
    std::vector<int> mismatches;  // per second
    std::vector<std::string> fields;
    std::vector<std::string> messages;
    int decodeErrors = 0;
    int frames = 0;
    int received = 0;    // seconds stored
    int lagFrame = -1;   // frame at which the replay began to wait, -1 if never
};

// Reads the scenario / the key strings; 0, or 1 with a reason in err.
int turnrun_loadScenario(const char *path, TurnScenario *s, std::string *err);
int turnrun_loadKeys(const char *path, std::vector<std::string> *keys, std::string *err);

// Puts the world into the scenario's turn-start state, as COORDS and the
// turn-start message leave it on every client.
void turnrun_setup(const TurnScenario &s, Map *map);

// The held-key table the runner's keyboard holds, and the key source that
// reads it through the client's controls (typing when the console is open).
extern unsigned char turnrunHeld[CONTROLS_KEYS];
extern bool turnrunTyping;
extern const GameKeySource turnrunKeys;
// Holds exactly the keys of one key string (everything else released).
void turnrun_press(const std::string &k);
// As a keyboard held over frames: keys of k newly down are pressed, keys no
// longer in k released, keys still held left alone.
void turnrun_hold(const std::string &k);

// Where --trace lines go (null: no trace). See the usage text for the format.
extern std::FILE *turnrunTrace;

// The playing client's side, until the turn is over. 0, or 1 when it did
// not end.
int turnrun_play(const TurnScenario &s, Map *map, const std::vector<std::string> &keys, TurnResult *out);
// A watching client's side: decodes and stores the bodies (all, or the
// scenario's first watchSeconds), replays and compares before every
// snapshot. Returns the total of mismatches.
int turnrun_watch(const TurnScenario &s, Map *map, const TurnResult &played, TurnrunWatch *out);
// Compares a world with a snapshot, field by field (floats by their bits);
// names the differing fields ("ball[P][B].x", "weap[W].fuse", "omega").
int turnrun_compare(const TurnRecord &mine, const TurnRecord &theirs, std::vector<std::string> *names);
// A message with CR LF line ends as LF lines.
std::string turnrun_unwire(const std::string &msg);
// Plays and watches; the whole report as text. 0 in step, 2 out of step,
// 1 when the turn did not finish.
int turnrun_run(const TurnScenario &s, Map *map, const std::vector<std::string> &keys, std::string *report);

// The usage text of the command line, scenario and trace formats included.
extern const char *const turnrun_usage;
