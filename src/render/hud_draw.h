// The game screen's reading aids, drawn by client_render_draw: the turn
// banner, ball and fuse labels laid out so they never overlap, damage
// numbers, explosion flashes and debris, the missed rope's mark and the
// rope's reach, the RopeRace arrow to the finish, and the result screen at
// the end of a game with its Back button. Also the view's zoom (drawing
// only). Main thread, under the client's state lock like the rest of the
// drawing.
#pragma once

#include "render/hud_track.h"

extern HudTracker hud_tracker;
// The view's scale, 0.5 .. 2 (1 = the classic view); drawing only.
extern float hud_zoom;

// A new client: forget the last game, zoom back to 1.
void hud_reset();
// Once per drawn game frame, before drawing: watches the world (see
// hud_track.h), prints the drowning notices and notices the end of a game.
void hud_step();
// World pass, under the camera: flashes and debris, labels, fuse counts,
// damage numbers, the missed rope's mark and the rope's reach.
void hud_drawWorld();
// Screen pass: the arrow to the finish (in the world's view of the screen)
// and the turn banner (at the interface's scale).
void hud_drawScreen();
void hud_drawBanner();
// The result screen, if it is up; 1 when it was drawn (it fills the screen).
// Where Back leads from the result and error screens ("Back to Host"), and
// whether Back leaves the game there and then (a practice game has no lobby
// to go back to). The menus set them as they start a game.
extern const char *hud_backTo;
extern bool hud_backFromPractice;
// Set when the player asked, on a practice game's result screen, for the
// same game again (the same settings and bots): the menus start it once
// the game has closed, and clear it.
extern bool hud_playAgain;
int hud_drawResult();
// The screen of a connection that has ended: the reason in plain words and
// the way back to the screen the game was started from.
void hud_drawError();
// Keys and clicks while the result screen is up; 1 when they were taken.
// Back (Enter, Escape, or a click) returns to the lobby, or from a
// practice game to the menu; after a practice game P plays it again.
int hud_resultKey(int key);
int hud_resultClick();
// The camera's aim this frame: with focus 2 (the crate) the middle of the
// active ball and the crate when both fit on screen; with focus 1 the
// middle of the ball and its rope's end when that end would leave the view.
// *tx, *ty hold the plain target on entry.
void hud_cameraTarget(int focus, const Ball *active, float *tx, float *ty);
// Mouse look holds the camera until a key is pressed or the active ball
// has moved far from where it was when the look began.
void hud_holdMouseLook(int *follow, const Ball *active);
// A mouse-wheel step in (+1) or out (-1).
void hud_wheel(int steps);
