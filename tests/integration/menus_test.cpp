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
// the test's working directory (menus_*.png). The Join screen lists two
// dedicated servers on 127.0.0.1 it found by itself, and a click on a row
// and Join go to that server, which is then among the recent ones.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/bindings.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "record/replay_file.h"
#include "render/textures.h"
#include "shell/input.h"
#include "platform/video.h"
#include "support/test_display.h"
#include "support/test_recording.h"
#include "support/test_server.h"
#include "support/test_util.h"
#include "support/test_window.h"
#include "ui/console_panel.h"
#include "ui/ui.h"
#include "ui/ui_bots.h"
#include "ui/ui_join.h"
#include "ui/ui_listing.h"
#include "ui/ui_layout.h"

namespace {

// The programs' clocks run five times faster: practice games end sooner.
[[maybe_unused]] const int timeScale = test_timeScale(5);

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

bool haveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

// ---------------------------------------------------------------- pictures

class MenuPictures : public ::testing::Test {
  protected:
    static std::string oldDir;
    static int winW, winH;
    static bool ready;
    static std::string why;

    static void SetUpTestSuite() {
        if (!haveDisplay()) return;
        char buf[4096];
        if (!getcwd(buf, sizeof buf)) return;
        oldDir = buf;
        if (chdir(TARNWICK_DATA_DIR) != 0) return;
        if (SDL_Init(SDL_INIT_VIDEO) < 0 || !open(800, 600)) {
            why = SDL_GetError();
            return;
        }
        ui_init();
        ready = true;
    }
    static void TearDownTestSuite() {
        if (!oldDir.empty()) {
            ui_cleanup();
            console_unloadTextures();
            // SDL_Quit is left to process exit: unloading the GL driver first
            // would hide its own allocations from the leak checker's filters.
            if (chdir(oldDir.c_str()) != 0) std::perror("chdir");
        }
    }
    static bool open(int w, int h) {
        if (!test_openGameWindow(w, h, true)) return false;
        winW = w;
        winH = h;
        return true;
    }
    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(ready) << "window did not open: " << why;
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
        video_swap();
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
std::string MenuPictures::why;

const Rgb kWhite{255, 255, 255}, kRed{255, 0, 0}, kBlack{0, 0, 0};

TEST_F(MenuPictures, MainMenuFramesEveryButtonAndDrawsThePointer) {
    input_mouse[0] = 700;
    input_mouse[1] = 560;
    draw("menus_picture_main.png");
    for (int i = 0; i < ui_layoutMainMenuCount; i++) EXPECT_TRUE(framed(ui_layoutMainMenu[i], kWhite)) << i;
    std::vector<unsigned char> withPointer = region(700, 540, 720, 560);
    input_mouse[0] = 760;
    draw();
    EXPECT_NE(withPointer, region(700, 540, 720, 560));  // the pointer moved away from there
}

TEST_F(MenuPictures, ActiveFieldIsRedAndOnlyEditableFieldsShowTheCursor) {
    buttonPractice();
    ui_activeEditPractice = 3;  // time limit
    draw("menus_picture_practice.png");
    EXPECT_TRUE(framed(ui_layoutGameEdits[3], kRed));
    // Practice has no server name, port or password (nor its Delete button).
    for (int j = 0; j < ui_layoutGameEditsCount; j++) {
        bool server = j >= UI_GAME_FIRST_SERVER_EDIT && j <= UI_GAME_LAST_SERVER_EDIT;
        if (j != 3) {
            EXPECT_EQ(framed(ui_layoutGameEdits[j], kWhite), !server) << j;
        }
    }
    for (int i = 0; i < ui_layoutGameButtonsCount; i++)
        EXPECT_EQ(framed(ui_layoutGameButtons[i], kWhite), i != UI_GAME_PASSWORD_DELETE) << i;

    // The cursor cell after "45" holds the cursor while the field is active.
    const UiRect &t = ui_layoutGameEdits[3];
    const int cw = (int)ui_fieldCellW, ch = (int)ui_fieldCellH;
    int cellL = (int)(t.left + ui_fieldCellPad + ui_fieldCellW * ui_editsPractice[3].length), cellB = (int)t.bottom;
    std::vector<unsigned char> active = region(cellL, cellB, cellL + cw, cellB + ch);
    ui_activeEditPractice = -1;
    draw();
    EXPECT_NE(active, region(cellL, cellB, cellL + cw, cellB + ch));

    // The game-type field takes its digit too: red when selected, with the
    // cursor after the digit (the type's name stands further right).
    const UiRect &g = ui_layoutGameEdits[0];
    int gL = (int)(g.left + ui_fieldCellPad + ui_fieldCellW * ui_editsPractice[0].length), gB = (int)g.bottom;
    std::vector<unsigned char> idle = region(gL, gB, gL + cw, gB + ch);
    ui_activeEditPractice = 0;
    draw();
    EXPECT_TRUE(framed(g, kRed));
    EXPECT_NE(idle, region(gL, gB, gL + cw, gB + ch));
}

// Practice with bots is one team for the player and one per bot: the
// Players field follows the Bots field as it is drawn.
TEST_F(MenuPictures, PracticePlayersFieldFollowsTheBots) {
    buttonPractice();
    for (int bots : {3, 1, 0}) {
        ui_bots = bots;
        draw();
        EXPECT_STREQ(ui_editsPractice[1].text, std::to_string(bots ? bots + 1 : commands_sv_max_players).c_str());
    }
    ui_place = 0;
}

TEST_F(MenuPictures, PasswordFieldShowsOneAsteriskPerCharacter) {
    const UiRect &p = ui_layoutGameEdits[8];
    auto passwordArea = [&](const char *password) {
        commands_process((std::string("sv_passwd ") + password).c_str());
        buttonHost();  // practice has no password field
        draw();
        return region((int)p.left + 1, (int)p.bottom + 1, (int)p.left + 80, (int)p.top);
    };
    std::vector<unsigned char> hello = passwordArea("hello");
    std::vector<unsigned char> other = passwordArea("zq^1w");
    std::vector<unsigned char> four = passwordArea("abcd");
    EXPECT_EQ(hello, other);  // both are five asterisks
    EXPECT_NE(hello, four);
    passwordArea("hello");
    draw("menus_picture_password.png");
}

// The Options screen at 800 x 600: every field framed, the sound row's
// fields in the columns of the name and full screen fields, and the volume
// field showing a value set from the console while the screen is open
// (the field being typed into keeps what is typed).
TEST_F(MenuPictures, OptionsSoundRowLinesUpAndFollowsTheConsole) {
    buttonOptions();
    draw("menus_picture_options.png");
    for (int j = 0; j < ui_layoutOptionsEditsCount; j++) EXPECT_TRUE(framed(ui_layoutOptionsEdits[j], kWhite)) << j;
    const UiRect &name = ui_layoutOptionsEdits[0], &full = ui_layoutOptionsEdits[3],
                 &volume = ui_layoutOptionsEdits[4], &mute = ui_layoutOptionsEdits[5];
    EXPECT_EQ(volume.left, name.left);
    EXPECT_EQ(mute.left, full.left);
    EXPECT_EQ(mute.right, full.right);
    EXPECT_EQ(volume.top - volume.bottom, full.top - full.bottom);
    EXPECT_EQ(volume.bottom, mute.bottom);
    const UiRect &panel = ui_layoutOptionsSoundPanel;
    EXPECT_TRUE(panel.bottom < volume.bottom && volume.top < panel.top);
    EXPECT_LT(panel.top, ui_layoutOptionsButtons[0].bottom) << "below the video mode's Apply";

    auto digits = [&] { return region((int)volume.left + 1, (int)volume.bottom + 1, (int)volume.right, (int)volume.top); };
    std::vector<unsigned char> eighty = digits();
    commands_process("snd_volume 30");
    draw();
    EXPECT_STREQ(ui_editsOptions[4].text, "30");
    EXPECT_NE(eighty, digits());
    commands_process("snd_volume 80");
    draw();
    EXPECT_EQ(eighty, digits());
    ui_activeEditOptions = 4;
    ui_editsOptions[4].length = 1;  // "8" typed so far
    ui_editsOptions[4].text[1] = 0;
    commands_process("snd_volume 45");
    draw();
    EXPECT_STREQ(ui_editsOptions[4].text, "8");
    ui_activeEditOptions = -1;
    commands_resetDefaults();
}

// The main menu's line of keys is drawn by the game: a key bound to the
// console changes it, and it comes back as it was with the defaults.
TEST_F(MenuPictures, MainMenuHintFollowsTheConsoleBinding) {
    auto hintRow = [&] { return region(40, 4, 760, 34); };
    draw();
    std::vector<unsigned char> defaults = hintRow();
    int lit = 0;
    for (size_t i = 0; i + 2 < defaults.size(); i += 3) lit += defaults[i] > 150 && defaults[i + 2] > 170;
    EXPECT_GT(lit, 100) << "no hint drawn";
    bindings_bind(KEY_F2, BIND_CONSOLE);
    bindings_unbind(KEY_BACKQUOTE);
    draw("menus_picture_main_rebound.png");
    EXPECT_NE(defaults, hintRow());
    bindings_resetDefaults();
    draw();
    EXPECT_EQ(defaults, hintRow());
}

TEST_F(MenuPictures, WideWindowKeepsThePictureCentredWithBlackBands) {
    ASSERT_TRUE(open(1280, 720));
    buttonOptions();
    draw("menus_picture_wide.png");
    // 1280 x 720: the 4:3 picture is 960 wide, bands of 160 pixels each side.
    EXPECT_EQ(at(20, 360), kBlack);
    EXPECT_EQ(at(1260, 360), kBlack);
    int nonBlack = 0;
    for (int x = 170; x < 1110; x += 7)
        if (!(at(x, 360) == kBlack)) nonBlack++;
    EXPECT_GT(nonBlack, 10);
    ASSERT_TRUE(open(800, 600));
}

// ---------------------------------------------------------------- session

// A screenshot as written by the game, read with its own picture reader
// (blue, green, red, bottom row first).
struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> bgr;
    bool load(const std::string &path) {
        std::string f = test_readFile(path);
        BmpPicture pic{};
        if (textures_parsePicture((const unsigned char *)f.data(), f.size(), &pic) != 0) return false;
        w = pic.width;
        h = pic.height;
        bgr.assign(pic.pixels, pic.pixels + (size_t)w * h * 3);
        textures_freePicture(&pic);
        return true;
    }
    Rgb at(int x, int y) const {
        const unsigned char *p = &bgr[((size_t)y * w + x) * 3];
        return Rgb{p[2], p[1], p[0]};
    }
    // Whether colour c lies on or next to the drawing-space point (ux, uy),
    // across a line that runs vertically or horizontally there. The picture
    // spans the whole window (4:3), so units scale to pixels by w / 800.
    // At an interface scale (pixels > 0: that many pixels a unit) the 800 x
    // 600 space sits in the middle of the picture instead.
    float pixels = 0;
    bool near(float ux, float uy, bool vertical, Rgb c) const {
        int x = (int)std::lround(ux * w / 800.0f), y = (int)std::lround(uy * h / 600.0f);
        if (pixels > 0) {
            x = (int)std::lround(w / 2.0f + (ux - 400) * pixels);
            y = (int)std::lround(h / 2.0f + (uy - 300) * pixels);
        }
        for (int d = -2; d <= 2; d++) {
            int qx = vertical ? x + d : x, qy = vertical ? y : y + d;
            if (qx >= 0 && qy >= 0 && qx < w && qy < h && at(qx, qy) == c) return true;
        }
        return false;
    }
    bool framed(const UiRect &r) const {
        float midX = (r.left + r.right) / 2, midY = (r.bottom + r.top) / 2;
        return near(r.left, midY, true, kWhite) && near(r.right, midY, true, kWhite) &&
               near(midX, r.bottom, false, kWhite) && near(midX, r.top, false, kWhite);
    }
    int framedCount(const UiRect *rows, int count) const {
        int n = 0;
        for (int i = 0; i < count; i++) n += framed(rows[i]);
        return n;
    }
};

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Practice and hosted games always listen on 22200 (loopback is enough to tell).
bool gamePortFree() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(22200);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = bind(fd, (sockaddr *)&a, sizeof a) == 0;
    close(fd);
    return ok;
}

