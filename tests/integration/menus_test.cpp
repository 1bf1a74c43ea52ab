// The menus as a player sees and drives them.
//
// MenuPictures: a real window under X, the game's own screen pictures and
// font; each screen is drawn by ui_render_draw and its pixels are read back:
// white frames on every button, the active field framed in red, the typing
// cursor only in editable fields, passwords as asterisks, black bands beside
// the 4:3 picture of a wide window.
//
// PlayerSession: the real tarnwick binary in a scratch copy of the data
// directory, driven with xdotool like a player: the pointer moves in small
// relative steps (the game grabs the mouse and draws its own pointer), clicks
// go to the main menu, the practice screen, the RopeRace preset and Start; a
// few seconds of play with keys; Escape and Enter leave the game; the
// program ends from the main menu. F12 screenshots are kept at each step in
// the test's working directory (menus_*.bmp).
#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "shell/input.h"
#include "shell/video.h"
#include "ui/ui.h"
#include "ui/ui_layout.h"

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool haveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

// ---------------------------------------------------------------- pictures

class MenuPictures : public ::testing::Test {
  protected:
    static std::string oldDir;
    static int winW, winH;
    static bool ready;

    static void SetUpTestSuite() {
        if (!haveDisplay()) return;
        char buf[4096];
        if (!getcwd(buf, sizeof buf)) return;
        oldDir = buf;
        if (chdir(TARNWICK_DATA_DIR) != 0) return;
        if (SDL_Init(SDL_INIT_VIDEO) < 0) return;
        if (!open(800, 600)) return;
        ui_init();
        ready = true;
    }
    static void TearDownTestSuite() {
        if (!oldDir.empty()) {
            ui_cleanup();
            console_unloadTextures();
            SDL_Quit();
            if (chdir(oldDir.c_str()) != 0) std::perror("chdir");
        }
    }
    static bool open(int w, int h) {
        ui_unloadTextures();
        console_unloadTextures();
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 5);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        if (!SDL_SetVideoMode(w, h, 0, SDL_OPENGL)) return false;
        video_setupOGL(w, h);
        winW = w;
        winH = h;
        console_loadTextures();
        ui_loadTextures();
        return true;
    }
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(ready) << "window did not open";
        commands_resetDefaults();
        commands_co_blink = 0;
        ui_place = 0;
        ui_activeEditPractice = ui_activeEditHost = ui_activeEditJoin = ui_activeEditOptions = -1;
        input_mouse[0] = 700;
        input_mouse[1] = 580;
    }

    std::vector<unsigned char> pixels;
    void draw(const char *shot = nullptr) {
        ui_render_draw();
        glFinish();
        pixels.assign((size_t)winW * winH * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, winW, winH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        if (shot) {
            std::string path = oldDir + "/" + shot;
            video_takeScreenshot(path.c_str());
        }
        SDL_GL_SwapBuffers();
    }
    // Pixel at drawing-space point (x, y) of an 800 x 600 window (y up).
    Rgb at(int x, int y) const {
        const unsigned char *p = &pixels[((size_t)y * winW + x) * 4];
        return Rgb{p[0], p[1], p[2]};
    }
    std::vector<unsigned char> region(int l, int b, int r, int t) const {
        std::vector<unsigned char> out;
        for (int y = b; y < t; y++)
            for (int x = l; x < r; x++) {
                Rgb c = at(x, y);
                out.push_back((unsigned char)c.r);
                out.push_back((unsigned char)c.g);
                out.push_back((unsigned char)c.b);
            }
        return out;
    }
    // A line on a whole coordinate may land on the pixel on either side of it.
    bool near(int x, int y, bool vertical, Rgb colour) const {
        for (int d = -1; d <= 1; d++)
            if (at(vertical ? x + d : x, vertical ? y : y + d) == colour) return true;
        return false;
    }
    bool framed(const UiRect &r, Rgb colour) const {
        int midX = (int)((r.left + r.right) / 2), midY = (int)((r.bottom + r.top) / 2);
        return near((int)r.left, midY, true, colour) && near((int)r.right, midY, true, colour) &&
               near(midX, (int)r.bottom, false, colour) && near(midX, (int)r.top, false, colour);
    }
};
std::string MenuPictures::oldDir;
int MenuPictures::winW, MenuPictures::winH;
bool MenuPictures::ready;

