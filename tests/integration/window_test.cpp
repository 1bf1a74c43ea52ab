// The real game window as a player meets it: tarnwick starts under X on a
// 1280 x 720 window, the backquote drops the console, a command is typed
// and run, Tab completes a name, F12 saves a screenshot, vd_reload switches
// to 1024 x 768, and closing the window ends the program through the normal
// shutdown, which writes the configuration. Every wait is bounded; the
// screenshots are kept in the build directory (window_*.png) to look at.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/drawing_space.h"
#include "render/textures.h"
#include "support/test_display.h"
#include "support/test_util.h"

namespace {

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void copyFile(const std::string &from, const std::string &to) {
    std::ofstream(to, std::ios::binary) << test_readFile(from);
}

// A screenshot, parsed with the game's own picture reader.
struct Shot {
    std::string bytes;
    BmpPicture pic{};
    bool ok = false;
    ~Shot() { textures_freePicture(&pic); }
    // Pixel at column x, row y counted from the bottom: blue, green, red.
    const unsigned char *at(int x, int y) const { return pic.pixels + ((size_t)y * pic.width + x) * 3; }
};

bool loadShot(const std::string &path, Shot *s) {
    s->bytes = test_readFile(path);
    s->ok = textures_parsePicture((const unsigned char *)s->bytes.data(), s->bytes.size(), &s->pic) == 0;
    return s->ok;
}

// Pixels of the drawing-space rectangle (units) whose colour passes `test`.
template <class Test>
int countUnits(const Shot &s, float xOffset, float yOffset, float left, float right, float bottom, float top,
               Test test) {
    float scale = s.pic.width / (800 + 2 * xOffset);
    int n = 0;
    for (int y = (int)((bottom + yOffset) * scale); y < (int)((top + yOffset) * scale); y++)
        for (int x = (int)((left + xOffset) * scale); x < (int)((right + xOffset) * scale); x++) {
            if (x < 0 || y < 0 || x >= s.pic.width || y >= s.pic.height) continue;
            const unsigned char *p = s.at(x, y);
            if (test(p[2], p[1], p[0])) n++;
        }
    return n;
}

bool isRed(int r, int g, int b) { return r > 180 && g < 90 && b < 90; }
bool isWhite(int r, int g, int b) { return r > 180 && g > 180 && b > 180; }
bool isBlack(int r, int g, int b) { return r == 0 && g == 0 && b == 0; }
bool isBlueGrey(int r, int, int b) { return b > r + 8 && b > 30; }
bool isGreen(int r, int g, int b) { return g > 180 && r < 90 && b < 90; }
bool isYellow(int r, int g, int b) { return r > 180 && g > 180 && b < 90; }
bool anyColour(int, int, int) { return true; }

// A w x h picture with the 800 x 600 one letter-boxed in it: the bands are
// black, the menu's picture fills the 4:3 middle.
std::function<bool(const Shot &)> letterBoxed(int w, int h) {
    return [w, h](const Shot &s) {
        if (s.pic.width != w || s.pic.height != h) return false;
        float xo, yo;
        video_computeOffsets(w, h, &xo, &yo);
        auto notBlack = [](int r, int g, int b) { return !isBlack(r, g, b); };
        int band = countUnits(s, xo, yo, 0, 800, -yo, 0, notBlack) + countUnits(s, xo, yo, 0, 800, 600, 600 + yo, notBlack) +
                   countUnits(s, xo, yo, -xo, 0, 0, 600, notBlack) + countUnits(s, xo, yo, 800, 800 + xo, 0, 600, notBlack);
        int middle = countUnits(s, xo, yo, 0, 800, 0, 600, notBlack);
        int area = (int)((float)w * h * (600.0f / (600 + 2 * yo)) * (800.0f / (800 + 2 * xo)) * 0.9f);
        return band == 0 && middle > area;
    };
}

// What one picture must show: each check gives "" when it holds, else what
// it found. A picture is taken again until every check holds; then the
// failing ones, if any, are the test's failure message.
using Check = std::function<std::string(const Shot &)>;
std::string failures(const std::vector<Check> &checks, const Shot &shot) {
    std::string out;
    for (const Check &c : checks) {
        std::string f = c(shot);
        if (!f.empty()) out += f + "\n";
    }
    return out;
}
std::string atLeast(const char *what, int got, int more) {
    return got > more ? "" : std::string(what) + ": " + std::to_string(got) + ", not over " + std::to_string(more);
}
std::string same(const char *what, int got, int want) {
    return got == want ? "" : std::string(what) + ": " + std::to_string(got) + ", not " + std::to_string(want);
}

// Sends the window manager's close request, as a title bar's close button does.
bool sendDeleteWindow(unsigned long window) {
    void *x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    auto openDisplay = (Display * (*)(const char *)) dlsym(x11, "XOpenDisplay");
    auto internAtom = (Atom(*)(Display *, const char *, Bool))dlsym(x11, "XInternAtom");
    auto sendEvent = (Status(*)(Display *, Window, Bool, long, XEvent *))dlsym(x11, "XSendEvent");
    auto flush = (int (*)(Display *))dlsym(x11, "XFlush");
    auto closeDisplay = (int (*)(Display *))dlsym(x11, "XCloseDisplay");
    bool sent = false;
    if (openDisplay && internAtom && sendEvent && flush && closeDisplay) {
        Display *d = openDisplay(nullptr);
        if (d) {
            XEvent e;
            std::memset(&e, 0, sizeof e);
            e.xclient.type = ClientMessage;
            e.xclient.window = window;
            e.xclient.message_type = internAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = (long)internAtom(d, "WM_DELETE_WINDOW", False);
            e.xclient.data.l[1] = CurrentTime;
            sent = sendEvent(d, window, False, NoEventMask, &e) != 0;
            flush(d);
            closeDisplay(d);
        }
    }
    dlclose(x11);
    return sent;
}

class GameWindow : public ::testing::Test {
protected:
    std::string dir, config, log;
    pid_t pid = -1;

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (test_commandOutput("command -v xdotool").empty()) GTEST_SKIP() << "no xdotool";
        char tmpl[] = "/tmp/tw_window_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The game's data, with the console's two pictures from the test
        // fixtures so the colours checked below are known (BMP files: the
        // loader tells the two kinds apart by their first bytes).
        std::string data = TARNWICK_DATA_DIR;
        ASSERT_EQ(symlink((data + "/maps").c_str(), (dir + "/maps").c_str()), 0);
        ASSERT_EQ(symlink((data + "/sounds").c_str(), (dir + "/sounds").c_str()), 0);
        mkdir((dir + "/graphics").c_str(), 0755);
        for (const char *sub : {"ui", "game", "menu"})
            if (exists(data + "/graphics/" + sub))
                symlink((data + "/graphics/" + sub).c_str(), (dir + "/graphics/" + sub).c_str());
        mkdir((dir + "/graphics/fonts").c_str(), 0755);
        mkdir((dir + "/graphics/console").c_str(), 0755);
        std::string fixtures = TARNWICK_FIXTURES;
        copyFile(fixtures + "/bmp/console_font.bmp", dir + "/graphics/fonts/console.png");
        copyFile(fixtures + "/bmp/console_background.bmp", dir + "/graphics/console/background.png");
        config = dir + "/window.cfg";
        log = dir + "/stdout.txt";
        std::ofstream(config) << "vd_width 1280\nvd_height 720\nvd_fullscreen 0\nco_blink 0\nco_alpha 255\n";
    }

    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) test_commandOutput("rm -rf '" + dir + "'");
    }

    void start() {
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            FILE *out = std::freopen(log.c_str(), "w", stdout);
            (void)out;
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(TARNWICK_BIN, "tarnwick", "-c", config.c_str(), (char *)nullptr);
            _exit(127);
        }
    }

    int exitStatus = -1;  // set when the program is found to have ended
    bool alive() {
        if (pid <= 0) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == 0) return true;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid = -1;
        return false;
    }

    // The game window's id once it is shown (0 after 30 s).
    unsigned long waitWindow() {
        for (int i = 0; i < 300 && alive(); i++) {
            std::string id = test_commandOutput("xdotool search --name '^Tarnwick$' 2>/dev/null | head -1");
            if (!id.empty()) return std::strtoul(id.c_str(), nullptr, 10);
            usleep(100000);
        }
        return 0;
    }

    // Waits (at most 30 s) until the log holds text after byte offset from.
    bool waitLog(const std::string &text, size_t from = 0) {
        for (int i = 0; i < 300; i++) {
            std::string out = test_readFile(log);
            if (out.size() > from && out.find(text, from) != std::string::npos) return true;
            usleep(100000);
        }
        return false;
    }

    void keys(const std::string &args) { test_commandOutput("xdotool " + args + " >/dev/null 2>&1"); }

    bool screenshot(const std::string &keep, Shot *shot, const std::vector<Check> &checks) {
        return screenshot(keep, shot, [&](const Shot &s) { return failures(checks, s).empty(); });
    }

    // Presses F12 until a new screenshot shows what `ready` looks for, or
    // 30 s have passed; keeps a copy of the last one for viewing. F12 saves
    // the frame finished before the key was read, which on a busy machine
    // may predate keys sent just before, and a key sent while a new window
    // is still taking the keyboard is lost: so the picture is taken again.
    // False only when no picture came at all; the checks that follow then
    // report what the last picture shows.
    bool screenshot(const std::string &keep, Shot *shot, const std::function<bool(const Shot &)> &ready = nullptr) {
        std::string path;
        bool any = false;
        for (int waited = 0; waited < 30000 && alive();) {
            test_removeScreenshots(dir);
            keys("key F12");
            // The file appears, then grows until the writer is done.
            textures_freePicture(&shot->pic);
            shot->ok = false;
            for (int i = 0; i < 30 && !loadShot(path = test_newestScreenshot(dir), shot); i++, waited += 100)
                usleep(100000);
            if (!shot->ok) continue;
            any = true;
            copyFile(path, std::string(TARNWICK_BUILD_DIR) + "/" + keep);
            if (!ready || ready(*shot)) return true;
            usleep(200000);
            waited += 200;
        }
        return any && shot->ok;
    }

    // Exit status after at most 30 s; -1 when the program did not end.
    int waitExit() {
        for (int i = 0; i < 300; i++) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(100000);
        }
        return -1;
    }
};

}  // namespace