// Waits up to a minute for another program on this machine to free the port.
bool waitGamePort() {
    for (int i = 0; i < 120; i++) {
        if (gamePortFree()) return true;
        pause(500);
    }
    return false;
}

const int kWinW = 1024, kWinH = 768;

// One running program: its scratch copy of the data directory, its X
// display, and where its own pointer is.
struct Player {
    std::string testDir, dir, display, tag;
    pid_t pid = -1;
    int endStatus = -1;  // its wait status once running() has seen it end
    float px = 0, py = 0;  // the game's pointer, in drawing units
    int shots = 0;

    std::string x(const std::string &args) const { return "env DISPLAY=" + display + " xdotool " + args; }
    bool prepare(const std::string &testDirectory, const std::string &disp, const std::string &name) {
        testDir = testDirectory;
        display = disp;
        tag = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" + name;
        char tmpl[] = "/tmp/tw-menus-XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        std::string copy = std::string("cp -r '") + TARNWICK_DATA_DIR + "/.' '" + dir + "/'";
        if (std::system(copy.c_str()) != 0) return false;
        std::remove((dir + "/config.cfg").c_str());
        return true;
    }
    void writeConfig(const std::string &text) const {
        std::ofstream out(dir + "/test.cfg");
        out << text << "vd_width " << kWinW << "\nvd_height " << kWinH << "\nvd_fullscreen 0\n";
    }
    std::string log() const { return test_readFile(dir + "/out.log"); }
    std::string config() const { return test_readFile(dir + "/test.cfg"); }
    void finish() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (!dir.empty()) {
            std::string rm = "rm -rf '" + dir + "'";
            if (std::system(rm.c_str()) != 0) std::perror("rm");
            dir.clear();
        }
    }
    void start() {
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            if (!std::freopen((dir + "/out.log").c_str(), "w", stdout)) _exit(127);
            if (!std::freopen((dir + "/err.log").c_str(), "w", stderr)) _exit(127);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("DISPLAY", display.c_str(), 1);
            execl(TARNWICK_BIN, TARNWICK_BIN, "-c", "test.cfg", (char *)nullptr);
            _exit(127);
        }
        std::string found = test_commandOutput("timeout 30 " + x("search --sync --onlyvisible --name '^Tarnwick$'") +
                                        " 2>/dev/null");
        ASSERT_FALSE(found.empty()) << "the window did not appear\n" << log();
        ASSERT_TRUE(waitLog("Initializing console...\n^2DONE")) << log();
        repin();
    }
    // The menus follow the system pointer: the window's 1024 x 768 pixels
    // are the 800 x 600 drawing space scaled by 1.28, with no bands.
    void pointAt(float tx, float ty) {
        ASSERT_EQ(std::system(x(test_pointAt(tx, ty, kWinW, kWinH, pid)).c_str()), 0);
        pause(120);  // a few frames: the game takes the event
        px = tx;
        py = ty;
    }
    // Puts the pointer in the corner (0, 0), off every button.
    void repin() { pointAt(0, 0); }
    void moveTo(float tx, float ty) {
        pointAt(tx, ty);
        pause(200);
    }
    // At an interface scale (pixels > 0), where it draws the rectangle's middle.
    void clickOn(const UiRect &r, float pixels = 0) {
        float ux = (r.left + r.right) / 2, uy = (r.bottom + r.top) / 2;
        if (pixels > 0) {
            // The window's pixel there, in the units of a window the space fills.
            ux = (kWinW / 2.0f + (ux - 400) * pixels) * 800 / kWinW;
            uy = (kWinH / 2.0f + (uy - 300) * pixels) * 600 / kWinH;
        }
        moveTo(ux, uy);
        ASSERT_EQ(std::system(x("click 1").c_str()), 0);
        pause(500);
    }
    void key(const char *name, int holdMs = 80) {
        ASSERT_EQ(std::system(x(std::string("keydown ") + name).c_str()), 0);
        pause(holdMs);
        ASSERT_EQ(std::system(x(std::string("keyup ") + name).c_str()), 0);
        pause(150);
    }
    void type(const char *text) {
        for (const char *c = text; *c; c++) {
            char k[2] = {*c, 0};
            key(k, 40);
        }
    }
    // F12, then the picture is kept in the test's folder as
    // menus_<tag>_<n>_<what>.png. With `ready`, F12 is pressed again until
    // the picture shows what it looks for or 30 s have passed: F12 saves
    // the frame finished before the key was read, which on a busy machine
    // may predate the clicks and keys sent just before.
    Shot screenshot(const char *what, const std::function<bool(const Shot &)> &ready = nullptr) {
        std::string screen;
        Shot shot;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            test_removeScreenshots(dir);
            shot = Shot();
            key("F12");
            // The file appears, then grows until the writer is done.
            for (int i = 0; i < 50 && !shot.load(screen = test_newestScreenshot(dir)); i++) pause(100);
            if (shot.w > 0 && (!ready || ready(shot))) break;
            pause(200);
        } while (ready && std::chrono::steady_clock::now() < deadline && running());
        char name[160];
        std::snprintf(name, sizeof name, "%s/menus_%s_%d_%s.png", testDir.c_str(), tag.c_str(), ++shots, what);
        std::string keep = std::string("cp '") + screen + "' '" + name + "' 2>/dev/null";
        if (std::system(keep.c_str()) != 0) std::perror("cp");
        EXPECT_GT(shot.w, 0) << "no screenshot for " << what;
        return shot;
    }
    // A picture of the main menu with every button framed.
    Shot mainMenuShot(const char *what) {
        return screenshot(what, [](const Shot &s) {
            return s.framedCount(ui_layoutMainMenu, ui_layoutMainMenuCount) == ui_layoutMainMenuCount;
        });
    }
    bool running() {
        if (pid <= 0) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == 0) return true;
        // Reaped: its number may soon belong to another process, which
        // finish() must not kill.
        pid = -1;
        endStatus = status;
        return false;
    }
    // Waits (at most `seconds`) until the log holds text after byte offset from.
    bool waitLog(const std::string &text, size_t from = 0, int seconds = 30) {
        for (int i = 0; i < seconds * 10; i++) {
            std::string out = log();
            if (out.size() > from && out.find(text, from) != std::string::npos) return true;
            pause(100);
        }
        return false;
    }
    // Clicks Start (or Host) of a game screen and waits until the local
    // server and client are up, or the server could not take the port.
    void startGame() {
        size_t from = log().size();
        clickOn(ui_layoutGameButtons[9]);
        for (int i = 0; i < 300; i++) {
            std::string out = log();
            if (out.find("  server: couldn't open socket.", from) != std::string::npos) return;
            size_t client = out.find("Initializing client...", from);
            if (client != std::string::npos && out.find("\n^2DONE", client) != std::string::npos) return;
            pause(100);
        }
    }
    // Escape asks whether to leave, Return leaves: back on the main menu
    // once the client has closed.
    void leaveGame() {
        size_t from = log().size();
        key("Escape");
        key("Return");
        size_t cleaning = std::string::npos;
        for (int i = 0; i < 300 && cleaning == std::string::npos; i++) {
            cleaning = log().find("Cleaning client...", from);
            if (cleaning == std::string::npos) pause(100);
        }
        EXPECT_TRUE(cleaning != std::string::npos && waitLog("^2DONE", cleaning)) << tag << " stayed in the game\n"
                                                                                  << log();
    }
    // Waits for the program to end; its wait status, or -1 after `seconds`.
    int waitExit(int seconds) {
        if (pid <= 0) return endStatus;
        for (int i = 0; i < seconds * 10; i++) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return status;
            }
            pause(100);
        }
        return -1;
    }
    // Escape on the main menu ends the program; it must end cleanly.
    void quitFromMainMenu() {
        key("Escape");
        int status = waitExit(60);
        ASSERT_NE(status, -1) << tag << " did not end\n" << log();
        // Also in the sanitizer build: the window code keeps the GL driver
        // loaded, so whatever the driver keeps for its lifetime is matched by
        // the leak checker's suppressions and nothing else may be reported.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << test_readFile(dir + "/err.log");
    }
};

