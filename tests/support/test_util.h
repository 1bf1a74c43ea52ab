// Small helpers every kind of test needs: a free port on the loopback
// address and a file read whole. Nothing here needs GoogleTest, so the fuzz
// targets use it too.
#pragma once

#include <string>
#include <vector>

// A TCP port that is free at the moment of asking (0 when the
// kernel gives none).
int test_freePort();

// The lines of one message as it travels (CR LF after each, an empty line
// at its end), without their line ends.
std::vector<std::string> test_wireLines(const std::string &message);

// The whole content of a file, bytes as they are ("" when it cannot be read).
std::string test_readFile(const std::string &path);

// What a shell command prints on its standard output.
std::string test_commandOutput(const std::string &command);

// The game's F12 saves under a fresh time-stamped name (screenshot-<date>-
// <time>.png, then -2, -3...): the newest such file in dir ("" when there is
// none), and removing them all.
std::string test_newestScreenshot(const std::string &dir);
void test_removeScreenshots(const std::string &dir);

// Makes the game's clocks run `factor` times faster in this test program and
// in every program it starts (TARNWICK_TIME_SCALE), unless the variable is
// set already (TARNWICK_TIME_SCALE=1 runs such a test in real time). The
// factor in force, for the test's own real-time windows.
int test_timeScale(int factor);
