// The game screen's reading aids as a player sees them, in a real window
// under X at 800 x 600 and 1920 x 1080, drawn by client_render_draw and the
// menus' drawer and read back: the turn banner with the right team, labels
// that stack on rr1's close spawn points, a damage number after a blast, the
// RopeRace arrow, the result screen, the zoomed view, and the contrast of
// every kind of text measured in the picture (the luminance ratio of glyph
// pixels to the pixels right around them). Also the start of local games:
// a taken port is named on the host screen, and a practice server listens
// on 127.0.0.1 only. Pictures stay in the working directory (hud_*.bmp).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/i18n.h"
#include "client/client.h"
#include "client/client_internal.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "map/map.h"
#include "render/client_render.h"
#include "render/game_textures.h"
#include "render/hud_draw.h"
#include "render/hud_layout.h"
#include "render/palette.h"
#include "render/readable.h"
#include "platform/drawing_space.h"
#include "render/truetype.h"
#include "render/ui_scale.h"
#include "server/server.h"
#include "shell/input.h"
#include "platform/video.h"
#include "support/test_window.h"
#include "ui/console_panel.h"
#include "ui/ui.h"
#include "ui/ui_bots.h"
#include "ui/ui_layout.h"
#include "ui/ui_replays.h"
#include "record/program_world.h"

namespace {

struct Rgb {
    int r, g, b;
};

struct Picture {
    int w = 0, h = 0;
    std::vector<Rgb> px;  // row 0 at the top
    Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return Rgb{0, 0, 0};
        return px[(size_t)y * w + x];
    }
};

std::string outDir;
int winW, winH;
bool ready;

// The first window comes before the menus' start (ui_init loads their
// pictures); a window opened again is a new GL context, so the menus'
// pictures are loaded again with the rest.
bool openWindow(int w, int h, bool menus = true) {
    if (!test_openGameWindow(w, h, menus)) return false;
    winW = w;
    winH = h;
    return true;
}

void savePicture(const Picture &p, const std::string &name) {
    std::string path = outDir + "/hud_" + name + ".bmp";
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, p.w, p.h, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    if (!s) return;
    SDL_LockSurface(s);
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++) {
            Uint8 *q = (Uint8 *)s->pixels + y * s->pitch + x * 3;
            Rgb c = p.at(x, y);
            q[0] = (Uint8)c.r;
            q[1] = (Uint8)c.g;
            q[2] = (Uint8)c.b;
        }
    SDL_UnlockSurface(s);
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
}

// Draws with `draw` twice and keeps the second frame, read from the back
// buffer before the swap.
template <class F>
Picture shootWith(const char *name, F draw) {
    draw();
    video_swap();
    draw();
    Picture p;
    p.w = winW;
    p.h = winH;
    std::vector<unsigned char> rows((size_t)winW * winH * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, winW, winH, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    p.px.resize((size_t)winW * winH);
    for (int y = 0; y < winH; y++)
        for (int x = 0; x < winW; x++) {
            const unsigned char *q = &rows[((size_t)(winH - 1 - y) * winW + x) * 4];
            p.px[(size_t)y * winW + x] = Rgb{q[0], q[1], q[2]};
        }
    video_swap();
    savePicture(p, name);
    return p;
}

Picture shoot(const char *name) { return shootWith(name, [] { client_render_draw(); }); }

// Drawing-space point (y up) to pixel column and row (row 0 at the top).
void toPixel(float X, float Y, int *px, int *py) {
    float scale = winH / (600 + 2 * video_yOffset);
    *px = (int)std::floor((X + video_xOffset) * scale);
    *py = (int)std::floor(winH - (Y + video_yOffset) * scale);
}
float worldX(float x) { return (x - input_mouse[0]) * hud_zoom + 400; }
float worldY(float y) { return (y - input_mouse[1]) * hud_zoom + 300; }

bool near(Rgb c, Rgb e, int tol) {
    return std::abs(c.r - e.r) <= tol && std::abs(c.g - e.g) <= tol && std::abs(c.b - e.b) <= tol;
}
Rgb shade(RenderRgb c) { return Rgb{(int)std::lround(c.r * 255), (int)std::lround(c.g * 255), (int)std::lround(c.b * 255)}; }

struct Box {
    int x0, y0, x1, y1;  // pixels, inclusive
};
Box region(float X1, float Y1, float X2, float Y2) {
    int ax, ay, bx, by;
    toPixel(X1, Y1, &ax, &ay);
    toPixel(X2, Y2, &bx, &by);
    return Box{std::max(0, ax), std::max(0, by), std::min(winW - 1, bx), std::min(winH - 1, ay)};
}
template <class F>
int count(const Picture &p, Box b, F pass) {
    int n = 0;
    for (int y = b.y0; y <= b.y1; y++)
        for (int x = b.x0; x <= b.x1; x++) n += pass(p.at(x, y)) ? 1 : 0;
    return n;
}

float luminance(Rgb c) { return render_luminance(RenderRgb{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f}); }

// The contrast of text of colour `text` inside box b: glyph pixels are those
// near the text colour; the pixels around them are those from two pixels
// (past the glyph's own soft edge) to three drawing units away that are
// not glyph. Returns the ratio of the two sets' median luminances, or 0
// when no glyph was found.
float textContrast(const Picture &p, Box b, Rgb text, int *glyphPixels = nullptr, float *aroundLuminance = nullptr) {
    std::vector<unsigned char> glyph((size_t)p.w * p.h, 0);
    std::vector<float> g, ring;
    for (int y = b.y0; y <= b.y1; y++)
        for (int x = b.x0; x <= b.x1; x++)
            if (near(p.at(x, y), text, 40)) {
                glyph[(size_t)y * p.w + x] = 1;
                g.push_back(luminance(p.at(x, y)));
            }
    if (glyphPixels) *glyphPixels = (int)g.size();
    if (g.size() < 10) return 0;
    const int far = std::max(3, (int)std::lround(3.0 * p.h / 600));
    for (int y = b.y0; y <= b.y1; y++)
        for (int x = b.x0; x <= b.x1; x++) {
            if (glyph[(size_t)y * p.w + x]) continue;
            int d = 99;
            for (int dy = -far; dy <= far; dy++)
                for (int dx = -far; dx <= far; dx++) {
                    int qx = x + dx, qy = y + dy;
                    if (qx < 0 || qy < 0 || qx >= p.w || qy >= p.h || !glyph[(size_t)qy * p.w + qx]) continue;
                    d = std::min(d, std::max(std::abs(dx), std::abs(dy)));
                }
            if (d >= 2 && d <= far) ring.push_back(luminance(p.at(x, y)));
        }
    if (ring.empty()) return 0;
    std::sort(g.begin(), g.end());
    std::sort(ring.begin(), ring.end());
    float lg = g[g.size() / 2], lr = ring[ring.size() / 2];
    if (aroundLuminance) *aroundLuminance = lr;
    return lg > lr ? (lg + 0.05f) / (lr + 0.05f) : (lr + 0.05f) / (lg + 0.05f);
}

Map *loadMap(const char *name) { return map_load(name, 1); }

void setPlayer(int p, const char *name) {
    world.players[p].used = 1;
    world.players[p].inGame = 1;
    world.players[p].ready = 1;
    misc_copy(world.players[p].name, name);
}

void setBall(int p, int b, float x, float y, int health) {
    Ball &ball = world.players[p].balls[b];
    ball.alive = 1;
    ball.health = health;
    ball.x = x;
    ball.y = y;
}

// A game on map m: teams on its first spawn points, slot `turn` to play.
void gameOn(Map *m, int gametype, int teams, int balls, int turn) {
    world = World{};
    hud_reset();
    world.map = m;
    client_connected = 1;
    client_isError = 0;
    client_exitConfirm = 0;
    world.gameInProgress = 1;
    world.gametype = gametype;
    client_balls = balls;
    world.health = 100;
    world.timelimit = 45;
    static const char *const names[6] = {"Alice", "Bob", "Carla", "Dmitri", "Eve", "Farid"};
    for (int p = 0; p < teams; p++) {
        setPlayer(p, names[p]);
        for (int b = 0; b < balls; b++) {
            const SpawnPoint &sp = m->spawns[(p * balls + b) % m->spawnCount];
            setBall(p, b, (float)sp.x, (float)sp.y, 100);
        }
    }
    world.turn = turn;
    world.turnBall = 0;
    world.doTheJob = 0;
    world.playTheJob = 1;
    client_lag = 0;
    client_cameraFocus = 1;
    client_cameraFollow = 1;  // the camera stays where a test puts it
    const Ball &a = world.players[turn].balls[0];
    input_mouse[0] = a.x;
    input_mouse[1] = a.y;
    std::memset(input_keys, 0, sizeof input_keys);
    console_active = 0;
    console_chatterActive = 0;
    console_messagesClear();
}

class HudScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        char cwd[4096];
        outDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
        if (!std::getenv("DISPLAY")) return;
        if (chdir(TARNWICK_DATA_DIR) != 0) return;
        for (int attempt = 0; attempt < 5 && !ready; attempt++) {
            if (attempt > 0) SDL_Delay(200);
            if (SDL_Init(SDL_INIT_VIDEO) < 0) continue;
            ready = openWindow(800, 600, false);
            if (!ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        if (ready) ui_init();
    }
    static void TearDownTestSuite() {
        if (ready) {
            // The menus' clean-up also waits for the practice server's thread.
            ui_cleanup();
            console_unloadTextures();
        }
        if (chdir(outDir.c_str()) != 0) return;
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(ready) << "could not open a GL window";
        map = nullptr;
    }
    void TearDown() override {
        world.map = nullptr;
        if (map) map_unload(map);
        world.gameInProgress = 0;
        client_connected = 0;
        client_welcomed = 0;
        hud_reset();
    }
    // A game on the named map (see gameOn); the map stays loaded until
    // endGame() or the end of the case.
    void startGame(const char *name, int gametype, int teams, int balls, int turn) {
        map = loadMap(name);
        ASSERT_NE(map, nullptr) << name;
        gameOn(map, gametype, teams, balls, turn);
    }
    void endGame() {
        world.map = nullptr;
        if (map) map_unload(map);
        map = nullptr;
    }
    void size(int w, int h) {
        if (winW != w || winH != h) {
            ASSERT_TRUE(openWindow(w, h));
        }
    }
    Map *map;
};

const int sizes[2][2] = {{800, 600}, {1920, 1080}};

TEST_F(HudScene, BannerNamesTheTeamWhoseTurnItIsInItsColour) {
    for (auto &sz : sizes) {
        SCOPED_TRACE(sz[0]);
        size(sz[0], sz[1]);
        ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 2, 1));
        Picture p = shoot(sz[0] == 800 ? "banner_800x600" : "banner_1920x1080");
        // The banner hangs from the top edge, centred: Bob's name in the
        // blue team's text shade, never in red.
        Box top = region(150, 600 + video_yOffset - 30, 650, 600 + video_yOffset);
        Rgb blue = shade(render_teamText(1)), red = shade(render_teamText(0));
        int glyphs = 0;
        EXPECT_GE(textContrast(p, top, blue, &glyphs), 4.5f);
        EXPECT_GT(glyphs, 30);
        // The capital B of "Bob" stands at least 12 pixels tall at 800 x 600.
        int rows = 0;
        for (int y = top.y0; y <= top.y1; y++) {
            bool any = false;
            for (int x = top.x0; x <= top.x1 && !any; x++) any = near(p.at(x, y), blue, 40);
            rows += any;
        }
        EXPECT_GE(rows, 12 * sz[1] / 600) << "glyph height in pixels";
        EXPECT_EQ(count(p, top, [&](Rgb c) { return near(c, red, 30); }), 0);
        // Red's turn in practice: both teams carry one name, the banner says "Red team".
        misc_copy(world.players[1].name, "Alice");
        world.turn = 0;
        p = shoot(sz[0] == 800 ? "banner_practice_800x600" : "banner_practice_1920x1080");
        EXPECT_GE(textContrast(p, top, red, &glyphs), 4.5f);
        EXPECT_GT(glyphs, 30);
        endGame();
    }
}

