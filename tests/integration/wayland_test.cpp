// The game on a Wayland compositor, as a player on a Wayland desktop starts
// it: Weston nests in a virtual X display of its own and shows what its
// clients draw there; the game talks Wayland only (no X display to fall
// back on). Weston's kiosk shell gives the window the whole 1280 x 720
// output, so the 800 x 600 picture must come letter-boxed. The keys reach
// the game through the compositor (the console key by position, typed
// text), and on a HiDPI output (scale 2) it draws at the output's pixels
// and its buttons take the pointer where they show.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_display.h"
#include "support/test_playback.h"
#include "support/test_util.h"

namespace {

bool haveWeston() { return test_commandOutput("command -v weston 2>/dev/null").find("weston") != std::string::npos; }

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Mean brightness (0-1) of a rectangle of a picture, by ImageMagick; -1
// when it cannot be read.
double brightness(const std::string &png, int x, int y, int w, int h) {
    std::string out = test_commandOutput("convert '" + png + "' -crop " + std::to_string(w) + "x" + std::to_string(h) +
                                         "+" + std::to_string(x) + "+" + std::to_string(y) +
                                         " +repage -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null");
    return out.empty() ? -1 : std::atof(out.c_str());
}

struct Wayland : ::testing::Test {
    std::string dir, runtime, gameLog, westonLog;
    TestDisplay x;
    pid_t weston = -1, game = -1;

    void SetUp() override {
        if (!test_haveXvfb()) GTEST_SKIP() << "no Xvfb or xdotool";
        if (!haveWeston()) GTEST_SKIP() << "no weston (tools/install-deps.sh installs it)";
        char tmpl[] = "/tmp/tw_wayland_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        runtime = dir + "/run";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        for (const char *d : {"maps", "graphics", "sounds"})
            ASSERT_EQ(symlink((std::string(TARNWICK_DATA_DIR) + "/" + d).c_str(), (dir + "/" + d).c_str()), 0);
        std::ofstream(dir + "/config.cfg") << "vd_width 800\nvd_height 600\nvd_fullscreen 0\nco_blink 0\n";
        gameLog = dir + "/game.log";
        westonLog = dir + "/weston.log";
        ASSERT_TRUE(x.start("1280x720x24", dir + "/xvfb.log")) << x.error;
    }

    void TearDown() override {
        for (pid_t *p : {&game, &weston})
            if (*p > 0) {
                kill(*p, SIGTERM);
                test_waitChild(*p, 10000);
                *p = -1;
            }
        if (!dir.empty()) test_commandOutput("rm -rf '" + dir + "'");
    }

    bool waitFor(const std::string &path, const std::string &text, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            if (test_readFile(path).find(text) != std::string::npos) return true;
            usleep(100000);
        }
        return false;
    }