// Where row k of the Join screen's server list lies.
UiRect joinRow(int k) {
    float bottom = UI_JOIN_FIRST_ROW_BOTTOM - UI_JOIN_ROW_HEIGHT * (float)k;
    return UiRect{ui_layoutJoinListPlate.left, ui_layoutJoinListPlate.right, bottom, bottom + UI_JOIN_ROW_HEIGHT, ""};
}

// Pixels of a drawing-space box that pass a colour test.
int countPixels(const Shot &s, float l, float b, float r, float t, const std::function<bool(Rgb)> &test) {
    int n = 0;
    for (int y = (int)(b * s.h / 600); y < (int)(t * s.h / 600); y++)
        for (int x = (int)(l * s.w / 800); x < (int)(r * s.w / 800); x++) n += test(s.at(x, y));
    return n;
}
bool light(Rgb c) { return c.r > 170 && c.g > 170 && c.b > 170; }
bool gold(Rgb c) { return c.r > 220 && c.g > 160 && c.g < 230 && c.b < 120; }
// Text in the players column: a row that has its server's answer.
bool rowAnswered(const Shot &s, int k) {
    UiRect r = joinRow(k);
    return countPixels(s, 484, r.bottom + 2, 544, r.top - 2, light) > 15;
}
bool rowLocked(const Shot &s, int k) {
    UiRect r = joinRow(k);
    return countPixels(s, 24, r.bottom + 1, 40, r.top - 1, gold) > 10;
}

class PlayerSession : public ::testing::Test {
  protected:
    std::string testDir;
    Player player, second;

    void SetUp() override {
        if (!haveDisplay()) GTEST_SKIP() << "no X display";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        testDir = buf;
        ASSERT_TRUE(player.prepare(testDir, std::getenv("DISPLAY"), "a"));
    }
    void TearDown() override {
        player.finish();
        second.finish();
        secondDisplay.stop();
    }
    // A second X server for a second program: each window grabs the mouse
    // and keyboard of its own display.
    TestDisplay secondDisplay;

    // Starts the player's program on the Practice screen set to RopeRace on
    // a map whose finish holds both start points: the first turn that ends
    // wins.
    void practiceRopeRaceOnTheFinishMap() {
        std::string copy = std::string("cp '") + TARNWICK_FIXTURES + "/maps/finish1.twm' '" + player.dir + "/maps/'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        player.writeConfig("");
        player.start();
        if (HasFatalFailure()) return;
        player.clickOn(ui_layoutMainMenu[0]);     // Practice
        player.clickOn(ui_layoutGameButtons[4]);  // RopeRace
        player.clickOn(ui_layoutGameEdits[9]);    // Map
        for (int i = 0; i < 8; i++) player.key("BackSpace", 40);
        player.type("finish1");
        player.key("Return");
    }
};