// Bounding box of the pixels of exactly a label frame's colour above the balls.
Box frameBox(const Picture &p, Box search, Rgb colour) {
    Box b{p.w, p.h, -1, -1};
    for (int y = search.y0; y <= search.y1; y++)
        for (int x = search.x0; x <= search.x1; x++)
            if (near(p.at(x, y), colour, 25)) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

TEST_F(HudScene, LabelsOnRr1StackAtTurnStartAndStayOnScreen) {
    for (auto &sz : sizes) {
        SCOPED_TRACE(sz[0]);
        size(sz[0], sz[1]);
        map = loadMap("rr1");
        ASSERT_NE(map, nullptr);
        ASSERT_GE(map->spawnCount, 4);
        gameOn(map, 4, 4, 1, 0);
        // The client's own turn counting down: every label carries its team's frame.
        world.playTheJob = 0;
        world.doTheJob = 1;
        world.prepare = 1;
        Picture p = shoot(sz[0] == 800 ? "rr1_labels_800x600" : "rr1_labels_1920x1080");
        float top = 0;
        for (int t = 0; t < 4; t++) top = std::max(top, world.players[t].balls[0].y);
        // Above the balls' tops, across the whole screen.
        int bx, by;
        toPixel(0, worldY(top) + 12, &bx, &by);
        Box search{0, 0, p.w - 1, by};
        static const Rgb frames[4] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 0}};
        Box boxes[4];
        for (int t = 0; t < 4; t++) {
            boxes[t] = frameBox(p, search, frames[t]);
            ASSERT_GE(boxes[t].x1, 0) << "no label of team " << t;
            EXPECT_GE(boxes[t].x0, 0);
            EXPECT_LT(boxes[t].x1, p.w);
            EXPECT_GE(boxes[t].y0, 0);
        }
        for (int a = 0; a < 4; a++)
            for (int b = a + 1; b < 4; b++) {
                bool overlap = boxes[a].x0 <= boxes[b].x1 && boxes[b].x0 <= boxes[a].x1 && boxes[a].y0 <= boxes[b].y1 &&
                               boxes[b].y0 <= boxes[a].y1;
                EXPECT_FALSE(overlap) << "labels of teams " << a << " and " << b;
            }
        // RopeRace labels carry the names, readable: Bob's in the blue shade.
        Box blueBox{boxes[1].x0, boxes[1].y0, boxes[1].x1, boxes[1].y1};
        EXPECT_GE(textContrast(p, blueBox, shade(render_teamText(1))), 4.5f);
        endGame();
    }
}

TEST_F(HudScene, ABlastShowsItsDamageRisingInTheTeamsColourAndFlashes) {
    size(800, 600);
    ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 2, 0));
    Picture before = shoot("blast_before");
    // Red's shell bursts beside Bob's first ball and takes 36.
    Ball &hurt = world.players[1].balls[0];
    hurt.health = 64;
    world.dropType = 0;
    world.weap[0].boomTime = 1;
    world.weap[0].x = hurt.x + 20;
    world.weap[0].y = hurt.y;
    Picture p = shoot("blast_800x600");
    float X = worldX(hurt.x), Y = worldY(hurt.y);
    Box above = region(X - 40, Y + 40, X + 40, Y + 80);
    int glyphs = 0;
    EXPECT_GE(textContrast(p, above, shade(render_teamText(1)), &glyphs), 4.5f);
    EXPECT_GT(glyphs, 20) << "no -36 above the hurt ball";
    // The flash lightens the scene around the burst.
    Box burst = region(worldX(world.weap[0].x) - 20, Y - 20, worldX(world.weap[0].x) + 20, Y + 20);
    float lb = 0, la = 0;
    for (int y = burst.y0; y <= burst.y1; y++)
        for (int x = burst.x0; x <= burst.x1; x++) {
            lb += luminance(before.at(x, y));
            la += luminance(p.at(x, y));
        }
    EXPECT_GT(la, lb * 1.5f);
    // The number rises: a second later it stands higher.
    world.weap[0].boomTime = 0;
    for (int i = 0; i < 40; i++) hud_trackAge(&hud_tracker);
    Picture later = shoot("blast_later");
    Box higher = region(X - 40, Y + 75, X + 40, Y + 115);
    EXPECT_GT(count(later, higher, [](Rgb c) { return near(c, shade(render_teamText(1)), 40); }), 20);
}

