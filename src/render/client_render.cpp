// The game screen, drawn once per frame by the main loop (client_render_draw):
// the camera, the world pass (background, water, rope or aiming cross,
// balls, weapons, crate, walls, explosion flashes, labels, fuse counts) and
// the screen pass (exit question or score table, timer, keys, wait sign,
// wind gauge, team bars, weapon icon, message lines).
// Everything is drawn into the projection matrix in the 800 x 600 drawing
// space; culling is on, so every filled shape is given counter-clockwise.
// It reads the world and client state and changes only the camera.
#include "render/client_render.h"

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/i18n.h"
#include "client/client.h"
#include "client/lobby_help.h"
#include "client/keys.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "map/map.h"
#include "platform/drawing_space.h"
#include "render/game_textures.h"
#include "render/hud_draw.h"
#include "render/hud_track.h"
#include "render/ui_scale.h"
#include "render/readable.h"
#include "render/scenery.h"
#include "render/shapes.h"
#include "platform/input_state.h"
#include "record/program_world.h"
#include "render/palette.h"


static const float pi = 3.14159265358979f;

struct TeamColour {
    float r, g, b;
};
// Indexed by player slot, so a team keeps its colour whatever its rank in the bars.
static const TeamColour teamColours[GAME_PLAYERS] = {
    {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1},
};

static const char *const txtInGame = N_("In game:");
static const char *const txtSpectators = N_("Spectators:");
static const char *const txtReady = N_("^4READY");
static const char *const txtUnready = N_("^1NOT READY");
static const char *const txtColor = N_("Color:");
static const char *const txtAskReady = N_("Ready?");
static const char *const txtExitConfirm = N_("^4Leave this game?");
static const char *const txtExitConfirm2 = N_(" ^2Enter = Yes      ^1Escape = No");
// The lobby's colour column, in the game's colour words and codes.
static const char *const lobbyColours[GAME_PLAYERS] = {N_("^1red"),    N_("^3blue"),    N_("^2green"),
                                                       N_("^4yellow"), N_("^6magenta"), N_("^5cyan")};

// Per program run: the wave clock of the water edge.
static int waveTime = 0;

// ---------------------------------------------------------------------------
// Pure arithmetic

void client_render_camera(float camera[2], int *follow, int track, float targetX, float targetY, const Map *map) {
    // follow is a pause counter: while it is non-zero the camera does not track, and each call
    // adds one until 120 puts it back to 0 and tracking resumes.
    if (*follow != 0) {
        (*follow)++;
    } else if (track) {
        // Covers a tenth of the remaining way per frame, which starts fast and ends softly: from 0
        // towards 100 the camera goes to 10, 19, 27.1.
        camera[0] += (targetX - camera[0]) / 10;
        camera[1] += (targetY - camera[1]) / 10;
    }
    if (map && map->loaded) {
        // The limits hold while the pause runs too, so a camera moved by hand cannot leave the map
        // either. Without a loaded map there are no limits.
        if (camera[0] < map->viewLeft) camera[0] = (float)map->viewLeft;
        if (camera[0] > map->viewRight) camera[0] = (float)map->viewRight;
        if (camera[1] < 0) camera[1] = 0;
        if (camera[1] > map->viewTop) camera[1] = (float)map->viewTop;
    }
    // A counter beyond 120 (set from outside) would otherwise run for ever.
    if (*follow >= 120 || *follow < 0) *follow = 0;
}

// Splits a frame count at 50 frames a second into tens, units, tenths and hundredths of seconds.
// 637 frames give 1, 2, 7, 4, that is 12.74 s. The tens digit wraps, so 5000 frames show as 00.00.
void client_render_timeDigits(int frames, int digits[4]) {
    if (frames < 0) frames = 0;
    digits[0] = (frames / 500) % 10;
    digits[1] = (frames / 50) % 10;
    digits[2] = (frames % 50) / 5;
    digits[3] = ((frames % 50) % 5) * 2;
}

// The first phase that is on wins: prepare counts up to 250 frames (5 s), escape to 500 (10 s),
// otherwise the turn runs against its limit. With 60 s and frame 100 the result is 2900 frames,
// shown as 58.00.
int client_render_timerCount(int prepare, int escape, int timelimitSeconds, int frame) {
    int count;
    if (prepare != 0)
        count = 250 - prepare;
    else if (escape != 0)
        count = 500 - escape;
    else
        count = timelimitSeconds * 50 - frame;
    // A phase or turn that overruns its length shows zero, not a negative time.
    return count < 0 ? 0 : count;
}

// Tests prepare and escape in the same order as client_render_timerCount, so colour and number
// speak of the same phase. A replay still waiting for its first frame is red as well.
int client_render_timerColour(int prepare, int escape, int playTheJob, int lag, int frame) {
    if (prepare != 0) return RENDER_RED;
    if (escape != 0) return RENDER_YELLOW;
    if (playTheJob && lag && frame == 0) return RENDER_RED;
    return RENDER_WHITE;
}

// Fills exactly five characters without an ending zero, so out is not a C string. Ball 2 with
// health 75 becomes "#3075"; of a health above 999 only the last three digits appear.
void client_render_labelGlyphs(int ball, int health, char out[5]) {
    if (health < 0) health = 0;
    out[0] = '#';
    out[1] = (char)('1' + ((ball % 10 + 10) % 10));
    out[2] = (char)('0' + (health / 100) % 10);
    out[3] = (char)('0' + (health / 10) % 10);
    out[4] = (char)('0' + health % 10);
}

