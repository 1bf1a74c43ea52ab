// The game screen as a player sees it: a real window under X, the game's
// own pictures and font, a scene of three teams, a rope, a weapon in flight,
// an explosion and the heads-up display, drawn by client_render_draw and
// saved with the game's screenshot writer. The pixels are then checked
// where the picture must show things: label outlines in team colours, the
// wind bar's side, the timer's colours, the score table's grey box, the
// exit question, corner anchoring and the world reaching into the side
// room of a wide window, and the black connecting / error screen.
// Screenshots stay in the test's working directory (render_*.bmp).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"
#include "render/client_render.h"
#include "render/game_textures.h"
#include "render/hud_draw.h"
#include "shell/input.h"
#include "platform/video.h"
#include "support/test_window.h"
#include "ui/console_panel.h"
#include "record/program_world.h"

namespace {

struct Rgb {
    int r, g, b;
};

// The test map: a floor, a slope, a shelf, a roof to hang the rope on, a
// target wall, a pillar, the finish area and the camera limits.
MapElement sceneElements[] = {
    {MAP_WALL, -300, 60, 300, 60},   {MAP_WALL, 300, 60, 500, 150},  {MAP_WALL, 500, 150, 900, 150},
    {MAP_WALL, 80, 470, 420, 470},   {MAP_TARGET, 620, 320, 820, 320}, {MAP_WALL, 950, 150, 950, 420},
    {MAP_AREA, 600, 160, 880, 260},  {MAP_VIEW, -200, 0, 1000, 600},
};
Map sceneMap;

std::string outDir;
int winW, winH;

void setupMap() {
    std::memset(&sceneMap, 0, sizeof sceneMap);
    misc_copy(sceneMap.name, "scene");
    sceneMap.elementCount = (int)(sizeof sceneElements / sizeof sceneElements[0]);
    sceneMap.elements = sceneElements;
    sceneMap.targetCount = 1;
    sceneMap.viewLeft = -200;
    sceneMap.viewRight = 1000;
    sceneMap.viewTop = 600;
    sceneMap.loaded = 1;
}

bool openWindow(int w, int h) {
    if (!test_openGameWindow(w, h)) return false;
    winW = w;
    winH = h;
    return true;
}

void setBall(int p, int b, float x, float y, int health, int facingRight, float vx = 0, float vy = 0) {
    Ball &ball = world.players[p].balls[b];
    ball.alive = 1;
    ball.health = health;
    ball.x = x;
    ball.y = y;
    ball.vx = vx;
    ball.vy = vy;
    ball.facingRight = (unsigned char)facingRight;
}

void setPlayer(int p, const char *name, int inGame, int ready) {
    world.players[p].used = 1;
    world.players[p].inGame = (unsigned char)inGame;
    world.players[p].ready = (unsigned char)ready;
    misc_copy(world.players[p].name, name);
}

// Three teams of two balls and a spectator, during slot 0's own turn.
void baseScene() {
    world = World{};
    setupMap();
    world.map = &sceneMap;
    client_connected = 1;
    client_isError = 0;
    client_exitConfirm = 0;
    world.gameInProgress = 1;
    world.gametype = 0;
    client_balls = 2;
    world.health = 100;
    world.timelimit = 45;
    misc_copy(client_serverName, "^4Tarnwick ^0test server");
    static const char *const motd[9] = {
        "^1F1                 ^0-- ^4Join Game",      "^1F2                 ^0-- ^4Join Spectators",
        "^1F3                 ^0-- ^4Ready",          "^1F4                 ^0-- ^4Unready",
        "^1AWSD ^0or ^1Arrows     ^0-- ^4Movement",   "^1Spacebar           ^0-- ^4Rope",
        "^1Enter              ^0-- ^4Shoot ^0or ^4jump", "^112345              ^0-- ^4Change fuse time",
        "^1T                  ^0-- ^4Chat"};
    for (int i = 0; i < 9; i++) misc_copy(client_motd[i], motd[i]);
    setPlayer(0, "^1Rudi", 1, 1);
    setPlayer(1, "Blaubart", 1, 1);
    setPlayer(2, "^2Gruen^0ling", 1, 0);
    setPlayer(3, "Zuschauer", 0, 0);
    setBall(0, 0, 60, 70, 100, 1);
    setBall(0, 1, 200, 250, 85, 1, 120, -60);
    setBall(1, 0, 600, 160, 100, 0);
    setBall(1, 1, 760, 160, 42, 0);
    setBall(2, 0, 330, 330, 7, 1, 150, 100);  // in flight: tilted
    setBall(2, 1, 860, 160, 100, 0);
    setBall(3, 0, 450, 200, 100, 1);          // a spectator's ball is never drawn
    world.turn = 0;
    world.turnBall = 1;
    client_cameraFocus = 1;
    // As if the mouse had just moved the camera: it stays where a test puts it.
    client_cameraFollow = 1;
    world.doTheJob = 1;
    world.playTheJob = 0;
    client_lag = 0;
    input_mouse[0] = 400;
    input_mouse[1] = 250;
    world.wind = 80;
    world.dropType = 0;
    world.side = 1;
    world.aim = 30;
    std::memset(input_keys, 0, sizeof input_keys);
    console_active = 0;
    console_chatterActive = 0;
    console_messagesClear();
    commands_cl_linewidth = 1;
    commands_cl_background = 1;
    commands_cl_water = 1;
}

// The turn in full swing: hanging on the rope, a bazooka shell in flight,
// a blast, the keys of the last frame.
void actionScene() {
    baseScene();
    world.frame = 600;
    misc_copy(world.keys[599], "URSE");
    world.rope = 1;
    world.hooked = 1;
    world.hookPos[0] = 250;
    world.hookPos[1] = 470;
    world.escape = 40;
    Weapon &w = world.weap[0];
    w.active = 1;
    w.x = 470;
    w.y = 380;
    w.vx = -200;
    w.vy = 60;
    world.weap[1].boomTime = 10;
    world.weap[1].x = 700;
    world.weap[1].y = 170;
}

// The client's own turn counting down: the crate is still out.
void prepareScene() {
    baseScene();
    world.prepare = 100;
    world.drop = 1;
    world.dropPos[0] = 520;
    world.dropPos[1] = 420;
    world.dropType = 1;
}

// Draws two frames and saves the second one as the player would see it:
// read back from the finished frame before the swap (front-buffer reads
// after a swap come back empty on some X servers), rows turned upright.
SDL_Surface *shoot(const char *name) {
    std::string path = outDir + "/render_" + name + ".bmp";
    client_render_draw();
    video_swap();
    client_render_draw();
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, winW, winH, 32, 0xFF, 0xFF00, 0xFF0000, 0);
    if (!s) return nullptr;
    std::vector<unsigned char> rows((std::size_t)winW * winH * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, winW, winH, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    SDL_LockSurface(s);
    for (int y = 0; y < winH; y++)
        std::memcpy((Uint8 *)s->pixels + (std::size_t)y * s->pitch, rows.data() + (std::size_t)(winH - 1 - y) * winW * 4,
                    (std::size_t)winW * 4);
    SDL_UnlockSurface(s);
    video_swap();
    SDL_SaveBMP(s, path.c_str());
    return s;
}

// Pixel at window column x, row y counted from the top.
Rgb pixel(SDL_Surface *s, int x, int y) {
    Rgb c{0, 0, 0};
    if (x < 0 || y < 0 || x >= s->w || y >= s->h) return c;
    SDL_LockSurface(s);
    const Uint8 *p = (const Uint8 *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    std::memcpy(&v, p, s->format->BytesPerPixel);
    SDL_UnlockSurface(s);
    Uint8 r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

// Drawing-space point (800 x 600 units, y up) to window pixel.
void toPixel(float X, float Y, int *px, int *py) {
    float scale = winH / (600 + 2 * video_yOffset);
    *px = (int)std::floor((X + video_xOffset) * scale);
    *py = (int)std::floor(winH - (Y + video_yOffset) * scale);
}

// World point under the scene's camera to drawing space.
float worldX(float x) { return x - input_mouse[0] + 400; }
float worldY(float y) { return y - input_mouse[1] + 300; }

// Counts pixels in a drawing-space rectangle that pass a test.
template <class F>
int count(SDL_Surface *s, float x1, float y1, float x2, float y2, F pass) {
    int ax, ay, bx, by;
    toPixel(x1, y1, &ax, &ay);
    toPixel(x2, y2, &bx, &by);
    int n = 0;
    for (int y = by; y <= ay; y++)
        for (int x = ax; x <= bx; x++)
            if (pass(pixel(s, x, y))) n++;
    return n;
}

bool near(Rgb c, int r, int g, int b, int tol = 40) {
    return std::abs(c.r - r) <= tol && std::abs(c.g - g) <= tol && std::abs(c.b - b) <= tol;
}

class RenderScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char cwd[4096];
        outDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
        if (!std::getenv("DISPLAY")) return;
        if (chdir(TARNWICK_DATA_DIR) != 0) return;
        // A busy virtual X server now and then refuses a connection; a few
        // more tries keep that from failing the whole suite.
        for (int attempt = 0; attempt < 5 && !ready; attempt++) {
            if (attempt > 0) SDL_Delay(200);
            if (SDL_Init(SDL_INIT_VIDEO) < 0) continue;
            ready = openWindow(800, 600);
            if (!ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    static void TearDownTestSuite() {
        if (ready) {
            render_unloadGameTextures();
            console_unloadTextures();
        }
        // SDL_Quit is left to process exit: unloading the GL driver first
        // would hide its own allocations from the leak checker's filters.
        if (chdir(outDir.c_str()) != 0) return;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(ready) << "could not open a GL window";
    }
    void size(int w, int h) {
        if (winW != w || winH != h) {
            ASSERT_TRUE(openWindow(w, h));
        }
    }
    static bool ready;
};
bool RenderScene::ready = false;

TEST_F(RenderScene, PreparingTurnShowsRedTimerTeamLabelsArrowAndWind) {
    size(800, 600);
    prepareScene();
    SDL_Surface *s = shoot("prepare_800x600");
    ASSERT_NE(s, nullptr);
    // Timer digits red while the countdown runs (on the timer's dark plate).
    EXPECT_GT(count(s, 20, 20, 60, 50, [](Rgb c) { return c.r > 200 && c.g < 70 && c.b < 70; }), 20);
    // Each label's outline is in its team's colour: the left upright at x -30.
    struct Label {
        int p, b;
        int r, g, bl;
    } labels[] = {{0, 0, 255, 0, 0}, {1, 0, 0, 0, 255}, {1, 1, 0, 0, 255}, {2, 0, 0, 255, 0}};
    for (const Label &l : labels) {
        const Ball &ball = world.players[l.p].balls[l.b];
        float X = worldX(ball.x) - 30, Y = worldY(ball.y) + 27;
        int r = l.r, g = l.g, b = l.bl;
        EXPECT_GT(count(s, X - 1.5f, Y - 3, X + 1.5f, Y + 3, [&](Rgb c) { return near(c, r, g, b, 60); }), 2)
            << "label of team " << l.p << " ball " << l.b;
        // Inside the label: black box with the digits.
        EXPECT_GT(count(s, X + 2, Y - 6, X + 60 - 2, Y + 6, [](Rgb c) { return c.r < 20 && c.g < 20 && c.b < 20; }),
                  50);
    }
    // The active ball keeps its label while preparing, with the yellow arrow above.
    const Ball &active = world.players[0].balls[1];
    EXPECT_GT(count(s, worldX(active.x) - 31.5f, worldY(active.y) + 24, worldX(active.x) - 28.5f,
                    worldY(active.y) + 30, [](Rgb c) { return near(c, 255, 0, 0, 60); }),
              2);
    EXPECT_GT(count(s, worldX(active.x) - 20, worldY(active.y) + 40, worldX(active.x) + 20, worldY(active.y) + 80,
                    [](Rgb c) { return c.r > 150 && c.g > 150 && c.b < 60; }),
              30);
    // Wind 80 to the right: red bar right of the middle mark, nothing left of it.
    auto reddish = [](Rgb c) { return c.r > c.g + 60 && c.r > c.b + 60; };
    EXPECT_GT(count(s, 700, 14, 760, 26, reddish), 500);
    EXPECT_EQ(count(s, 600, 14, 680, 26, reddish), 0);
    SDL_FreeSurface(s);

    world.wind = -50;
    s = shoot("wind_left");
    ASSERT_NE(s, nullptr);
    EXPECT_GT(count(s, 645, 14, 685, 26, reddish), 300);
    EXPECT_EQ(count(s, 700, 14, 780, 26, reddish), 0);
    SDL_FreeSurface(s);
}

TEST_F(RenderScene, TurnInFlightShowsRopeShellBlastYellowTimerAndNoActiveLabel) {
    size(800, 600);
    actionScene();
    SDL_Surface *s = shoot("action_800x600");
    ASSERT_NE(s, nullptr);
    // Yellow timer after firing.
    EXPECT_GT(count(s, 20, 20, 60, 50, [](Rgb c) { return c.r > 200 && c.g > 200 && c.b < 70; }), 20);
    // Rope: yellow line from the ball to the hook; test its middle.
    float mx = worldX((200 + 250) / 2.0f), my = worldY((250 + 470) / 2.0f);
    EXPECT_GT(count(s, mx - 3, my - 3, mx + 3, my + 3, [](Rgb c) { return c.r > 200 && c.g > 200 && c.b < 60; }),
              0);
    // No label on the ball being played: no red outline left of it.
    const Ball &active = world.players[0].balls[1];
    EXPECT_EQ(count(s, worldX(active.x) - 31.5f, worldY(active.y) + 22, worldX(active.x) - 28.5f,
                    worldY(active.y) + 33, [](Rgb c) { return near(c, 255, 0, 0, 60); }),
              0);
    // The blast lightens the scene around its centre.
    Rgb centre = pixel(s, (int)worldX(700), 600 - (int)worldY(170) - 25);
    EXPECT_GT(centre.r + centre.g + centre.b, 3 * 90);
    // Team bars top right: red team first (185 of 200), in its colour.
    EXPECT_GT(count(s, 692, 582, 770, 588, [](Rgb c) { return c.r > c.g + 60 && c.r > c.b + 60; }), 100);
    // No weapon icon while the shell flies: the corner shows the scenery.
    EXPECT_EQ(count(s, 15, 545, 55, 585, [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }), 0);

    // As soon as the turn is ending the active ball gets its label back.
    world.preparetoend = 1;
    SDL_Surface *ending = shoot("ending_800x600");
    ASSERT_NE(ending, nullptr);
    EXPECT_GT(count(ending, worldX(active.x) - 31.5f, worldY(active.y) + 24, worldX(active.x) - 28.5f,
                    worldY(active.y) + 30, [](Rgb c) { return near(c, 255, 0, 0, 60); }),
              2);
    SDL_FreeSurface(ending);
    world.preparetoend = 0;

    // Watching another player's turn that waits for data: the wait sign
    // takes the place of the key arrows.
    world.doTheJob = 0;
    world.playTheJob = 1;
    client_lag = 1;
    SDL_Surface *lag = shoot("lag_800x600");
    ASSERT_NE(lag, nullptr);
    int changed = 0;
    for (int y = 600 - 118; y < 600 - 72; y++)
        for (int x = 27; x < 73; x++) {
            Rgb a = pixel(s, x, y), b = pixel(lag, x, y);
            changed += !near(a, b.r, b.g, b.b, 10);
        }
    EXPECT_GT(changed, 600);
    SDL_FreeSurface(lag);
    SDL_FreeSurface(s);
}

TEST_F(RenderScene, ScoreTableDarkBoxWithTabAndExitQuestionInstead) {
    size(800, 600);
    actionScene();
    SDL_Surface *plain = shoot("score_before");
    ASSERT_NE(plain, nullptr);
    input_keys[9] = 1;  // Tab
    SDL_Surface *tab = shoot("score_800x600");
    ASSERT_NE(tab, nullptr);
    // A dark plate at 0.78 over the world, so white and coloured text reads
    // on it: 0.78 * (10, 8, 15) + 0.22 * what lay beneath.
    int probes[][2] = {{650, 120}, {680, 300}, {95, 110}, {705, 480}};
    for (auto &pr : probes) {
        int px, py;
        toPixel((float)pr[0], (float)pr[1], &px, &py);
        Rgb a = pixel(plain, px, py), b = pixel(tab, px, py);
        EXPECT_NEAR(b.r, 8 + a.r * 0.22, 6) << pr[0] << "," << pr[1];
        EXPECT_NEAR(b.g, 6 + a.g * 0.22, 6) << pr[0] << "," << pr[1];
        EXPECT_NEAR(b.b, 12 + a.b * 0.22, 6) << pr[0] << "," << pr[1];
    }
    // "Ready?" heading and the READY / NOT READY column in yellow and red.
    EXPECT_GT(count(tab, 600, 445, 700, 480, [](Rgb c) { return c.r > 200 && c.g > 200 && c.b < 70; }), 20);
    EXPECT_GT(count(tab, 600, 425, 700, 440, [](Rgb c) { return c.r > 200 && c.g < 70 && c.b < 70; }), 20);
    SDL_FreeSurface(tab);

    // The exit question replaces the table even with Tab held.
    client_exitConfirm = 1;
    SDL_Surface *ex = shoot("exit_800x600");
    ASSERT_NE(ex, nullptr);
    int px, py;
    toPixel(650, 120, &px, &py);
    Rgb a = pixel(plain, px, py), b = pixel(ex, px, py);
    EXPECT_TRUE(near(a, b.r, b.g, b.b, 12)) << "score box still drawn under the exit question";
    toPixel(235, 265, &px, &py);
    a = pixel(plain, px, py);
    b = pixel(ex, px, py);
    EXPECT_NEAR(b.g, 6 + a.g * 0.22, 6);
    EXPECT_GT(count(ex, 250, 325, 560, 340, [](Rgb c) { return c.r > 200 && c.g > 200 && c.b < 70; }), 40);
    SDL_FreeSurface(ex);
    SDL_FreeSurface(plain);
}

TEST_F(RenderScene, WideWindowAnchorsHudToCornersAndFillsTheSideRoomWithWorld) {
    size(1280, 720);
    ASSERT_NEAR(video_xOffset, 133.33f, 0.01f);
    actionScene();
    world.escape = 0;
    world.weap[0].active = 0;
    SDL_Surface *s = shoot("action_1280x720");
    ASSERT_NE(s, nullptr);
    // The timer at the window's bottom-left corner: its dark plate from 12 px
    // in, and its bright digits on it from 24 px in.
    int dark = 0, bright = 0;
    for (int y = 720 - 70; y < 720 - 14; y++)
        for (int x = 14; x < 22; x++) {
            Rgb c = pixel(s, x, y);
            if (c.r + c.g + c.b < 3 * 40) dark++;
        }
    for (int y = 720 - 60; y < 720 - 24; y++)
        for (int x = 24; x < 100; x++) {
            Rgb c = pixel(s, x, y);
            if (std::max(c.r, std::max(c.g, c.b)) > 200) bright++;
        }
    EXPECT_GT(dark, 200);
    EXPECT_GT(bright, 100);
    // Wind bar (80 right) ends at the window's right edge minus 12 px at most.
    auto reddish = [](Rgb c) { return c.r > c.g + 60 && c.r > c.b + 60; };
    int redRight = 0, redLeft = 0;
    for (int y = 720 - 34; y < 720 - 14; y++) {
        for (int x = 1280 - 96 + 4; x < 1280 - 12 - 20; x++) redRight += reddish(pixel(s, x, y));
        for (int x = 1280 - 228; x < 1280 - 132; x++) redLeft += reddish(pixel(s, x, y));
    }
    EXPECT_GT(redRight, 400);
    EXPECT_EQ(redLeft, 0);
    // Team bars at the top-right corner: the outline's right edge at 1268 px.
    int white = 0;
    for (int y = 12; y < 24; y++)
        for (int x = 1264; x <= 1270; x++) white += near(pixel(s, x, y), 255, 255, 255, 20);
    EXPECT_GT(white, 5);
    // The side room shows scenery: the background tiles reach into it (with
    // the background switched off it shows the plain clear colour).
    commands_cl_background = 0;
    SDL_Surface *bare = shoot("no_background_1280x720");
    ASSERT_NE(bare, nullptr);
    int sky = 0, clear = 0, samples = 0;
    for (int y = 100; y < 500; y += 7)
        for (int x = 2; x < 150; x += 7) {
            samples++;
            Rgb a = pixel(s, x, y), b = pixel(bare, x, y);
            sky += !near(a, b.r, b.g, b.b, 2);
            clear += near(b, 59, 41, 61, 3);
        }
    EXPECT_GT(sky, samples * 9 / 10);
    EXPECT_EQ(clear, samples);
    SDL_FreeSurface(bare);
    commands_cl_background = 1;

    // Without the waving edge the water body stays and the wave clock stops.
    int before = client_render_waveTime();
    commands_cl_water = 0;
    SDL_Surface *flat = shoot("no_wave_1280x720");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(client_render_waveTime(), before);
    Rgb deep = pixel(flat, 640, 715);
    // Deep water reads as water: blue, darker than the sky.
    EXPECT_TRUE(deep.b > deep.r + 15 && deep.b > deep.g && deep.b < 120) << deep.r << "," << deep.g << "," << deep.b;
    SDL_FreeSurface(flat);
    commands_cl_water = 1;
    SDL_Surface *wavy = shoot("wave_1280x720");
    ASSERT_NE(wavy, nullptr);
    EXPECT_EQ(client_render_waveTime(), before + 2);
    SDL_FreeSurface(wavy);

    // The weapon icon hugs the top-left corner (12..72 px) with its name to
    // its right (from 79 px, rows 47..71); a weapon kind outside the table
    // shows neither.
    world.dropType = 9;
    SDL_Surface *none = shoot("no_icon_1280x720");
    ASSERT_NE(none, nullptr);
    int changedIn = 0, changedName = 0, changedOut = 0;
    for (int y = 0; y < 110; y++)
        for (int x = 0; x < 250; x++) {
            bool diff = !near(pixel(s, x, y), pixel(none, x, y).r, pixel(none, x, y).g, pixel(none, x, y).b, 8);
            if (x >= 12 && x < 72 && y >= 12 && y < 72)
                changedIn += diff;
            else if (x >= 74 && y >= 43 && y < 76)
                changedName += diff;
            else
                changedOut += diff;
        }
    EXPECT_GT(changedIn, 1500);
    EXPECT_GT(changedName, 150);
    EXPECT_EQ(changedOut, 0);
    SDL_FreeSurface(none);
    SDL_FreeSurface(s);
}

TEST_F(RenderScene, ConnectingScreenIsBlackAndErrorScreenShowsOnlyTheMessage) {
    size(1280, 720);
    baseScene();
    client_connected = 0;
    world.gameInProgress = 0;
    world.map = nullptr;
    SDL_Surface *s = shoot("connecting_1280x720");
    ASSERT_NE(s, nullptr);
    int lit = 0;
    for (int y = 0; y < 720; y += 5)
        for (int x = 0; x < 1280; x += 5) {
            Rgb c = pixel(s, x, y);
            lit += (c.r + c.g + c.b) > 10;
        }
    EXPECT_EQ(lit, 0);
    SDL_FreeSurface(s);

    baseScene();
    client_isError = 1;
    misc_copy(client_errormsg, "couldn't connect.");
    s = shoot("error_1280x720");
    ASSERT_NE(s, nullptr);
    // The reason in plain words, large and white across the middle, and the
    // way back at the bottom; nothing lit above the title.
    auto bright = [&](float l, float b, float r, float t) {
        int X1, Y1, X2, Y2, n = 0;
        toPixel(l, t, &X1, &Y1);
        toPixel(r, b, &X2, &Y2);
        for (int y = Y1; y <= Y2; y++)
            for (int x = X1; x <= X2; x++) {
                Rgb c = pixel(s, x, y);
                n += c.r > 200 && c.g > 200 && c.b > 200;
            }
        return n;
    };
    EXPECT_GT(bright(20, 335, 780, 385), 1500) << "the reason is not shown large";
    EXPECT_GT(bright(260, 40, 540, 80), 100) << "no Back button";
    EXPECT_EQ(bright(0, 480, 800, 600), 0);
    SDL_FreeSurface(s);
}

TEST_F(RenderScene, TargetWallsGreenUntilTouchedInWxWAndFinishAreaInRopeRace) {
    size(800, 600);
    baseScene();
    world.gametype = 2;
    input_mouse[0] = 700;
    input_mouse[1] = 300;
    float X = worldX(720), Y = worldY(320);
    auto green = [](Rgb c) { return c.g > 200 && c.r < 60 && c.b < 60; };
    auto red = [](Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; };
    SDL_Surface *s = shoot("wxw_untouched");
    ASSERT_NE(s, nullptr);
    EXPECT_GT(count(s, X - 20, Y - 1.5f, X + 20, Y + 1.5f, green), 30);
    SDL_FreeSurface(s);
    world.walls[4] = 1;
    s = shoot("wxw_touched");
    ASSERT_NE(s, nullptr);
    EXPECT_GT(count(s, X - 20, Y - 1.5f, X + 20, Y + 1.5f, red), 30);
    EXPECT_EQ(count(s, X - 20, Y - 1.5f, X + 20, Y + 1.5f, green), 0);
    SDL_FreeSurface(s);

    // RopeRace: the finish area tints the scene red; no team bars there.
    baseScene();
    world.gametype = 4;
    input_mouse[0] = 700;
    input_mouse[1] = 300;
    SDL_Surface *race = shoot("roperace");
    baseScene();
    input_mouse[0] = 700;
    input_mouse[1] = 300;
    SDL_Surface *base = shoot("roperace_base");
    ASSERT_NE(race, nullptr);
    ASSERT_NE(base, nullptr);
    int px, py;
    toPixel(worldX(620), worldY(240), &px, &py);
    Rgb a = pixel(base, px, py), b = pixel(race, px, py);
    EXPECT_NEAR(b.r, (int)(a.r * 0.75 + 0.25 * 191), 6);
    EXPECT_NEAR(b.g, (int)(a.g * 0.75), 6);
    int rbars = count(race, 692, 582, 788, 588, [](Rgb c) { return c.r > c.g + 60; });
    EXPECT_EQ(rbars, 0);
    SDL_FreeSurface(race);
    SDL_FreeSurface(base);
}

// Every bundled map, as a player would see it: three teams on the first
// spawn points, the camera on the active ball, walls drawn, labels over the
// balls, and the finish or the target walls where the game type has them.
TEST_F(RenderScene, BundledMapsDrawWithTheirWallsBallsAndLabels) {
    struct Case {
        const char *map;
        int gametype;
        int w, h;
    } cases[] = {{"varlop1", 0, 800, 600}, {"fly1", 1, 1280, 720}, {"wxw1", 2, 800, 600},
                 {"proper1", 3, 1280, 720}, {"rr1", 4, 800, 600}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.map);
        size(c.w, c.h);
        baseScene();
        Map *m = map_load(c.map, 1);
        ASSERT_NE(m, nullptr);
        ASSERT_GE(m->spawnCount, 6);
        world.map = m;
        world.gametype = c.gametype;
        for (int p = 0; p < 3; p++)
            for (int b = 0; b < 2; b++) {
                const SpawnPoint &sp = m->spawns[p * 2 + b];
                setBall(p, b, (float)sp.x, (float)sp.y, 100 - 10 * p - b, (p + b) % 2);
            }
        world.players[3].balls[0].alive = 0;
        world.turn = 1;
        world.turnBall = 0;
        const Ball &active = world.players[1].balls[0];
        input_mouse[0] = active.x;
        input_mouse[1] = active.y;
        client_cameraFollow = 0;  // follow the ball; the clamp keeps the view on the map
        std::string name = std::string("map_") + c.map;
        SDL_Surface *s = shoot(name.c_str());
        ASSERT_NE(s, nullptr);
        // White wall pixels somewhere on screen.
        int walls = count(s, -video_xOffset, 0, 800 + video_xOffset, 600,
                          [](Rgb px) { return px.r > 235 && px.g > 235 && px.b > 235; });
        EXPECT_GT(walls, 200);
        // The blue label of the other ball of the active team, if on screen:
        // right above the ball, or stacked higher where spawn points lie close
        // together. In RopeRace it carries the team's name, so it is wider.
        const Ball &mate = world.players[1].balls[1];
        float half = c.gametype == 4 ? 60 : 30;
        float X = worldX(mate.x) - half, Y = worldY(mate.y) + 20;
        if (X > -video_xOffset + 2 && X < 800 + video_xOffset - 2 * half - 2 && Y > 5 && Y < 500) {
            EXPECT_GT(count(s, X - 1.5f, Y, X + 2 * half, Y + 100, [](Rgb px) { return near(px, 0, 0, 255, 60); }), 10);
        }
        SDL_FreeSurface(s);
        world.map = nullptr;
        map_unload(m);
    }
}

}  // namespace

// FlyVarlop and WxW say under the weapon what is left before it can be
// fired, and then that it can.
TEST_F(RenderScene, LockedWeaponSaysWhatIsLeftToDoThenThatFiringIsOpen) {
    size(800, 600);
    auto amber = [](Rgb c) { return c.r > 200 && c.g > 150 && c.g < 230 && c.b < 120; };
    auto green = [](Rgb c) { return c.g > 200 && c.r > 100 && c.r < 170 && c.b < 170; };
    struct Case {
        int gametype, flight, walls2go;
        bool open;
    } cases[] = {{1, 0, 0, false}, {1, 1, 0, true}, {2, 0, 3, false}, {2, 0, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gametype * 10 + c.walls2go);
        baseScene();
        world.gametype = c.gametype;
        world.flight = (unsigned char)c.flight;
        world.walls2go = c.walls2go;
        world.drop = 0;
        world.escape = 0;
        SDL_Surface *s = shoot(c.open ? "unlocked" : "locked");
        ASSERT_NE(s, nullptr);
        int a = count(s, 10, 513, 420, 533, amber), g = count(s, 10, 513, 420, 533, green);
        if (c.open) {
            EXPECT_GT(g, 100);
            EXPECT_LT(a, 20);
        } else {
            EXPECT_GT(a, 100);
            EXPECT_LT(g, 20);
        }
        SDL_FreeSurface(s);
    }
    world.gametype = 0;
}

// While the rope is aimed, ticks along the aim every 100 units (and the
// arc at 500) show its reach: a bright mark on a dark one, so it reads on
// sky and land alike.
TEST_F(RenderScene, RopeReachTicksAlongTheAimAreBrightOnDark) {
    size(800, 600);
    baseScene();
    world.prepare = 0;
    world.rope = world.roperep = world.hooked = 0;
    world.escape = 0;
    world.aim = 0;
    world.side = 1;  // straight to the right
    const Ball &b = world.players[world.turn].balls[world.turnBall];
    SDL_Surface *s = shoot("rope_reach");
    ASSERT_NE(s, nullptr);
    float x = worldX(b.x + 100), y = worldY(b.y);
    auto bright = [](Rgb c) { return c.r > 200 && c.g > 190 && c.b < 160; };
    auto dark = [](Rgb c) { return c.r + c.g + c.b < 90; };
    EXPECT_GT(count(s, x - 3, y - 7, x + 3, y + 7, bright), 8) << "no tick 100 units along the aim";
    EXPECT_GT(count(s, x - 5, y - 9, x + 5, y + 9, dark), 8) << "the tick has no dark edge";
    SDL_FreeSurface(s);
}

// A game where only the water and the clocks move is drawn less often by the
// main loop: the scene counts as still only while nothing a player could see
// has changed since the last drawn frame, and only once drawing it moved
// nothing itself (the camera easing towards the ball, an effect fading).
TEST_F(RenderScene, AGameIsStillOnlyWhileNothingInItMovesOrChanges) {
    size(800, 600);
    baseScene();
    client_cameraFollow = 0;  // the camera eases to the active ball
    auto settle = [] {
        for (int i = 0; i < 600 && !client_render_still(); i++) client_render_draw();
        return client_render_still() != 0;
    };
    client_render_draw();
    EXPECT_FALSE(client_render_still()) << "the camera was still on its way";
    ASSERT_TRUE(settle());
    // The clocks and the waves go on in a still game.
    world.frame += 7;
    client_render_draw();
    EXPECT_TRUE(client_render_still());

    struct Change {
        const char *what;
        void (*apply)();
    } changes[] = {
        {"a ball moves a unit", [] { world.players[1].balls[0].x += 1; }},
        {"a ball is hurt", [] { world.players[1].balls[1].health -= 5; }},
        {"a ball sinks", [] { world.players[2].balls[1].waterTime = 3; }},
        {"a weapon flies", [] {
             world.weap[2].active = 1;
             world.weap[2].x = 300;
             world.weap[2].y = 300;
         }},
        {"the aim turns", [] { world.aim += 1; }},
        {"the rope is out", [] { world.rope = 1; }},
        {"the crate drops", [] {
             world.drop = 1;
             world.dropPos[0] = 500;
             world.dropPos[1] = 400;
         }},
        {"the wind turns", [] { world.wind = -20; }},
        {"the turn passes", [] { world.turn = 1; }},
        {"the camera moves a pixel", [] { input_mouse[0] += 1; }},
        {"the view zooms", [] { hud_zoom = 0.5f; }},
        {"the exit question", [] { client_exitConfirm = 1; }},
        {"a flash", [] {
             hud_tracker.flashes[0] = HudFlash{1, 40, 300, 200, 30};
         }},
        {"the game ends", [] { world.gameInProgress = 0; }},
        {"a player gets ready in the lobby", [] {
             world.gameInProgress = 0;
             world.players[2].ready = 1;
         }},
        {"the connection is lost", [] { client_connected = 0; }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        baseScene();
        hud_reset();  // no result screen of the game ended before
        client_cameraFollow = 0;
        hud_zoom = 1;
        // The lobby's score table holds still too, until a player gets ready.
        if (std::strstr(c.what, "lobby")) world.gameInProgress = 0;
        ASSERT_TRUE(settle());
        c.apply();
        EXPECT_FALSE(client_render_still());
    }
    // The ended game, the damage numbers and the flash are forgotten.
    baseScene();
    hud_zoom = 1;
    hud_reset();
}