TEST_F(HudScene, RopeRaceArrowPointsToTheFinishWithItsDistance) {
    for (auto &sz : sizes) {
        SCOPED_TRACE(sz[0]);
        size(sz[0], sz[1]);
        ASSERT_NO_FATAL_FAILURE(startGame("rr1", 4, 2, 1, 0));
        const Ball &b = world.players[0].balls[0];
        float fx = (map->areaLeft + map->areaRight) / 2.0f;
        ASSERT_GT(std::fabs(fx - b.x), 800) << "the finish should be far from the start";
        Picture p = shoot(sz[0] == 800 ? "arrow_800x600" : "arrow_1920x1080");
        // The orange arrow at the screen edge on the finish's side.
        float ex = fx > b.x ? 800 + video_xOffset - 60 : -video_xOffset;
        Box edge = region(ex, -video_yOffset, ex + 60, 600 + video_yOffset - 40);
        EXPECT_GT(count(p, edge, [](Rgb c) { return near(c, Rgb{255, 140, 51}, 30); }), 100);
        // "Finish 3402" beside it, readable.
        Box label = region(fx > b.x ? 800 + video_xOffset - 260 : -video_xOffset, -video_yOffset,
                           fx > b.x ? 800 + video_xOffset : -video_xOffset + 260, 600 + video_yOffset - 40);
        EXPECT_GE(textContrast(p, label, Rgb{255, 191, 115}), 4.5f);
        // No wind gauge in RopeRace.
        Box wind = region(800 + video_xOffset - 200, -video_yOffset + 10, 800 + video_xOffset - 10, -video_yOffset + 30);
        EXPECT_EQ(count(p, wind, [](Rgb c) { return c.r > 240 && c.g > 240 && c.b > 240; }), 0);
        endGame();
    }
}

TEST_F(HudScene, ResultScreenNamesTheWinnerAndEveryTeamsScoreUntilBack) {
    for (auto &sz : sizes) {
        SCOPED_TRACE(sz[0]);
        size(sz[0], sz[1]);
        ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 2, 0));
        client_render_draw();
        // Red's turn: Bob's first ball drowns, the second takes 70.
        world.players[1].balls[0].waterTime = 1;
        world.players[1].balls[0].health = 0;
        world.players[1].balls[1].health = 30;
        client_render_draw();
        world.players[1].balls[1].health = 0;
        world.players[1].balls[1].alive = 0;
        client_render_draw();
        // The server ends the game.
        world.gameInProgress = 0;
        world.turn = -1;
        Picture p = shoot(sz[0] == 800 ? "result_800x600" : "result_1920x1080");
        ASSERT_TRUE(hud_tracker.resultShown);
        EXPECT_EQ(hud_tracker.winner, 0);
        EXPECT_EQ(hud_tracker.stats[0].damageDealt, 70);
        EXPECT_EQ(hud_tracker.stats[1].drowned, 1);
        EXPECT_EQ(hud_tracker.stats[0].turnsPlayed, 1);
        EXPECT_EQ(hud_tracker.stats[0].ballsLeft, 2);
        // "Alice wins!" in large red-shade letters, the table in white, the Back button framed.
        Box title = region(100, 425, 700, 485);
        int glyphs = 0;
        EXPECT_GE(textContrast(p, title, shade(render_teamText(0)), &glyphs), 4.5f);
        EXPECT_GT(glyphs, 200);
        Box table = region(300, 250, 760, 345);
        EXPECT_GE(textContrast(p, table, Rgb{255, 255, 255}, &glyphs), 4.5f);
        EXPECT_GT(glyphs, 40);
        Box back = region(320, 40, 480, 80);
        EXPECT_GE(textContrast(p, back, Rgb{255, 255, 255}), 4.5f);
        // It stays (no timer) until a key.
        for (int i = 0; i < 300; i++) client_render_draw();
        EXPECT_TRUE(hud_tracker.resultShown);
        EXPECT_TRUE(hud_resultKey(KEY_F12));  // a screenshot of it
        EXPECT_TRUE(hud_resultKey(KEY_LSHIFT));
        EXPECT_TRUE(hud_tracker.resultShown);
        // Space, the key most pressed in play, is not one of its keys; Enter is.
        EXPECT_TRUE(hud_resultKey(KEY_SPACE));
        EXPECT_TRUE(hud_tracker.resultShown);
        EXPECT_TRUE(hud_resultKey(KEY_RETURN));
        EXPECT_FALSE(hud_tracker.resultShown);
        EXPECT_FALSE(hud_resultKey(KEY_SPACE)) << "keys reach the lobby again";
        endGame();
    }
}

// The practice server says goodbye when its game is over; a key read in
// the same pass, before any frame has drawn since (a player still pressing,
// a busy machine's slow frames), neither skips the result nor leaves it.
TEST_F(HudScene, APracticeGameEndedJustBeforeAKeyStillShowsItsResult) {
    ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 1, 0));
    // A followed game (one frame drawn), then the connection ends with text.
    auto endsWith = [this](const char *text) {
        hud_reset();
        gameOn(map, 0, 2, 1, 0);
        client_render_draw();
        misc_copy(client_errormsg, text);
        client_isError = 1;
    };
    endsWith("Game has ended");
    EXPECT_TRUE(hud_resultKey(KEY_SPACE)) << "the key went on to the client, which would leave the game";
    ASSERT_TRUE(hud_tracker.resultShown);
    Picture p = shoot("result_practice_key_800x600");
    Box back = region(320, 40, 480, 80);
    EXPECT_GE(textContrast(p, back, Rgb{255, 255, 255}), 4.5f);
    // For its first second not even Enter leaves it, nor the repeats of an
    // Enter pressed then and held on; pressed anew after that, it does.
    input_keys[KEY_RETURN] = 1;
    EXPECT_TRUE(hud_resultKey(KEY_RETURN));
    EXPECT_TRUE(hud_tracker.resultShown) << "left before it had shown for a second";
    for (int i = 0; i < 50; i++) client_render_draw();
    EXPECT_TRUE(hud_resultKey(KEY_RETURN));
    EXPECT_TRUE(hud_tracker.resultShown) << "left on a key held since its first second";
    input_keys[KEY_RETURN] = 0;
    client_render_draw();
    input_keys[KEY_RETURN] = 1;
    EXPECT_TRUE(hud_resultKey(KEY_RETURN));
    input_keys[KEY_RETURN] = 0;
    EXPECT_FALSE(hud_tracker.resultShown);
    // A click just as the game ends brings it up too.
    endsWith("Game has ended");
    EXPECT_TRUE(hud_resultClick());
    EXPECT_TRUE(hud_tracker.resultShown);
    // Another error is no game's end: the key reaches the client.
    endsWith("server closed connection.");
    EXPECT_FALSE(hud_resultKey(KEY_SPACE));
    EXPECT_FALSE(hud_tracker.resultShown);
    client_isError = 0;
    endGame();
}

// The network thread marks the connection ended as it queues the practice
// server's goodbye; the main thread shows the goodbye on its next pass. A
// frame drawn between the two (a busy machine, the network thread just
// then) still belongs to the game: the result comes up once the goodbye is
// shown, on the next frame or on a key read before it, never the bare
// "game is over" screen whose Enter leaves at once.
TEST_F(HudScene, APracticeGameWhoseConnectionEndsBeforeItsGoodbyeIsShownStillShowsItsResult) {
    ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 1, 0));
    const struct {
        const char *what;
        bool byKey;
    } cases[] = {{"a frame drawn after it", false}, {"a key read before the next frame", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        gameOn(map, 0, 2, 1, 0);
        client_welcomed = 1;
        client_render_draw();
        client_errorServer("Game has ended");
        ASSERT_EQ(0, client_connected.load());
        for (int i = 0; i < 3; i++) client_render_draw();
        client_applyReceived();
        ASSERT_TRUE(client_isError.load());
        if (c.byKey)
            EXPECT_TRUE(hud_resultKey(KEY_RETURN)) << "the key went on to the error screen, which leaves the game";
        else
            client_render_draw();
        EXPECT_TRUE(hud_tracker.resultShown) << "no result after the game's end";
    }
    // A new connection not yet in shows nothing of the last game.
    client_isError = 0;
    client_welcomed = 0;
    client_render_draw();
    EXPECT_FALSE(hud_tracker.resultShown);
    endGame();
}

