/*
 * Copies the simulation's globals into a struct and back, and steps a turn one frame at a time,
 * either from chosen keys or from received seconds. The globals are the working state throughout,
 * so a trial run is bracketed by a take before it and a put after it. Both drivers prepare the
 * turn at frame 0, run the step, drop its events, advance game_frame and then count escape and
 * time. That shared order keeps a watcher's replay in step with the player's turn.
 */
#include "bot/bot_world.h"

#include <cstring>

#include "record/record.h"

// Must list the same fields as botworld_put, or a tried plan would leak into the next one.
// game_keys is not in the copy, so the strings a run used stay readable after the put.
void botworld_take(BotWorld *w) {
    std::memcpy(w->players, client_players, sizeof client_players);
    w->turn = client_turn;
    w->turnBall = client_turnBall;
    w->frame = game_frame;
    w->aim = game_aim;
    w->side = game_side;
    w->rope = game_rope;
    w->hooked = game_hooked;
    w->roperep = game_roperep;
    w->ropeang = game_ropeang;
    w->ropelen = game_ropelen;
    w->omega = game_omega;
    w->hookPos[0] = game_hookPos[0];
    w->hookPos[1] = game_hookPos[1];
    w->drop = game_drop;
    w->dropPos[0] = game_dropPos[0];
    w->dropPos[1] = game_dropPos[1];
    w->dropType = game_dropType;
    w->wind = game_wind;
    std::memcpy(w->weap, game_weap, sizeof game_weap);
    w->escape = game_escape;
    w->preparetoend = game_preparetoend;
    std::memcpy(w->walls, game_walls, sizeof game_walls);
    w->walls2go = game_walls2go;
    w->statics = game_statics;
}

void botworld_put(const BotWorld &w) {
    std::memcpy(client_players, w.players, sizeof client_players);
    client_turn = w.turn;
    client_turnBall = w.turnBall;
    game_frame = w.frame;
    game_aim = w.aim;
    game_side = w.side;
    game_rope = w.rope;
    game_hooked = w.hooked;
    game_roperep = w.roperep;
    game_ropeang = w.ropeang;
    game_ropelen = w.ropelen;
    game_omega = w.omega;
    game_hookPos[0] = w.hookPos[0];
    game_hookPos[1] = w.hookPos[1];
    game_drop = w.drop;
    game_dropPos[0] = w.dropPos[0];
    game_dropPos[1] = w.dropPos[1];
    game_dropType = w.dropType;
    game_wind = w.wind;
    std::memcpy(game_weap, w.weap, sizeof game_weap);
    game_escape = w.escape;
    game_preparetoend = w.preparetoend;
    std::memcpy(game_walls, w.walls, sizeof game_walls);
    game_walls2go = w.walls2go;
    game_statics = w.statics;
}

// The fullest result, four directions, a digit, S, E and the terminator, fills all 8 bytes. `in`
// is searched while `out` is written, so they must not overlap.
void botturn_cleanKeys(const char *in, char out[8]) {
    static const char order[] = "UDLR";
    int n = 0;
    for (const char *c = order; *c; c++)
        if (std::strchr(in, *c)) out[n++] = *c;
    // The lowest digit wins: "5R2U" gives "UR2".
    for (char d = '1'; d <= '5'; d++)
        if (std::strchr(in, d)) {
            out[n++] = d;
            break;
        }
    if (std::strchr(in, 'S')) out[n++] = 'S';
    if (std::strchr(in, 'E')) out[n++] = 'E';
    if (n == 0) out[n++] = '.';
    out[n] = 0;
}

void botturn_begin() {
    game_frame = 0;
}

// The escape count and the time limit, as the turn driver counts them on
// the player's and the watchers' side alike.
static void countEscapeAndTime() {
    if (game_escape != 0) {
        game_escape += 1;
        // 500 frames are 10 seconds. The count runs on past 500, so this happens once.
        if (game_escape == 500) {
            game_rope = 0;
            game_hooked = 0;
            game_roperep = 1;
            if (game_preparetoend == 0) game_preparetoend = 1;
        }
    }
    if (game_frame >= client_timelimit * 50 && game_preparetoend == 0 && game_escape == 0) {
        game_preparetoend = 1;
        game_rope = 0;
        game_hooked = 0;
        game_roperep = 1;
    }
}

int botturn_frame(const char *keys, void (*onSecond)(int n)) {
    int frame = game_frame;
    if (frame >= GAME_MAX_FRAMES) return 1;
    if (frame == 0) {
        prepareTurn();
        game_statics.end = 0;
        game_preparetoend = 0;
    }
    if (game_preparetoend == 0) {
        botturn_cleanKeys(keys, game_keys[frame]);
    } else {
        std::strcpy(game_keys[frame], ".");
        game_preparetoend += 1;
        // With a 30 second limit the countdown starts at 1 after frame 1500, reaches 250 during
        // the 1749th frame, and the turn closes at the next whole second, 1750.
        if (game_preparetoend >= 250 && (game_escape == 0 || game_escape >= 500)) game_statics.end = 1;
    }
    doFrame(frame);
    // A bot plays no sound and shows no message: the frame's events go.
    game_clearEvents();
    game_frame = frame + 1;
    frame += 1;
    // Runs before countEscapeAndTime, which may drop the rope; the watcher compares its snapshot
    // at this same point.
    if (frame % 50 == 0 && onSecond) onSecond(frame / 50 - 1);
    countEscapeAndTime();
    if (frame >= GAME_MAX_FRAMES || (frame % 50 == 0 && game_statics.end)) {
        game_statics.end = 0;
        game_preparetoend = 0;
        return 1;
    }
    return 0;
}

int botwatch_catchUp(int *secondsChecked) {
    int diffs = 0;
    for (;;) {
        int frame = game_frame;
        if (frame == 0) {
            prepareTurn();
            game_preparetoend = 0;
        }
        if (frame >= GAME_MAX_FRAMES || frame >= client_secondsRecieved * 50) break;
        doFrame(frame);
        game_clearEvents();
        game_frame = frame + 1;
        frame += 1;
        if (frame % 50 == 0) {
            TurnRecord mine;
            record_take(&mine);
            // Compare before unpackEss adopts the received state, which would hide the
            // differences. After frame 150 the index is 2.
            diffs += record_compare(mine, client_ess[frame / 50 - 1]);
            if (secondsChecked) (*secondsChecked)++;
            unpackEss(frame / 50 - 1);
        }
        countEscapeAndTime();
    }
    return diffs;
}
