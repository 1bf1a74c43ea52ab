// The weapon's launch line (see hud_preview.h).
#include "render/hud_preview.h"

#include <GL/gl.h>

#include <cstring>
#include <memory>

#include "game/game.h"
#include "game/misc.h"
#include "record/program_world.h"

int hud_previewShot(const World &from, float (*out)[2], int max) {
    int frame = from.frame;
    if (max > HUD_PREVIEW_FRAMES) max = HUD_PREVIEW_FRAMES;
    if (max <= 0 || frame < 0 || frame + max > GAME_MAX_FRAMES) return 0;
    // Firing needs the rope holding, the crate taken and no shot yet.
    if (!from.hooked || from.drop || from.weap[0].active || from.escape != 0 || from.preparetoend != 0 ||
        from.gametype == 4)
        return 0;
    // The trial runs on a copy: the world itself is never touched, and what
    // the trial frames report is thrown away with the copy.
    std::unique_ptr<World> copy(new World(from));
    World &w = *copy;
    GameEvents events;
    int n = 0;
    for (int i = 0; i < max; i++) {
        // Enter on the first frame, nothing after: the turn driver's own
        // order around each step (frame count, then the time after firing).
        misc_copy(w.keys[frame + i], i == 0 ? "E" : ".");
        doFrame(w, frame + i, events);
        game_clearEvents(events);
        w.frame = frame + i + 1;
        if (w.escape != 0) w.escape += 1;
        if (!w.weap[0].active) break;
        out[n][0] = w.weap[0].x;
        out[n][1] = w.weap[0].y;
        n++;
    }
    return n;
}

void hud_drawPreview() {
    if (!world.doTheJob || !world.hooked || !world.gameInProgress) return;
    float dots[HUD_PREVIEW_FRAMES][2];
    int n = hud_previewShot(world, dots, HUD_PREVIEW_FRAMES);
    if (n == 0) return;
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < n; i++) {
        // Every other frame a dot, fading out towards the end of the line.
        if (i % 2) continue;
        float a = 0.9f - 0.6f * i / HUD_PREVIEW_FRAMES;
        float x = dots[i][0], y = dots[i][1], r = 2;
        glColor4f(0, 0, 0, a);
        glVertex2f(x - r - 1, y + r + 1);
        glVertex2f(x - r - 1, y - r - 1);
        glVertex2f(x + r + 1, y - r - 1);
        glVertex2f(x - r - 1, y + r + 1);
        glVertex2f(x + r + 1, y - r - 1);
        glVertex2f(x + r + 1, y + r + 1);
        glColor4f(1, 1, 0.7f, a);
        glVertex2f(x - r, y + r);
        glVertex2f(x - r, y - r);
        glVertex2f(x + r, y - r);
        glVertex2f(x - r, y + r);
        glVertex2f(x + r, y - r);
        glVertex2f(x + r, y + r);
    }
    glEnd();
    glColor4f(1, 1, 1, 1);
}