// Rows of box b that hold letter pixels: those at least half way from the
// luminance around the text to the text's own (the edge of a letter is
// where its ink covers half a pixel), from the first such row to the last.
int letterRows(const Picture &p, Box b, Rgb text, float aroundLuminance) {
    float lt = luminance(text), half = std::fabs(lt - aroundLuminance) / 2;
    int first = -1, last = -1;
    for (int y = b.y0; y <= b.y1; y++)
        for (int x = b.x0; x <= b.x1; x++)
            if (std::fabs(luminance(p.at(x, y)) - lt) <= half) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// One kind of text in picture p, inside the drawing-space box (x1, y1) -
// (x2, y2): its contrast is at least 4.5:1 and, with `tall`, its letters
// cover at least 12 pixel rows at 800 x 600 (as many more as the window is
// taller). Prints both figures.
struct TextKind {
    const char *what;
    const Picture *p;
    float x1, y1, x2, y2;
    Rgb text;
    int tall;  // the box holds capitals (and ascenders) only
};
void expectReadable(const TextKind &k) {
    SCOPED_TRACE(k.what);
    Box b = region(k.x1, k.y1, k.x2, k.y2);
    int glyphs = 0;
    float around = 0;
    float ratio = textContrast(*k.p, b, k.text, &glyphs, &around);
    EXPECT_GE(ratio, 4.5f) << glyphs << " glyph pixels";
    std::printf("%dx%d %-24s contrast %.1f:1", winW, winH, k.what, ratio);
    if (k.tall) {
        int rows = letterRows(*k.p, b, k.text, around);
        EXPECT_GE(rows, 12 * winH / 600) << "letters in pixels";
        std::printf(", letters %d px", rows);
    }
    std::printf("\n");
}

TEST_F(HudScene, TabTableExitQuestionMessagesLabelsAndFusesKeepTheirContrast) {
    size(800, 600);
    ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 2, 0));
    misc_copy(client_serverName, "^3Blue ^0server");
    misc_copy(client_motd[0], "^1F1 ^0-- ^4Join Game");
    input_keys[9] = 1;  // Tab
    console_messagePrint("^1Red #3^0 drowned");
    world.weap[0].active = 1;
    world.weap[0].fuse = 150;
    world.weap[0].x = world.players[1].balls[1].x;
    world.weap[0].y = world.players[1].balls[1].y + 100;
    // The main loop draws the message lines after the game screen.
    Picture p = shootWith("contrast_tab", [] {
        client_render_draw();
        console_messagesDraw();
    });
    // A server's message line of 80 letters (the table's ninth row) ends
    // at the table's right edge: past it, no more white than before.
    char longLine[81];
    std::memset(longLine, 'W', 80);
    longLine[80] = 0;
    misc_copy(client_motd[1], longLine);
    Picture wide = shootWith("tab_long_motd", [] {
        client_render_draw();
        console_messagesDraw();
    });
    client_motd[1][0] = 0;
    auto white = [](const Picture &pic, Box b) {
        return count(pic, b, [](Rgb c) { return near(c, Rgb{255, 255, 255}, 40); });
    };
    Box inside = region(100, 318, 700, 346), past = region(712, 318, 800, 346);
    EXPECT_GT(white(wide, inside), white(p, inside) + 200) << "the long line is drawn in the table";
    EXPECT_LE(white(wide, past), white(p, past) + 3) << "white pixels right of the table";
    input_keys[9] = 0;
    Picture q = shootWith("contrast_labels", [] {
        client_render_draw();
        console_messagesDraw();
    });
    client_exitConfirm = 1;
    Picture e = shoot("contrast_exit");
    client_exitConfirm = 0;
    const Ball &b = world.players[0].balls[1];
    float X = worldX(b.x), Y = worldY(b.y);
    float fx = worldX(world.weap[0].x), fy = worldY(world.weap[0].y);
    // Letters are measured where a box holds capitals and digits only.
    const TextKind kinds[] = {
        {"Tab heading", &p, 100, 480, 300, 502, {255, 255, 255}, 0},
        {"Tab blue server name", &p, 100, 360, 300, 384, shade(render_codeText(3)), 0},
        {"Tab yellow help", &p, 160, 340, 300, 364, {255, 255, 0}, 0},
        {"Tab red colour name", &p, 500, 460, 560, 484, {255, 0, 0}, 0},
        {"Tab yellow READY", &p, 600, 460, 700, 484, {255, 255, 0}, 1},
        {"message line", &q, 100, 0, 400, 120, {255, 255, 255}, 0},
        {"timer", &p, 10, 10, 90, 60, {255, 255, 255}, 0},
        // The timer's small digits (hundredths) are as tall as the smallest text.
        {"timer hundredths", &p, 60, 26, 82, 52, {255, 255, 255}, 1},
        // (Their frames stand around the letters: contrast only.)
        {"ball label", &q, X - 40, Y + 18, X + 40, Y + 60, shade(render_teamText(0)), 0},
        {"fuse count", &q, fx - 40, fy + 15, fx + 40, fy + 60, {255, 255, 255}, 0},
        {"exit question", &e, 240, 320, 590, 345, {255, 255, 0}, 0},
    };
    for (const TextKind &k : kinds) expectReadable(k);
    // The message line waits while the Tab table is held open (its rows
    // would run through the table's lower lines) and is back once let go.
    Box lines = region(165, 92, 245, 106);  // "drowned", the line's white part
    auto whitePixels = [&](const Picture &pic) {
        int count = 0;
        for (int y = lines.y0; y <= lines.y1; y++)
            for (int x = lines.x0; x <= lines.x1; x++) count += near(pic.at(x, y), Rgb{255, 255, 255}, 30);
        return count;
    };
    EXPECT_GT(whitePixels(q), whitePixels(p) + 20) << whitePixels(p) << " white pixels under the table";
}

// Rows of box b that hold a pixel near colour c, from the first to the last.
int glyphRows(const Picture &p, Box b, Rgb c, int tol = 40) {
    int first = -1, last = -1;
    for (int y = b.y0; y <= b.y1; y++)
        for (int x = b.x0; x <= b.x1; x++)
            if (near(p.at(x, y), c, tol)) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

TEST_F(HudScene, MessageLinesAreTallAndKeepToTheWindowsBottomLeftCorner) {
    for (auto &sz : sizes) {
        SCOPED_TRACE(sz[0]);
        size(sz[0], sz[1]);
        ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 2, 0));
        console_messagePrint("HELLO WORLD");  // capitals: their height is the glyph's
        Picture p = shootWith(sz[0] == 800 ? "messages_800x600" : "messages_1920x1080", [] {
            client_render_draw();
            console_messagesDraw();
        });
        // The only line hangs in the top slot, 90-110 units up, 100 units
        // right of the window's left edge.
        float left = -video_xOffset, bottom = -video_yOffset;
        Box line = region(left + 100, bottom + 88, left + 240, bottom + 112);
        int rows = glyphRows(p, line, Rgb{255, 255, 255}, 30);
        std::printf("message line glyph height at %dx%d: %d px\n", sz[0], sz[1], rows);
        EXPECT_GE(rows, 12 * sz[1] / 600) << "glyph height in pixels";
        EXPECT_LE(rows, 22 * sz[1] / 600);
        int glyphs = 0;
        EXPECT_GE(textContrast(p, line, Rgb{255, 255, 255}, &glyphs), 4.5f);
        EXPECT_GT(glyphs, 60);
        // The line starts at the window's left edge plus 100 units, not in the
        // 4:3 centre (where it stood before wide windows moved the HUD).
        Box band = region(left + 60, bottom + 88, left + 400, bottom + 112);
        int firstColumn = -1;
        // A glyph's stem is several pixels tall; a map line crossing the band is not.
        for (int x = band.x0; x <= band.x1 && firstColumn < 0; x++) {
            int n = 0;
            for (int y = band.y0; y <= band.y1; y++) n += near(p.at(x, y), Rgb{255, 255, 255}, 30);
            if (n >= 6 * sz[1] / 600) firstColumn = x;
        }
        int start, unused;
        toPixel(left + 100, 0, &start, &unused);
        std::printf("message line starts at pixel column %d (window %dx%d)\n", firstColumn, sz[0], sz[1]);
        EXPECT_GE(firstColumn, start);
        EXPECT_LE(firstColumn, start + 5 * sz[1] / 600);
        console_messagesClear();
        endGame();
    }
}