TEST_F(PlayerSession, PracticeRopeRaceFromTheMainMenuAndBack) {
    if (!waitGamePort()) GTEST_SKIP() << "port 22200 is held by another program";
    player.writeConfig("sv_passwd letmein\n");
    player.start();
    if (HasFatalFailure()) return;

    Shot main = player.mainMenuShot("main");
    EXPECT_EQ(main.framedCount(ui_layoutMainMenu, ui_layoutMainMenuCount), ui_layoutMainMenuCount);
    EXPECT_EQ(main.framedCount(ui_layoutGameEdits, ui_layoutGameEditsCount), 0);

    player.clickOn(ui_layoutMainMenu[0]);  // Practice
    // Practice stays on this computer: no server name, port, password or
    // its Delete button; every other field and button is framed.
    const int practiceEdits = ui_layoutGameEditsCount - 3, practiceButtons = ui_layoutGameButtonsCount - 1;
    auto gameScreen = [=](const Shot &s) {
        return s.framedCount(ui_layoutGameEdits, ui_layoutGameEditsCount) == practiceEdits &&
               s.framedCount(ui_layoutGameButtons, ui_layoutGameButtonsCount) == practiceButtons;
    };
    Shot practice = player.screenshot("practice", gameScreen);
    EXPECT_EQ(practice.framedCount(ui_layoutGameEdits, ui_layoutGameEditsCount), practiceEdits);
    EXPECT_EQ(practice.framedCount(ui_layoutGameButtons, ui_layoutGameButtonsCount), practiceButtons);

    player.clickOn(ui_layoutGameButtons[4]);  // RopeRace
    player.screenshot("roperace");
    player.startGame();
    std::string out = player.log();
    if (out.find("  server: couldn't open socket.") != std::string::npos)
        GTEST_SKIP() << "port 22200 was taken by another program meanwhile";
    EXPECT_NE(out.find("Initializing server..."), std::string::npos) << out;
    EXPECT_NE(out.find("  server: listening."), std::string::npos) << out;
    EXPECT_NE(out.find("Initializing client..."), std::string::npos) << out;
    EXPECT_EQ(out.find("Couldn't"), std::string::npos) << out;
    auto inGame = [](const Shot &s) { return s.framedCount(ui_layoutGameEdits, ui_layoutGameEditsCount) < 3; };
    Shot game = player.screenshot("game", inGame);
    EXPECT_LT(game.framedCount(ui_layoutGameEdits, ui_layoutGameEditsCount), 3);  // the game replaced the menu

    // A few seconds of play: end the countdown, aim, shoot the rope, swing
    // one way and back. The rope stays hooked: let go at the wrong moment
    // (the keys reach a busy machine's frames late), the ball fell into the
    // water, and with the red team out the practice game ended before the
    // test could leave it.
    player.key("Up", 300);
    player.key("Up", 300);
    player.key("space");
    player.key("Right", 1200);
    player.screenshot("swing");
    player.key("Left", 800);
    pause(1000);
    player.screenshot("play");

    player.key("Escape");  // the exit question
    player.screenshot("exitquestion");
    size_t from = player.log().size();
    player.key("Return");  // leave the game
    EXPECT_TRUE(player.waitLog("Cleaning client...", from)) << player.log();
    // Back where the game was started: the Practice screen, ready for the next.
    player.repin();  // the pointer off the Start button's frame
    Shot back = player.screenshot("back", gameScreen);
    EXPECT_EQ(back.framedCount(ui_layoutGameButtons, ui_layoutGameButtonsCount), practiceButtons);
    out = player.log();
    EXPECT_NE(out.find("Cleaning client..."), std::string::npos) << out;

    // A second practice game right away starts its own server again.
    player.repin();
    player.startGame();
    out = player.log();
    size_t first = out.find("  server: listening.");
    EXPECT_NE(out.find("  server: listening.", first + 1), std::string::npos) << out;
    Shot again = player.screenshot("again", inGame);
    EXPECT_LT(again.framedCount(ui_layoutGameEdits, ui_layoutGameEditsCount), 3);
    player.leaveGame();

    player.key("Escape");  // Practice to the main menu
    player.quitFromMainMenu();
    std::string cfg = player.config();
    EXPECT_NE(cfg.find("\nsv_gametype 4\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nsv_map rr1\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nsv_balls 1\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nsv_max_players 2\n"), std::string::npos) << cfg;
    // The local client joined with the host's password; the player's own
    // cl_passwd is neither changed nor saved.
    EXPECT_EQ(cfg.find("\ncl_passwd"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nsv_passwd letmein\n"), std::string::npos) << cfg;
}

TEST_F(PlayerSession, OptionsFieldsTakeTheTypedNameAndVolume) {
    player.writeConfig("name Player\n");
    player.start();
    if (HasFatalFailure()) return;
    player.clickOn(ui_layoutMainMenu[3]);  // Options
    Shot options = player.screenshot("options", [](const Shot &s) {
        return s.framedCount(ui_layoutOptionsEdits, ui_layoutOptionsEditsCount) == ui_layoutOptionsEditsCount;
    });
    EXPECT_EQ(options.framedCount(ui_layoutOptionsEdits, ui_layoutOptionsEditsCount), ui_layoutOptionsEditsCount);
    player.clickOn(ui_layoutOptionsEdits[0]);
    for (int i = 0; i < 6; i++) player.key("BackSpace", 40);
    player.type("zed");
    player.screenshot("typed");
    player.key("Return");
    // A volume past the loudest is the loudest, kept in the configuration.
    player.clickOn(ui_layoutOptionsEdits[4]);
    for (int i = 0; i < 3; i++) player.key("BackSpace", 40);
    player.type("150");
    player.key("Return");
    // Off the field: the pointer would hide a side of its frame.
    player.repin();
    player.screenshot("volume", [](const Shot &s) {
        return s.framedCount(ui_layoutOptionsEdits, ui_layoutOptionsEditsCount) == ui_layoutOptionsEditsCount;
    });
    player.clickOn(ui_layoutOptionsButtons[0]);  // Apply: kept (Cancel would give the edits back)
    player.key("Escape");
    Shot main = player.mainMenuShot("main");
    EXPECT_EQ(main.framedCount(ui_layoutMainMenu, ui_layoutMainMenuCount), ui_layoutMainMenuCount);
    player.quitFromMainMenu();
    std::string cfg = player.config();
    EXPECT_NE(cfg.find("\nname zed\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\nsnd_volume 100\n"), std::string::npos) << cfg;
}

// cl_uiscale as a player sets it: at 100 the menus take 800 x 600 pixels in
// the middle of the 1024 x 768 window and clicks land on the buttons drawn
// there; "0" typed into Options' Size field fills the window again at once;
// 150 typed and kept is saved.
TEST_F(PlayerSession, InterfaceScaleDrawsAndHitTestsTheMenusWhereItPutsThem) {
    player.writeConfig("name Player\ncl_uiscale 100\n");
    player.start();
    if (HasFatalFailure()) return;
    auto framedAt = [](float pixels) {
        return [pixels](const Shot &shot) {
            Shot s = shot;
            s.pixels = pixels;
            return s.framedCount(ui_layoutOptionsEdits, ui_layoutOptionsEditsCount) == ui_layoutOptionsEditsCount;
        };
    };
    player.clickOn(ui_layoutMainMenu[3], 1);  // Options, where the 100 % menu draws it
    Shot small = player.screenshot("options_100", framedAt(1));
    EXPECT_TRUE(framedAt(1)(small)) << "the Options fields at 100 %";
    EXPECT_FALSE(framedAt(0)(small)) << "the Options fields where the window is filled";
    player.clickOn(ui_layoutOptionsScale, 1);
    for (int i = 0; i < 3; i++) player.key("BackSpace", 40);
    player.type("0");
    player.key("Return");
    player.repin();
    Shot filled = player.screenshot("options_fill", framedAt(0));
    EXPECT_TRUE(framedAt(0)(filled)) << "the Options fields filling the window";
    player.clickOn(ui_layoutOptionsScale);
    player.key("BackSpace", 40);
    player.type("150");
    player.key("Return");
    player.clickOn(ui_layoutOptionsButtons[0]);  // Apply keeps the edits
    player.key("Escape");
    Shot main = player.mainMenuShot("main");
    EXPECT_EQ(main.framedCount(ui_layoutMainMenu, ui_layoutMainMenuCount), ui_layoutMainMenuCount);
    player.quitFromMainMenu();
    std::string cfg = player.config();
    EXPECT_NE(cfg.find("\ncl_uiscale 150\n"), std::string::npos) << cfg;
}

// How far a screenshot's pixels inside r (inset, so the drawn frame stays
// out) lie from a menu picture's: the window shows the picture's upper
// three quarters at one pixel each (rows count from the bottom).
static double differenceFrom(const Shot &shot, const Shot &picture, const UiRect &r) {
    int x0 = (int)(r.left * 1.28f) + 4, x1 = (int)(r.right * 1.28f) - 4;
    int y0 = (int)(r.bottom * 1.28f) + 4, y1 = (int)(r.top * 1.28f) - 4;
    int below = picture.h - shot.h;  // the picture's rows under the window's
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1 && y < shot.h && y + below < picture.h; y++)
        for (int x = x0; x < x1 && x < shot.w && x < picture.w; x++) {
            Rgb a = shot.at(x, y), b = picture.at(x, y + below);
            sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            n++;
        }
    return n ? sum / n : 1e9;
}

// A player who types "de" into the Options screen's Language field reads
// German at once: the Options picture and, back in the main menu, its
// buttons are the German ones, the console says so in German, and the
// choice is kept in the configuration.
TEST_F(PlayerSession, LanguageFieldSwitchesTheMenusToGermanAtOnceAndIsKept) {
    player.writeConfig("cl_language en\n");
    player.start();
    if (HasFatalFailure()) return;
    Shot english[2], german[2];
    const char *files[2] = {"mainmenu.png", "options.png"};
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(english[i].load(std::string(TARNWICK_DATA_DIR) + "/graphics/ui/" + files[i]));
        ASSERT_TRUE(german[i].load(std::string(TARNWICK_DATA_DIR) + "/graphics/ui/de/" + files[i]));
    }
    const UiRect &exitButton = ui_layoutMainMenu[4], &cancel = ui_layoutOptionsButtons[1];
    Shot before = player.mainMenuShot("english");
    EXPECT_LT(differenceFrom(before, english[0], exitButton), differenceFrom(before, german[0], exitButton));

    player.clickOn(ui_layoutMainMenu[3]);  // Options
    player.clickOn(ui_layoutOptionsEdits[6]);
    for (int i = 0; i < 3; i++) player.key("BackSpace", 40);
    player.type("de");
    player.key("Return");
    player.repin();
    EXPECT_TRUE(player.waitLog("Sprache: de")) << player.log();
    Shot options = player.screenshot("options_de", [&](const Shot &s) {
        return differenceFrom(s, german[1], cancel) < differenceFrom(s, english[1], cancel);
    });
    EXPECT_LT(differenceFrom(options, german[1], cancel), differenceFrom(options, english[1], cancel));
    player.clickOn(ui_layoutOptionsButtons[0]);  // Apply: kept
    player.key("Escape");
    Shot after = player.mainMenuShot("main_de");
    EXPECT_LT(differenceFrom(after, german[0], exitButton), differenceFrom(after, english[0], exitButton));
    player.quitFromMainMenu();
    EXPECT_NE(player.config().find("\ncl_language de\n"), std::string::npos) << player.config();
}

