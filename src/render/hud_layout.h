// Where the game screen's new pieces go, as pure arithmetic the tests check
// without a window: ball labels that never overlap and stay on screen, the
// turn banner's words, the edge arrow towards the RopeRace finish, the
// mouse-wheel zoom and the camera's framing of the active ball and crate.
#pragma once

#include "game/game.h"

// --- Labels -----------------------------------------------------------------
struct HudLabel {
    float x, y;     // in: the ball's centre (world units)
    float w, h;     // in: the label's size
    int active;     // in: the active ball (its label is placed first)
    float left, bottom;  // out: the label's lower-left corner
    int team = -1;  // in: the ball's team; -1 for a fuse count
    int moved = 0;  // out: not right above its ball: a line leads to it
};
// Something a label must leave uncovered: a ball, say.
struct HudBox {
    float left, bottom, right, top;
    int team = -1;  // the ball's team; -1 for the crate
};
// Places every label near its ball (or weapon), inside the visible
// rectangle, so that no label overlaps another or one of the `keepClear`
// boxes, and no ball's label stands over another team's ball. The place
// right above the ball comes first; around a cluster the labels stand side
// by side above it, at most two rows high, then beside or below their balls
// (`moved` says so: the drawing links them by a line that passes no other
// team's ball). `gap` is the room kept between them.
void hud_layoutLabels(HudLabel *labels, int n, float viewLeft, float viewBottom, float viewRight, float viewTop,
                      float gap, const HudBox *keepClear = nullptr, int keepClearCount = 0);
// Where the line from a placed label's ball meets the label: its nearest point.
void hud_labelLeader(const HudLabel &l, float *x, float *y);
// Whether a placed label stands over a ball of another team than its own: the
// ball lies under the label's middle, within two label rows below it.
int hud_labelOverOtherTeam(const HudLabel &l, const HudBox &ball);
// Whether two placed labels overlap (touching edges do not).
int hud_labelsOverlap(const HudLabel &a, const HudLabel &b);

// The text of a ball's label: "#2 100" ("#2   7"), or in RopeRace the team's name
// and the ball number ("Alice #1"); a non-empty `mark` (the team's shape)
// comes first with a space ("\xe2\x96\xb2 #2 100"). Returns out.
char *hud_labelText(char (&out)[81], const char *teamName, int ball, int health, int ropeRace,
                    const char *mark = nullptr);

// --- Team names ---------------------------------------------------------------
// A team's name as the banner and the result screen show it: the player's
// name without colour codes, or "Red team" etc. when several teams carry
// the same name (practice, where one player plays every team).
char *hud_teamName(char (&out)[81], const Player players[GAME_PLAYERS], int slot);
// Name without colour codes (carets that start no code stay).
char *hud_stripCodes(char (&out)[81], const char *text);

// --- Error screen -------------------------------------------------------------
// What a player reads for the reason a connection ended: the server's
// protocol texts and the client's own short notes in plain words ("This
// server needs a password."). Unknown texts are shown as they came,
// without colour codes. Returns out.
char *hud_errorWords(char (&out)[81], const char *reason);

// --- Turn banner --------------------------------------------------------------
struct HudBanner {
    char pre[81];    // white, before the team's name
    char team[81];   // in the team's text colour
    char rest[81];   // white
    int slot;        // team colour, -1 when no turn runs
};
// The banner for turn (slot, ball): "Alice's turn - red #2  0:42", in
// RopeRace "... Race to the finish"; during the own countdown "Your turn:
// Red team #2 - starts in 4". secondsLeft < 0 leaves the time out.
void hud_banner(HudBanner *out, const Player players[GAME_PLAYERS], int slot, int ball, int gametype,
                int secondsLeft, int ownCountdown);

// --- RopeRace arrow -----------------------------------------------------------
struct HudEdgeArrow {
    int show;          // the target is off screen
    float x, y;        // arrow tip on the screen edge (screen units)
    float angle;       // degrees, 0 pointing right, counter-clockwise
    int distance;      // world units from the ball to the target's nearest point
};
// Arrow towards the rectangle (x1, y1)-(x2, y2) (the finish) for a ball at
// (bx, by) and a camera centred on world point (cx, cy): the screen centre
// is (sx, sy), the screen reaches halfW and halfH screen units from it, and
// one world unit is `zoom` screen units. The tip stays `margin` inside the
// edge; the distance is the ball's to the nearest point of the finish.
HudEdgeArrow hud_edgeArrow(float bx, float by, float x1, float y1, float x2, float y2, float cx, float cy,
                           float halfW, float halfH, float zoom, float sx, float sy, float margin);

// --- Zoom -----------------------------------------------------------------------
#define HUD_ZOOM_MIN 0.5f
#define HUD_ZOOM_MAX 2.0f
// One wheel step in (+1) or out (-1), kept within 0.5x .. 2x.
float hud_zoomStep(float zoom, int steps);

// --- Camera framing ---------------------------------------------------------------
// The point the camera aims for at turn start: the ball, moved towards the
// crate so that both fit when they can (halfW, halfH: half the view in world
// units, minus a margin); otherwise the ball alone.
void hud_frameTarget(float bx, float by, float crateX, float crateY, int crate, float halfW, float halfH,
                     float *tx, float *ty);
// Whether the mouse look should let go: a key was pressed, or the active
// ball moved more than `far` from where it was when the look began.
int hud_mouseLookEnds(int keyPressed, float ballX, float ballY, float lookX, float lookY, float far);