// The menus' and the console's letters: every kind of text on the practice,
// join and main screens and in the console panel, measured in the picture
// at both sizes: the rows its letters cover (capitals, or capitals with
// ascenders, at least 12 pixels at 800 x 600 and as much larger as the
// window is) and its contrast with what lies right around it.
TEST_F(HudScene, MenuAndConsoleTextIsTallAndKeepsItsContrast) {
    const Rgb white{255, 255, 255}, label{237, 230, 247}, hint{179, 168, 204}, caption{56, 20, 8};
    for (auto &sz : sizes) {
        SCOPED_TRACE(sz[0]);
        size(sz[0], sz[1]);
        commands_resetDefaults();
        commands_co_blink = 0;
        ui_bots = 2;
        buttonPractice();
        ui_activeEditPractice = -1;
        console_active = 0;
        console_resetPanel();
        console_print("HELLO");
        Picture practice =
            shootWith(sz[0] == 800 ? "menu_text_800x600" : "menu_text_1920x1080", [] { ui_render_draw(); });
        console_active = 1;
        Picture panel = shootWith(sz[0] == 800 ? "console_text_800x600" : "console_text_1920x1080", [] {
            ui_render_draw();
            console_draw();
        });
        console_active = 0;
        buttonJoin();
        Picture join = shootWith(sz[0] == 800 ? "menu_join_800x600" : "menu_join_1920x1080", [] { ui_render_draw(); });
        ui_place = UI_MAINMENU;
        Picture main = shootWith("menu_main", [] { ui_render_draw(); });
        // The Replays screen of an empty folder: its message and the picture's hints.
        char empty[] = "/tmp/tw-hud-replays-XXXXXX";
        ASSERT_NE(mkdtemp(empty), nullptr);
        ui_replaysRefresh(empty);
        ui_place = UI_REPLAYS;
        Picture replays = shootWith("menu_replays", [] { ui_render_draw(); });
        rmdir(empty);
        ui_bots = 0;
        buttonCancel();

        // A button the Practice screen shows (it has no password Delete).
        const UiRect &health = ui_layoutGameEdits[5], &del = ui_layoutGameButtons[6];
        char note[81], mainHint[81];
        ui_mainMenuHint(mainHint);
        ui_bots = 2;
        ui_botsPracticeNote(note);
        ui_bots = 0;
        const TextKind kinds[] = {
            {"field text", &practice, health.left + 2, health.bottom + 2, health.left + 40, health.top - 2, white, 1},
            {"game type name", &practice, ui_layoutGameEdits[0].left + 28, ui_layoutGameEdits[0].bottom,
             ui_layoutGameEdits[0].right, ui_layoutGameEdits[0].top, Rgb{204, 204, 204}, 0},
            {"field label", &practice, health.left - 110, health.bottom, health.left - 2, health.top, label, 1},
            {"bots field", &practice, ui_layoutBotEdits[0].left + 2, ui_layoutBotEdits[0].bottom + 2,
             ui_layoutBotEdits[0].right - 2, ui_layoutBotEdits[0].top - 2, white, 1},
            {"button caption", &practice, del.left + 4, del.bottom + 3, del.right - 4, del.top - 3, caption, 1},
            {"help line", &practice, 20, 140, 540, 168, hint, 0},
            {"practice note", &practice, 20, 80, 540, 104, hint, 0},
            {"practice note capital", &practice, 24, 80, 36, 104, hint, 1},
            {"join hint", &join, 120, 413, 680, 437, hint, 0},
            {"main menu hint", &main, 250, 8, 550, 34, hint, 0},
            // The E of "Esc quits", first of the line the game centres on 400.
            {"main menu hint capital", &main, 400 - 5 * (float)std::strlen(mainHint) - 1, 6,
             400 - 5 * (float)std::strlen(mainHint) + 11, 34, hint, 1},
            {"replays hint", &replays, 20, 10, 545, 54, hint, 0},
            {"replays message", &replays, 30, 84, 700, 116, Rgb{255, 140, 115}, 0},
            {"replays message capital", &replays, 30, 84, 41, 116, Rgb{255, 140, 115}, 1},
            {"console line", &panel, 0, 340, 60, 360, white, 1},
            {"console input prompt", &panel, 0, 300, 12, 320, white, 0},
        };
        for (const TextKind &k : kinds) expectReadable(k);
        EXPECT_NE(std::string(note).find("the 2 bots"), std::string::npos) << note;
    }
    console_resetPanel();
}

// The HUD's small words: the weapon's name beside its icon, ROPE and FIRE on
// the pressed keys, WAIT on the wait sign, in letters that read at both
// sizes; and a ball hanging just above a fuse count stays in sight.
TEST_F(HudScene, KeyWordsWaitSignWeaponNameReadAndFuseCountsLeaveBallsInSight) {
    for (auto &sz : sizes) {
        SCOPED_TRACE(sz[0]);
        size(sz[0], sz[1]);
        ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 2, 0));
        world.dropType = 5;  // Killer Bee
        world.doTheJob = 1;
        world.playTheJob = 0;
        world.frame = 1;
        misc_copy(world.keys[0], "SE");
        Picture keys = shoot(sz[0] == 800 ? "keys_800x600" : "keys_1920x1080");
        world.doTheJob = 0;
        world.playTheJob = 1;
        client_lag = 1;
        Picture wait = shoot(sz[0] == 800 ? "wait_800x600" : "wait_1920x1080");
        client_lag = 0;
        float l = -video_xOffset, b = -video_yOffset, t = 600 + video_yOffset;
        const TextKind kinds[] = {
            {"weapon name", &keys, l + 64, t - 62, l + 220, t - 36, {255, 255, 255}, 1},
            // Right of the wall line that crosses the R.
            {"ROPE key", &keys, l + 20, b + 126, l + 50, b + 152, {255, 230, 102}, 1},
            {"FIRE key", &keys, l + 52, b + 126, l + 96, b + 152, {255, 128, 102}, 1},
            {"WAIT sign", &wait, l + 27, b + 70, l + 73, b + 94, {255, 230, 217}, 1},
        };
        for (const TextKind &k : kinds) expectReadable(k);

        // A ball of the blue team right above a fuse count: the count goes
        // past it, and the ball's own colour still shows where it hangs.
        const Ball &over = world.players[1].balls[0];
        world.weap[0].active = 1;
        world.weap[0].fuse = 150;
        world.weap[0].x = over.x;
        world.weap[0].y = over.y - 32;
        Picture fuse = shoot(sz[0] == 800 ? "fuse_ball_800x600" : "fuse_ball_1920x1080");
        float X = worldX(over.x), Y = worldY(over.y);
        Box ball = region(X - 8, Y - 8, X + 8, Y + 8);
        EXPECT_GT(count(fuse, ball, [](Rgb c) { return c.b > 120 && c.b > c.r + 40; }),
                  (ball.x1 - ball.x0) * (ball.y1 - ball.y0) / 4)
            << "the ball is covered";
        Box above = region(X - 30, Y + 10, X + 30, Y + 80);
        EXPECT_GE(textContrast(fuse, above, Rgb{255, 255, 255}), 4.5f) << "the fuse count stands above the ball";
        world.weap[0].active = 0;
        endGame();
    }
}

TEST_F(HudScene, WheelZoomShowsTheWorldLargerAndSmallerWithinItsLimits) {
    size(800, 600);
    ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 2, 0));
    auto wallPixels = [](const Picture &p) {
        return count(p, Box{0, 0, p.w - 1, p.h - 1}, [](Rgb c) { return c.r > 235 && c.g > 235 && c.b > 235; });
    };
    Picture plain = shoot("zoom_1");
    // The ball nearest the middle of the view (the camera keeps to the map's limits).
    const Ball *pick = &world.players[0].balls[0];
    for (int p = 0; p < 2; p++)
        for (int b = 0; b < 2; b++)
            if (std::fabs(world.players[p].balls[b].x - input_mouse[0]) < std::fabs(pick->x - input_mouse[0]))
                pick = &world.players[p].balls[b];
    const Ball &a = *pick;
    Rgb team = pick - &world.players[0].balls[0] < GAME_BALLS ? Rgb{220, 40, 40} : Rgb{40, 40, 220};
    for (int i = 0; i < 6; i++) hud_wheel(1);
    EXPECT_FLOAT_EQ(hud_zoom, 2);
    Picture in = shoot("zoom_2");
    for (int i = 0; i < 12; i++) hud_wheel(-1);
    EXPECT_FLOAT_EQ(hud_zoom, 0.5f);
    Picture out = shoot("zoom_half");
    // Twice as large: the active ball covers about four times the pixels.
    auto ballPixels = [&](const Picture &p, float r) {
        Box b = region(worldX(a.x) - r, worldY(a.y) - r, worldX(a.x) + r, worldY(a.y) + r);
        return count(p, b, [&](Rgb c) { return near(c, team, 70); });
    };
    hud_zoom = 1;
    int n1 = ballPixels(plain, 12);
    hud_zoom = 2;
    int n2 = ballPixels(in, 24);
    hud_zoom = 0.5f;
    int nh = ballPixels(out, 6);
    EXPECT_GT(n2, n1 * 3);
    EXPECT_LT(nh * 2, n1);
    EXPECT_GT(wallPixels(out), 0);
    // The simulation's world is untouched by the view.
    EXPECT_FLOAT_EQ(world.players[0].balls[0].x, (float)map->spawns[0].x);
    hud_zoom = 1;
}