// Packs the teams in play to the front of out, highest health first, and returns how many there
// are; entries from there on are not written.
int client_render_teamBars(const Player players[GAME_PLAYERS], int balls, int fullBar,
                           RenderTeamBar out[GAME_PLAYERS]) {
    if (balls < 0) balls = 0;
    if (balls > GAME_BALLS) balls = GAME_BALLS;
    int n = 0;
    for (int i = 0; i < GAME_PLAYERS; i++) {
        if (!players[i].used || !players[i].inGame) continue;
        // Summed in 64 bits, because the healths of several balls can together exceed an int. The
        // cap at fullBar comes before the narrowing.
        long long sum = 0;
        for (int b = 0; b < balls; b++) sum += players[i].balls[b].health;
        if (sum > fullBar) sum = fullBar;
        out[n].slot = i;
        out[n].health = (int)sum;
        n++;
    }
    // The exchange pass decides the order of equal teams; keep it as it is.
    for (int r = 1; r < n; r++)
        for (int j = 0; j < r; j++)
            if (out[j].health < out[r].health) {
                // Equal teams can change places: healths 30, 30, 50 in slots 0, 1, 2 come out as
                // slots 2, 1, 0. A stable sort would give 2, 0, 1.
                RenderTeamBar t = out[j];
                out[j] = out[r];
                out[r] = t;
            }
    return n;
}

int client_render_scoreLayout(const Player players[GAME_PLAYERS], const char *serverName,
                              const char motd[9][81], RenderTextLine out[RENDER_SCORE_LINES]) {
    int n = 0;
    auto put = [&](int line, float x, const char *text) {
        if (n < RENDER_SCORE_LINES) out[n++] = RenderTextLine{line, x, text};
    };
    int line = 0;
    put(line, 100, tr(txtInGame));
    put(line, 500, tr(txtColor));
    put(line, 600, tr(txtAskReady));
    line++;
    for (int i = 0; i < GAME_PLAYERS; i++) {
        if (!players[i].used || !players[i].inGame) continue;
        put(line, 100, players[i].name);
        put(line, 500, tr(lobbyColours[i]));
        put(line, 600, players[i].ready ? tr(txtReady) : tr(txtUnready));
        line++;
    }
    line++;
    put(line, 100, tr(txtSpectators));
    put(line, 500, tr(txtColor));
    line++;
    for (int i = 0; i < GAME_PLAYERS; i++) {
        if (!players[i].used || players[i].inGame) continue;
        put(line, 100, players[i].name);
        put(line, 500, tr(lobbyColours[i]));
        line++;
    }
    line++;
    put(line, 100, serverName);
    line++;
    for (int i = 0; i < 9; i++) put(line + i, 100, motd[i]);
    return n;
}

// The angle of the slope in degrees, not of the direction: atan cannot tell left from right, so
// the caller mirrors the picture for that. A shot with vx -3, vy 3 gets -45, which turns a picture
// looking left to point up and left.
float client_render_heading(float vx, float vy, int noseRight) {
    if (vx != 0) return (float)(std::atan(vy / vx) * 180.0 / 3.14159265358979323846);
    if (vy == 0) return 0;
    // Straight up or down: a picture looking right turns +90 to point up,
    // one looking left turns -90.
    int up = vy > 0;
    // Falling with the nose right gives -90, falling with the nose left +90; both point down.
    return (up == (noseRight != 0)) ? 90.0f : -90.0f;
}

// Returns 0 and leaves *angle unset when the ball stays upright, so the caller must test the
// result before using it.
int client_render_ballTilt(float vx, float vy, int swinging, float *angle) {
    if (vx == 0 || vy == 0) return 0;
    // The squared speed is compared, which saves a root: 1000 stands for a speed of about 31.6. A
    // swinging ball tilts at lower speeds too.
    if (!(vx * vx + vy * vy > 1000 || swinging)) return 0;
    *angle = client_render_heading(vx, vy, 1);
    return 1;
}

// Zero means not in the water and is fully opaque. From then on the ball fades: 125 gives 0.5, and
// 250 or more makes it invisible.
float client_render_ballAlpha(int waterTime) {
    if (waterTime == 0) return 1;
    float a = (250 - waterTime) / 250.0f;
    if (a < 0) a = 0;
    if (a > 1) a = 1;
    return a;
}

float client_render_boomRadius(int dropType, int slot) {
    return game_blastRadius(dropType, slot);
}

// The picture holds two poses side by side, and the pose changes every 10 frames: frames 0 to 9
// show the right half, 10 to 19 the left.
void client_render_animS(int frame, int facingRight, float *sLeft, float *sRight) {
    if (frame < 0) frame = 0;
    float a, b;
    if ((frame / 10) % 2 == 0) {
        a = 0.5f;
        b = 1;
    } else {
        a = 0;
        b = 0.5f;
    }
    // Swapping the two edges mirrors the same half; it does not choose the other pose.
    if (facingRight) {
        float t = a;
        a = b;
        b = t;
    }
    *sLeft = a;
    *sRight = b;
}

// Returns how many left edges were written. With view limits 0 and 1600, no offset and 500 to 1300
// visible, the tiles at 0 and 800 are kept: the one at 1600 starts too far right and the one at
// -800 ends at 0.
int client_render_backTiles(int viewLeft, int viewRight, float xOffset, float visibleLeft, float visibleRight,
                            float *lefts, int max) {
    int n = 0;
    double rightEnd = (double)viewRight + xOffset + 400;
    double leftEnd = (double)viewLeft - xOffset - 400;
    // Tile k covers [800k, 800k + 800]. Rightwards tiles: k >= 0 with 800k < rightEnd;
    // leftwards tiles: k < 0 with 800(k + 1) > leftEnd. Only visible ones are kept.
    double firstVisible = std::floor(visibleLeft / 800.0) - 1;
    // One tile to spare on each side; the exact overlap test inside the loops drops what is not
    // seen. Starting from the visible range keeps the loops short on a wide map.
    double lastVisible = std::floor(visibleRight / 800.0) + 1;
    // k is a double, so 800 * k cannot overflow an int however far the limits lie.
    for (double k = firstVisible < 0 ? 0 : firstVisible; k <= lastVisible && 800 * k < rightEnd; k++) {
        float x = (float)(800 * k);
        if (x < visibleRight && x + 800 > visibleLeft && n < max) lefts[n++] = x;
    }
    for (double k = lastVisible > -1 ? -1 : lastVisible; k >= firstVisible && 800 * (k + 1) > leftEnd; k--) {
        float x = (float)(800 * k);
        if (x < visibleRight && x + 800 > visibleLeft && n < max) lefts[n++] = x;
    }
    return n;
}

int client_render_waveTime(void) { return waveTime; }

