// The world of a running game as every client holds it (players, balls,
// projectiles, rope, crate, wind, the turn's keys and control flags) and the
// deterministic simulation that advances it one 20 ms frame at a time.
// The client's network thread sets the turn-start state and stores received
// seconds; the main thread simulates and draws.
#pragma once

#include <atomic>

struct Map;

#define GAME_PLAYERS 6
#define GAME_BALLS 4
#define GAME_WEAPONS 5
#define GAME_MAX_FRAMES 4000
#define GAME_MAX_SECONDS 80
#define GAME_MAX_WALLS 10000

struct Ball {
    int alive;
    int health;
    int hurtTime;
    int waterTime;
    unsigned char facingRight;
    float x, y;
    float vx, vy;
};

struct Player {
    unsigned char used;
    char name[81];
    unsigned char ready;
    unsigned char inGame;
    Ball balls[GAME_BALLS];
};

struct Weapon {
    int active;
    float x, y;
    float vx, vy;
    int boomTime;
    int fuse;
    unsigned char facingRight;
    float spin;
    int hopTime;
};

struct TurnRecordBall {
    int health;
    float x, y, vx, vy;
};

struct TurnRecordWeapon {
    int active;
    int boomTime;
    int fuse;
    int facingRight;
    float x, y, vx, vy;
};

// Snapshot of the world after one second of a turn, as it travels in SECOND.
struct TurnRecord {
    TurnRecordBall balls[GAME_PLAYERS][GAME_BALLS];
    TurnRecordWeapon weapons[GAME_WEAPONS];
    int side;
    float aim;
    int rope;
    float ropeang;
    float ropelen;
    int hooked;
    float hookPos[2];
    int roperep;
    float omega;
    int drop;
    int walls2go;
};

extern const char *const weapons[6];
extern const int weaponsCount;
extern const char *const colors[GAME_PLAYERS];
extern const char *const gametypes[5];

// Turn and control state.
extern std::atomic<int> game_frame;
extern char game_keys[GAME_MAX_FRAMES][8];
extern int game_prepare;
extern float game_aim;
extern unsigned char game_side;
extern unsigned char game_rope;
extern unsigned char game_hooked;
extern unsigned char game_roperep;
extern float game_ropeang;
extern float game_ropelen;
extern float game_omega;
extern float game_hookPos[2];
extern unsigned char game_drop;
extern int game_dropPos[2];
extern int game_dropType;
extern int game_wind;
extern Weapon game_weap[GAME_WEAPONS];
extern int game_escape;
extern int game_preparetoend;
extern unsigned char game_walls[GAME_MAX_WALLS];
extern int game_walls2go;

// Client state the simulation reads. The network thread writes the mode
// flags and the received-second count; atomics order the hand-over.
extern Player client_players[GAME_PLAYERS];
extern int client_turn;
extern int client_turnBall;
extern int client_gametype;
extern int client_timelimit;
extern int client_fall;
extern int client_health;
extern Map *client_map;
extern std::atomic<unsigned char> client_gameInProgress;
extern std::atomic<unsigned char> client_doTheJob;
extern std::atomic<unsigned char> client_playTheJob;
extern std::atomic<int> client_secondsRecieved;
extern TurnRecord client_ess[GAME_MAX_SECONDS];
extern unsigned char client_lag;
extern int client_cameraFocus;

// Puts every world and client global above back to its start value, and the
// simulation's per-turn statics too (tests, and the client when a new
// connection begins). The hooks game_onSecond etc. are left as they are.
void game_resetWorld();

// Sounds the simulation plays (loaded by the game client; null = silent).
struct Mix_Chunk;
extern Mix_Chunk *client_sndColision1, *client_sndColision2, *client_sndColision3;
extern Mix_Chunk *client_sndRope1, *client_sndRope2;
extern Mix_Chunk *client_sndHamster1, *client_sndHamster2, *client_sndHamster3, *client_sndHamster4;
extern Mix_Chunk *client_sndBoom, *client_sndJump, *client_sndThrow, *client_sndWater;

// The turn driver, called by the main loop once per 20 ms frame while a game
// client exists: the countdown before the own turn, the own turn from the
// keyboard, or the replay of another player's turn. Always returns 0.
int game_do();
// Resets the per-turn state (balls still, rope in, weapons cleared, marks).
void prepareTurn();
// Writes the key-state string of that frame into game_keys[frame].
void processInput(int frame);
// Advances the whole world by one frame from game_keys[frame].
void doFrame(int frame);
// Copies received snapshot n (client_ess[n]) into the world.
void unpackEss(int n);

// The inner steps of a frame, open to the tests and tools.
int physics(int player, int ball);
int colisions(float *x, float *y, float *vx, float *vy, float oldX, float oldY, float radius, float bounce,
              char testOnly);
int ball2ballColisions(int p1, int b1, int p2, int b2);
int checkBall2ballColisions(int p1, int b1, int p2, int b2);
void ropePhysics(int player, int ball);
void weaponPhysics(int slot);
void boom(float radius, int slot);
unsigned char fallingDamage(int player, int ball);

// Per-turn file state of the simulation: the fuse of thrown weapons (1..5 s),
// the flight rule of game type 1, the element the last wall test touched,
// and the own turn's end flag.
struct GameStatics {
    int fuseTime;
    unsigned char flight;
    unsigned char flightSide;
    int colIndex;
    unsigned char end;
};
extern GameStatics game_statics;
// Puts game_statics back to its start values.
void game_resetStatics();

// Where the turn driver hands each finished second and the end of the own
// turn. The game client points them at client_second / client_sync; tests
// and tools capture the bodies. Null = nothing is sent.
extern void (*game_onSecond)(int n);
extern void (*game_onSync)();
// On a watcher, called after the frames of second n have been replayed and
// right before its snapshot is adopted: the place to look for a desync.
extern void (*game_onReplayed)(int n);
