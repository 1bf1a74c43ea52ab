// The game on a Wayland compositor, as a player on a Wayland desktop starts
// it: Weston nests in a virtual X display of its own and shows what its
// clients draw there; the game talks Wayland only (no X display to fall
// back on). Weston's kiosk shell gives the window the whole 1280 x 720
// output, so the 800 x 600 picture must come letter-boxed. The keys reach
// the game through the compositor: the console key by position, typed text.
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

    // The output as the player sees it: the virtual screen Weston draws on.
    std::string grab(const std::string &name) {
        std::string png = dir + "/" + name;
        test_commandOutput("DISPLAY=" + x.name + " import -window root '" + png + "' 2>/dev/null");
        return png;
    }
};

}  // namespace

TEST_F(Wayland, MenuIsLetterBoxedAndTheKeysReachTheConsole) {
    weston = test_spawn(dir,
                        {"weston", "--backend=x11-backend.so", "--shell=kiosk-shell.so", "--use-pixman", "--no-config",
                         "--socket=tw-wayland", "--width=1280", "--height=720", "--idle-time=0"},
                        {"DISPLAY=" + x.name, "XDG_RUNTIME_DIR=" + runtime}, westonLog);
    ASSERT_GT(weston, 0);
    for (int waited = 0; waited < 30000 && !exists(runtime + "/tw-wayland"); waited += 100) usleep(100000);
    ASSERT_TRUE(exists(runtime + "/tw-wayland")) << test_readFile(westonLog);

    game = test_spawn(dir, {TARNWICK_BIN, "-c", "config.cfg"},
                      {"DISPLAY=", "SDL_VIDEODRIVER=wayland", "WAYLAND_DISPLAY=tw-wayland", "XDG_RUNTIME_DIR=" + runtime,
                       "SDL_AUDIODRIVER=dummy"},
                      gameLog);
    ASSERT_GT(game, 0);
    ASSERT_TRUE(waitFor(gameLog, "Initializing console...", 60000)) << test_readFile(gameLog);

    // The menu fills the output's height, centred between black bands of
    // 160 pixels: nothing of the picture in the bands, the picture itself lit.
    std::string shot;
    double band = -1, left = -1, picture = -1;
    for (int tries = 0; tries < 60; tries++, usleep(500000)) {
        shot = grab("menu.png");
        band = brightness(shot, 0, 0, 150, 720);
        left = brightness(shot, 1130, 0, 150, 720);
        picture = brightness(shot, 170, 0, 940, 720);
        if (band == 0 && left == 0 && picture > 0.1) break;
    }
    EXPECT_EQ(band, 0) << "left band";
    EXPECT_EQ(left, 0) << "right band";
    EXPECT_GT(picture, 0.1) << "the menu picture";
    test_commandOutput("cp '" + shot + "' '" + std::string(TARNWICK_BUILD_DIR) + "/wayland_menu.png'");

    // The pointer over the output gives the game the keyboard. The key left
    // of 1 opens the console; "echo wayland" typed there runs.
    test_commandOutput("DISPLAY=" + x.name + " xdotool mousemove 640 360");
    const std::vector<int> echoLine = {49, 26, 54, 43, 32, 65, 25, 38, 29, 46, 38, 57, 40, 36};
    ASSERT_TRUE(test_pressKeyCodes(x.name, echoLine));
    EXPECT_TRUE(waitFor(gameLog, "# echo wayland\nwayland\n", 30000)) << test_readFile(gameLog);

    // Escape closes the console, a second one leaves from the main menu.
    ASSERT_TRUE(test_pressKeyCodes(x.name, {9, 9}));
    EXPECT_EQ(test_waitChild(game, 60000), 0) << test_readFile(gameLog);
    game = -1;
    EXPECT_NE(test_readFile(gameLog).find("Saving config..."), std::string::npos);
}