// ---------------------------------------------------------------------------
// Shapes

static int mapLoaded() { return world.map && world.map->loaded; }

// A filled disc, for things whose picture is missing.
static void disc(float radius) {
    glBegin(GL_TRIANGLE_FAN);
    glVertex2f(0, 0);
    // 17 rim points in steps of 22.5 degrees; the last repeats the first to close the disc.
    for (int i = 0; i <= 16; i++) glVertex2f(radius * std::cos(i * pi / 8), radius * std::sin(i * pi / 8));
    glEnd();
}

// A picture square, t from t0 (lower edge) to t1 (upper edge), s from
// sLeft to sRight; texturing is switched on and off around it. A picture
// that failed to load is left out rather than drawn as a white square.
static void picture(int texture, float left, float bottom, float right, float top, float sLeft, float sRight,
                    float t0 = 0, float t1 = 1) {
    if (texture == 0) return;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
    glBegin(GL_TRIANGLES);
    glTexCoord2f(sLeft, t1);
    glVertex2f(left, top);
    glTexCoord2f(sLeft, t0);
    glVertex2f(left, bottom);
    glTexCoord2f(sRight, t0);
    glVertex2f(right, bottom);
    glTexCoord2f(sLeft, t1);
    glVertex2f(left, top);
    glTexCoord2f(sRight, t0);
    glVertex2f(right, bottom);
    glTexCoord2f(sRight, t1);
    glVertex2f(right, top);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

static void setTeamColour(int slot, float alpha) {
    const TeamColour &t = teamColours[slot];
    PaletteRgb c = palette_current() == 0 ? PaletteRgb{t.r, t.g, t.b} : palette_team(palette_current(), slot);
    glColor4f(c.r, c.g, c.b, alpha);
}

// The active ball, or null when no turn runs or the turn names no ball.
static const Ball *activeBall() {
    int t = world.turn, b = world.turnBall;
    if (t < 0 || t >= GAME_PLAYERS || b < 0 || b >= GAME_BALLS) return nullptr;
    return &world.players[t].balls[b];
}

// ---------------------------------------------------------------------------
// Scenery

static void drawWorld(void) {
    const Map *m = world.map;
    int wxw = world.gametype == 2;
    // Land and beams from the map's display list; in WxW the target walls
    // change colour when touched and are drawn here, tinted.
    scenery_drawStatic(m, wxw, render_gameTextures.girder, render_gameTextures.land);
    for (int i = 0; i < m->elementCount; i++) {
        const MapElement &e = m->elements[i];
        if (e.kind == MAP_TARGET && wxw) {
            // Plain bright beams: the targets must stand out from the girders.
            if (i < GAME_MAX_WALLS && world.walls[i])
                glColor4f(1, 0.15f, 0.1f, 1);
            else
                glColor4f(0.1f, 1, 0.1f, 1);
            scenery_beam((float)e.x1, (float)e.y1, (float)e.x2, (float)e.y2, 0);
        } else if (e.kind == MAP_AREA && world.gametype == 4) {
            // Corners sorted so a rectangle written right-to-left is not culled.
            float l = (float)(e.x1 < e.x2 ? e.x1 : e.x2), r = (float)(e.x1 < e.x2 ? e.x2 : e.x1);
            float b = (float)(e.y1 < e.y2 ? e.y1 : e.y2), t = (float)(e.y1 < e.y2 ? e.y2 : e.y1);
            glColor4f(0.75f, 0, 0, 0.25f);
            glBegin(GL_QUADS);
            glVertex2f(l, t);
            glVertex2f(l, b);
            glVertex2f(r, b);
            glVertex2f(r, t);
            glEnd();
        }
    }
    glColor4f(1, 1, 1, 1);
}

// Half the view's width and height beyond the 800 x 600 space, in world
// units: zoomed out, the world shows more of itself.
static float viewXOffset() { return hud_zoom < 1 ? (400 + video_xOffset) / hud_zoom - 400 : video_xOffset; }
// At zoom 0.5 without an offset this gives 300 / 0.5 - 300 = 300, so the view is 1200 units high
// instead of 600.
static float viewYOffset() { return hud_zoom < 1 ? (300 + video_yOffset) / hud_zoom - 300 : video_yOffset; }

// Above the background picture (world y 500) the sky deepens to night
// however far out the view is zoomed; below it the water covers all.
static void drawSky(void) {
    float xo = viewXOffset(), yo = viewYOffset();
    float l = input_mouse[0] - 400 - xo - 8, r = input_mouse[0] + 400 + xo + 8;
    float top = input_mouse[1] + 300 + yo + 8;
    if (top <= 499) return;
    const float lowR = 0.23f, lowG = 0.16f, lowB = 0.24f, highR = 0.09f, highG = 0.06f, highB = 0.12f;
    float deep = 500 + 1400;
    float mid = top < deep ? top : deep;
    float k = (mid - 500) / (deep - 500);
    glBegin(GL_QUADS);
    glColor4f(lowR, lowG, lowB, 1);
    glVertex2f(l, 499);
    glVertex2f(r, 499);
    glColor4f(lowR + (highR - lowR) * k, lowG + (highG - lowG) * k, lowB + (highB - lowB) * k, 1);
    glVertex2f(r, mid);
    glVertex2f(l, mid);
    if (top > deep) {
        glColor4f(highR, highG, highB, 1);
        glVertex2f(l, deep);
        glVertex2f(r, deep);
        glVertex2f(r, top);
        glVertex2f(l, top);
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
}

static void drawBack(void) {
    // Sky and picture are opaque: drawn without blending, the costliest
    // part of a frame on a software renderer.
    glDisable(GL_BLEND);
    drawSky();
    float lefts[32];
    float xo = viewXOffset();
    float vl = input_mouse[0] - 400 - xo, vr = input_mouse[0] + 400 + xo;
    int n = client_render_backTiles(world.map->viewLeft, world.map->viewRight, xo, vl, vr, lefts, 32);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, (GLuint)render_gameTextures.back);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < n; i++) {
        float l = lefts[i], r = lefts[i] + 800;
        glTexCoord2f(0, 0.99f);
        glVertex2f(l, 500);
        glTexCoord2f(0, 0.25f);
        glVertex2f(l, -100);
        glTexCoord2f(1, 0.25f);
        glVertex2f(r, -100);
        glTexCoord2f(0, 0.99f);
        glVertex2f(l, 500);
        glTexCoord2f(1, 0.25f);
        glVertex2f(r, -100);
        glTexCoord2f(1, 0.99f);
        glVertex2f(r, 500);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
}

// Water: a deep blue body, see-through enough that a sinking ball shows
// under it, below a lighter waving band with a foam line on its crest.
static void drawWater(void) {
    const float wr = 0.05f, wg = 0.16f, wb = 0.30f, wa = 0.82f;
    float xo = viewXOffset();
    float L = world.map->viewLeft - (xo + 400);
    float R = world.map->viewRight + xo + 400;
    float bottom = -300 - viewYOffset();
    float visL = input_mouse[0] - 400 - xo - 16, visR = input_mouse[0] + 400 + xo + 16;
    float bl = visL > L ? visL : L, br = visR < R ? visR : R;
    glBegin(GL_QUADS);
    glColor4f(wr, wg, wb, wa);
    glVertex2f(bl, -30);
    glColor4f(0.02f, 0.06f, 0.14f, 0.95f);
    glVertex2f(bl, bottom);
    glVertex2f(br, bottom);
    glColor4f(wr, wg, wb, wa);
    glVertex2f(br, -30);
    glEnd();
    // The strip keeps its phase per index i; only the indices that can be on
    // screen are sent, so a very wide map costs no more than a narrow one.
    long first = 0, last = (long)std::floor((R - L) / 8);
    long a = (long)std::floor((visL - L) / 8), b = (long)std::ceil((visR - L) / 8);
    if (a > first) first = a;
    if (b < last) last = b;
    int waves = commands_cl_water != 0;
    auto crest = [&](long i) {
        if (!waves) return -5.0f;
        // In double: a float phase would turn coarse after a day of play.
        return (float)(5 * std::cos(0.2 * waveTime + 0.2 * (double)i) +
                       2 * std::cos(0.13 * waveTime - 0.45 * (double)i));
    };
    glBegin(GL_TRIANGLE_STRIP);
    for (long i = first; i <= last; i++) {
        float x = L + 8 * (float)i;
        if (x > R) break;
        float h = crest(i);
        glColor4f(0.22f, 0.52f, 0.68f, 0.80f);
        glVertex2f(x, h);
        glColor4f(wr, wg, wb, wa);
        glVertex2f(x, -30);
    }
    glEnd();
    // Foam on the crests.
    glBegin(GL_LINE_STRIP);
    for (long i = first; i <= last; i++) {
        float x = L + 8 * (float)i;
        if (x > R) break;
        float h = crest(i);
        glColor4f(0.70f, 0.86f, 0.95f, 0.45f + 0.3f * (h > 3 ? 1.0f : 0.0f));
        glVertex2f(x, h);
    }
    glEnd();
    // Wraps after months of play instead of overflowing.
    if (waves) waveTime = (waveTime + 1) & 0x3fffffff;
    glColor4f(1, 1, 1, 1);
}

// ---------------------------------------------------------------------------
// Balls, rope, crate, weapons, explosions

// The eyes of the ball pictures (looking along +x when side is 1, -x when
// -1), for balls drawn without their picture: a dark rim, the white and the
// pupil with its glint, as the pictures paint them at 20 units across.
static void drawEyes(float side, float alpha) {
    struct Eye {
        float x, y, rx, ry, px, py, pr;
    } const eyes[2] = {{1.25f, 2.2f, 2.25f, 2.9f, 2.35f, 1.9f, 1.3f}, {6.25f, 2.2f, 1.9f, 2.7f, 7.0f, 1.9f, 1.2f}};
    for (const Eye &e : eyes) {
        glPushMatrix();
        glTranslatef(e.x * side, e.y, 0);
        glScalef(e.rx, e.ry, 1);
        glColor4f(0.05f, 0.04f, 0.06f, alpha);
        disc(1.2f);
        glColor4f(0.98f, 0.98f, 0.96f, alpha);
        disc(1);
        glPopMatrix();
        glPushMatrix();
        glTranslatef(e.px * side, e.py, 0);
        glColor4f(0.05f, 0.04f, 0.06f, alpha);
        disc(e.pr);
        glTranslatef(0.4f * side, 0.55f, 0);
        glColor4f(0.98f, 0.98f, 0.96f, alpha);
        disc(0.4f);
        glPopMatrix();
    }
}

static void drawBallWithEyes(int player, int ball) {
    const Ball &b = world.players[player].balls[ball];
    int swinging = world.hooked && player == world.turn && ball == world.turnBall;
    float angle = 0;
    int tilted = client_render_ballTilt(b.vx, b.vy, swinging, &angle);
    if (tilted) glRotatef(angle, 0, 0, 1);
    float s0 = b.facingRight ? 0.0f : 1.0f, s1 = b.facingRight ? 1.0f : 0.0f;
    if (palette_current() != 0) {
        // The colour-blind-safe palette: the ball in its colour (the
        // pictures have the classic ones) with its team's shape on it, white
        // on a dark outline, so two teams differ even without colour.
        GLfloat c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        glColor4f(0, 0, 0, c[3]);
        disc(11);
        setTeamColour(player, c[3]);
        disc(10);
        // The shape low and towards the back, upright; the eyes over it
        // where the pictures have them, so the ball still looks where it goes.
        float side = b.facingRight ? 1.0f : -1.0f;
        if (tilted) glRotatef(-angle, 0, 0, 1);
        render_textCentred(palette_mark(player), -1.5f * side, -11, 13, 15, RenderRgb{1, 1, 1}, c[3]);
        if (tilted) glRotatef(angle, 0, 0, 1);
        drawEyes(side, c[3]);
        glColor4fv(c);
        return;
    }
    if (render_gameTextures.balls[player] == 0) {
        // Without its picture a ball is still a ball in its team's colour.
        GLfloat c[4];
        glGetFloatv(GL_CURRENT_COLOR, c);
        setTeamColour(player, c[3]);
        disc(10);
        glColor4fv(c);
        return;
    }
    picture(render_gameTextures.balls[player], -10, -10, 10, 10, s0, s1);
}

static void drawBalls(void) {
    for (int p = 0; p < GAME_PLAYERS; p++) {
        if (!world.players[p].used || !world.players[p].inGame) continue;
        for (int i = 0; i < GAME_BALLS; i++) {
            const Ball &b = world.players[p].balls[i];
            glColor4f(1, 1, 1, client_render_ballAlpha(b.waterTime));
            if (!b.alive) continue;
            glPushMatrix();
            glTranslatef(b.x, b.y, 0);
            drawBallWithEyes(p, i);
            glPopMatrix();
        }
    }
    glColor4f(1, 1, 1, 1);
}

static void drawCroshair(void) {
    const Ball *b = activeBall();
    if (!b) return;
    glColor4f(1, 1, 1, 1);
    glPushMatrix();
    glTranslatef(b->x, b->y, 0);
    if (world.side) {
        glRotatef(world.aim, 0, 0, 1);
        glTranslatef(100, 0, 0);
    } else {
        glRotatef(-world.aim, 0, 0, 1);
        glTranslatef(-100, 0, 0);
    }
    glBegin(GL_LINES);
    glVertex2f(-5, 0);
    glVertex2f(5, 0);
    glVertex2f(0, -5);
    glVertex2f(0, 5);
    glEnd();
    glPopMatrix();
}

static void drawRope(void) {
    const Ball *b = activeBall();
    if (!b) return;
    glColor4f(1, 1, 0, 1);
    if (world.hooked) {
        glBegin(GL_LINES);
        glVertex2f(b->x, b->y);
        glVertex2f(world.hookPos[0], world.hookPos[1]);
        glEnd();
    } else {
        glPushMatrix();
        glTranslatef(b->x, b->y, 0);
        glRotatef(world.ropeang, 0, 0, 1);
        glBegin(GL_LINES);
        glVertex2f(0, 0);
        glVertex2f(world.ropelen, 0);
        glEnd();
        glPopMatrix();
    }
    glColor4f(1, 1, 1, 1);
}

static void drawDrop(void) {
    glColor4f(0.5f, 0.25f, 0, 1);
    glPushMatrix();
    glTranslatef((float)world.dropPos[0], (float)world.dropPos[1], 0);
    if (render_gameTextures.box == 0)
        render_box(-10, -10, 10, 10);  // the crate must be seen to be picked up
    else
        picture(render_gameTextures.box, -10, -10, 10, 10, 0, 1);
    glPopMatrix();
    glColor4f(1, 1, 1, 1);
}

// The pieces below draw at the current origin (the slot's position); a
// turn is applied without a further matrix save, the caller restores.
static void drawZooka(int slot) {
    const Weapon &w = world.weap[slot];
    int right = w.vx > 0;
    glRotatef(client_render_heading(w.vx, w.vy, right), 0, 0, 1);
    picture(render_gameTextures.zooka, -10, -10, 10, 10, right ? 0.0f : 1.0f, right ? 1.0f : 0.0f);
}

static void drawGrenade(int slot) {
    glRotatef(world.weap[slot].spin, 0, 0, 1);
    picture(render_gameTextures.grenade, -10, -10, 10, 10, 0, 1);
}

// Neither turned nor centred: the picture reaches from 5 below the slot's position to 15 above it.
static void drawDynamite() { picture(render_gameTextures.dynamite, -10, -5, 10, 15, 0, 1); }

static void drawCluster(int slot) {
    if (slot == 0) {
        glRotatef(world.weap[slot].spin, 0, 0, 1);
        picture(render_gameTextures.cluster, -10, -10, 10, 10, 0, 1);
    } else {
        glRotatef((slot - 1) * 90 + world.weap[slot].spin, 0, 0, 1);
        picture(render_gameTextures.cluster2, -14, -14, 14, 14, 0, 1);
    }
}

// The hamster and bee pictures look left; facingRight mirrors them.
static void drawAnimated(int slot, int texture, float bottom, float top) {
    const Weapon &w = world.weap[slot];
    float s0, s1;
    client_render_animS(world.frame, w.facingRight, &s0, &s1);
    glRotatef(client_render_heading(w.vx, w.vy, w.facingRight), 0, 0, 1);
    picture(texture, -10, bottom, 10, top, s0, s1);
}

static void drawHamster(int slot) { drawAnimated(slot, render_gameTextures.hamster, -7.5f, 12.5f); }

static void drawKillerBee(int slot) { drawAnimated(slot, render_gameTextures.killerBee, -10, 10); }

static void drawWeapon(int slot) {
    static const int *const pictures[6] = {&render_gameTextures.zooka,   &render_gameTextures.grenade, &render_gameTextures.dynamite,
                                           &render_gameTextures.cluster, &render_gameTextures.hamster, &render_gameTextures.killerBee};
    if (world.dropType >= 0 && world.dropType <= 5 && *pictures[world.dropType] == 0) {
        disc(5);  // a missing picture still shows where the shot flies
        return;
    }
    switch (world.dropType) {
    case 0: drawZooka(slot); break;
    case 1: drawGrenade(slot); break;
    case 2: drawDynamite(); break;
    case 3: drawCluster(slot); break;
    case 4: drawHamster(slot); break;
    case 5: drawKillerBee(slot); break;
    default: break;
    }
}

static void drawWeapons(void) {
    glColor4f(1, 1, 1, 1);
    for (int i = 0; i < GAME_WEAPONS; i++) {
        if (!world.weap[i].active) continue;
        glPushMatrix();
        glTranslatef(world.weap[i].x, world.weap[i].y, 0);
        drawWeapon(i);
        glPopMatrix();
    }
}

static void drawBoom(int segments, float radius, int slot) {
    float alpha = (1 - world.weap[slot].boomTime / 50.0f) / 2;
    glBegin(GL_TRIANGLE_FAN);
    glColor4f(1, 1, 1, alpha);
    glVertex2f(0, 0);
    glColor4f(1, 1, 1, 0);
    float a = 0;
    for (int i = 0; i <= segments; i++) {
        glVertex2f(radius * std::cos(a), radius * std::sin(a));
        a += pi / (segments / 2);
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
}

static void drawBooms(void) {
    for (int i = 0; i < GAME_WEAPONS; i++) {
        if (world.weap[i].boomTime == 0) continue;
        float r = client_render_boomRadius(world.dropType, i);
        if (r == 0) continue;
        glPushMatrix();
        glTranslatef(world.weap[i].x, world.weap[i].y, 0);
        drawBoom(32, r, i);
        glPopMatrix();
    }
}

// ---------------------------------------------------------------------------
// Heads-up display

static void drawTimer(void) {
    if (!world.gameInProgress) return;
    int frame = world.frame;
    int count = client_render_timerCount(world.prepare, world.escape, world.timelimit, frame);
    glPushMatrix();
    glTranslatef(-video_xOffset, -video_yOffset, 0);
    // A dark plate and outlined digits: the time reads over any scenery.
    render_plate(10, 10, 90, 60);
    RenderRgb colour{1, 1, 1};
    switch (client_render_timerColour(world.prepare, world.escape, world.playTheJob, client_lag, frame)) {
    case RENDER_RED: colour = RenderRgb{1, 0.2f, 0.2f}; break;
    case RENDER_YELLOW: colour = RenderRgb{1, 1, 0}; break;
    default: break;
    }
    int d[4];
    client_render_timeDigits(count, d);
    char seconds[3] = {(char)('0' + d[0]), (char)('0' + d[1]), 0};
    char hundredths[3] = {(char)('0' + d[2]), (char)('0' + d[3]), 0};
    render_text(seconds, 20, 20, 20, 30, colour);
    // The small digits as tall as the smallest text anywhere (capitals 13 pixels at 800 x 600).
    render_text(hundredths, 60, 28, 10, 22, colour);
    glPopMatrix();
    glColor4f(1, 1, 1, 1);
}

static void drawKeys(void) {
    int frame = world.frame;
    int show = 0;
    if (world.doTheJob)
        show = frame > 0;
    else if (world.playTheJob)
        show = frame > 0 && !client_lag;
    if (!show || frame > GAME_MAX_FRAMES) return;
    const char *keys = world.keys[frame - 1];
    // The entry may come from the network: look only inside its 8 bytes.
    auto has = [&](char c) { return std::memchr(keys, c, strnlen(keys, sizeof world.keys[0])) != nullptr; };
    glPushMatrix();
    glTranslatef(-video_xOffset, -video_yOffset, 0);
    glColor4f(1, 1, 1, 1);
    if (has('U')) picture(render_gameTextures.up, 40, 100, 60, 120, 0, 1);
    if (has('D')) picture(render_gameTextures.down, 40, 70, 60, 90, 0, 1);
    if (has('L')) picture(render_gameTextures.left, 10, 70, 30, 90, 0, 1);
    if (has('R')) picture(render_gameTextures.right, 70, 70, 90, 90, 0, 1);
    // The rope and fire keys as their words in readable letters (cells 10
    // by 22) in the keys' colours on dark plates, above the arrows: the key
    // picture's own words are too small to read at this size.
    if (has('S')) {
        render_plate(6, 126, 50, 152);
        render_text(tr("ROPE"), 8, 128, render_fitCell(tr("ROPE"), 10, 40), 22, RenderRgb{1, 0.9f, 0.4f});
    }
    if (has('E')) {
        render_plate(52, 126, 96, 152);
        render_text(tr("FIRE"), 54, 128, render_fitCell(tr("FIRE"), 10, 40), 22, RenderRgb{1, 0.5f, 0.4f});
    }
    glPopMatrix();
}

static void drawLag(void) {
    glPushMatrix();
    glTranslatef(-video_xOffset, -video_yOffset, 0);
    glColor4f(1, 1, 1, 1);
    picture(render_gameTextures.lag, 25, 70, 75, 120, 0, 1);
    render_text(tr("WAIT"), 30, 71, render_fitCell(tr("WAIT"), 10, 50), 22, RenderRgb{1, 0.9f, 0.85f});
    glPopMatrix();
}

static void drawWind(void) {
    glPushMatrix();
    glTranslatef(video_xOffset, -video_yOffset, 0);
    int wind = world.wind;
    // Wind comes from the server; the gauge shows at most its full scale.
    if (wind > 100) wind = 100;
    if (wind < -100) wind = -100;
    if (wind != 0) {
        glColor4f(1, 0, 0, 0.5f);
        float a = 690, b = 690.0f + wind;
        if (b < a) {
            float t = a;
            a = b;
            b = t;
        }
        render_box(a, 10, b, 30);
    }
    glColor4f(1, 1, 1, 1);
    glBegin(GL_LINES);
    glVertex2f(590, 30);
    glVertex2f(790, 30);
    glVertex2f(590, 10);
    glVertex2f(790, 10);
    glVertex2f(590, 10);
    glVertex2f(590, 30);
    glVertex2f(690, 10);
    glVertex2f(690, 30);
    glVertex2f(790, 10);
    glVertex2f(790, 30);
    glEnd();
    glPopMatrix();
}

static void drawScore(void) {
    int balls = client_balls;
    if (balls < 0) balls = 0;
    if (balls > GAME_BALLS) balls = GAME_BALLS;
    // Health comes from the wire: widen before multiplying and adding.
    long long fullWide = (long long)balls * world.health;
    int full = fullWide > INT_MAX ? INT_MAX : fullWide < INT_MIN ? INT_MIN : (int)fullWide;
    RenderTeamBar bars[GAME_PLAYERS];
    int n = client_render_teamBars(world.players, balls, full, bars);
    glPushMatrix();
    glTranslatef(video_xOffset, video_yOffset, 0);
    for (int r = 0; r < n; r++) {
        float y1 = 580.0f - 10 * r, y2 = 590.0f - 10 * r;
        // A game without health (full bar 0) shows empty bars.
        if (full > 0 && bars[r].health > 0) {
            setTeamColour(bars[r].slot, 0.5f);
            render_box(690, y1, 690 + (float)bars[r].health / full * 100, y2);
        }
        glColor4f(1, 1, 1, 1);
        render_outline(690, y1, 790, y2);
        if (full <= 0) continue;
        long long sum = 0;
        glBegin(GL_LINES);
        for (int b = 0; b < balls; b++) {
            sum += world.players[bars[r].slot].balls[b].health;
            if (sum > full) continue;
            float x = 690 + (float)sum / full * 100;
            glVertex2f(x, y1);
            glVertex2f(x, y2);
        }
        glEnd();
    }
    glPopMatrix();
}

static void drawWeaponLabel(void) {
    static const int *const icons[6] = {&render_gameTextures.zookaLabel,    &render_gameTextures.grenadeLabel,  &render_gameTextures.dynamiteLabel,
                                        &render_gameTextures.clusterLabel,  &render_gameTextures.hamstersLabel, &render_gameTextures.killerBeeLabel};
    if (world.dropType < 0 || world.dropType > 5) return;
    glPushMatrix();
    glTranslatef(-video_xOffset, video_yOffset - (console_chatterActive ? render_chatLineHeight() : 0), 0);
    glColor4f(1, 1, 1, 1);
    picture(*icons[world.dropType], 10, 540, 60, 590, 0, 1);
    // Its name beside it, in letters that read (the icon has no room for
    // them), in the player's language; at most 20 letters wide.
    static const char *const names[6] = {N_("Bazooka"),      N_("Grenade"),  N_("Dynamite"),
                                         N_("Cluster Bomb"), N_("Hamsters"), N_("Killer Bee")};
    const char *name = tr(names[world.dropType]);
    render_text(name, 66, 541, render_fitCell(name, RENDER_TEXT_W, 240), RENDER_TEXT_H, RenderRgb{1, 1, 1});
    glPopMatrix();
}

// FlyVarlop and WxW lock the weapon until a task is done: what is left to
// do, or that firing is open, under the weapon's place.
static void drawUnlock(void) {
    char line[81];
    int crate = world.drop != 0;
    RenderRgb colour{1, 0.8f, 0.35f};
    if (world.gametype == 1 && !world.flight)
        misc_copy(line, crate ? tr("To fire: take the crate, fly across the middle") : tr("To fire: fly across the middle"));
    else if (world.gametype == 2 && world.walls2go == 1)
        misc_copy(line, crate ? tr("To fire: take the crate, touch 1 green wall") : tr("To fire: touch 1 green wall"));
    else if (world.gametype == 2 && world.walls2go > 0)
        misc_format(line, crate ? tr("To fire: take the crate, touch %d green walls") : tr("To fire: touch %d green walls"),
                    world.walls2go);
    else if (crate)
        misc_copy(line, tr("To fire: take the crate"));
    else {
        misc_copy(line, tr("Firing unlocked: Enter on the rope"));
        colour = RenderRgb{0.55f, 1, 0.55f};
    }
    glPushMatrix();
    glTranslatef(-video_xOffset, video_yOffset - (console_chatterActive ? render_chatLineHeight() : 0), 0);
    float w = (float)render_textGlyphs(line) * 10;
    render_plate(6, 512, 16 + w, 534, 0.8f);
    render_text(line, 11, 513, 10, RENDER_TEXT_H, colour);
    glPopMatrix();
    glColor4f(1, 1, 1, 1);
}

// The printLine places, with outlined glyphs taller than the classic ones
// (capitals about 12 pixels at 800 x 600) so they read over the dark plate
// and whatever shows through.
// A server's names and message lines may be longer than the box is wide:
// they end at its right edge.
static void printReadable(const RenderTextLine *lines, int n, float right) {
    for (int i = 0; i < n; i++)
        render_textUpTo(lines[i].text, lines[i].x, right, 482.0f - 20.0f * lines[i].line, 11, RENDER_TEXT_H,
                        RenderRgb{1, 1, 1});
}

static void drawTabScore(void) {
    render_plate(90, 90, 710, 510);
    RenderTextLine lines[RENDER_SCORE_LINES];
    // The server's untouched key help gives way to the client's own, which
    // names the keys as they are bound here.
    static char help[LOBBY_HELP_LINES][81];
    lobby_help(client_motd, help);
    int n = client_render_scoreLayout(world.players, client_serverName, help, lines);
    printReadable(lines, n, 705);
}

static void drawExitConfirm(void) {
    render_plate(230, 260, 590, 350);
    RenderTextLine lines[2] = {{8, 245, tr(txtExitConfirm)}, {10, 245, tr(txtExitConfirm2)}};
    printReadable(lines, 2, 585);
}

// ---------------------------------------------------------------------------
// The frame

int client_render_covers(void) { return hud_tracker.resultShown || client_isError; }

int client_render_tabHeld(void) {
    return world.gameInProgress && input_keys[KEY_TAB] && !console_active && client_connected && !client_exitConfirm;
}

// ---------------------------------------------------------------------------
// Stillness

// A hash of what the next frame would show, but for the water's waves, the
// clocks (the timer, the turn's seconds) and the camera: the zoom, the
// teams and their balls, the weapons in flight, the crate, the aim and the
// rope, the keys shown, the score table, the screens over the game, and the
// effects the drawing ages (damage numbers, flashes, debris, the rope's
// mark).
static unsigned long long sceneKey() {
    unsigned long long h = 1469598103934665603ULL;
    auto mix = [&h](const void *p, std::size_t n) {
        const unsigned char *b = (const unsigned char *)p;
        for (std::size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ULL;
    };
    auto value = [&mix](auto v) { mix(&v, sizeof v); };
    value(hud_zoom);
    value(video_xOffset);
    value(video_yOffset);
    value(client_cameraFollow);
    value(client_cameraFocus);
    value((int)client_exitConfirm);
    value((int)client_connected);
    value((int)client_isError);
    mix(world.players, sizeof world.players);
    mix(world.weap, sizeof world.weap);
    mix(world.dropPos, sizeof world.dropPos);
    mix(world.walls, sizeof world.walls);
    mix(world.hookPos, sizeof world.hookPos);
    value(world.map);
    value(world.dropType);
    value(world.wind);
    value(world.turn);
    value(world.turnBall);
    value(world.gametype);
    value(world.aim);
    value(world.side);
    value(world.rope);
    value(world.hooked);
    value(world.roperep);
    value(world.ropeang);
    value(world.ropelen);
    value(world.drop);
    value(world.prepare != 0);
    value(world.escape != 0);
    value(world.preparetoend);
    value(world.walls2go);
    value(world.fuseTime);
    value((int)world.gameInProgress);
    value((int)world.doTheJob);
    value((int)world.playTheJob);
    value((int)client_lag);
    // The score table's lines (the lobby before a game, Tab during one).
    mix(client_serverName, sizeof client_serverName);
    mix(client_motd, sizeof client_motd);
    // The keys shown are those of the frame before.
    int frame = world.frame;
    if (frame > 0 && frame <= GAME_MAX_FRAMES) {
        const char *keys = world.keys[frame - 1];
        mix(keys, strnlen(keys, sizeof world.keys[0]));
    }
    const HudTracker &t = hud_tracker;
    const unsigned char *effects = (const unsigned char *)&t + offsetof(HudTracker, missAge);
    mix(effects, offsetof(HudTracker, seed) + sizeof t.seed - offsetof(HudTracker, missAge));
    return h;
}

// The key after the last drawn frame, and whether drawing it changed
// nothing of its own (the camera easing on, the effects ageing).
static unsigned long long drawnKey;
static bool drawnSettled;
static float drawnCamera[2];

// The camera eases on for seconds after it is in place: a step below a
// sixteenth of a unit (a tenth of a pixel) is no motion.
static const float cameraRest = 1.0f / 16;

int client_render_still(void) {
    return drawnSettled && client_connected && !client_isError && !client_render_covers() &&
           input_mouse[0] == drawnCamera[0] && input_mouse[1] == drawnCamera[1] && sceneKey() == drawnKey;
}

static void drawFrame(void);

void client_render_draw(void) {
    float camera[2] = {input_mouse[0], input_mouse[1]};
    unsigned long long before = sceneKey();
    drawFrame();
    drawnKey = sceneKey();
    drawnCamera[0] = input_mouse[0];
    drawnCamera[1] = input_mouse[1];
    drawnSettled = drawnKey == before && std::fabs(input_mouse[0] - camera[0]) < cameraRest &&
                   std::fabs(input_mouse[1] - camera[1]) < cameraRest;
}

static void drawFrame(void) {
    glLineWidth((float)(commands_cl_linewidth > 0 ? commands_cl_linewidth : 1));

    int inProgress = world.gameInProgress;
    const Ball *turnBall = activeBall();
    float tx = 0, ty = 0;
    int track = 0;
    if (inProgress && world.turn != -1) {
        if (client_cameraFocus == 2) {
            tx = (float)world.dropPos[0];
            ty = (float)world.dropPos[1];
            track = 1;
        } else if (client_cameraFocus == 1 && turnBall) {
            tx = turnBall->x;
            ty = turnBall->y;
            track = 1;
        }
        // Ball and crate together when both fit; the rope's end when it leaves the view.
        if (track) hud_cameraTarget(client_cameraFocus, turnBall, &tx, &ty);
    }
    hud_holdMouseLook(&client_cameraFollow, turnBall);
    client_render_camera(input_mouse, &client_cameraFollow, track, tx, ty, world.map);
    hud_step();

    render_beginScreen(0.23f, 0.16f, 0.24f);
    glColor4f(1, 1, 1, 1);

    {
        // The result and error screens fill the window at the menus' scale.
        RenderUiSpace space(RENDER_UI_MENUS);
        if (hud_drawResult()) return;
    }

    if (client_isError || !client_connected) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (client_isError) {
            RenderUiSpace space(RENDER_UI_MENUS);
            hud_drawError();
            return;
        }
    }

    // World pass.
    glPushMatrix();
    if (hud_zoom == 1) {
        glTranslatef(400 - input_mouse[0], 300 - input_mouse[1], 0);
    } else {
        // Zoom scales the picture only; the world's units stay as they are.
        glTranslatef(400, 300, 0);
        glScalef(hud_zoom, hud_zoom, 1);
        glTranslatef(-input_mouse[0], -input_mouse[1], 0);
    }
    if (mapLoaded()) {
        if (commands_cl_background != 0 && render_gameTextures.back != 0) drawBack();
        drawWorld();
        if (inProgress) {
            if (world.playTheJob || world.doTheJob) {
                if (world.rope)
                    drawRope();
                else if (!world.roperep)
                    drawCroshair();
            }
            // The crate under the balls: a ball standing on it stays in sight.
            if (world.gametype != 4 && world.turn != -1 && world.drop) drawDrop();
            drawBalls();
            drawWeapons();
        }
        // Over the balls: one that sinks is seen going under.
        drawWater();
        if (inProgress) {
            drawBooms();
            hud_drawWorld();
        }
    }
    glPopMatrix();

    // Screen pass: the arrow to the finish points from the world's view; the
    // rest at the interface's scale.
    hud_drawScreen();
    RenderUiSpace space(RENDER_UI_GAME);
    if (client_exitConfirm)
        drawExitConfirm();
    else if ((!inProgress || input_keys[KEY_TAB]) && !console_active && client_connected)
        drawTabScore();
    drawTimer();
    drawKeys();
    if (world.playTheJob && client_lag && world.frame != 0) drawLag();
    if (inProgress && world.gametype != 4) drawWind();  // RopeRace has no weapons
    if (inProgress && world.gametype != 4) drawScore();
    if (inProgress && world.gametype != 4 && !world.drop && !world.escape && !world.preparetoend &&
        (world.doTheJob || world.playTheJob))
        drawWeaponLabel();
    if (inProgress && (world.gametype == 1 || world.gametype == 2) && !world.escape && !world.preparetoend &&
        (world.doTheJob || world.playTheJob))
        drawUnlock();
    hud_drawBanner();
    glColor4f(1, 1, 1, 1);
}