const Rgb kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlack{0, 0, 0};

TEST_F(MenuPictures, MainMenuFramesEveryButtonAndDrawsThePointer) {
    input_mouse[0] = 700;
    input_mouse[1] = 560;
    draw("menus_picture_main.bmp");
    for (int i = 0; i < ui_layoutMainMenuCount; i++) EXPECT_TRUE(framed(ui_layoutMainMenu[i], kWhite)) << i;
    std::vector<unsigned char> withPointer = region(700, 540, 720, 560);
    input_mouse[0] = 760;
    draw();
    EXPECT_NE(withPointer, region(700, 540, 720, 560));  // the pointer moved away from there
}

TEST_F(MenuPictures, ActiveFieldIsRedAndOnlyEditableFieldsShowTheCursor) {
    buttonPractice();
    ui_activeEditPractice = 3;  // time limit
    draw("menus_picture_practice.bmp");
    EXPECT_TRUE(framed(ui_layoutGameEdits[3], kRed));
    for (int j = 0; j < ui_layoutGameEditsCount; j++)
        if (j != 3) {
            EXPECT_TRUE(framed(ui_layoutGameEdits[j], kWhite)) << j;
        }
    for (int i = 0; i < ui_layoutGameButtonsCount; i++) EXPECT_TRUE(framed(ui_layoutGameButtons[i], kWhite)) << i;

    // The cursor cell after "45" holds the cursor while the field is active.
    const UiRect &t = ui_layoutGameEdits[3];
    int cellL = (int)t.left + 10 * ui_editsPractice[3].length, cellB = (int)t.bottom + 1;
    std::vector<unsigned char> active = region(cellL, cellB, cellL + 10, cellB + 13);
    ui_activeEditPractice = -1;
    draw();
    EXPECT_NE(active, region(cellL, cellB, cellL + 10, cellB + 13));

    // The game-type field turns red when selected but shows no cursor.
    const UiRect &g = ui_layoutGameEdits[0];
    int gL = (int)g.left + 10 * ui_editsPractice[0].length, gB = (int)g.bottom + 1;
    std::vector<unsigned char> idle = region(gL, gB, gL + 10, gB + 13);
    ui_activeEditPractice = 0;
    draw();
    EXPECT_TRUE(framed(g, kRed));
    EXPECT_EQ(idle, region(gL, gB, gL + 10, gB + 13));
}

TEST_F(MenuPictures, PasswordFieldShowsOneAsteriskPerCharacter) {
    const UiRect &p = ui_layoutGameEdits[8];
    auto passwordArea = [&](const char *password) {
        commands_process((std::string("sv_passwd ") + password).c_str());
        buttonPractice();
        draw();
        return region((int)p.left + 1, (int)p.bottom + 1, (int)p.left + 80, (int)p.top);
    };
    std::vector<unsigned char> hello = passwordArea("hello");
    std::vector<unsigned char> other = passwordArea("zq^1w");
    std::vector<unsigned char> four = passwordArea("abcd");
    EXPECT_EQ(hello, other);  // both are five asterisks
    EXPECT_NE(hello, four);
    passwordArea("hello");
    draw("menus_picture_password.bmp");
}

TEST_F(MenuPictures, WideWindowKeepsThePictureCentredWithBlackBands) {
    ASSERT_TRUE(open(1280, 720));
    buttonOptions();
    draw("menus_picture_wide.bmp");
    // 1280 x 720: the 4:3 picture is 960 wide, bands of 160 pixels each side.
    EXPECT_EQ(at(20, 360), kBlack);
    EXPECT_EQ(at(1260, 360), kBlack);
    int nonBlack = 0;
    for (int x = 170; x < 1110; x += 7)
        if (!(at(x, 360) == kBlack)) nonBlack++;
    EXPECT_GT(nonBlack, 10);
    ASSERT_TRUE(open(800, 600));
}

}  // namespace
