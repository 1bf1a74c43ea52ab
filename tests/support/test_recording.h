// A recorded game for the tests of playback, the desync report and the
// re-run: the golden turn (tests/fixtures/turns, on the islands map) played
// by the turn runner and wrapped in the messages a watcher receives around
// it, in order and with the times a recording would give them.
//
//     TestRecording g;
//     ASSERT_TRUE(g.make()) << g.error;        // plays the golden turn once
//     ReplayFile f = g.file(3);                // the golden turn is turn 3
//     f.entries[g.secondEntry(f, 2)].lines[53] = ...;  // alter snapshot 2
#pragma once

#include <string>
#include <vector>

#include "record/replay_file.h"
#include "turnrun_lib/turnrun.h"

struct TestRecording {
    TurnScenario scenario;
    TurnResult played;
    std::string md5;  // of the islands map
    std::string error;

    // Plays the golden turn (the working directory is kept).
    bool make();
    // The messages of a game whose turn `turns` is the golden one (the
    // turns before it pass without a second: turns the others saw nothing
    // of), from SERVER STATE and WELCOME to GAME END.
    std::vector<std::vector<std::string>> messages(int turns = 1) const;
    // The same as a recording: a message every `stepMs` until the golden
    // turn, its seconds a second apart.
    ReplayFile file(int turns = 1, unsigned stepMs = 20) const;
    // The index of SECOND n of the golden turn in f.entries, -1 if none.
    static int secondEntry(const ReplayFile &f, int n);
};

// The folder of the golden turn and its islands map (maps/islands.twm).
std::string test_goldenDir();
