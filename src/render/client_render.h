// Drawing one frame of the game client: the camera, the scenery (walls,
// background, water), the balls, rope, crate, weapons and explosion flashes,
// and the heads-up display (labels, fuse counts, timer, keys, wait sign,
// wind gauge, team bars, weapon icon, score table, exit question).
// The main loop calls client_render_draw once per 20 ms frame while a game
// client runs. The arithmetic of the picture is kept in the pure
// client_render_* helpers below so tests can check it without a window.
#pragma once

#include "game/game.h"

struct Map;

// Draws one frame of the game screen (main thread, GL context current).
void client_render_draw(void);
// 1 while the player holds the Tab table open during a game: it fills the
// lower lines where the message lines go, so those wait until it is let go.
int client_render_tabHeld(void);
// 1 while the result or an error screen fills the window.
int client_render_covers(void);
// 1 when a frame drawn now would look as the last one drawn but for the
// water's waves and the clocks: nothing in the game moved or changed since,
// and drawing that frame moved nothing itself (the camera had come to rest,
// no effect was fading). The main loop draws such a game less often.
int client_render_still(void);

// --- Camera -----------------------------------------------------------------
// One frame of camera motion: counts the mouse hold (`*follow`) up, eases the
// camera a tenth of the way to (targetX, targetY) when `track` is set and the
// mouse does not hold it, clamps it to the map's view limits when `map` is
// loaded, and releases the hold when it reaches 120.
void client_render_camera(float camera[2], int *follow, int track, float targetX, float targetY, const Map *map);

// --- Times --------------------------------------------------------------------
// A frame count (50 a second) as the four digits the display shows: tens of
// seconds, seconds, tenths, hundredths; each 0..9. Negative counts show 0.
void client_render_timeDigits(int frames, int digits[4]);

// The count the turn timer shows: preparation, then the time after firing,
// then the turn's time limit; never below 0.
int client_render_timerCount(int prepare, int escape, int timelimitSeconds, int frame);

enum { RENDER_WHITE = 0, RENDER_RED = 1, RENDER_YELLOW = 2 };
// Colour of the timer digits (RENDER_WHITE, RENDER_RED or RENDER_YELLOW).
int client_render_timerColour(int prepare, int escape, int playTheJob, int lag, int frame);

// --- Labels -------------------------------------------------------------------
// The five glyphs of a ball's label: '#', the ball number 1-4, and three
// health digits (health below 0 shows 000).
void client_render_labelGlyphs(int ball, int health, char out[5]);

// --- Team health bars ---------------------------------------------------------
struct RenderTeamBar {
    int slot;    // player slot, which is also the team colour
    int health;  // summed health of the team's balls, at most the full bar
};
// The bars of every team in the game, highest first (ties keep the order of
// the exchange pass). `balls` is the number of balls per team. Returns the count.
int client_render_teamBars(const Player players[GAME_PLAYERS], int balls, int fullBar,
                           RenderTeamBar out[GAME_PLAYERS]);

// --- Score table --------------------------------------------------------------
struct RenderTextLine {
    int line;          // printLine line number
    float x;
    const char *text;  // points into the inputs or at a constant
};
#define RENDER_SCORE_LINES 64
// The printLine calls of the score table, in drawing order. Returns the count.
int client_render_scoreLayout(const Player players[GAME_PLAYERS], const char *serverName,
                              const char motd[9][81], RenderTextLine out[RENDER_SCORE_LINES]);

// --- Orientation --------------------------------------------------------------
// Degrees a picture is turned so that it points along (vx, vy): atan(vy / vx).
// `noseRight` tells which way the picture looks before turning (after any
// mirroring). With vx 0 the picture points straight up or down with vy (no
// turn when the projectile rests), so the result is always a number in
// -90..90.
float client_render_heading(float vx, float vy, int noseRight);

// Tilt of a ball picture: 1 and the angle when the ball is drawn turned
// (both velocity parts non-zero, and fast or swinging on the rope), else 0.
int client_render_ballTilt(float vx, float vy, int swinging, float *angle);

// Opacity of a ball by the frames it has spent under water.
float client_render_ballAlpha(int waterTime);

// Explosion flash radius of a weapon kind in a slot; 0 for no flash.
float client_render_boomRadius(int dropType, int slot);

// s coordinates at the left and right edge of the hamster / killer bee
// animation frame shown on `frame`.
void client_render_animS(int frame, int facingRight, float *sLeft, float *sRight);

// --- Scenery ------------------------------------------------------------------
// Left edges of the background tiles, laid right from x 0 while below
// viewRight + xOffset + 400, then left from x 0 while above
// viewLeft - xOffset - 400. Only tiles that overlap [visibleLeft,
// visibleRight] are stored (a huge map costs nothing off screen).
// Returns the number stored (at most max).
int client_render_backTiles(int viewLeft, int viewRight, float xOffset, float visibleLeft, float visibleRight,
                            float *lefts, int max);

// Frames the waving water edge has been drawn (its wave clock).
int client_render_waveTime(void);
