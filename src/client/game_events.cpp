// What a frame of the game reported, played and shown by the client.
#include "client/game_events.h"

#include <random>

#include "client/client.h"
#include "client/client_internal.h"
#include "console/console.h"
#include "record/program_world.h"

// Both client_cameraFocus and client_lag are references into this object, so assigning a fresh
// ClientView, as resetForConnection does, resets them together.
ClientView client_view;

// These handles are filled by client_init before the network thread starts, and set back to null
// by client_cleanup after unloading.
Mix_Chunk *client_sndColision1, *client_sndColision2, *client_sndColision3;
Mix_Chunk *client_sndRope1, *client_sndRope2;
Mix_Chunk *client_sndHamster1, *client_sndHamster2, *client_sndHamster3, *client_sndHamster4;
Mix_Chunk *client_sndBoom, *client_sndJump, *client_sndThrow, *client_sndWater;

// Which squeak a hamster gives: the main thread's own draw, shared with no
// other thread and never with the simulation.
static std::minstd_rand squeakRandom(std::random_device{}());

Mix_Chunk *client_soundOf(int gameSound) {
    switch (gameSound) {
    case GAME_SOUND_ROPE_BUMP: return client_sndColision1;
    case GAME_SOUND_BALL_BOUNCE: return client_sndColision2;
    case GAME_SOUND_SHOT_BOUNCE: return client_sndColision3;
    case GAME_SOUND_ROPE_SHOT: return client_sndRope1;
    case GAME_SOUND_ROPE_HOOK: return client_sndRope2;
    case GAME_SOUND_SQUEAK: {
        // Built on each call because the handles change with every client_init and client_cleanup;
        // a static table would keep pointers to unloaded sounds.
        Mix_Chunk *const squeaks[4] = {client_sndHamster1, client_sndHamster2, client_sndHamster3,
                                       client_sndHamster4};
        return squeaks[squeakRandom() % 4];
    }
    case GAME_SOUND_BOOM: return client_sndBoom;
    case GAME_SOUND_JUMP: return client_sndJump;
    case GAME_SOUND_THROW: return client_sndThrow;
    case GAME_SOUND_WATER: return client_sndWater;
    default: return nullptr;
    }
}

void client_playEvents(const GameEvents &events) {
    int count = events.count < GAME_EVENTS_MAX ? events.count : GAME_EVENTS_MAX;
    for (int i = 0; i < count; i++) {
        const GameEvent &e = events.list[i];
        switch (e.kind) {
        case GAME_EVENT_SOUND: {
            client_playSound(client_soundOf(e.what));
            break;
        }
        case GAME_EVENT_MESSAGE: {
            char text[81];
            // The text goes through "%s" so that a percent sign in it is not read as a format.
            if (game_messageText(e, text) > 0) console_messagePrint("%s", text);
            break;
        }
        case GAME_EVENT_CAMERA:
            client_cameraFocus = 1;
            break;
        // Only focus 2 changes here: a free camera (0) stays free.
        case GAME_EVENT_STEERED:
            // Steering the ball ends the look at the crate.
            if (client_cameraFocus == 2) client_cameraFocus = 1;
            break;
        case GAME_EVENT_LAG:
            // Comparing before the cast matters: a value of 256 cast directly would become 0.
            client_lag = (unsigned char)(e.value != 0);
            break;
        default:
            break;
        }
    }
}

namespace {
// Points at the caller's table instead of copying it, so the release of Space that
// controls_keyString writes lasts beyond this frame.
struct HeldKeys {
    unsigned char (*held)[CONTROLS_KEYS];
    bool typing;
};
} // namespace

static void readHeld(void *context, char (&keys)[8]) {
    HeldKeys *h = static_cast<HeldKeys *>(context);
    controls_keyString(*h->held, h->typing, world.fuseTime, keys);
}

std::atomic<unsigned char> client_turnHooksOn{0};

// The client's own turn goes out second by second and ends with SYNC; a
// watched turn is compared with every snapshot before it is adopted.
static const GameTurnHooks turnHooks = {
    [](void *, const World &, int n) { client_second(n); },
    [](void *, const World &) { client_sync(); },
    [](void *, const World &, int n) { client_checkReplay(n); },
    nullptr,
};

const GameTurnHooks *client_turnHooks() {
    return client_turnHooksOn ? &turnHooks : nullptr;
}

void client_stepGame(const GameKeySource *keys, const GameTurnHooks *hooks) {
    game_step(world, keys, game_events, hooks);
}

ClientTurnCue client_turnCue(ClientCueState &last, int inGame, int ownTurn, int prepare, int escape, int timelimit,
                             int frame) {
    ClientTurnCue cue = CLIENT_CUE_NONE;
    if (!inGame) ownTurn = 0;
    if (ownTurn && !last.ownTurn) cue = CLIENT_CUE_TURN;
    last.ownTurn = ownTurn;
    // The seconds the timer shows while the turn runs (not the 5 s to get
    // ready, nor the escape after a shot): 5 at frames 200-249 to the end.
    int second = -1;
    if (inGame && prepare == 0 && escape == 0) {
        int left = timelimit * 50 - frame;
        if (left > 0) second = (left + 49) / 50;
    }
    if (cue == CLIENT_CUE_NONE && second >= 1 && second <= 5 && second != last.second) cue = CLIENT_CUE_TICK;
    last.second = second;
    return cue;
}

void client_gameFrame(unsigned char (&held)[CONTROLS_KEYS], bool typing, const GameTurnHooks *hooks) {
    // What arrived since the last frame (a second of a watched turn) is
    // played in this one.
    client_applyReceived();
    HeldKeys h{&held, typing};
    GameKeySource source{readHeld, &h};
    client_stepGame(&source, hooks);
    client_playEvents(game_events);
    static ClientCueState cues;
    switch (client_turnCue(cues, world.gameInProgress, world.doTheJob, world.prepare, world.escape, world.timelimit,
                           world.frame)) {
    case CLIENT_CUE_TURN: client_playSound(client_sndTurn); break;
    case CLIENT_CUE_TICK: client_playSound(client_sndTick); break;
    default: break;
    }
}