// A socket that holds a port on 127.0.0.1 the way another program would.
int holdPort(int *port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof sa;
    if (s < 0 || bind(s, (sockaddr *)&sa, sizeof sa) != 0 || listen(s, 1) != 0 ||
        getsockname(s, (sockaddr *)&sa, &n) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return s;
}

TEST_F(HudScene, HostScreenSaysWhichPortIsTakenAndStays) {
    for (auto &sz : sizes) {
        SCOPED_TRACE(sz[0]);
        size(sz[0], sz[1]);
        int port = 0;
        int held = holdPort(&port);
        ASSERT_GE(held, 0);
        buttonHost();
        buttonHostVarlop();
        char line[81];
        misc_format(line, "sv_port %d", port);
        commands_process(line);
        buttonHostHost();
        char want[81];
        misc_format(want, "Port %d is already in use", port);
        EXPECT_STREQ(ui_startError, want);
        EXPECT_EQ(ui_place, UI_HOST);
        EXPECT_EQ(ui_clientRunning, 0);
        Picture p = shootWith(sz[0] == 800 ? "port_800x600" : "port_1920x1080", [] { ui_render_draw(); });
        int glyphs = 0;
        EXPECT_GE(textContrast(p, region(20, 56, 450, 86), Rgb{255, 115, 89}, &glyphs), 4.5f);
        EXPECT_GT(glyphs, 100);
        close(held);
        buttonCancel();
        buttonHost();
        EXPECT_STREQ(ui_startError, "") << "a fresh screen has no old error";
        buttonCancel();
    }
}

// Listening sockets of this process's network namespace on port `port`:
// 1 for 127.0.0.1, 2 for every address, as /proc/net/tcp shows them.
int listeners(int port) {
    FILE *f = std::fopen("/proc/net/tcp", "r");
    if (!f) return -1;
    char line[512];
    int found = 0;
    while (std::fgets(line, sizeof line, f)) {
        unsigned addr, p, st;
        if (std::sscanf(line, " %*d: %x:%x %*x:%*x %x", &addr, &p, &st) != 3 || (int)p != port || st != 0x0A) continue;
        found |= addr == htonl(INADDR_LOOPBACK) ? 1 : addr == 0 ? 2 : 4;
    }
    std::fclose(f);
    return found;
}

TEST_F(HudScene, PracticeGamesListenOnLoopbackOnlyOnAFreePort) {
    size(800, 600);
    int port = 0;
    int held = holdPort(&port);  // even the default port taken does not stop practice
    ASSERT_GE(held, 0);
    char line[81];
    misc_format(line, "sv_port %d", port);
    commands_process(line);
    buttonPractice();
    buttonPracticeVarlop();
    buttonStartPractice();
    EXPECT_STREQ(ui_startError, "");
    ASSERT_EQ(ui_clientRunning, 1);
    EXPECT_NE(server_listenPort, port);
    EXPECT_EQ(listeners(server_listenPort), 1) << "practice must listen on 127.0.0.1 only";
    for (int i = 0; i < 200 && !client_connected; i++) SDL_Delay(20);
    EXPECT_TRUE(client_connected) << "the client reaches its practice server";
    client_cleanup();
    for (int i = 0; i < 200 && listeners(server_listenPort) != 0; i++) SDL_Delay(20);
    EXPECT_EQ(listeners(server_listenPort), 0) << "the practice server stops with its player";
    close(held);
}

}  // namespace

// cl_palette 1: every ball in its team's colour-blind-safe colour with its
// team's shape on it in white; the classic palette is untouched.
TEST_F(HudScene, SafePaletteBallsCarryTheirColourAndAShape) {
    size(800, 600);
    ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 6, 1, 0));
    // The six balls side by side in the middle of the view.
    for (int p = 0; p < 6; p++) setBall(p, 0, input_mouse[0] - 40 + 50 * p, input_mouse[1] + 40, 100);
    int saved = commands_cl_palette;
    commands_cl_palette = 1;
    Picture pic = shoot("safe_palette_balls");
    commands_cl_palette = saved;
    for (int p = 0; p < 6; p++) {
        SCOPED_TRACE(p);
        float x = worldX(world.players[p].balls[0].x), y = worldY(world.players[p].balls[0].y);
        Box ball = region(x - 9 * hud_zoom, y - 9 * hud_zoom, x + 9 * hud_zoom, y + 9 * hud_zoom);
        PaletteRgb c = palette_team(1, p);
        Rgb want{(int)std::lround(c.r * 255), (int)std::lround(c.g * 255), (int)std::lround(c.b * 255)};
        int area = (ball.x1 - ball.x0 + 1) * (ball.y1 - ball.y0 + 1);
        int coloured = count(pic, ball, [&](Rgb px) { return near(px, want, 12); });
        int white = count(pic, ball, [&](Rgb px) { return near(px, Rgb{255, 255, 255}, 40); });
        std::printf("ball %d: %d of %d pixels in its colour, %d white\n", p, coloured, area, white);
        EXPECT_GT(coloured, area / 10);
        if (p != 2) {  // green is nearly white itself
            EXPECT_GT(white, 4) << "no shape on the ball";
        }
    }
    endGame();
}

// Under cl_palette 1 a ball keeps the eyes of its picture, on the side it
// faces, and its shape does not cover them: seen zoomed in on a large
// window, the pupils are dark and the eyes' whites white.
TEST_F(HudScene, SafePaletteBallsKeepTheirEyesOnTheSideTheyFace) {
    size(1920, 1080);
    ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 6, 1, 0));
    int saved = commands_cl_palette;
    float zoom = hud_zoom;
    commands_cl_palette = 1;
    hud_zoom = HUD_ZOOM_MAX;
    // The balls side by side where the camera has settled.
    shoot("safe_palette_eyes");
    for (int p = 0; p < 6; p++) {
        setBall(p, 0, input_mouse[0] - 70 + 28 * p, input_mouse[1], 100);
        world.players[p].balls[0].facingRight = (unsigned char)(p % 2);
    }
    Picture pic = shoot("safe_palette_eyes");
    commands_cl_palette = saved;
    hud_zoom = zoom;
    for (int p = 0; p < 6; p++) {
        SCOPED_TRACE(p);
        const Ball &b = world.players[p].balls[0];
        float side = b.facingRight ? 1.0f : -1.0f;
        // The pupils (the pictures' eyes: 2.4 and 7 units to the front, 1.9 up).
        auto px = [&](float u, float v, int *x, int *y) {
            toPixel(400 + (b.x + u - input_mouse[0]) * HUD_ZOOM_MAX, 300 + (b.y + v - input_mouse[1]) * HUD_ZOOM_MAX, x, y);
        };
        int dark = 0, whites = 0, backDark = 0;
        for (float u : {2.35f, 7.0f}) {
            int x, y;
            px(u * side - 0.3f * side, 1.6f, &x, &y);
            Rgb c = pic.at(x, y);
            dark += luminance(c) < 0.05f;
            // The eye's white beside the pupil, away from the front.
            px((u - 1.8f) * side, 3.6f, &x, &y);
            whites += luminance(pic.at(x, y)) > 0.6f;
            // No eyes on the back of the head (above the shape).
            px(-u * side, 3.2f, &x, &y);
            backDark += luminance(pic.at(x, y)) < 0.05f;
        }
        EXPECT_EQ(dark, 2) << "pupils";
        EXPECT_EQ(whites, 2) << "the eyes' whites";
        EXPECT_EQ(backDark, 0) << "eyes on the back";
    }
    endGame();
}

// ---------------------------------------------------------------------------
// The interface's scale (cl_uiscale)

