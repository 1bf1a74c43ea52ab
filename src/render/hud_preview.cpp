// The weapon's launch line (see hud_preview.h).
#include "render/hud_preview.h"

#include <GL/gl.h>

#include <cstring>

#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"

namespace {

// Everything a frame step can change, and the driver's counters around it.
struct Saved {
    Player players[GAME_PLAYERS];
    int frame;
    float aim;
    unsigned char side, rope, hooked, roperep, drop;
    float ropeang, ropelen, omega, hookPos[2];
    int dropPos[2], dropType, wind, escape, preparetoend, walls2go;
    Weapon weap[GAME_WEAPONS];
    unsigned char walls[GAME_MAX_WALLS];
    GameStatics statics;
    char keys[HUD_PREVIEW_FRAMES][8];
    char messages[CONSOLE_MESSAGES][81];
    unsigned int messagesTime[CONSOLE_MESSAGES];
    int messagesCount;
};

Saved saved;

// What the trial frames report is thrown away with them.
GameEvents savedEvents;

void save(Saved &s, int frame, int frames) {
    std::memcpy(s.players, client_players, sizeof client_players);
    s.frame = game_frame;
    s.aim = game_aim;
    s.side = game_side;
    s.rope = game_rope;
    s.hooked = game_hooked;
    s.roperep = game_roperep;
    s.drop = game_drop;
    s.ropeang = game_ropeang;
    s.ropelen = game_ropelen;
    s.omega = game_omega;
    s.hookPos[0] = game_hookPos[0];
    s.hookPos[1] = game_hookPos[1];
    s.dropPos[0] = game_dropPos[0];
    s.dropPos[1] = game_dropPos[1];
    s.dropType = game_dropType;
    s.wind = game_wind;
    s.escape = game_escape;
    s.preparetoend = game_preparetoend;
    s.walls2go = game_walls2go;
    std::memcpy(s.weap, game_weap, sizeof game_weap);
    std::memcpy(s.walls, game_walls, sizeof game_walls);
    s.statics = game_statics;
    std::memcpy(s.keys, game_keys[frame], (size_t)frames * sizeof game_keys[0]);
    std::memcpy(s.messages, messages, sizeof messages);
    std::memcpy(s.messagesTime, messagesTime, sizeof messagesTime);
    s.messagesCount = messagesCount;
}

void restore(const Saved &s, int frame, int frames) {
    std::memcpy(client_players, s.players, sizeof client_players);
    game_frame = s.frame;
    game_aim = s.aim;
    game_side = s.side;
    game_rope = s.rope;
    game_hooked = s.hooked;
    game_roperep = s.roperep;
    game_drop = s.drop;
    game_ropeang = s.ropeang;
    game_ropelen = s.ropelen;
    game_omega = s.omega;
    game_hookPos[0] = s.hookPos[0];
    game_hookPos[1] = s.hookPos[1];
    game_dropPos[0] = s.dropPos[0];
    game_dropPos[1] = s.dropPos[1];
    game_dropType = s.dropType;
    game_wind = s.wind;
    game_escape = s.escape;
    game_preparetoend = s.preparetoend;
    game_walls2go = s.walls2go;
    std::memcpy(game_weap, s.weap, sizeof game_weap);
    std::memcpy(game_walls, s.walls, sizeof game_walls);
    game_statics = s.statics;
    std::memcpy(game_keys[frame], s.keys, (size_t)frames * sizeof game_keys[0]);
    std::memcpy(messages, s.messages, sizeof messages);
    std::memcpy(messagesTime, s.messagesTime, sizeof messagesTime);
    messagesCount = s.messagesCount;
}

}  // namespace

int hud_previewShot(float (*out)[2], int max) {
    int frame = game_frame;
    if (max > HUD_PREVIEW_FRAMES) max = HUD_PREVIEW_FRAMES;
    if (max <= 0 || frame < 0 || frame + max > GAME_MAX_FRAMES) return 0;
    // Firing needs the rope holding, the crate taken and no shot yet.
    if (!game_hooked || game_drop || game_weap[0].active || game_escape != 0 || game_preparetoend != 0 ||
        client_gametype == 4)
        return 0;
    console_lock();
    save(saved, frame, max);
    savedEvents = game_events;
    int n = 0;
    for (int i = 0; i < max; i++) {
        // Enter on the first frame, nothing after: the turn driver's own
        // order around each step (frame count, then the time after firing).
        misc_copy(game_keys[frame + i], i == 0 ? "E" : ".");
        doFrame(frame + i);
        game_frame = frame + i + 1;
        if (game_escape != 0) game_escape += 1;
        if (!game_weap[0].active) break;
        out[n][0] = game_weap[0].x;
        out[n][1] = game_weap[0].y;
        n++;
    }
    game_events = savedEvents;
    restore(saved, frame, max);
    console_unlock();
    return n;
}

void hud_drawPreview() {
    if (!client_doTheJob || !game_hooked || !client_gameInProgress) return;
    float dots[HUD_PREVIEW_FRAMES][2];
    int n = hud_previewShot(dots, HUD_PREVIEW_FRAMES);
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