    // Weston on the virtual screen, its output 1280 x 720 pixels at that
    // scale (2: a HiDPI screen, whose windows count half as many points),
    // then the game on it, until its menu shows letter-boxed: the menu's
    // screenshot, "" when it never did (the failure said).
    std::string startOn(int scale, const std::string &socket) {
        weston = test_spawn(dir,
                            {"weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so", "--use-pixman",
                             "--no-config", "--socket=" + socket, "--scale=" + std::to_string(scale),
                             "--width=" + std::to_string(1280 / scale), "--height=" + std::to_string(720 / scale),
                             "--idle-time=0"},
                            {"DISPLAY=" + x.name, "XDG_RUNTIME_DIR=" + runtime}, westonLog);
        EXPECT_GT(weston, 0);
        for (int waited = 0; waited < 30000 && !exists(runtime + "/" + socket); waited += 100) usleep(100000);
        if (!exists(runtime + "/" + socket)) {
            ADD_FAILURE() << "weston did not start\n" << test_readFile(westonLog);
            return "";
        }
        // No X display to fall back on: the game talks Wayland or fails.
        game = test_spawn(dir, {TARNWICK_BIN, "-c", "config.cfg"},
                          {"DISPLAY=", "SDL_VIDEODRIVER=wayland", "WAYLAND_DISPLAY=" + socket,
                           "XDG_RUNTIME_DIR=" + runtime, "SDL_AUDIODRIVER=dummy"},
                          gameLog);
        EXPECT_GT(game, 0);
        if (!waitFor(gameLog, "Initializing console...", 60000)) {
            ADD_FAILURE() << test_readFile(gameLog);
            return "";
        }
        // The pointer rests in a band, off the picture.
        test_commandOutput("DISPLAY=" + x.name + " xdotool mousemove 20 20");
        // The menu fills the output's height, centred between black bands
        // of 160 pixels: nothing of the picture in the bands, the picture lit.
        std::string name = "menu_x" + std::to_string(scale) + ".png", shot;
        double left = -1, right = -1, picture = -1;
        for (int tries = 0; tries < 60; tries++, usleep(500000)) {
            shot = grab(name);
            left = brightness(shot, 30, 0, 120, 720);
            right = brightness(shot, 1130, 0, 150, 720);
            picture = brightness(shot, 170, 0, 940, 720);
            if (left == 0 && right == 0 && picture > 0.1) break;
        }
        EXPECT_EQ(left, 0) << "left band, scale " << scale;
        EXPECT_EQ(right, 0) << "right band, scale " << scale;
        EXPECT_GT(picture, 0.1) << "the menu picture, scale " << scale;
        test_commandOutput("cp '" + shot + "' '" + std::string(TARNWICK_BUILD_DIR) + "/wayland_" + name + "'");
        return shot;
    }

    // The game ends by itself (exit status 0) and saves its configuration;
    // then Weston is stopped for the next start.
    void expectCleanExit() {
        EXPECT_EQ(test_waitChild(game, 60000), 0) << test_readFile(gameLog);
        game = -1;
        EXPECT_NE(test_readFile(gameLog).find("Saving config..."), std::string::npos);
        kill(weston, SIGTERM);
        test_waitChild(weston, 10000);
        weston = -1;
    }

    // The output as the player sees it: the virtual screen Weston draws on.
    std::string grab(const std::string &name) {
        std::string png = dir + "/" + name;
        test_commandOutput("DISPLAY=" + x.name + " import -window root '" + png + "' 2>/dev/null");
        return png;
    }
};

}  // namespace

TEST_F(Wayland, LetterBoxedMenuKeysAndPointerAtEitherScale) {
    // The key left of 1 opens the console whatever the layout; "echo
    // wayland" typed there runs; Escape closes the console, a second one
    // leaves from the main menu.
    std::string plain = startOn(1, "tw-wayland-1");
    ASSERT_NE(plain, "");
    test_commandOutput("DISPLAY=" + x.name + " xdotool mousemove 640 360");
    const std::vector<int> echoLine = {49, 26, 54, 43, 32, 65, 25, 38, 29, 46, 38, 57, 40, 36};
    ASSERT_TRUE(test_pressKeyCodes(x.name, echoLine));
    EXPECT_TRUE(waitFor(gameLog, "# echo wayland\nwayland\n", 30000)) << test_readFile(gameLog);
    ASSERT_TRUE(test_pressKeyCodes(x.name, {9, 9}));
    expectCleanExit();

    // On a HiDPI output the game draws every pixel (a picture of half the
    // size, scaled up, would blur the menu's letters and frames), and the
    // pointer's points still fall on the buttons they show: a click on
    // Exit, at (640, 630) of the output, leaves.
    std::string hidpi = startOn(2, "tw-wayland-2");
    ASSERT_NE(hidpi, "");
    for (const std::string &shot : {plain, hidpi})
        test_commandOutput("convert '" + shot + "' -crop 480x540+400+120 +repage '" + shot + ".buttons.png'");
    std::string differing = test_commandOutput("compare -metric AE -fuzz 10% '" + plain + ".buttons.png' '" + hidpi +
                                               ".buttons.png' null: 2>&1");
    EXPECT_LT(std::atoi(differing.c_str()), 200) << "pixels of the buttons that differ from the plain output's";
    test_commandOutput("DISPLAY=" + x.name + " xdotool mousemove 640 630 click 1");
    expectCleanExit();
}
