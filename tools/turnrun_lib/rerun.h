// Re-running recorded turns: follows the messages a client received (a
// replay file's, in their order) the way a watching client applies them,
// headless, and replays every watched turn from its received key strings,
// comparing the world with each received snapshot before adopting it. What
// comes out is, per turn, which snapshots the re-run reaches and, for those
// it does not, the differing fields with both values. The front end is
// tools/rerun.cpp; the tests call these functions directly.
#pragma once

#include <string>
#include <vector>

struct Map;

struct RerunOptions {
    int turn = 0;     // report this turn of the game only (from 1); 0: every turn
    int second = -1;  // report this snapshot of a turn only; -1: every one
    // 1: adopt every snapshot after comparing it, as a watcher does (each
    // second is then checked on its own); 0: never adopt, so that a
    // difference shows how it grows from the first second it appears in.
    int adopt = 1;
    // Where maps/<name>.twm are loaded from; null: map_load, quietly.
    Map *(*loadMap)(const char *name) = nullptr;
};

struct RerunField {
    std::string name;      // "ball[2][0].x", as the desync report names it
    std::string replayed;  // the value the re-run reached
    std::string received;  // the value of the snapshot
};

struct RerunSecond {
    int n = 0;
    int differ = 0;  // number of differing fields
    std::vector<RerunField> fields;
};

struct RerunTurn {
    int number = 0;      // turn of the game from 1, as the desync report counts
    int fromStart = 1;   // 0: counted from the recording's start in a game in progress
    int player = -1, ball = 0;
    int own = 0;         // played by the recording client: its seconds were sent, not received
    int received = 0;    // seconds received
    int frames = 0;      // frames re-run
    std::vector<RerunSecond> seconds;  // the snapshots compared (the selected ones)
    int firstFrame = -1;  // last frame of the first compared snapshot not reached; -1: all reached
};

// One follow of a recorded message stream.
struct Rerun {
    RerunOptions options;
    std::vector<RerunTurn> turns;  // the reported turns, in order
    std::string mapName;           // map of the last SERVER STATE
    std::string error;             // first problem (a map that does not load), "" if none
    // Follower state.
    Map *map = nullptr;
    int serial = 0;          // turns seen
    int startSerial = -1;    // serial at the last GAME START; -1: none seen
    int watching = 0;        // a watched turn is open
    RerunTurn current;
    int balls = 4;
};

// Starts a follow with a fresh world.
void rerun_begin(Rerun *r, const RerunOptions &options);
// One received message: lines[0] is its name line, count the number of
// lines without the closing empty one. Messages it does not need are
// skipped; malformed ones are dropped as the client drops them.
void rerun_message(Rerun *r, const char *const *lines, int count);
// The end of the stream: finishes an open turn, releases the map.
void rerun_end(Rerun *r);
// True once every turn the options ask for has been reported.
bool rerun_done(const Rerun &r);

// The report of a follow as text, one turn after the other (format in the
// usage text of tools/rerun.cpp). Returns 0 when every compared snapshot was
// reached, 2 when one was not.
int rerun_report(const Rerun &r, std::string *out);
