// The game screen's reading aids (see hud_draw.h): what the tracker saw,
// drawn; the banner; labels placed by hud_layoutLabels; the result screen.
#include "render/hud_draw.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "base/i18n.h"
#include "client/bindings.h"
#include "client/client.h"
#include "client/keys.h"
#include "console/console.h"
#include "game/misc.h"
#include "map/map.h"
#include "render/client_render.h"
#include "render/game_textures.h"
#include "render/hud_layout.h"
#include "render/hud_preview.h"
#include "render/palette.h"
#include "render/readable.h"
#include "render/shapes.h"
#include "render/ui_scale.h"
#include "platform/audio.h"
#include "platform/input_state.h"
#include "platform/drawing_space.h"
#include "record/program_world.h"

// Turns the client's live state into aids on the game screen. hud_step hands a snapshot of the
// world to the tracker, and the drawing functions then read the tracker together with the client
// and game globals, so the step comes before the drawing. The world pass works in world units and
// divides by the zoom where something must keep its size on screen; the screen pass works in an
// 800 by 600 space widened by the video offsets. Once resultShown is set, the result screen
// replaces the rest until a key or click closes it. The camera functions adjust values that their
// caller owns.
HudTracker hud_tracker;
// Where this file divides by the zoom, it first reads a value that is not positive as 1.
float hud_zoom = 1;

// Per game: the last team seen with a ball in the RopeRace finish.
static int raceLeader = -1;

static const float pi = 3.14159265358979f;
// Colour codes of the six teams, for message lines.
static const char *const teamCodes[GAME_PLAYERS] = {"^1", "^3", "^2", "^4", "^6", "^5"};
static const char *const teamWords[GAME_PLAYERS] = {N_("Red"),    N_("Blue"),    N_("Green"),
                                                     N_("Yellow"), N_("Magenta"), N_("Cyan")};