namespace {

std::vector<RenderSeen> seenTexts, seenPlates;
void noteText(const RenderSeen &s) { seenTexts.push_back(s); }
void notePlate(const RenderSeen &s) { seenPlates.push_back(s); }

// A rectangle of a kind's space (units, y up) in window pixels, rows from the top.
RenderSeen inSpace(RenderUiKind kind, float l, float b, float r, float t) {
    float px = render_uiPixels(kind), xo, yo;
    video_offsetsAt(px, winW, winH, &xo, &yo);
    RenderSeen s{};
    s.left = (l + xo) * px;
    s.right = (r + xo) * px;
    s.top = (float)winH - (t + yo) * px;
    s.bottom = (float)winH - (b + yo) * px;
    return s;
}

template <class T>
void addControls(std::vector<RenderSeen> &out, const T *rows, int n) {
    for (int i = 0; i < n; i++)
        if (!rows[i].hidden) out.push_back(inSpace(RENDER_UI_MENUS, rows[i].left, rows[i].bottom, rows[i].right, rows[i].top));
}

// The middle of a letter cell's rows: its top and bottom rows stay empty.
RenderSeen ink(RenderSeen a) {
    float m = (a.bottom - a.top) * 0.08f;
    a.top += m;
    a.bottom -= m;
    return a;
}
const float slack = 1.5f;  // pixels: the rounding of edges
bool within(const RenderSeen &a, const RenderSeen &box) {
    return a.left >= box.left - slack && a.right <= box.right + slack && a.top >= box.top - slack &&
           a.bottom <= box.bottom + slack;
}
bool meets(const RenderSeen &a, const RenderSeen &b) {
    return a.left < b.right - slack && b.left < a.right - slack && a.top < b.bottom - slack && b.top < a.bottom - slack;
}

// One screen as drawn: every text inside the window; a text that starts
// in a box (a plate, a button, a field) stays inside it and no text crosses
// a box's edge; no two texts overlap; each text of one colour (two glyphs
// or more, opaque) reads at 4.5:1 or better against what is around it.
// Returns the number of texts whose contrast was measured.
int expectLaidOut(const char *screen, const Picture &pic, const std::vector<RenderSeen> &texts,
                  std::vector<RenderSeen> boxes) {
    SCOPED_TRACE(screen);
    for (const RenderSeen &p : seenPlates) boxes.push_back(p);
    const RenderSeen window{0, 0, (float)winW, (float)winH, 0, 0, {0, 0, 0}, 1};
    int measured = 0;
    for (size_t i = 0; i < texts.size(); i++) {
        RenderSeen t = ink(texts[i]);
        if (texts[i].glyphs <= 0) continue;
        char where[120];
        std::snprintf(where, sizeof where, "text %zu of %d glyphs at %.0f,%.0f-%.0f,%.0f", i, texts[i].glyphs, t.left,
                      t.top, t.right, t.bottom);
        SCOPED_TRACE(where);
        EXPECT_TRUE(within(t, window)) << "outside the window";
        float cx = (t.left + t.right) / 2, cy = (t.top + t.bottom) / 2;
        for (const RenderSeen &b : boxes) {
            bool starts = cx >= b.left && cx <= b.right && cy >= b.top && cy <= b.bottom;
            if (starts)
                EXPECT_TRUE(within(t, b)) << "runs out of its box " << b.left << "," << b.top << "-" << b.right << ","
                                          << b.bottom;
            else
                EXPECT_FALSE(meets(t, b)) << "crosses the box " << b.left << "," << b.top << "-" << b.right << ","
                                          << b.bottom;
        }
        for (size_t j = i + 1; j < texts.size(); j++) {
            if (texts[j].glyphs > 0) {
                EXPECT_FALSE(meets(t, ink(texts[j]))) << "overlaps text " << j;
            }
        }
        if (texts[i].coded || texts[i].glyphs < 2 || texts[i].alpha < 1) continue;
        Box b{std::max(0, (int)t.left), std::max(0, (int)t.top), std::min(winW - 1, (int)t.right),
              std::min(winH - 1, (int)t.bottom)};
        int glyphPixels = 0;
        float ratio = textContrast(pic, b, shade(texts[i].colour), &glyphPixels);
        if (glyphPixels < 10) continue;
        measured++;
        EXPECT_GE(ratio, 4.5f) << "contrast";
    }
    return measured;
}

// cl_uiscale for one case, back to automatic at its end.
struct ScaleSetting {
    explicit ScaleSetting(int percent) { commands_cl_uiscale = percent; }
    ~ScaleSetting() { commands_cl_uiscale = 0; }
};

}  // namespace

// The scale's arithmetic for the windows the tests use: a scale the layout
// cannot hold on the window is brought down to the largest it can.
TEST(UiScale, PixelsPerUnitFollowTheSettingWithinEachLayoutsRoom) {
    struct Case {
        int percent, w, h;
        float menus, game, console;
    } const cases[] = {
        {0, 800, 600, 1, 1, 1},           {0, 1920, 1080, 1.8f, 1.8f, 1.8f}, {0, 1280, 800, 1.3333f, 1.3333f, 1.3333f},
        {100, 800, 600, 1, 1, 1},         {100, 1920, 1080, 1, 1, 1},         {150, 1920, 1080, 1.5f, 1.5f, 1.5f},
        {200, 800, 600, 1, 1.25f, 1},     {200, 1920, 1080, 1.8f, 2, 2},      {400, 3840, 2160, 3.6f, 4, 4},
        {20, 800, 600, 0.5f, 0.5f, 0.5f},
    };
    const float needs[3][2] = {{800, 600}, {640, 480}, {800, 400}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + "% at " + std::to_string(c.w) + "x" + std::to_string(c.h));
        const float want[3] = {c.menus, c.game, c.console};
        for (int k = 0; k < 3; k++) EXPECT_NEAR(video_uiPixels(c.percent, c.w, c.h, needs[k][0], needs[k][1]), want[k], 1e-3);
        // Each layout's room is kept: its space is at least as large as it needs.
        for (int k = 0; k < 3; k++) {
            float px = video_uiPixels(c.percent, c.w, c.h, needs[k][0], needs[k][1]), xo, yo;
            video_offsetsAt(px, c.w, c.h, &xo, &yo);
            EXPECT_GE(800 + 2 * xo, needs[k][0] - 0.01f);
            EXPECT_GE(600 + 2 * yo, needs[k][1] - 0.01f);
        }
    }
    // A window's corners and middle land where that scale draws them.
    float x, y;
    video_windowToSpaceAt(960, 540, 1920, 1080, 1, &x, &y);
    EXPECT_FLOAT_EQ(x, 400);
    EXPECT_FLOAT_EQ(y, 300);
    video_windowToSpaceAt(0, 0, 1920, 1080, 1, &x, &y);
    EXPECT_FLOAT_EQ(x, 400 - 960);
    EXPECT_FLOAT_EQ(y, 300 + 540);
    // At the classic look it is the letter-box's own mapping.
    float cx, cy;
    video_windowToSpace(123, 456, 1920, 1080, &cx, &cy);
    video_windowToSpaceAt(123, 456, 1920, 1080, 1.8f, &x, &y);
    EXPECT_NEAR(x, cx, 1e-3);
    EXPECT_NEAR(y, cy, 1e-3);
}

