// The weapon's launch line while hanging on the rope with the crate taken:
// where the weapon would fly in the first 0.4 s if fired on the next frame.
// It is computed with the simulation's own frame step on the world itself,
// which is put back exactly as it was afterwards (sounds and message lines
// held back meanwhile), so the dots show what those frames will really do.
#pragma once

#define HUD_PREVIEW_FRAMES 20

// Fills the weapon's positions after each of the next frames (at most
// `max`, up to HUD_PREVIEW_FRAMES) and returns their number: 0 when firing
// is not possible now. Main thread, with the client's state lock held.
int hud_previewShot(float (*out)[2], int max);
// Draws the dots (world pass) when this client plays its turn hanging on the rope.
void hud_drawPreview();
