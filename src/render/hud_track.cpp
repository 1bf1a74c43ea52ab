// The game screen's memory between frames (see hud_track.h).
#include "render/hud_track.h"

#include <cmath>
#include <cstring>

#include "render/client_render.h"

void hud_trackReset(HudTracker *t) {
    *t = HudTracker{};
    t->lastTurn = -1;
    t->lastTurnBall = -1;
    t->winner = HUD_RESULT_UNKNOWN;
    t->seed = 12345;
}

// The effects' own scatter: a small generator, so drawing never touches the
// random numbers anything else draws.
// Sums of received values stay within an int, however hostile the values.
static int clampSum(int a, long long b) {
    long long s = (long long)a + b;
    if (s > 2147483647LL) return 2147483647;
    if (s < -2147483647LL - 1) return -2147483647 - 1;
    return (int)s;
}

static float scatter(HudTracker *t) {
    t->seed = t->seed * 1664525u + 1013904223u;
    return (float)((t->seed >> 8) & 0xffff) / 65535.0f;
}

// A ball that falls in throws up drops at the water line.
static void addSplash(HudTracker *t, float x) {
    for (int i = 0, placed = 0; i < HUD_DEBRIS && placed < 28; i++) {
        if (t->debris[i].age != 0) continue;
        float vx = (scatter(t) - 0.5f) * 260, vy = 180 + 320 * scatter(t);
        t->debris[i] = HudDebris{1, 25 + (int)(scatter(t) * 20), x + (scatter(t) - 0.5f) * 16, 0, vx, vy, 1};
        placed++;
    }
}

static void addPopup(HudTracker *t, float x, float y, int amount, int slot) {
    int pick = 0;
    for (int i = 0; i < HUD_POPUPS; i++) {
        if (t->popups[i].age == 0) {
            pick = i;
            break;
        }
        if (t->popups[i].age > t->popups[pick].age) pick = i;  // reuse the oldest
    }
    t->popups[pick] = HudPopup{1, x, y, amount, slot};
}

static void addBlast(HudTracker *t, float x, float y, float radius) {
    for (int i = 0; i < HUD_FLASHES; i++)
        if (t->flashes[i].age == 0) {
            // Long enough for the smoke to rise after the fireball.
            t->flashes[i] = HudFlash{1, 60 + (int)(radius / 4), x, y, radius};
            break;
        }
    // Larger blasts throw more pieces, faster and farther.
    int pieces = (int)(radius / 2);
    for (int i = 0, placed = 0; i < HUD_DEBRIS && placed < pieces; i++) {
        if (t->debris[i].age != 0) continue;
        float a = scatter(t) * 6.2831853f;
        float speed = radius * (2.0f + 4.0f * scatter(t));
        t->debris[i] = HudDebris{1, 30 + (int)(scatter(t) * 30), x, y, speed * std::cos(a),
                                 speed * std::sin(a) + radius * 2, 0};
        placed++;
    }
}

