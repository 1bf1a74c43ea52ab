// The weapon's launch line while hanging on the rope with the crate taken:
// where the weapon would fly in the first 0.4 s if fired on the next frame.
// It is computed with the simulation's own frame step on a copy of the
// world, so the dots show what those frames will really do and the world
// itself stays as it is.
#pragma once

#include "game/game.h"

#define HUD_PREVIEW_FRAMES 20

// Fills the weapon's positions after each of the next frames (at most
// `max`, up to HUD_PREVIEW_FRAMES) and returns their number: 0 when firing
// is not possible now.
int hud_previewShot(const World &from, float (*out)[2], int max);
// Draws the dots (world pass) when this client plays its turn hanging on the rope.
void hud_drawPreview();
