// A virtual X display of its own (Xvfb) for a test that runs a real program
// in a window: the program has the display's pointer and keyboard to
// itself, and nothing else draws over it.
//
//     TestDisplay d;
//     ASSERT_TRUE(d.start("800x600x24")) << d.error;
//     ... spawn the program with DISPLAY=d.name ...
//     // the destructor stops the server
//
// The server picks a free display number itself and answers before start()
// returns. It never resets: without -noreset an X server resets when its
// last client leaves (here the probe that checks it answers) and refuses the
// connections that arrive meanwhile, which a program opening its window then
// reports as a failed video start.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct TestDisplay {
    pid_t pid = -1;
    std::string name;  // ":N" once started
    std::string error; // why start() failed

    TestDisplay() = default;
    TestDisplay(const TestDisplay &) = delete;
    TestDisplay &operator=(const TestDisplay &) = delete;
    ~TestDisplay() { stop(); }

    // Starts Xvfb with one screen of that geometry (WxHxD), its output in
    // `log`. A server that fails to come up (dies, or does not answer within
    // the bound) is the X server's fault, not the program's: it is tried
    // again a few times before start() gives up.
    bool start(const std::string &screen = "800x600x24", const std::string &log = "/dev/null");
    void stop();
};

// True when Xvfb and xdotool are installed (the tests that need them skip otherwise).
bool test_haveXvfb();

// xdotool's arguments that put the pointer on point (x, y) of the drawing
// space in the game's window of width x height pixels (4:3, no bands),
// measured from the window's own corner wherever it was placed. With a
// process id, the window of that program (a test may have one of its own).
std::string test_pointAt(float x, float y, int width, int height, pid_t pid = 0);

// Presses and releases keys by their position (X key codes, as a keyboard
// sends them: 10 is the key of 1, 49 the one left of it, 29 the US Y), on
// display `display`, through the X test extension, whatever the layout
// makes of them. A negative code is that key with Shift. False when the
// extension could not be had.
bool test_pressKeyCodes(const std::string &display, const std::vector<int> &codes);
