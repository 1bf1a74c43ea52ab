// Watching a recording in the real game, for tests: `tarnwick --replay FILE`
// in a window of its own virtual display (dummy audio), started in a data
// folder of its own (links to the game's maps, graphics and sounds, a small
// configuration), until its log shows the game's end or the recording's
// cut, then closed as a player closes it. What its log said comes back.
// Its clock runs `timeScale` times faster, unless TARNWICK_TIME_SCALE is set.
//
//     TestPlayback p;
//     ASSERT_TRUE(test_playRecording(file, &p)) << p.log;
//     EXPECT_EQ(0, p.outOfStep);
//
// Also a plain child process with its output in a file, for the programs
// such tests start around it (servers, bots).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct TestPlayback {
    std::string log;       // the program's whole output
    int exitStatus = -1;   // its exit status (-1: killed or not ended)
    std::string endLine;   // "<name> ^0has won the game!" / "The game was drawn.", "" when none
    bool cut = false;      // it said the recording was cut
    int replayed = -1;     // seconds its watcher path replayed ("N seconds replayed"), -1 when not said
    int outOfStep = -1;    // snapshot fields that differed
};

// False when the program could not be started or did not reach an end within
// timeoutMs (p->log says why). With expectRefusal, the program is expected to
// end by itself (a recording it will not play): true once it has.
bool test_playRecording(const std::string &file, TestPlayback *p, int timeoutMs = 300000,
                        bool expectRefusal = false, int timeScale = 20);

// A child process in `dir` running args (args[0] found on PATH or given as
// a path) with env added, its standard output and error in `log`.
pid_t test_spawn(const std::string &dir, const std::vector<std::string> &args, const std::vector<std::string> &env,
                 const std::string &log);
// Waits up to timeoutMs for the child to end: its exit status, or -1 (then
// it has been killed).
int test_waitChild(pid_t pid, int timeoutMs);