TEST_F(GameWindow, ConsoleTypingCompletionScreenshotsReloadAndClose) {
    // Another program left the system pointer near where the window's
    // bottom-right corner will be: the menus must not grab or move it.
    keys("mousemove 1270 710");
    start();
    unsigned long window = waitWindow();
    ASSERT_NE(window, 0u) << "exit status " << exitStatus << "\n" << test_readFile(log);
    ASSERT_TRUE(waitLog("Initializing console...")) << test_readFile(log);

    // The menu pointer is the system pointer: its place in the 1280 x 720
    // window, (448, 432), is (240, 240) of the drawing space behind the
    // 160-pixel band on the left.
    if (exists(std::string(TARNWICK_DATA_DIR) + "/graphics/ui/cursor.png")) {
        keys("mousemove --window " + std::to_string(window) + " --sync 448 432");
        std::vector<Check> pointer = {[](const Shot &m) {
            return atLeast("pointer tip at (240, 240)", countUnits(m, 133.333f, 0, 238, 262, 218, 242, isWhite), 10);
        }};
        Shot menu;
        ASSERT_TRUE(screenshot("window_menu.png", &menu, pointer)) << test_readFile(log);
        EXPECT_EQ(failures(pointer, menu), "");
    }

    // The console, a command in red, and Tab completion on the input line.
    keys("key grave");
    keys("type --delay 40 'echo ^1XXXX'");
    keys("key Return");
    keys("type --delay 40 'vd_rel'");
    keys("key Tab");
    ASSERT_TRUE(waitLog("\n^1XXXX\n")) << test_readFile(log);
    EXPECT_NE(test_readFile(log).find("# echo ^1XXXX\n"), std::string::npos);

    const float xo = 133.333f, yo = 0;
    std::vector<Check> console = {
        [](const Shot &w) { return same("width", w.pic.width, 1280) + same(" height", w.pic.height, 720); },
        // Black bands left and right of the 800 x 600 picture, over the full height.
        [&](const Shot &w) {
            return same("black in the left band", countUnits(w, xo, yo, -133.3f, -4, 0, 600, isBlack),
                        countUnits(w, xo, yo, -133.3f, -4, 0, 600, anyColour));
        },
        [&](const Shot &w) {
            return same("black in the right band", countUnits(w, xo, yo, 804, 933.3f, 0, 600, isBlack),
                        countUnits(w, xo, yo, 804, 933.3f, 0, 600, anyColour));
        },
        // The panel's picture (opaque with co_alpha 255) fills the upper half: blue-grey.
        [&](const Shot &w) {
            return atLeast("blue-grey panel", countUnits(w, xo, yo, 400, 790, 360, 560, isBlueGrey),
                           countUnits(w, xo, yo, 400, 790, 360, 560, anyColour) * 9 / 10);
        },
        // Newest line (lowest, y 340-360, above the input and "(more)" rows): XXXX in red.
        [&](const Shot &w) { return atLeast("red XXXX", countUnits(w, xo, yo, 0, 40, 340, 360, isRed), 30); },
        [&](const Shot &w) { return same("white on the XXXX line", countUnits(w, xo, yo, 0, 40, 340, 360, isWhite), 0); },
        // The echo line above it: "# echo " in white, then XXXX in red.
        [&](const Shot &w) { return atLeast("white # echo", countUnits(w, xo, yo, 0, 60, 360, 380, isWhite), 30); },
        [&](const Shot &w) { return same("red in # echo", countUnits(w, xo, yo, 0, 60, 360, 380, isRed), 0); },
        [&](const Shot &w) { return atLeast("red echoed XXXX", countUnits(w, xo, yo, 70, 110, 360, 380, isRed), 30); },
        // The prompt and the completed input "vd_reload ": glyphs past "vd_rel"
        // (x 80-110) are there only if Tab completed it.
        [&](const Shot &w) { return atLeast("prompt", countUnits(w, xo, yo, 0, 10, 300, 320, isWhite), 5); },
        [&](const Shot &w) { return atLeast("completed input", countUnits(w, xo, yo, 90, 110, 300, 320, isWhite), 10); },
        // The version, right-aligned at the panel's edge.
        [&](const Shot &w) { return atLeast("version", countUnits(w, xo, yo, 760, 800, 320, 340, isWhite), 20); },
        // Not scrolled: no "(more)".
        [&](const Shot &w) { return same("yellow (more)", countUnits(w, xo, yo, 0, 60, 320, 340, isYellow), 0); },
    };
    Shot wide;
    ASSERT_TRUE(screenshot("window_1280x720.png", &wide, console)) << test_readFile(log);
    ASSERT_EQ(wide.pic.width, 1280);
    ASSERT_EQ(wide.pic.height, 720);
    EXPECT_EQ(failures(console, wide), "");

    // Page Up scrolls back one line: "(more)" in yellow; End returns.
    keys("key Prior");
    std::vector<Check> back = {
        [&](const Shot &w) { return atLeast("yellow (more)", countUnits(w, xo, yo, 0, 60, 320, 340, isYellow), 15); },
        // The echo line is now the lowest one.
        [&](const Shot &w) { return atLeast("white # echo lowest", countUnits(w, xo, yo, 0, 60, 340, 360, isWhite), 30); },
    };
    Shot scrolled;
    ASSERT_TRUE(screenshot("window_scrolled.png", &scrolled, back)) << test_readFile(log);
    EXPECT_EQ(failures(back, scrolled), "");
    keys("key End");

    // A new window shape through the console; the panel is drawn again with
    // reloaded textures.
    for (int i = 0; i < 12; i++) keys("key BackSpace");
    keys("type --delay 40 'vd_width 1024'");
    keys("key Return");
    keys("type --delay 40 'vd_height 768'");
    keys("key Return");
    size_t before = test_readFile(log).size();
    keys("type --delay 40 'vd_reload'");
    keys("key Return");
    ASSERT_TRUE(waitLog("Reloading textures...", before)) << test_readFile(log);
    ASSERT_TRUE(waitLog("^2DONE", test_readFile(log).find("Reloading textures...", before))) << test_readFile(log);
    std::vector<Check> reloaded = {
        [](const Shot &q) { return same("width", q.pic.width, 1024) + same(" height", q.pic.height, 768); },
        [](const Shot &q) {
            return atLeast("blue-grey panel", countUnits(q, 0, 0, 400, 790, 360, 560, isBlueGrey),
                           countUnits(q, 0, 0, 400, 790, 360, 560, anyColour) * 9 / 10);
        },
        // The newest line is now the reload's last "^2DONE": green.
        [](const Shot &q) { return atLeast("green DONE", countUnits(q, 0, 0, 0, 40, 340, 360, isGreen), 30); },
    };
    Shot square;
    ASSERT_TRUE(screenshot("window_1024x768.png", &square, reloaded)) << test_readFile(log);
    EXPECT_EQ(square.pic.width, 1024);
    EXPECT_EQ(square.pic.height, 768);
    EXPECT_EQ(failures(reloaded, square), "");

    // A short movie: every other frame, numbered from 0 without a gap.
    keys("type --delay 40 'vd_bmpmovie 1'");
    keys("key Return");
    // At least two movie frames (the second one is the third frame drawn).
    for (int i = 0; i < 300 && !exists(dir + "/movie00001.bmp"); i++) usleep(100000);
    keys("type --delay 40 'vd_bmpmovie 0'");
    keys("key Return");
    // The command runs before that frame is drawn: no frame follows its echo.
    ASSERT_TRUE(waitLog("# vd_bmpmovie 0")) << test_readFile(log);
    int movies = 0;
    while (exists(dir + "/movie" + std::string(5 - std::to_string(movies).size(), '0') + std::to_string(movies) + ".bmp"))
        movies++;
    EXPECT_GE(movies, 2);
    EXPECT_FALSE(exists(dir + "/movie" + std::string(5 - std::to_string(movies + 1).size(), '0') +
                        std::to_string(movies + 1) + ".bmp"));
    Shot frame;
    EXPECT_TRUE(loadShot(dir + "/movie00001.bmp", &frame));
    EXPECT_EQ(frame.pic.width, 1024);

    // Closing the window: normal shutdown, configuration written.
    std::remove(config.c_str());
    window = waitWindow();
    ASSERT_TRUE(sendDeleteWindow(window));
    int status = waitExit();
    EXPECT_EQ(status, 0) << test_readFile(log);
    std::string out = test_readFile(log);
    EXPECT_NE(out.find("Cleaning console..."), std::string::npos);
    EXPECT_NE(out.find("Cleaning video..."), std::string::npos);
    ASSERT_TRUE(exists(config)) << out;
    std::string saved = test_readFile(config);
    EXPECT_NE(saved.find("vd_width 1024"), std::string::npos) << saved;
    EXPECT_NE(saved.find("vd_height 768"), std::string::npos) << saved;
}