// Every screen at 800 x 600 and 1920 x 1080, at 100 % and 200 %: the main
// menu, Options, Practice, Host, Join, the lobby, a practice game's HUD,
// the result screen and the console. Texts keep inside their boxes, apart
// and readable; their letters are drawn at the scale's size; a click lands
// on the button drawn under the pointer.
TEST_F(HudScene, EveryScreenAtBothScalesKeepsItsTextsInTheirBoxesApartAndReadable) {
    // German has the longest words: its screens at both window sizes too,
    // and French's at the smaller.
    struct Scale {
        int w, h, percent;
        const char *language;
    } const scales[] = {{800, 600, 100, "en"},   {800, 600, 200, "en"}, {1920, 1080, 100, "en"},
                        {1920, 1080, 200, "en"}, {800, 600, 100, "de"}, {1920, 1080, 100, "de"},
                        {800, 600, 100, "fr"},
                        // The console (its rows at 2.4 pixels a unit) larger than the game's screen (2.25).
                        {1920, 1080, 300, "en"}};
    render_textSeen = noteText;
    render_plateSeen = notePlate;
    // The catalogs as the build made them.
    setenv("TARNWICK_LOCALEDIR", TARNWICK_BUILD_DIR "/locale", 1);
    for (const Scale &sc : scales) {
        char name[64];
        std::snprintf(name, sizeof name, "%dx%d_%d%s%s", sc.w, sc.h, sc.percent, std::strcmp(sc.language, "en") ? "_" : "",
                      std::strcmp(sc.language, "en") ? sc.language : "");
        SCOPED_TRACE(name);
        size(sc.w, sc.h);
        ScaleSetting scale(sc.percent);
        commands_resetDefaults();
        misc_copy(commands_cl_language, sc.language);
        ui_followLanguage();
        ASSERT_STREQ(i18n_language(), std::strcmp(sc.language, "en") ? sc.language : "");
        commands_cl_uiscale = sc.percent;
        commands_co_blink = 0;
        console_active = 0;
        input_mouse[0] = 780;
        input_mouse[1] = 20;
        std::printf("%s: menus %.2f, game %.2f, console %.2f pixels a unit\n", name, render_uiPixels(RENDER_UI_MENUS),
                    render_uiPixels(RENDER_UI_GAME), render_uiPixels(RENDER_UI_CONSOLE));
        struct Screen {
            const char *what;
            void (*setup)();
            void (*draw)();
            const Button *buttons;
            int buttonCount;
            const EditField *fields;
            int fieldCount;
        };
        auto menus = [] { ui_render_draw(); };
        const Screen screens[] = {
            {"main menu", [] { ui_place = UI_MAINMENU; }, menus, ui_buttonsMainMenu, ui_buttonsMainMenuCount, nullptr, 0},
            {"options",
             [] {
                 buttonOptions();
                 ui_activeEditOptions = 6;
             },
             menus, ui_buttonsOptions, ui_buttonsOptionsCount, ui_editsOptions, ui_editsOptionsCount},
            {"practice",
             [] {
                 buttonPractice();
                 ui_bots = 2;
                 ui_activeEditPractice = -1;
             },
             menus, ui_buttonsPractice, ui_buttonsPracticeCount, ui_editsPractice, ui_editsPracticeCount},
            {"host",
             [] {
                 ui_bots = 0;
                 buttonHost();
                 ui_activeEditHost = -1;
             },
             menus, ui_buttonsHost, ui_buttonsHostCount, ui_editsHost, ui_editsHostCount},
            {"join", [] { buttonJoin(); }, menus, ui_buttonsJoin, ui_buttonsJoinCount, ui_editsJoin, ui_editsJoinCount},
            {"console",
             [] {
                 ui_place = UI_MAINMENU;
                 console_resetPanel();
                 for (int i = 0; i < 20; i++) console_print("Line %d of the console's log", i);
                 console_active = 1;
             },
             [] {
                 ui_render_draw();
                 // The console's own texts: the menu's are the main menu's case.
                 seenTexts.clear();
                 seenPlates.clear();
                 console_draw();
             },
             nullptr, 0, nullptr, 0},
        };
        std::vector<RenderSeen> consoleTexts;
        for (const Screen &s : screens) {
            s.setup();
            std::vector<RenderSeen> controls;
            addControls(controls, s.buttons, s.buttonCount);
            addControls(controls, s.fields, s.fieldCount);
            std::string shot = std::string("scale_") + s.what + "_" + name;
            for (char &c : shot)
                if (c == ' ') c = '_';
            Picture p = shootWith(shot.c_str(), [&] {
                seenTexts.clear();
                seenPlates.clear();
                s.draw();
            });
            EXPECT_GT(seenTexts.size(), 0u) << s.what;
            int measured = expectLaidOut(s.what, p, seenTexts, controls);
            std::printf("%s %-10s %3zu texts, %2d measured\n", name, s.what, seenTexts.size(), measured);
            if (console_active) consoleTexts = seenTexts;
            console_active = 0;
        }
        // Letters are rendered at least as large as the largest space draws
        // them (a little less for the smallest cells), not blown up.
        if (truetype_active()) {
            float largest = std::max(render_uiPixels(RENDER_UI_MENUS), render_uiPixels(RENDER_UI_GAME));
            largest = std::max(largest, render_uiPixels(RENDER_UI_CONSOLE));
            EXPECT_GE(truetype_cellPixels() * 1.1f, 22 * largest) << truetype_cellPixels() << "-pixel cells";
        }
        // The console's letters at its scale: cells 22 units tall.
        ASSERT_FALSE(consoleTexts.empty());
        for (const RenderSeen &t : consoleTexts) EXPECT_NEAR(t.bottom - t.top, 22 * render_uiPixels(RENDER_UI_CONSOLE), 1);
        ui_bots = 0;
        buttonCancel();

        // The lobby (the table before the game), a practice game's screen
        // with a message line, and the result screen after it.
        ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 2, 0));
        misc_copy(client_serverName, "Practice");
        world.gameInProgress = 0;
        world.turn = -1;
        auto game = [] {
            seenTexts.clear();
            seenPlates.clear();
            client_render_draw();
            console_messagesDraw();
        };
        Picture lobby = shootWith((std::string("scale_lobby_") + name).c_str(), game);
        int measured = expectLaidOut("lobby", lobby, seenTexts, {});
        std::printf("%s %-10s %3zu texts, %2d measured\n", name, "lobby", seenTexts.size(), measured);
        // Its letters at the game screen's scale: the table's cells 20 units tall.
        EXPECT_GT(seenTexts.size(), 3u);
        for (const RenderSeen &t : seenTexts) EXPECT_NEAR(t.bottom - t.top, RENDER_TEXT_H * render_uiPixels(RENDER_UI_GAME), 1);
        endGame();

        ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 2, 0));
        console_messagePrint("^1Red #3^0 drowned");
        Picture hud = shootWith((std::string("scale_hud_") + name).c_str(), game);
        measured = expectLaidOut("hud", hud, seenTexts, {});
        std::printf("%s %-10s %3zu texts, %2d measured\n", name, "hud", seenTexts.size(), measured);
        EXPECT_GT(measured, 2);
        // The game ends: Bob's balls are gone.
        for (int b = 0; b < 2; b++) {
            world.players[1].balls[b].health = 0;
            world.players[1].balls[b].alive = 0;
        }
        client_render_draw();
        world.gameInProgress = 0;
        world.turn = -1;
        // Past its first second, when its Back and its keys' line dim.
        for (int i = 0; i < 60; i++) client_render_draw();
        Picture result = shootWith((std::string("scale_result_") + name).c_str(), game);
        EXPECT_TRUE(hud_tracker.resultShown);
        measured = expectLaidOut("result", result, seenTexts, {inSpace(RENDER_UI_MENUS, 320, 40, 480, 80)});
        std::printf("%s %-10s %3zu texts, %2d measured\n", name, "result", seenTexts.size(), measured);
        EXPECT_GT(measured, 5);
        console_messagesClear();
        endGame();

        // Typing a chat line: the banner and the weapon's name move down
        // under it, whatever the two scales make of their rows.
        ASSERT_NO_FATAL_FAILURE(startGame("varlop1", 0, 2, 2, 0));
        console_resetPanel();
        console_chatterActive = 1;
        console_chatterTextInput("hello there");
        Picture chat = shootWith((std::string("scale_chat_") + name).c_str(), game);
        console_chatterActive = 0;
        measured = expectLaidOut("chat", chat, seenTexts, {});
        std::printf("%s %-10s %3zu texts, %2d measured\n", name, "chat", seenTexts.size(), measured);
        endGame();

        // RopeRace: the arrow to the far finish and its distance at the
        // window's edge, in the interface's letters.
        ASSERT_NO_FATAL_FAILURE(startGame("rr1", 4, 2, 1, 0));
        Picture race = shootWith((std::string("scale_roperace_") + name).c_str(), game);
        measured = expectLaidOut("roperace", race, seenTexts, {});
        std::printf("%s %-10s %3zu texts, %2d measured\n", name, "roperace", seenTexts.size(), measured);
        bool distance = false;
        for (const RenderSeen &t : seenTexts)
            distance |= t.colour.g == 0.75f && std::fabs(t.bottom - t.top - RENDER_TEXT_H * render_uiPixels(RENDER_UI_GAME)) <= 1;
        EXPECT_TRUE(distance) << "the finish's distance in the game screen's letters";
        endGame();

        // A click where the Options button is drawn opens Options, and one
        // on Options' Cancel comes back.
        ui_place = UI_MAINMENU;
        auto click = [](const UiRect &r) {
            RenderSeen b = inSpace(RENDER_UI_MENUS, r.left, r.bottom, r.right, r.top);
            float x, y;
            render_menuPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2, winW, winH, &x, &y);
            ui_click(x, y);
        };
        click(ui_layoutMainMenu[3]);
        EXPECT_EQ(ui_place, UI_OPTIONS) << "the click on Options";
        click(ui_layoutOptionsButtons[1]);
        EXPECT_EQ(ui_place, UI_MAINMENU) << "the click on Cancel";
    }
    commands_cl_language[0] = 0;
    ui_followLanguage();
    unsetenv("TARNWICK_LOCALEDIR");
    render_textSeen = nullptr;
    render_plateSeen = nullptr;
    console_resetPanel();
}