TEST_F(PlayerSession, HostedGameIsJoinedByASecondProgram) {
    if (!waitGamePort()) GTEST_SKIP() << "port 22200 is held by another program";
    if (!test_haveXvfb()) GTEST_SKIP() << "no Xvfb for a second X server";
    ASSERT_TRUE(secondDisplay.start("1024x768x24")) << secondDisplay.error;
    std::string disp = secondDisplay.name;
    ASSERT_TRUE(second.prepare(testDir, disp, "b"));
    player.writeConfig("name Hoster\n");
    second.writeConfig("name Joiner\ncl_hostname 127.0.0.1\ncl_port 22200\n");

    player.start();
    if (HasFatalFailure()) return;
    player.clickOn(ui_layoutMainMenu[1]);  // Host game
    player.clickOn(ui_layoutGameButtons[0]);  // Varlop
    player.screenshot("host");
    player.startGame();  // Host
    // The host plays: put in the game, not among the spectators.
    EXPECT_TRUE(player.waitLog("  ui: the host is put in the game.")) << player.log();
    std::string out = player.log();
    if (out.find("  server: couldn't open socket.") != std::string::npos)
        GTEST_SKIP() << "port 22200 was taken by another program meanwhile";
    ASSERT_NE(out.find("  server: listening."), std::string::npos) << out;

    second.start();
    if (HasFatalFailure()) return;
    second.clickOn(ui_layoutMainMenu[2]);  // Join game
    // The hosted game answers the Join screen's question (on 127.0.0.1, port 22200).
    Shot join = second.screenshot("join", [](const Shot &s) {
        return s.framedCount(ui_layoutJoinEdits, ui_layoutJoinEditsCount) == ui_layoutJoinEditsCount &&
               rowAnswered(s, 0);
    });
    EXPECT_EQ(join.framedCount(ui_layoutJoinEdits, ui_layoutJoinEditsCount), ui_layoutJoinEditsCount);
    EXPECT_TRUE(rowAnswered(join, 0)) << "the hosted game is not listed";
    second.clickOn(ui_layoutJoinButtons[1]);  // Join
    EXPECT_TRUE(player.waitLog("  server: Joiner^0 (^3blue^0) connected")) << player.log();
    second.screenshot("lobby");
    player.screenshot("lobby");

    out = player.log();
    EXPECT_NE(out.find("  server: Hoster^0 (^1red^0) connected"), std::string::npos) << out;
    EXPECT_NE(out.find("  server: Joiner^0 (^3blue^0) connected"), std::string::npos) << out;

    // Both leave; the joiner first, then the host, whose server then stops.
    second.leaveGame();
    second.key("Escape");  // Join to the main menu
    second.quitFromMainMenu();
    player.leaveGame();
    player.key("Escape");  // Host to the main menu
    player.quitFromMainMenu();
    out = player.log();
    EXPECT_NE(out.find("  server: Joiner^0 (^3blue^0) disconnected"), std::string::npos) << out;
    EXPECT_NE(out.find("Cleaning server..."), std::string::npos) << out;
}

// A practice RopeRace on a map whose finish holds both start points: the
// first turn that ends wins, the practice server ends the game, the screen
// says so; a key held from play and other keys leave it standing, Enter
// leads back to the Practice screen.
TEST_F(PlayerSession, PracticeGamePlayedToItsEnd) {
    if (!waitGamePort()) GTEST_SKIP() << "port 22200 is held by another program";
    practiceRopeRaceOnTheFinishMap();
    if (HasFatalFailure()) return;
    player.screenshot("finishmap");
    player.startGame();
    std::string out = player.log();
    if (out.find("  server: couldn't open socket.") != std::string::npos)
        GTEST_SKIP() << "port 22200 was taken by another program meanwhile";
    ASSERT_NE(out.find("  server: listening."), std::string::npos) << out;

    // End the countdown, aim straight up, hook the roof, let go and land.
    player.key("Up", 1500);
    player.key("space");
    pause(800);
    player.key("space");
    // However the swing went, the turn ends at the latest with its time limit.
    EXPECT_TRUE(player.waitLog("Game has ended", 0, 120));
    // Enter pressed as the game ends, and held: a key from play.
    ASSERT_EQ(std::system(player.x("keydown Return").c_str()), 0);
    out = player.log();
    EXPECT_NE(out.find("  client: server said: Game has ended"), std::string::npos) << out;
    // The result screen: the winner and the scores, with its Back button.
    const UiRect backButton{320, 480, 40, 80, "Back"};
    Shot ended = player.screenshot("ended", [&](const Shot &s) { return s.framed(backButton); });
    EXPECT_TRUE(ended.framed(backButton)) << "no result screen after the game's end\n" << player.log();
    // The key held from play does not skip it, nor keys it does not name.
    pause(1000);
    ASSERT_EQ(std::system(player.x("keyup Return").c_str()), 0);
    player.key("space");
    player.key("Left");
    // Without bots too the same game can be had again, beside Back.
    const UiRect againButton{520, 700, 40, 80, "Play again"};
    Shot still = player.screenshot("still");
    EXPECT_TRUE(still.framed(againButton)) << "no Play again after a practice game";
    EXPECT_TRUE(still.framed(backButton)) << "the result screen left on a key held from play or one it does not name";
    // The screen takes keys only after its first second of frames (on a
    // busy machine, later): Enter until it is heard.
    size_t from = player.log().size();
    for (int i = 0; i < 100 && player.log().find("Cleaning client...", from) == std::string::npos; i++)
        player.key("Return");
    EXPECT_TRUE(player.waitLog("Cleaning client...", from)) << player.log();
    auto practiceScreen = [](const Shot &s) {
        return s.framedCount(ui_layoutGameButtons, ui_layoutGameButtonsCount) == ui_layoutGameButtonsCount - 1;
    };
    player.repin();
    Shot back = player.screenshot("practice", practiceScreen);
    EXPECT_TRUE(practiceScreen(back)) << "Enter did not lead back to the Practice screen";
    player.key("Escape");
    player.quitFromMainMenu();
    EXPECT_NE(player.config().find("\nsv_map finish1\n"), std::string::npos) << player.config();
}

