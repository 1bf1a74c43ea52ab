// The client's side of a game frame: the view it keeps of the game (camera
// target, the lag sign), the sounds it plays, and the player that turns
// what the simulation reported into sounds, message lines and view changes.
#pragma once

#include <atomic>

#include "client/controls.h"
#include "game/game.h"

struct Mix_Chunk;

// What the client shows of the game beyond the world itself.
struct ClientView {
    int cameraFocus;    // 0: free, 1: the ball whose turn it is, 2: the crate
    unsigned char lag;  // the replay has caught up with the records and waits
};
extern ClientView client_view;
inline int &client_cameraFocus = client_view.cameraFocus;
inline unsigned char &client_lag = client_view.lag;

// The sounds of the game, loaded with the client's data (null = silent).
extern Mix_Chunk *client_sndColision1, *client_sndColision2, *client_sndColision3;
extern Mix_Chunk *client_sndRope1, *client_sndRope2;
extern Mix_Chunk *client_sndHamster1, *client_sndHamster2, *client_sndHamster3, *client_sndHamster4;
extern Mix_Chunk *client_sndBoom, *client_sndJump, *client_sndThrow, *client_sndWater;

// Your own turn's cue and the tick of a turn's last five seconds.
extern Mix_Chunk *client_sndTurn, *client_sndTick;

// What a frame calls for so a player looking away still knows: the cue
// when this client's own turn begins, a tick as each of a turn's last five
// seconds begins. `last` keeps what the previous frame saw.
enum ClientTurnCue { CLIENT_CUE_NONE, CLIENT_CUE_TURN, CLIENT_CUE_TICK };
struct ClientCueState {
    int ownTurn = 0;
    int second = -1;
};
ClientTurnCue client_turnCue(ClientCueState &last, int inGame, int ownTurn, int prepare, int escape, int timelimit,
                             int frame);

// The sound a game sound event plays; a landing hamster squeaks with one
// of four sounds at random (only the ear notices, never the motion).
Mix_Chunk *client_soundOf(int gameSound);

// Plays and shows what one frame reported: its sounds, its message lines,
// the camera turning to the ball, and the lag sign.
void client_playEvents(const GameEvents &events);

// While a client runs (client_init to client_cleanup) the turn driver's
// seconds and end go to the server and watched seconds are checked: these
// are its hooks then, null otherwise.
const GameTurnHooks *client_turnHooks();

// One frame of the game as the main loop runs it: the turn driver with the
// key string of the held keys (the own turn; nothing for the game while
// `typing` in the console or chat line), then what the frame reported.
// Runs on the main thread under the client's lock.
void client_gameFrame(unsigned char (&held)[CONTROLS_KEYS], bool typing,
                      const GameTurnHooks *hooks = client_turnHooks());
// The turn driver alone on the client's world (tests step the game with it
// where the main loop would).
void client_stepGame(const GameKeySource *keys, const GameTurnHooks *hooks = client_turnHooks());
extern std::atomic<unsigned char> client_turnHooksOn;