// A full-screen mode larger than the display (the test screen is 1280 x 1024).
TEST_F(GameWindow, RefusedModeFallsBackTo800x600WindowedAndSavesIt) {
    std::ofstream(config) << "vd_width 1600\nvd_height 1200\nvd_fullscreen 1\ndb_frametime 1\n";
    start();
    unsigned long window = waitWindow();
    ASSERT_NE(window, 0u) << "exit status " << exitStatus << "\n" << test_readFile(log);
    ASSERT_TRUE(waitLog("Initializing console...")) << test_readFile(log);
    std::string out = test_readFile(log);
    if (out.find("Trying 800x600 windowed mode...") == std::string::npos)
        GTEST_SKIP() << "this display accepted the mode";
    Shot shot;
    ASSERT_TRUE(screenshot("window_fallback.png", &shot, [](const Shot &f) {
        return f.pic.width == 800 && f.pic.height == 600;
    })) << test_readFile(log);
    EXPECT_EQ(shot.pic.width, 800);
    EXPECT_EQ(shot.pic.height, 600);
    // db_frametime: a report per 60 frames.
    EXPECT_TRUE(waitLog("\nframetime: ")) << test_readFile(log);
    ASSERT_TRUE(sendDeleteWindow(window));
    EXPECT_EQ(waitExit(), 0) << test_readFile(log);
    std::string saved = test_readFile(config);
    EXPECT_NE(saved.find("vd_width 800\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("vd_height 600\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("vd_fullscreen 0\n"), std::string::npos) << saved;
}

// The window's size follows the player: a resize keeps the 800 x 600 picture
// letter-boxed at its new size (bands above and below in a tall window, at
// the sides in a wide one) and becomes the saved size.
TEST_F(GameWindow, ResizeKeepsTheLetterBoxAndIsSaved) {
    start();
    unsigned long window = waitWindow();
    ASSERT_NE(window, 0u) << "exit status " << exitStatus << "\n" << test_readFile(log);
    ASSERT_TRUE(waitLog("Initializing console...")) << test_readFile(log);
    auto boxed = letterBoxed;
    keys("windowsize --sync " + std::to_string(window) + " 800 800");
    Shot tall;
    EXPECT_TRUE(screenshot("window_tall.png", &tall, boxed(800, 800))) << test_readFile(log);
    EXPECT_TRUE(boxed(800, 800)(tall)) << tall.pic.width << "x" << tall.pic.height;

    // Back to a wide window: bands left and right.
    keys("windowsize --sync " + std::to_string(window) + " 1000 600");
    Shot wide;
    EXPECT_TRUE(screenshot("window_wide.png", &wide, boxed(1000, 600))) << test_readFile(log);
    EXPECT_TRUE(boxed(1000, 600)(wide)) << wide.pic.width << "x" << wide.pic.height;

    ASSERT_TRUE(sendDeleteWindow(window));
    EXPECT_EQ(waitExit(), 0) << test_readFile(log);
    std::string saved = test_readFile(config);
    EXPECT_NE(saved.find("vd_width 1000\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("vd_height 600\n"), std::string::npos) << saved;
}

// Alt+Enter and F11 between the window and the desktop's full screen, on an
// X server of its own (1280 x 1024), with a window manager that offers full
// screen (openbox) and with none at all, as on a bare X server: SDL's desktop
// full screen is only a request to the manager, so there the game covers the
// display itself. Either way the picture fills the screen letter-boxed and
// the window comes back as it was, its size still the one saved.
class FullScreenWindow : public GameWindow, public ::testing::WithParamInterface<bool> {
protected:
    TestDisplay display;
    std::string outerDisplay;
    bool displaySet = false;
    pid_t manager = -1;

    void SetUp() override {
        if (!test_haveXvfb()) GTEST_SKIP() << "no Xvfb or xdotool";
        ASSERT_TRUE(display.start("1280x1024x24")) << display.error;
        if (const char *d = std::getenv("DISPLAY")) outerDisplay = d;
        setenv("DISPLAY", display.name.c_str(), 1);
        displaySet = true;
        GameWindow::SetUp();
        if (IsSkipped() || HasFatalFailure() || !GetParam()) return;
        if (test_commandOutput("command -v openbox").empty())
            GTEST_SKIP() << "no openbox (tools/install-deps.sh installs it)";
        // Its defaults, without the system's menus and key bindings.
        std::ofstream(dir + "/rc.xml") << "<?xml version=\"1.0\"?>\n"
                                          "<openbox_config xmlns=\"http://openbox.org/3.4/rc\"></openbox_config>\n";
        manager = fork();
        ASSERT_GE(manager, 0);
        if (manager == 0) {
            FILE *out = std::freopen((dir + "/openbox.txt").c_str(), "w", stdout);
            (void)out;
            dup2(1, 2);
            execlp("openbox", "openbox", "--sm-disable", "--config-file", (dir + "/rc.xml").c_str(), (char *)nullptr);
            _exit(127);
        }
        // It is there once it has put up what it offers on the root window.
        bool up = false;
        for (int i = 0; i < 300 && !up; i++) {
            up = !test_commandOutput("xdotool get_num_desktops >/dev/null 2>&1 && echo up").empty();
            if (!up) usleep(100000);
        }
        ASSERT_TRUE(up) << "openbox did not start\n" << test_readFile(dir + "/openbox.txt");
    }

    void TearDown() override {
        GameWindow::TearDown();
        if (manager > 0) {
            kill(manager, SIGTERM);
            waitpid(manager, nullptr, 0);
        }
        display.stop();
        if (displaySet) {
            if (outerDisplay.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", outerDisplay.c_str(), 1);
        }
    }

    // The window's size as the X server has it, once it is w x h (30 s at most).
    bool waitGeometry(unsigned long window, int w, int h, std::string *seen) {
        std::string want = "Geometry: " + std::to_string(w) + "x" + std::to_string(h) + "\n";
        for (int i = 0; i < 300; i++) {
            *seen = test_commandOutput("xdotool getwindowgeometry " + std::to_string(window) + " 2>&1");
            if (seen->find(want) != std::string::npos) return true;
            usleep(100000);
        }
        return false;
    }

    // What the screen shows, taken from the X server until `ready` holds
    // (30 s at most); a copy is kept for viewing.
    bool screenShot(const std::string &keep, Shot *shot, const std::function<bool(const Shot &)> &ready) {
        std::string path = dir + "/screen.png";
        for (int i = 0; i < 60; i++) {
            std::remove(path.c_str());
            test_commandOutput("import -window root -type TrueColor PNG24:'" + path + "' >/dev/null 2>&1");
            textures_freePicture(&shot->pic);
            if (loadShot(path, shot)) {
                copyFile(path, std::string(TARNWICK_BUILD_DIR) + "/" + keep);
                if (ready(*shot)) return true;
            }
            usleep(500000);
        }
        return false;
    }
};

TEST_P(FullScreenWindow, AltEnterAndF11SwitchToTheDesktopAndBackLetterBoxed) {
    if (test_commandOutput("command -v import").empty()) GTEST_SKIP() << "no ImageMagick import";
    start();
    unsigned long window = waitWindow();
    ASSERT_NE(window, 0u) << "exit status " << exitStatus << "\n" << test_readFile(log);
    ASSERT_TRUE(waitLog("Initializing console...")) << test_readFile(log);
    std::string name = GetParam() ? "openbox" : "bare";
    std::string seen;
    // The keys go where the pointer is when no manager gives the focus.
    // (Not onto the screen's middle, where the pointer starts: xdotool
    // would wait for a motion that never comes.)
    keys("mousemove --window " + std::to_string(window) + " --sync 600 300");
    Shot windowed;
    ASSERT_TRUE(screenshot("fullscreen_" + name + "_window.png", &windowed, letterBoxed(1280, 720)))
        << windowed.pic.width << "x" << windowed.pic.height << "\n" << test_readFile(log);

    // The whole screen: 1280 x 960 of picture between bands of 32 rows
    // above and below, in the game's own screenshot and on the screen.
    keys("key alt+Return");
    EXPECT_TRUE(waitGeometry(window, 1280, 1024, &seen)) << seen;
    Shot full;
    EXPECT_TRUE(screenshot("fullscreen_" + name + ".png", &full, letterBoxed(1280, 1024)))
        << full.pic.width << "x" << full.pic.height << "\n" << test_readFile(log);
    float xo, yo;
    video_computeOffsets(1280, 1024, &xo, &yo);
    EXPECT_FLOAT_EQ(xo, 0);
    EXPECT_FLOAT_EQ(yo, 20);  // 32 pixels at 1.6 pixels a unit
    Shot screen;
    EXPECT_TRUE(screenShot("fullscreen_" + name + "_screen.png", &screen, letterBoxed(1280, 1024)))
        << screen.pic.width << "x" << screen.pic.height;

    // F11 brings the window back at its size, bands at the sides again.
    keys("key F11");
    EXPECT_TRUE(waitGeometry(window, 1280, 720, &seen)) << seen;
    Shot back;
    EXPECT_TRUE(screenshot("fullscreen_" + name + "_back.png", &back, letterBoxed(1280, 720)))
        << back.pic.width << "x" << back.pic.height << "\n" << test_readFile(log);

    // Closed while full screen: the window's size is the one kept, not the
    // display's, and full screen at start stays off as it was.
    keys("key alt+Return");
    EXPECT_TRUE(waitGeometry(window, 1280, 1024, &seen)) << seen;
    ASSERT_TRUE(sendDeleteWindow(window));
    EXPECT_EQ(waitExit(), 0) << test_readFile(log);
    std::string saved = test_readFile(config);
    EXPECT_NE(saved.find("vd_width 1280\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("vd_height 720\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("vd_fullscreen 0\n"), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(Managers, FullScreenWindow, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &p) {
                             return p.param ? std::string("Openbox") : std::string("NoWindowManager");
                         });