// Practice against a bot on the finish map (the first turn that ends wins):
// the result screen offers the same game again, P starts it with the same
// settings and the bot, and that game is played to its end too.
TEST_F(PlayerSession, PracticeWithABotIsPlayedAgainFromTheResultScreen) {
    if (!waitGamePort()) GTEST_SKIP() << "port 22200 is held by another program";
    practiceRopeRaceOnTheFinishMap();
    if (HasFatalFailure()) return;
    player.clickOn(UiRect{ui_editsBots[0].left, ui_editsBots[0].right, ui_editsBots[0].bottom, ui_editsBots[0].top, ""});
    player.key("BackSpace", 40);
    player.type("1");
    player.key("Return");
    player.clickOn(UiRect{ui_editsBots[1].left, ui_editsBots[1].right, ui_editsBots[1].bottom, ui_editsBots[1].top, ""});
    for (int i = 0; i < 8; i++) player.key("BackSpace", 40);
    player.type("easy");
    player.key("Return");
    player.startGame();
    std::string out = player.log();
    if (out.find("  server: couldn't open socket.") != std::string::npos)
        GTEST_SKIP() << "port 22200 was taken by another program meanwhile";
    ASSERT_TRUE(player.waitLog("  ui: started 1 bot(s), level easy")) << player.log();
    // A game with a bot ends as a hosted game does: GAME END names the winner.
    auto ended = [&](size_t at) {
        return player.waitLog(" ^0has won the game!", at, 120) || player.waitLog("The game was drawn.", at, 1);
    };
    ASSERT_TRUE(ended(0)) << player.log();
    const UiRect backButton{320, 480, 40, 80, "Back"}, againButton{520, 700, 40, 80, "Play again"};
    Shot offered = player.screenshot("againoffered", [&](const Shot &s) { return s.framed(againButton); });
    ASSERT_TRUE(offered.framed(backButton) && offered.framed(againButton)) << "no Play again on the result screen\n"
                                                                      << player.log();
    // The screen takes keys only after its first second: P until it is heard.
    size_t from = player.log().size();
    for (int i = 0; i < 40 && player.log().find("  hud: playing again.", from) == std::string::npos; i++)
        player.key("p");
    ASSERT_TRUE(player.waitLog("  hud: playing again.", from)) << player.log();
    // The same game again: the local server anew, the same bot at the same
    // level, on the same map, played to its end.
    EXPECT_TRUE(player.waitLog("  ui: started 1 bot(s), level easy", from)) << player.log();
    EXPECT_TRUE(player.waitLog("Loading map: finish1", from)) << player.log();
    EXPECT_TRUE(player.waitLog("  server: Bot 1", from)) << player.log();
    EXPECT_TRUE(ended(from)) << player.log();
    Shot again = player.screenshot("againended", [&](const Shot &s) { return s.framed(againButton); });
    EXPECT_TRUE(again.framed(againButton)) << player.log();
    // Enter leads back to the Practice screen, as after any practice game.
    from = player.log().size();
    for (int i = 0; i < 40 && player.log().find("Cleaning client...", from) == std::string::npos; i++)
        player.key("Return");
    EXPECT_TRUE(player.waitLog("Cleaning client...", from)) << player.log();
    auto practiceScreen = [](const Shot &s) {
        return s.framedCount(ui_layoutGameButtons, ui_layoutGameButtonsCount) == ui_layoutGameButtonsCount - 1;
    };
    player.repin();
    Shot back = player.screenshot("againpractice", practiceScreen);
    EXPECT_TRUE(practiceScreen(back)) << "Enter did not lead back to the Practice screen";
    EXPECT_EQ(player.log().find("  hud: playing again.", from), std::string::npos) << "Enter played again";
    player.key("Escape");
    player.quitFromMainMenu();
}