static const float ballColours[GAME_PLAYERS][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0},
                                                   {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
// The text of the practice server's goodbye when its game is over.
static const char *const txtPracticeOver = "Game has ended";

void hud_reset() {
    hud_trackReset(&hud_tracker);
    hud_zoom = 1;
    raceLeader = -1;
}


// Points on the border count as inside. Expects left <= right and bottom <= top; with swapped
// edges no point would pass.
static int inArea(const Map *map, float x, float y) {
    if (!map || !map->loaded) return 0;
    return map->areaLeft <= x && x <= map->areaRight && map->areaBottom <= y && y <= map->areaTop;
}

static void endGame() {
    int winner = hud_trackWinner(&hud_tracker, world.gametype == 4, raceLeader);
    hud_trackEnd(&hud_tracker, winner);
}

// The practice server closes the connection when its game is over: the
// result screen comes up (client_errormsg is complete once client_isError
// is set).
static void seePracticeOver() {
    if (client_isError && hud_tracker.watching && std::strcmp(client_errormsg, txtPracticeOver) == 0) endGame();
}

void hud_step() {
    if (client_isError) {
        seePracticeOver();
        return;
    }
    HudTracker &t = hud_tracker;
    if (!client_connected && !client_welcomed) {
        // A new connection, not yet in: nothing of the last one's game
        // stays on screen.
        if (t.resultShown || t.watching) hud_reset();
        return;
    }
    // A connection that has just ended is still followed: its reason (the
    // practice server's goodbye) waits in the receive queue, perhaps behind
    // the last turn's replay, and the result is decided when it is shown.
    int wasWatching = t.watching;
    const Ball *active = nullptr;
    if (world.turn >= 0 && world.turn < GAME_PLAYERS && world.turnBall >= 0 && world.turnBall < GAME_BALLS)
        active = &world.players[world.turn].balls[world.turnBall];
    HudFrame f{};
    f.players = world.players;
    f.balls = client_balls;
    f.turn = world.turn;
    f.turnBall = world.turnBall;
    f.frame = world.frame;
    f.inProgress = world.gameInProgress;
    f.weapons = world.weap;
    f.dropType = world.dropType;
    f.rope = world.rope;
    f.hooked = world.hooked;
    if (active) {
        float a = world.ropeang * pi / 180;
        f.ropeTipX = active->x + std::cos(a) * world.ropelen;
        f.ropeTipY = active->y + std::sin(a) * world.ropelen;
    }
    HudDrowned drowned[GAME_PLAYERS * GAME_BALLS];
    int n = hud_trackFrame(&t, f, drowned, GAME_PLAYERS * GAME_BALLS);
    if (!wasWatching && t.watching) raceLeader = -1;
    for (int p = 0; p < GAME_PLAYERS; p++)
        if (t.stats[p].playing && world.players[p].used && world.players[p].inGame)
            hud_teamName(t.stats[p].name, world.players, p);
    if (wasWatching && !t.watching) {
        endGame();
        return;
    }
    for (int i = 0; i < n; i++)
        console_messagePrint(tr("%s%s #%d^0 drowned"), teamCodes[drowned[i].slot], tr(teamWords[drowned[i].slot]),
                             drowned[i].ball + 1);
    if (t.missAge == 1) audio_play(client_sndColision1);  // a short knock: the rope found nothing
    if (world.gametype == 4 && world.gameInProgress) {
        // The server's rule: the last team (in slot order) with a ball in the finish.
        raceLeader = -1;
        for (int p = 0; p < GAME_PLAYERS; p++) {
            if (!world.players[p].used) continue;
            for (int b = 0; b < GAME_BALLS; b++) {
                const Ball &ball = world.players[p].balls[b];
                if (ball.alive && inArea(world.map, ball.x, ball.y)) raceLeader = p;
            }
        }
    }
    hud_trackAge(&t);
}

// ---------------------------------------------------------------------------
// Shapes

static void frame(float x1, float y1, float x2, float y2) {
    // GL_LINE_LOOP joins the last corner to the first, which draws the left side.
    glBegin(GL_LINE_LOOP);
    glVertex2f(x1, y1);
    glVertex2f(x2, y1);
    glVertex2f(x2, y2);
    glVertex2f(x1, y2);
    glEnd();
}

// Drawn around the origin, so the caller translates first. The loop runs up to and including 32 so
// that its last rim point, a full turn on, meets the first and closes the circle. GL blends the
// alpha from the centre to the rim.
static void disc(float radius, float r, float g, float b, float centreAlpha, float rimAlpha) {
    glBegin(GL_TRIANGLE_FAN);
    glColor4f(r, g, b, centreAlpha);
    glVertex2f(0, 0);
    glColor4f(r, g, b, rimAlpha);
    for (int i = 0; i <= 32; i++) glVertex2f(radius * std::cos(i * pi / 16), radius * std::sin(i * pi / 16));
    glEnd();
}

// ---------------------------------------------------------------------------
// World pass

struct View {
    float left, bottom, right, top;
};

// The mouse position serves as the view's centre in world units. At zoom 2 without offsets the
// half sizes are 400 / 2 = 200 and 300 / 2 = 150, and the top comes down by 32 / 2 = 16, which is
// 32 units on screen at any zoom.
static View visibleWorld() {
    float z = hud_zoom > 0 ? hud_zoom : 1;
    float hw = (400 + video_xOffset) / z, hh = (300 + video_yOffset) / z;
    // The banner covers the top of the screen: labels keep below it.
    return View{input_mouse[0] - hw, input_mouse[1] - hh, input_mouse[0] + hw, input_mouse[1] + hh - 32 / z};
}

static void drawFlashes() {
    for (const HudFlash &f : hud_tracker.flashes) {
        if (!f.age) continue;
        float k = (float)f.age / (float)f.life;
        // The fireball: the first fifth of the flash's life, larger than
        // the blast itself; then smoke that rises, spreads and thins.
        float fire = k < 0.2f ? 1 - k / 0.2f : 0;
        glPushMatrix();
        glTranslatef(f.x, f.y, 0);
        for (int puff = 0; puff < 5; puff++) {
            float a = (float)puff * 1.2566f + f.x * 0.01f;
            float spread = f.radius * (0.25f + 0.9f * k);
            float px = std::cos(a) * spread * 0.6f, py = std::sin(a) * spread * 0.3f + f.radius * 1.2f * k;
            glPushMatrix();
            glTranslatef(px, py, 0);
            float smoke = 0.55f * (1 - k) * (k < 0.1f ? k / 0.1f : 1);
            disc(f.radius * (0.35f + 0.5f * k), 0.22f, 0.2f, 0.24f, smoke, 0);
            glPopMatrix();
        }
        if (fire > 0) {
            disc(f.radius * (1.0f + 0.5f * (1 - fire)), 1, 0.55f, 0.15f, 0.85f * fire, 0);
            disc(f.radius * 0.7f, 1, 0.85f, 0.45f, fire, 0.3f * fire);
            disc(f.radius * 0.35f * fire, 1, 1, 0.9f, 1, 0.4f);
        }
        glPopMatrix();
    }
    glBegin(GL_TRIANGLES);
    for (const HudDebris &d : hud_tracker.debris) {
        if (!d.age) continue;
        float a = 1 - (float)d.age / (float)d.life;
        if (d.water)
            glColor4f(0.75f, 0.9f, 1, a);
        else
            glColor4f(0.95f, 0.6f, 0.25f, a);
        glVertex2f(d.x - 2, d.y + 2);
        glVertex2f(d.x - 2, d.y - 2);
        glVertex2f(d.x + 2, d.y - 2);
        glVertex2f(d.x - 2, d.y + 2);
        glVertex2f(d.x + 2, d.y - 2);
        glVertex2f(d.x + 2, d.y + 2);
    }
    glEnd();
    // Sparks: a bright streak behind each piece, along its flight.
    glBegin(GL_LINES);
    for (const HudDebris &d : hud_tracker.debris) {
        if (!d.age || d.water) continue;
        float a = 1 - (float)d.age / (float)d.life;
        glColor4f(1, 0.95f, 0.6f, a);
        glVertex2f(d.x, d.y);
        glColor4f(1, 0.7f, 0.2f, 0);
        glVertex2f(d.x - d.vx * 0.04f, d.y - d.vy * 0.04f);
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
}

// Labels and damage numbers keep their size on screen as the view zooms,
// and grow with the interface's scale.
static float labelZoom() { return (hud_zoom > 0 ? hud_zoom : 1) / render_uiGrowth(); }

enum { LABEL_BALL, LABEL_FUSE };
// Label glyphs are narrow and tall: the classic label width, taller letters.
static const float LABEL_CELL_W = 10;
static const float LABEL_H = RENDER_TEXT_H + 2;

// What drawLabelBox needs besides the geometry. An entry belongs to the HudLabel at the same
// index, so neither array may be reordered alone. A fuse has slot -1 and must not be used to look
// up a team colour.
struct LabelInfo {
    int kind, slot, ball;
    char text[81];
};

static void drawLabelBox(const HudLabel &l, const LabelInfo &info) {
    float z = labelZoom();
    glPushMatrix();
    glTranslatef(l.left, l.bottom, 0);
    glScalef(1 / z, 1 / z, 1);
    float w = l.w * z, h = l.h * z;
    glColor4f(0, 0, 0, 0.85f);
    render_box(0, 0, w, h);
    RenderRgb text = info.kind == LABEL_BALL ? render_teamText(info.slot) : RenderRgb{1, 1, 1};
    render_text(info.text, 0, 1, LABEL_CELL_W, RENDER_TEXT_H, text);
    // The frame last, so the glyphs' outline never covers it.
    if (info.kind == LABEL_BALL) {
        const float *classic = ballColours[info.slot];
        PaletteRgb t = palette_team(palette_current(), info.slot);
        const float safe[3] = {t.r, t.g, t.b}, *c = palette_current() == 0 ? classic : safe;
        if (l.active && world.prepare == 0 && world.preparetoend == 0) {
            // The ball being played: its label framed in white, twice.
            glColor4f(1, 1, 1, 1);
            frame(0.5f, 0.5f, w - 0.5f, h - 0.5f);
            frame(-1.5f, -1.5f, w + 1.5f, h + 1.5f);
        } else {
            // The frame keeps the ball's own colour; the text takes the lighter shade.
            glColor4f(c[0], c[1], c[2], 1);
            frame(0.5f, 0.5f, w - 0.5f, h - 0.5f);
        }
    } else {
        glColor4f(1, 1, 1, 1);
        frame(0.5f, 0.5f, w - 0.5f, h - 0.5f);
    }
    glColor4f(1, 1, 1, 1);
    glPopMatrix();
}

// A label that had to stand aside in a crowd: a line from its ball's rim to
// the nearest point of the label, dark under light, so it reads over sky
// and land alike.
static void leaderLine(const HudLabel &l, const LabelInfo &info) {
    float px, py;
    hud_labelLeader(l, &px, &py);
    float dx = px - l.x, dy = py - l.y, d = std::sqrt(dx * dx + dy * dy);
    float rim = info.kind == LABEL_BALL ? 11 : 6;
    if (d <= rim + 1) return;
    float sx = l.x + dx / d * rim, sy = l.y + dy / d * rim;
    RenderRgb c = info.kind == LABEL_BALL ? render_teamText(info.slot) : RenderRgb{1, 1, 1};
    GLfloat width = 1;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glLineWidth(4);
    glColor4f(0, 0, 0, 0.8f);
    glBegin(GL_LINES);
    glVertex2f(sx, sy);
    glVertex2f(px, py);
    glEnd();
    glLineWidth(2);
    glColor4f(c.r, c.g, c.b, 1);
    glBegin(GL_LINES);
    glVertex2f(sx, sy);
    glVertex2f(px, py);
    glEnd();
    glLineWidth(width);
    glColor4f(1, 1, 1, 1);
}

static void drawLabels() {
    const int most = GAME_PLAYERS * GAME_BALLS + GAME_WEAPONS;
    HudLabel labels[most];
    LabelInfo info[most];
    // No label covers a ball: a ball hanging just above a fuse count or
    // another ball's label pushes that label past it.
    HudBox balls[GAME_PLAYERS * GAME_BALLS + 1];
    int n = 0, ballCount = 0;
    // Nor the crate: it is what the player looks for.
    if (world.drop && world.gametype != 4 && world.turn != -1)
        balls[ballCount++] = HudBox{(float)world.dropPos[0] - 12, (float)world.dropPos[1] - 12,
                                    (float)world.dropPos[0] + 12, (float)world.dropPos[1] + 12};
    float z = labelZoom();
    int ropeRace = world.gametype == 4;
    View v = visibleWorld();
    // A ball off screen shows no label; one at the edge keeps its label inside.
    auto seen = [&](float x, float y) { return x > v.left - 10 && x < v.right + 10 && y > v.bottom - 10 && y < v.top + 42 / z; };
    for (int p = 0; p < GAME_PLAYERS; p++) {
        if (!world.players[p].used || !world.players[p].inGame) continue;
        char name[81];
        hud_teamName(name, world.players, p);
        for (int i = 0; i < GAME_BALLS; i++) {
            const Ball &b = world.players[p].balls[i];
            if (!b.alive || b.waterTime != 0 || !seen(b.x, b.y)) continue;
            balls[ballCount] = HudBox{b.x - 10, b.y - 10, b.x + 10, b.y + 10};
            balls[ballCount++].team = p;
            int active = p == world.turn && i == world.turnBall;
            info[n].kind = LABEL_BALL;
            info[n].slot = p;
            info[n].ball = i;
            // The colour-blind-safe palette puts the team's shape on its labels too.
            hud_labelText(info[n].text, name, i, b.health, ropeRace, palette_current() != 0 ? palette_mark(p) : nullptr);
            float w = render_textGlyphs(info[n].text) * LABEL_CELL_W;
            labels[n] = HudLabel{b.x, b.y, w / z, LABEL_H / z, active, 0, 0};
            labels[n].team = p;
            n++;
        }
    }
    for (int i = 0; i < GAME_WEAPONS; i++) {
        if (!world.weap[i].active || world.weap[i].fuse == 0 || !seen(world.weap[i].x, world.weap[i].y)) continue;
        int d[4];
        client_render_timeDigits(world.weap[i].fuse, d);
        info[n].kind = LABEL_FUSE;
        info[n].slot = -1;
        info[n].ball = i;
        misc_format(info[n].text, "%d.%d%d", d[1], d[2], d[3]);
        float w = render_textGlyphs(info[n].text) * LABEL_CELL_W;
        labels[n] = HudLabel{world.weap[i].x, world.weap[i].y, w / z, LABEL_H / z, 0, 0, 0};
        n++;
    }
    hud_layoutLabels(labels, n, v.left, v.bottom, v.right, v.top, 2 / z, balls, ballCount);
    for (int i = 0; i < n; i++)
        if (labels[i].moved) leaderLine(labels[i], info[i]);
    for (int i = 0; i < n; i++) drawLabelBox(labels[i], info[i]);
    // The arrow over the ball whose turn is about to begin.
    if (world.prepare != 0 && world.turn >= 0 && world.turn < GAME_PLAYERS && world.turnBall >= 0 &&
        world.turnBall < GAME_BALLS && render_gameTextures.arrow != 0) {
        const Ball &b = world.players[world.turn].balls[world.turnBall];
        float top = b.y + 20;
        for (int i = 0; i < n; i++)
            if (labels[i].active) top = labels[i].bottom + labels[i].h;
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, (GLuint)render_gameTextures.arrow);
        glColor4f(0.8f, 0.8f, 0, 1);
        float l = b.x - 20 / z, r = b.x + 20 / z, lo = top + 4 / z, hi = top + 44 / z;
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(l, lo);
        glTexCoord2f(1, 0);
        glVertex2f(r, lo);
        glTexCoord2f(1, 1);
        glVertex2f(r, hi);
        glTexCoord2f(0, 1);
        glVertex2f(l, hi);
        glEnd();
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
    }
}

static void drawPopups() {
    float z = labelZoom();
    for (const HudPopup &p : hud_tracker.popups) {
        if (!p.age) continue;
        char text[81];
        misc_format(text, "-%d", p.amount);
        float alpha = p.age > HUD_POPUP_FRAMES - 25 ? (HUD_POPUP_FRAMES - p.age) / 25.0f : 1;
        glPushMatrix();
        glTranslatef(p.x, p.y + (45 + 0.8f * p.age) / z, 0);
        glScalef(1 / z, 1 / z, 1);
        render_textCentred(text, 0, 0, 14, 24, render_teamText(p.slot), alpha);
        glPopMatrix();
    }
}

static void drawMiss() {
    const HudTracker &t = hud_tracker;
    if (!t.missAge) return;
    float z = hud_zoom > 0 ? hud_zoom : 1;
    // Solid up to age 50, then fading: at 65 alpha is (75 - 65) / 25 = 0.4, and it reaches 0 at
    // 75.
    float a = t.missAge > 50 ? (75 - t.missAge) / 25.0f : 1;
    float s = 7 / z;
    glColor4f(1, 0.35f, 0.2f, a);
    glBegin(GL_LINES);
    glVertex2f(t.missAt[0] - s, t.missAt[1] - s);
    glVertex2f(t.missAt[0] + s, t.missAt[1] + s);
    glVertex2f(t.missAt[0] - s, t.missAt[1] + s);
    glVertex2f(t.missAt[0] + s, t.missAt[1] - s);
    glEnd();
    glColor4f(1, 1, 1, 1);
}

// The rope reaches 500 units: an arc around the aim at that distance, and
// ticks every 100 units along the aim so the reach reads even when the arc
// is beyond the screen's edge. Each mark is a bright line on a dark one, a
// few pixels wide at any zoom: it stands out from sky, stars and land alike.
static void reachMarks(const Ball &b, float ang) {
    glBegin(GL_LINES);
    for (int i = -14; i < 14; i += 2) {
        float a0 = (ang + i) * pi / 180, a1 = (ang + i + 1.4f) * pi / 180;
        glVertex2f(b.x + 500 * std::cos(a0), b.y + 500 * std::sin(a0));
        glVertex2f(b.x + 500 * std::cos(a1), b.y + 500 * std::sin(a1));
    }
    float a = ang * pi / 180, c = std::cos(a), s = std::sin(a);
    for (int d = 100; d <= 500; d += 100) {
        float half = d == 500 ? 18 : 7;
        glVertex2f(b.x + d * c - s * half, b.y + d * s + c * half);
        glVertex2f(b.x + d * c + s * half, b.y + d * s - c * half);
    }
    glEnd();
}

static void drawRopeReach() {
    if (!world.doTheJob || world.prepare != 0 || world.rope || world.roperep || world.escape) return;
    if (world.turn < 0 || world.turn >= GAME_PLAYERS || world.turnBall < 0 || world.turnBall >= GAME_BALLS)
        return;
    const Ball &b = world.players[world.turn].balls[world.turnBall];
    float ang = world.side ? world.aim : 180 - world.aim;
    GLfloat width = 1;
    glGetFloatv(GL_LINE_WIDTH, &width);
    glLineWidth(4);
    glColor4f(0.05f, 0.03f, 0.08f, 0.9f);
    reachMarks(b, ang);
    glLineWidth(2);
    glColor4f(1, 0.92f, 0.45f, 1);
    reachMarks(b, ang);
    glLineWidth(width);
    glColor4f(1, 1, 1, 1);
}

// The order is the painting order: labels lie over flashes and the rope's marks, and damage
// numbers lie over labels.
void hud_drawWorld() {
    hud_drawPreview();
    drawFlashes();
    drawRopeReach();
    drawMiss();
    drawLabels();
    drawPopups();
}

// ---------------------------------------------------------------------------
// Screen pass

static void drawBanner() {
    if (!world.gameInProgress || world.turn < 0 || world.turn >= GAME_PLAYERS) return;
    int seconds = -1, countdown = 0;
    if (world.prepare != 0)
        countdown = (250 - world.prepare) / 50 + 1;
    else
        seconds = client_render_timerCount(0, world.escape, world.timelimit, world.frame) / 50;
    HudBanner b;
    hud_banner(&b, world.players, world.turn, world.turnBall, world.gametype, seconds, countdown);
    if (b.slot < 0) return;
    int glyphs = render_textGlyphs(b.pre) + render_textGlyphs(b.team) + render_textGlyphs(b.rest);
    float w = glyphs * RENDER_TEXT_W;
    float top = 600 + video_yOffset - 4 - (console_chatterActive ? render_chatLineHeight() : 0);
    float x = 400 - w / 2;
    render_plate(x - 10, top - 26, x + w + 10, top);
    float y = top - 23;
    x += render_text(b.pre, x, y, RENDER_TEXT_W, RENDER_TEXT_H, RenderRgb{1, 1, 0.4f}) * RENDER_TEXT_W;
    x += render_text(b.team, x, y, RENDER_TEXT_W, RENDER_TEXT_H, render_teamText(b.slot)) * RENDER_TEXT_W;
    render_text(b.rest, x, y, RENDER_TEXT_W, RENDER_TEXT_H, RenderRgb{1, 1, 1});
}

// A triangle pointing along +x: its tip at (tip, 0), its back edge at x = back
// its back edge from y = -half to y = half.
static void arrowHead(float tip, float back, float half) {
    glBegin(GL_TRIANGLES);
    glVertex2f(tip, 0);
    glVertex2f(back, half);
    glVertex2f(back, -half);
    glEnd();
}

static void drawFinishArrow() {
    if (world.gametype != 4 || !world.gameInProgress || !world.map || !world.map->loaded) return;
    if (world.turn < 0 || world.turn >= GAME_PLAYERS || world.turnBall < 0 || world.turnBall >= GAME_BALLS)
        return;
    const Ball &b = world.players[world.turn].balls[world.turnBall];
    const Map &m = *world.map;
    HudEdgeArrow a = hud_edgeArrow(b.x, b.y, (float)m.areaLeft, (float)m.areaBottom, (float)m.areaRight, (float)m.areaTop,
                                   input_mouse[0], input_mouse[1], 400 + video_xOffset, 300 + video_yOffset,
                                   hud_zoom, 400, 300, 44);
    if (!a.show) return;
    glPushMatrix();
    glTranslatef(a.x, a.y, 0);
    glRotatef(a.angle, 0, 0, 1);
    glColor4f(0, 0, 0, 0.8f);
    arrowHead(22, -14, 16);
    glColor4f(1, 0.55f, 0.2f, 1);
    arrowHead(18, -11, 12);
    glPopMatrix();
    char text[81];
    misc_format(text, tr("Finish %d"), a.distance);
    // The distance sits beside the arrow, towards the middle of the screen,
    // its box far enough along that line to leave the arrow uncovered.
    // In letters of the interface's size (the arrow is the world view's).
    float g = render_uiGrowth(), cw = RENDER_TEXT_W * g, ch = RENDER_TEXT_H * g;
    float tw = render_textGlyphs(text) * cw;
    float c = std::cos(a.angle * pi / 180), s = std::sin(a.angle * pi / 180);
    float d = 26 + std::fabs(c) * tw / 2 + std::fabs(s) * ch / 2;
    float tx = a.x - c * d - tw / 2;
    float ty = a.y - s * d - ch / 2;
    float minX = -video_xOffset + 4, maxX = 800 + video_xOffset - 4 - tw;
    tx = tx < minX ? minX : tx > maxX ? maxX : tx;
    render_text(text, tx, ty, cw, ch, RenderRgb{1, 0.75f, 0.45f});
    glColor4f(1, 1, 1, 1);
}

void hud_drawScreen() { drawFinishArrow(); }

void hud_drawBanner() { drawBanner(); }

// ---------------------------------------------------------------------------
// Result screen

static const float backButton[4] = {320, 40, 480, 80};
// Beside Back after a practice game.
static const float againButton[4] = {520, 40, 700, 80};

const char *hud_backTo = N_("Back to the menu");
bool hud_backFromPractice = false;
bool hud_playAgain = false;

// A practice game that ended in a result can be played again: with bots it
// ends as a hosted game, alone with the practice server's goodbye.
static int offersPlayAgain() {
    return hud_backFromPractice && (!client_isError || std::strcmp(client_errormsg, txtPracticeOver) == 0);
}

static const char *backTo() { return tr(hud_backTo); }


// The team's name as it was in play (a bot has left by now).
static void resultName(char (&out)[81], int slot) {
    const HudTeamStats &s = hud_tracker.stats[slot];
    if (s.name[0])
        misc_copy(out, s.name);
    else
        hud_teamName(out, world.players, slot);
}

// The result screen comes up while the player may still be pressing keys
// of the last shot: for its first second (50 frames drawn) it takes every
// key without leaving, and a key held down when it came up leaves only
// once it has been let go and pressed again.
static const int resultCalmFrames = 50;
static int resultSeen;
static int resultFrames;
static unsigned char resultHeld[INPUT_KEYS];

static void noteResult() {
    if (!hud_tracker.resultShown) {
        resultSeen = 0;
        return;
    }
    if (!resultSeen) {
        resultSeen = 1;
        resultFrames = 0;
        std::memcpy(resultHeld, input_keys, sizeof resultHeld);
    }
    for (int k = 0; k < INPUT_KEYS; k++)
        if (!input_keys[k]) resultHeld[k] = 0;
}

static int resultCalm() { return resultFrames >= resultCalmFrames; }

int hud_drawResult() {
    const HudTracker &t = hud_tracker;
    noteResult();
    if (!t.resultShown) return 0;
    if (resultFrames < resultCalmFrames) resultFrames++;
    render_plate(-video_xOffset, -video_yOffset, 800 + video_xOffset, 600 + video_yOffset, 0.92f);
    char title[81];
    RenderRgb colour{1, 1, 1};
    if (t.winner >= 0 && t.winner < GAME_PLAYERS) {
        char name[81];
        resultName(name, t.winner);
        misc_format(title, tr("%s wins!"), name);
        colour = render_teamText(t.winner);
    } else {
        misc_copy(title, tr("Draw!"));
    }
    render_textCentred(tr("Game over"), 400, 500, 14, 24, RenderRgb{0.8f, 0.8f, 0.8f});
    // Large letters, narrowed when the name is long so the line fits.
    int glyphs = render_textGlyphs(title);
    float cw = glyphs > 0 && 760.0f / glyphs < 30 ? 760.0f / glyphs : 30;
    render_textCentred(title, 400, 430, cw, 50, colour);

    static const char *const heads[5] = {N_("Balls"), N_("Health"), N_("Damage"), N_("Drowned"), N_("Turns")};
    static const float columns[5] = {330, 425, 520, 620, 715};
    float y = 360;
    render_text(tr("Team"), 40, y, RENDER_TEXT_W, RENDER_TEXT_H, RenderRgb{0.8f, 0.8f, 0.8f});
    for (int c = 0; c < 5; c++)
        render_textCentred(tr(heads[c]), columns[c], y, render_fitCell(tr(heads[c]), RENDER_TEXT_W, 90), RENDER_TEXT_H,
                           RenderRgb{0.8f, 0.8f, 0.8f});
    glColor4f(0.6f, 0.6f, 0.6f, 1);
    glBegin(GL_LINES);
    glVertex2f(40, y - 6);
    glVertex2f(770, y - 6);
    glEnd();
    // The winner first, then the others in slot order.
    int order[GAME_PLAYERS], n = 0;
    if (t.winner >= 0 && t.winner < GAME_PLAYERS && t.stats[t.winner].playing) order[n++] = t.winner;
    for (int p = 0; p < GAME_PLAYERS; p++)
        if (t.stats[p].playing && p != t.winner) order[n++] = p;
    for (int i = 0; i < n; i++) {
        int p = order[i];
        const HudTeamStats &s = t.stats[p];
        y -= 34;
        char name[81];
        resultName(name, p);
        if (std::strlen(name) > 20) name[20] = 0;
        render_text(name, 40, y, RENDER_TEXT_W, RENDER_TEXT_H, render_teamText(p));
        int values[5] = {s.ballsLeft, s.healthLeft, s.damageDealt, s.drowned, s.turnsPlayed};
        for (int c = 0; c < 5; c++) {
            char v[81];
            misc_format(v, "%d", values[c]);
            render_textCentred(v, columns[c], y, RENDER_TEXT_W, RENDER_TEXT_H, RenderRgb{1, 1, 1});
        }
    }
    glColor4f(0.2f, 0.2f, 0.3f, 1);
    render_box(backButton[0], backButton[1], backButton[2], backButton[3]);
    glColor4f(1, 1, 1, 1);
    frame(backButton[0], backButton[1], backButton[2], backButton[3]);
    int calm = resultCalm();
    float shade = calm ? 1 : 0.5f;
    render_textCentred(tr("Back"), 400, 50, render_fitCell(tr("Back"), 14, 150), 24, RenderRgb{shade, shade, shade});
    char hint[81];
    if (offersPlayAgain()) {
        glColor4f(0.2f, 0.3f, 0.2f, 1);
        render_box(againButton[0], againButton[1], againButton[2], againButton[3]);
        glColor4f(1, 1, 1, 1);
        frame(againButton[0], againButton[1], againButton[2], againButton[3]);
        render_textCentred(tr("Play again"), (againButton[0] + againButton[2]) / 2, 50, 14, 24,
                           RenderRgb{shade, shade, shade});
        misc_format(hint, tr("P: play again   Enter, Escape or a click: %s"), backTo());
    } else if (hud_backFromPractice || client_isError)
        misc_format(hint, tr("Enter, Escape or a click: %s"), backTo());
    else
        misc_copy(hint, tr("Enter, Escape or a click: back to the lobby"));
    // Inside the sentence the place's words start small ("back to Practice").
    if (hint[0] && (hud_backFromPractice || client_isError)) {
        char *words = std::strstr(hint, backTo());
        if (words && *words >= 'A' && *words <= 'Z') *words = (char)(*words - 'A' + 'a');
    }
    render_textCentred(hint, 400, 12, render_fitCell(hint, RENDER_TEXT_W, 780), RENDER_TEXT_H, RenderRgb{0.75f * shade, 0.75f * shade, 0.75f * shade});
    return 1;
}

void hud_drawError() {
    render_plate(-video_xOffset, -video_yOffset, 800 + video_xOffset, 600 + video_yOffset, 0.95f);
    const char *title = client_welcomed ? tr("The game has ended") : tr("Could not join");
    if (client_local && !client_welcomed) title = tr("Could not start");
    render_textCentred(title, 400, 440, 14, 24, RenderRgb{0.8f, 0.8f, 0.8f});
    char words[81];
    hud_errorWords(words, client_errormsg);
    int glyphs = render_textGlyphs(words);
    float cw = glyphs > 0 && 760.0f / glyphs < 22 ? 760.0f / glyphs : 22;
    render_textCentred(words, 400, 340, cw, 40, RenderRgb{1, 1, 1});
    glColor4f(0.2f, 0.2f, 0.3f, 1);
    render_box(260, 40, 540, 80);
    glColor4f(1, 1, 1, 1);
    frame(260, 40, 540, 80);
    render_textCentred(backTo(), 400, 50, render_fitCell(backTo(), 14, 270), 24, RenderRgb{1, 1, 1});
    render_textCentred(tr("Enter, Escape or a click"), 400, 12, RENDER_TEXT_W, RENDER_TEXT_H,
                       RenderRgb{0.75f, 0.75f, 0.75f});
    glColor4f(1, 1, 1, 1);
}

static void back() {
    hud_tracker.resultShown = 0;
    resultSeen = 0;
    // A practice game has no lobby to go back to: its server is gone, or
    // (with bots) its bots have left. The player goes back to the
    // Practice screen to start the next one.
    if (client_isError || hud_backFromPractice) client_cleanup();
}

int hud_resultKey(int key) {
    // The keys are read before the frame is drawn: the practice game may
    // have ended since the last frame. That key was pressed before the
    // result showed; it must neither skip the result nor leave it.
    if (!hud_tracker.resultShown) {
        seePracticeOver();
        return hud_tracker.resultShown;
    }
    noteResult();
    // A new press after the first second, not a key still held from the
    // last shot: the player has looked.
    if (key < 0 || key >= INPUT_KEYS) return 1;
    if (!resultCalm() || resultHeld[key]) {
        resultHeld[key] = 1;  // its repeats do not leave either
        return 1;
    }
    // Space, the key most pressed in play, is not one of them.
    if (key == KEY_RETURN || key == KEY_KP_ENTER || key == KEY_ESCAPE || key == KEY_PAD_A || key == KEY_PAD_B) back();
    if ((key == KEY_p || key == KEY_PAD_Y) && offersPlayAgain()) {
        console_print("  hud: playing again.");
        hud_playAgain = true;
        back();
    }
    return 1;
}

int hud_resultClick() {
    if (!hud_tracker.resultShown) {
        seePracticeOver();
        return hud_tracker.resultShown;
    }
    noteResult();
    if (resultCalm()) back();
    return 1;
}

void hud_cameraTarget(int focus, const Ball *active, float *tx, float *ty) {
    if (!active) return;
    float z = hud_zoom > 0 ? hud_zoom : 1;
    // Half the view in world units, less room for labels and the banner.
    float hw = (400 + video_xOffset) / z - 80, hh = (300 + video_yOffset) / z - 80;
    if (focus == 2) {
        float x, y;
        hud_frameTarget(active->x, active->y, (float)world.dropPos[0], (float)world.dropPos[1], 1, hw, hh, &x, &y);
        if (x != active->x || y != active->y) {
            *tx = x;
            *ty = y;
        }
        return;
    }
    if (!world.rope) return;
    float ex = world.hookPos[0], ey = world.hookPos[1];
    if (!world.hooked) {
        float a = world.ropeang * pi / 180;
        ex = active->x + std::cos(a) * world.ropelen;
        ey = active->y + std::sin(a) * world.ropelen;
    }
    if (std::fabs(ex - input_mouse[0]) > hw || std::fabs(ey - input_mouse[1]) > hh) {
        *tx = (active->x + ex) / 2;
        *ty = (active->y + ey) / 2;
    }
}

// Where the active ball was when the mouse took the camera.
static float lookFrom[2];
// 1 from the frame in which a look begins until it ends; lookFrom has a meaning only during that
// time.
static int looking;

void hud_holdMouseLook(int *follow, const Ball *active) {
    if (*follow == 0) {
        looking = 0;
        return;
    }
    if (*follow == 1 && !looking) {
        looking = 1;
        lookFrom[0] = active ? active->x : 0;
        lookFrom[1] = active ? active->y : 0;
    }
    if (!looking) return;
    // The keys that play (as bound: arrows, WASD, Space, Enter...); Tab or
    // Shift only look.
    int key = bindings_anyPlayHeld(input_keys);
    float bx = active ? active->x : lookFrom[0], by = active ? active->y : lookFrom[1];
    if (hud_mouseLookEnds(key, bx, by, lookFrom[0], lookFrom[1], 300)) {
        // Let go: following resumes on the next frame.
        looking = 0;
        *follow = 119;
        return;
    }
    *follow = 1;  // held: the count never reaches its end
}

void hud_wheel(int steps) { hud_zoom = hud_zoomStep(hud_zoom, steps); }