int hud_trackFrame(HudTracker *t, const HudFrame &f, HudDrowned *drowned, int maxDrowned) {
    int nd = 0;
    int balls = f.balls < 1 ? 1 : f.balls > GAME_BALLS ? GAME_BALLS : f.balls;
    if (!f.inProgress) {
        if (t->watching) {
            t->watching = 0;
            t->finished = 1;
        }
        return 0;
    }
    if (!t->watching) {
        // A new game: forget the last one's score.
        HudTracker fresh;
        hud_trackReset(&fresh);
        fresh.seed = t->seed;
        *t = fresh;
        t->watching = 1;
        for (int p = 0; p < GAME_PLAYERS; p++)
            for (int b = 0; b < GAME_BALLS; b++) t->lastHealth[p][b] = f.players[p].balls[b].health;
    }
    // A new turn: another team, another ball, or the frame count started again.
    if (f.turn >= 0 && f.turn < GAME_PLAYERS &&
        (f.turn != t->lastTurn || f.turnBall != t->lastTurnBall || f.frame < t->lastFrame)) {
        t->stats[f.turn].turnsPlayed++;
        t->lastTurn = f.turn;
        t->lastTurnBall = f.turnBall;
    }
    if (f.turn >= 0) t->lastFrame = f.frame;

    for (int p = 0; p < GAME_PLAYERS; p++) {
        const Player &pl = f.players[p];
        HudTeamStats &s = t->stats[p];
        s.playing = pl.used && pl.inGame;
        if (!s.playing) continue;
        s.ballsLeft = 0;
        s.healthLeft = 0;
        for (int b = 0; b < balls; b++) {
            const Ball &ball = pl.balls[b];
            int wet = ball.waterTime > 0;
            if (ball.alive && wet && !t->drownedMark[p][b]) {
                t->drownedMark[p][b] = 1;
                addSplash(t, ball.x);
                s.drowned++;
                if (nd < maxDrowned) drowned[nd++] = HudDrowned{p, b};
            }
            // Received health is any int: widen before subtracting and adding.
            long long loss = (long long)t->lastHealth[p][b] - ball.health;
            if (ball.alive && !wet && loss > 0 && loss < 100000) {
                addPopup(t, ball.x, ball.y, (int)loss, p);
                if (f.turn >= 0 && f.turn < GAME_PLAYERS && f.turn != p)
                    t->stats[f.turn].damageDealt = clampSum(t->stats[f.turn].damageDealt, loss);
            }
            t->lastHealth[p][b] = ball.health;
            if (ball.alive && !wet && ball.health > 0) {
                s.ballsLeft++;
                s.healthLeft = clampSum(s.healthLeft, ball.health);
            }
        }
    }

    for (int w = 0; w < GAME_WEAPONS && f.weapons; w++) {
        int boom = f.weapons[w].boomTime;
        if (boom != 0 && t->lastBoom[w] == 0) {
            float r = client_render_boomRadius(f.dropType, w);
            if (r > 0) addBlast(t, f.weapons[w].x, f.weapons[w].y, r);
        }
        t->lastBoom[w] = boom;
    }

    // A rope that was flying and is gone without holding on missed.
    if (t->ropeWasOut && !f.rope && !f.hooked) {
        t->missAge = 1;
        t->missAt[0] = t->ropeTip[0];
        t->missAt[1] = t->ropeTip[1];
    }
    t->ropeWasOut = f.rope && !f.hooked;
    t->ropeTip[0] = f.ropeTipX;
    t->ropeTip[1] = f.ropeTipY;
    return nd;
}

void hud_trackAge(HudTracker *t) {
    for (HudPopup &p : t->popups)
        if (p.age && ++p.age > HUD_POPUP_FRAMES) p.age = 0;
    for (HudFlash &f : t->flashes)
        if (f.age && ++f.age > f.life) f.age = 0;
    for (HudDebris &d : t->debris) {
        if (!d.age) continue;
        d.x += d.vx * 0.02f;
        d.y += d.vy * 0.02f;
        d.vy -= 15;
        if (++d.age > d.life) d.age = 0;
    }
    if (t->missAge && ++t->missAge > 75) t->missAge = 0;
}

int hud_trackWinner(const HudTracker *t, int ropeRace, int inFinish) {
    int standing = HUD_RESULT_DRAW, teams = 0;
    for (int p = 0; p < GAME_PLAYERS; p++)
        if (t->stats[p].playing && t->stats[p].ballsLeft > 0) {
            standing = p;
            teams++;
        }
    // As the server decides: the last team standing, none a draw, and in
    // RopeRace with several standing the team in the finish.
    if (teams == 1) return standing;
    if (teams == 0) return HUD_RESULT_DRAW;
    return ropeRace && inFinish >= 0 ? inFinish : HUD_RESULT_DRAW;
}

void hud_trackEnd(HudTracker *t, int winner) {
    t->watching = 0;
    t->finished = 1;
    t->winner = winner;
    t->resultShown = 1;
}