TEST_F(PlayerSession, JoinScreenListsTheLocalServersAndJoinsTheOneClicked) {
    std::string maps = std::string(TARNWICK_DATA_DIR) + "/maps";
    TestServer open, locked;
    ASSERT_TRUE(open.start(TARNWICK_BIN, {"sv_name Open Field", "sv_max_players 4"}, maps)) << open.output();
    ASSERT_TRUE(locked.start(TARNWICK_BIN, {"sv_name Locked Keep", "sv_passwd secret"}, maps)) << locked.output();
    // The list asks these two on 127.0.0.1 only; the program inherits it.
    std::string ask = "127.0.0.1:" + std::to_string(open.port) + ",127.0.0.1:" + std::to_string(locked.port);
    setenv("TARNWICK_DISCOVERY", ask.c_str(), 1);
    player.writeConfig("name Visitor\n");
    player.start();
    setenv("TARNWICK_DISCOVERY", "127.0.0.1", 1);
    if (HasFatalFailure()) return;

    player.clickOn(ui_layoutMainMenu[2]);  // Join game
    Shot list = player.screenshot("serverlist", [](const Shot &s) { return rowAnswered(s, 0) && rowAnswered(s, 1); });
    ASSERT_TRUE(rowAnswered(list, 0) && rowAnswered(list, 1)) << "the two servers are not listed\n" << player.log();
    EXPECT_FALSE(rowAnswered(list, 2));
    // The password server has the lock, the other one not.
    EXPECT_NE(rowLocked(list, 0), rowLocked(list, 1));
    int openRow = rowLocked(list, 0) ? 1 : 0;

    // The password server without a password: the reason on a screen of its
    // own, and Escape goes back to the Join screen.
    player.clickOn(joinRow(1 - openRow));
    player.clickOn(ui_layoutJoinButtons[1]);  // Join
    EXPECT_TRUE(player.waitLog("server said: Password requied")) << player.log();
    player.screenshot("needspassword");
    player.key("Escape");
    auto joinScreen = [](const Shot &s) {
        return s.framedCount(ui_layoutJoinEdits, ui_layoutJoinEditsCount) == ui_layoutJoinEditsCount;
    };
    Shot backToJoin = player.screenshot("backtojoin", joinScreen);
    EXPECT_TRUE(joinScreen(backToJoin)) << "Escape did not lead back to the Join screen";

    // Choosing the open server's row fills the fields; Join goes there. The
    // screen asks the servers again on its return, and the rows take the
    // order of the answers: the open one is found again, and chosen again
    // when the order changed under the click.
    for (int attempt = 0; attempt < 3; attempt++) {
        Shot rows = player.screenshot("rows", [](const Shot &s) {
            return rowAnswered(s, 0) && rowAnswered(s, 1) && rowLocked(s, 0) != rowLocked(s, 1);
        });
        openRow = rowLocked(rows, 0) ? 1 : 0;
        player.clickOn(joinRow(openRow));
        Shot chosen = player.screenshot("chosen");
        if (!rowLocked(chosen, openRow)) break;
    }
    player.clickOn(ui_layoutJoinButtons[1]);  // Join
    EXPECT_TRUE(open.waitOutput("  server: Visitor^0 (^1red^0) connected")) << open.output() << player.log();
    // Kept at once, not only at a normal exit: a crash loses none of it.
    std::string saved = std::string("\ncl_recent 127.0.0.1:") + std::to_string(open.port) + "\n";
    for (int i = 0; i < 50 && player.config().find(saved) == std::string::npos; i++) pause(100);
    EXPECT_NE(player.config().find(saved), std::string::npos) << player.config();
    player.leaveGame();
    // Back on the Join screen the server just joined is among the recent ones.
    player.repin();
    Shot again = player.screenshot("again", [](const Shot &s) { return rowAnswered(s, 0) && rowAnswered(s, 1); });
    // The password server is kept: chosen, then Keep.
    int lockedRow = rowLocked(again, 0) ? 0 : 1;
    player.clickOn(joinRow(lockedRow));
    player.clickOn(ui_layoutJoinListButtons[1]);  // Keep
    player.screenshot("kept");
    player.key("Escape");
    player.quitFromMainMenu();
    std::string cfg = player.config();
    EXPECT_NE(cfg.find("\ncl_recent 127.0.0.1:" + std::to_string(open.port) + "\n"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("\ncl_favourite 127.0.0.1:" + std::to_string(locked.port) + "\n"), std::string::npos) << cfg;
}

// The internet list end to end: a dedicated server registers with a real
// list service, nginx serves the list, and the Join screen (with the local
// network's question sent nowhere) shows the server as an internet row,
// measures its round trip, and joins it.
TEST_F(PlayerSession, JoinScreenShowsTheInternetListAndJoinsFromIt) {
    const char *nginx = "/usr/sbin/nginx";
    if (access(nginx, X_OK) != 0) GTEST_SKIP() << "no nginx (tools/install-deps.sh installs it)";
    std::string web = player.dir + "/web";
    ASSERT_EQ(std::system(("mkdir -p '" + web + "/list' && chmod 755 '" + player.dir + "' '" + web + "' '" + web +
                           "/list'").c_str()),
              0);
    int httpPort = test_freePort(), listPort = test_freePort();
    {
        std::ofstream conf(web + "/nginx.conf");
        conf << "daemon off;\nmaster_process off;\npid " << web << "/nginx.pid;\nerror_log " << web
             << "/error.log;\nevents { worker_connections 16; }\nhttp {\n  access_log off;\n"
             << "  client_body_temp_path " << web << "/t1;\n  proxy_temp_path " << web << "/t2;\n"
             << "  fastcgi_temp_path " << web << "/t3;\n  uwsgi_temp_path " << web << "/t4;\n  scgi_temp_path " << web
             << "/t5;\n  server {\n    listen 127.0.0.1:" << httpPort << ";\n    location = /servers.json { root "
             << web << "/list; default_type application/json; }\n  }\n}\n";
    }
    struct Child {
        pid_t pid = -1;
        ~Child() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } web1, list1;
    web1.pid = fork();
    ASSERT_GE(web1.pid, 0);
    if (web1.pid == 0) {
        if (!std::freopen((web + "/nginx.out").c_str(), "w", stderr)) _exit(127);
        execl(nginx, nginx, "-p", web.c_str(), "-c", (web + "/nginx.conf").c_str(), (char *)nullptr);
        _exit(127);
    }
    std::string master = std::string(TARNWICK_BUILD_DIR) + "/tarnwick-master";
    list1.pid = fork();
    ASSERT_GE(list1.pid, 0);
    if (list1.pid == 0) {
        if (!std::freopen((web + "/master.log").c_str(), "w", stderr)) _exit(127);
        execl(master.c_str(), master.c_str(), "--port", std::to_string(listPort).c_str(), "--list",
              (web + "/list/servers.json").c_str(), (char *)nullptr);
        _exit(127);
    }
    std::string maps = std::string(TARNWICK_DATA_DIR) + "/maps";
    TestServer far;
    ASSERT_TRUE(far.start(TARNWICK_BIN,
                          {"sv_name Far Away", "sv_max_players 4", "sv_register 1",
                           "sv_masters 127.0.0.1:" + std::to_string(listPort)},
                          maps))
        << far.output();
    std::string url = "http://127.0.0.1:" + std::to_string(httpPort) + "/servers.json";
    // A bound only: the list's answer may wait for the next registration,
    // and a thread-sanitizer build on two busy cores is slow to serve SCAN.
    ASSERT_TRUE(far.waitOutput("  server: listed by the server list", 90000))
        << far.output() << test_readFile(web + "/master.log");
    std::string served;
    for (int i = 0; i < 100 && served.find("Far Away") == std::string::npos; i++) {
        served = test_commandOutput("curl -sf --max-time 2 " + url);
        pause(100);
    }
    ASSERT_NE(served.find("\"name\":\"Far Away\""), std::string::npos) << served << test_readFile(web + "/error.log");

    // Nothing on the local network answers: the row can only come from the list.
    setenv("TARNWICK_DISCOVERY", "", 1);
    player.writeConfig("name Visitor\ncl_masters http://127.0.0.1:1/none.json " + url + "\n");
    player.start();
    setenv("TARNWICK_DISCOVERY", "127.0.0.1", 1);
    if (HasFatalFailure()) return;
    player.clickOn(ui_layoutMainMenu[2]);  // Join game
    // The row, and its round trip measured by the client's own SCAN.
    auto pingShown = [](const Shot &s) {
        UiRect r = joinRow(0);
        return countPixels(s, 584, r.bottom + 2, 660, r.top - 2, light) > 40;
    };
    Shot list = player.screenshot("internet", [&](const Shot &s) { return rowAnswered(s, 0) && pingShown(s); });
    ASSERT_TRUE(rowAnswered(list, 0)) << "the internet list's server is not listed\n" << player.log();
    EXPECT_TRUE(pingShown(list)) << "its round trip was not measured";
    EXPECT_FALSE(rowAnswered(list, 1));
    EXPECT_GE(far.countOutput("connection from 127.0.0.1"), 2) << "the Join screen did not SCAN the row\n"
                                                                << far.output();
    // The last good list is kept beside the settings.
    EXPECT_NE(test_readFile(player.dir + "/internet-servers.json").find("Far Away"), std::string::npos);
    // Hiding empty servers hides it; showing them again brings it back.
    player.clickOn(UiRect{388, 460, 205, 227, ""});
    Shot hidden = player.screenshot("hidden", [](const Shot &s) { return !rowAnswered(s, 0); });
    EXPECT_FALSE(rowAnswered(hidden, 0)) << "the Empty filter did not hide the empty server";
    player.clickOn(UiRect{388, 460, 205, 227, ""});
    player.clickOn(joinRow(0));
    player.clickOn(ui_layoutJoinButtons[1]);  // Join
    EXPECT_TRUE(far.waitOutput("  server: Visitor^0 (^1red^0) connected")) << far.output() << player.log();
    player.leaveGame();
    player.repin();
    player.key("Escape");
    player.quitFromMainMenu();
}

// A game hosted from the menu with "List on the internet" ticked registers
// with the list service in sv_masters; unticked (the default) it does not.
TEST_F(PlayerSession, HostedGameTickedForTheInternetIsListed) {
    if (!waitGamePort()) GTEST_SKIP() << "port 22200 is held by another program";
    int listPort = test_freePort();
    std::string list = player.dir + "/servers.json";
    std::string master = std::string(TARNWICK_BUILD_DIR) + "/tarnwick-master";
    pid_t lister = fork();
    ASSERT_GE(lister, 0);
    if (lister == 0) {
        if (!std::freopen((player.dir + "/master.log").c_str(), "w", stderr)) _exit(127);
        execl(master.c_str(), master.c_str(), "--port", std::to_string(listPort).c_str(), "--list", list.c_str(),
              (char *)nullptr);
        _exit(127);
    }
    struct Reap {
        pid_t pid;
        ~Reap() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reap{lister};
    player.writeConfig("name Hoster\nsv_name Listed Home\nsv_masters 127.0.0.1:" + std::to_string(listPort) + "\n");
    player.start();
    if (HasFatalFailure()) return;
    player.clickOn(ui_layoutMainMenu[1]);  // Host game
    player.clickOn(ui_layoutListingTick);
    player.screenshot("ticked");
    player.startGame();  // Host
    std::string out = player.log();
    if (out.find("  server: couldn't open socket.") != std::string::npos)
        GTEST_SKIP() << "port 22200 was taken by another program meanwhile";
    EXPECT_TRUE(player.waitLog("  server: listed by the server list 127.0.0.1:" + std::to_string(listPort), 0, 90))
        << player.log() << test_readFile(player.dir + "/master.log");
    EXPECT_NE(test_readFile(list).find("\"name\":\"Listed Home\""), std::string::npos) << test_readFile(list);
    player.leaveGame();
    player.repin();
    player.key("Escape");
    player.quitFromMainMenu();
    EXPECT_NE(player.config().find("\nsv_register 1\n"), std::string::npos) << player.config();
}

// The Replays screen as a player uses it: the list shows the recordings of
// the replays folder, Enter plays the newest through the feeder, 3 sets the
// speed to x4 (the state line says so), Space pauses, and Escape leads back
// to the list, Escape again to the main menu.
TEST_F(PlayerSession, ReplaysListPlaysOneAtX4AndComesBack) {
    TestRecording golden;
    ASSERT_TRUE(golden.make()) << golden.error;
    std::string copy = "cp '" + test_goldenDir() + "/maps/islands.twm' '" + player.dir + "/maps/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    ASSERT_EQ(std::system(("mkdir -p '" + player.dir + "/replays'").c_str()), 0);
    std::string err;
    ReplayFile older = golden.file(1);
    older.header.date = "2027-01-01 20:15:00";
    older.header.players = {"Anna", "Bert"};
    ASSERT_TRUE(replay_write((player.dir + "/replays/replay-20270101-201500.twr").c_str(), older, &err)) << err;
    pause(1100);  // the newest by its file's time
    ReplayFile newest = golden.file(2);
    ASSERT_TRUE(replay_write((player.dir + "/replays/replay-20270102-080000.twr").c_str(), newest, &err)) << err;
    player.writeConfig("");
    player.start();
    if (HasFatalFailure()) return;

    player.clickOn(ui_layoutMainMenu[5]);  // Replays
    auto replaysScreen = [](const Shot &s) {
        return s.framedCount(ui_layoutReplaysButtons, ui_layoutReplaysButtonsCount) == ui_layoutReplaysButtonsCount;
    };
    Shot list = player.screenshot("list", replaysScreen);
    EXPECT_TRUE(replaysScreen(list));

    size_t from = player.log().size();
    player.key("Return");  // plays the chosen row: the newest
    ASSERT_TRUE(player.waitLog("  replay: playing replays/replay-20270102-080000.twr", from)) << player.log();
    ASSERT_TRUE(player.waitLog("Initializing client...", from)) << player.log();
    pause(1500);  // into the watched turn
    player.key("3");
    EXPECT_TRUE(player.waitLog("  replay: speed x4", from)) << player.log();
    player.screenshot("x4");
    player.key("space");
    EXPECT_TRUE(player.waitLog("  replay: paused", from)) << player.log();
    // Paused, the game stands still: the banner's time left is the same a
    // second later (the camera may still glide, the waves go on).
    // A slow build may still show a frame from before the pause in the
    // first picture: a game that stands still shows the same banner in two
    // pictures a second apart within a few tries, one that runs on never.
    Shot paused = player.screenshot("paused");
    int differ = -1;
    for (int tries = 0; tries < 5 && differ != 0; tries++) {
        pause(1000);
        Shot still = player.screenshot("still");
        ASSERT_TRUE(paused.w > 0 && paused.w == still.w && paused.h == still.h);
        differ = 0;
        for (float ux = 250; ux <= 550; ux += 1)
            for (float uy = 572; uy <= 595; uy += 1) {
                int px = (int)(ux * paused.w / 800), py = (int)(uy * paused.h / 600);
                differ += !(paused.at(px, py) == still.at(px, py));
            }
        paused = still;
    }
    EXPECT_EQ(0, differ) << "the banner changed while paused";
    player.key("space");
    EXPECT_TRUE(player.waitLog("  replay: going on", from)) << player.log();
    player.key("Right");
    EXPECT_TRUE(player.waitLog("  replay: on to the next turn", from)) << player.log();

    player.key("Escape");
    EXPECT_TRUE(player.waitLog("Cleaning client...", from)) << player.log();
    Shot back = player.screenshot("back", replaysScreen);
    EXPECT_TRUE(replaysScreen(back)) << "not back on the Replays screen";
    player.key("Escape");
    Shot main = player.mainMenuShot("menu");
    EXPECT_EQ(main.framedCount(ui_layoutMainMenu, ui_layoutMainMenuCount), ui_layoutMainMenuCount);
    player.quitFromMainMenu();
}

}  // namespace

// A German keyboard on the program's own display: the name field takes
// what the layout prints on the keys (the US Y position types z, the US Z
// position y, Shift+2 a double quote, the key right of P an umlaut, kept
// as its two bytes), and the key
// left of 1, a circumflex there, still opens the console.
TEST_F(PlayerSession, GermanLayoutTypesWhatItsKeysShowAndTheConsoleKeyIsFound) {
    if (!test_haveXvfb()) GTEST_SKIP() << "no Xvfb for a display of its own";
    if (test_commandOutput("command -v setxkbmap").empty()) GTEST_SKIP() << "no setxkbmap";
    ASSERT_TRUE(secondDisplay.start("1024x768x24")) << secondDisplay.error;
    std::string disp = secondDisplay.name;
    ASSERT_EQ(std::system(("setxkbmap -display " + disp + " de").c_str()), 0);
    ASSERT_TRUE(second.prepare(testDir, disp, "de"));
    second.writeConfig("name Player\n");
    second.start();
    if (HasFatalFailure()) return;
    second.clickOn(ui_layoutMainMenu[3]);  // Options
    second.clickOn(ui_layoutOptionsEdits[0]);
    for (int i = 0; i < 6; i++) second.key("BackSpace", 40);
    // Key codes by position: 29 and 52 (Y and Z on a US keyboard), 34 (the
    // key right of P: an umlaut here), Shift+11 (the key of 2), 24 (Q).
    ASSERT_TRUE(test_pressKeyCodes(disp, {29, 52, 34, -11, 24}));
    second.screenshot("typed");
    second.key("Return");
    // The console key by position: on this layout it prints a circumflex.
    size_t from = second.log().size();
    ASSERT_TRUE(test_pressKeyCodes(disp, {49}));
    pause(300);
    second.type("version");
    second.key("Return");
    EXPECT_TRUE(second.waitLog("# version", from)) << second.log();
    second.screenshot("console");
    ASSERT_TRUE(test_pressKeyCodes(disp, {49}));  // closed again
    second.clickOn(ui_layoutOptionsButtons[0]);  // Apply: kept
    second.key("Escape");
    second.quitFromMainMenu();
    std::string cfg = second.config();
    EXPECT_NE(cfg.find("\nname zy\xc3\xbc\"q\n"), std::string::npos) << cfg;
}
