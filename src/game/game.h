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

// Rule tables, read by the frame step and the drawing alike.
// Blast radius of an explosion of weapon type t in slot `slot` (slots 1..4
// hold cluster fragments); 0 for a type that does not exist.
float game_blastRadius(int type, int slot);

// The world of a game, as the client's message handling sets it up (game
// start, turn start, positions) and the frame step moves it.
struct GameWorld {
    Player players[GAME_PLAYERS];  // the client's table of players
    Weapon weap[GAME_WEAPONS];     // projectiles in flight
    int dropPos[2];                // crate of this turn
    int dropType;                  // its weapon (not reset between turns)
    int wind;                      // -100..100, positive blows right
    int turn = -1;                 // player whose turn it is; -1: none
    int turnBall;
    int gametype;                  // 0..4
    int timelimit;                 // seconds before a turn begins to end
    int fall;                      // falling damage on
    int health;                    // starting health of a ball
    Map *map;                      // the loaded map (not owned)
};

// The turn's controls: the key strings and everything the keys and the turn
// driver change during one turn. prepareTurn puts most of it back at every
// turn start; a new game clears all of it.
struct GameControls {
    char keys[GAME_MAX_FRAMES][8];  // key string of every frame of the turn
    int prepare;                    // countdown before the own turn (1..249)
    float aim;                      // elevation -90..90
    unsigned char side;             // 1 = aims right
    unsigned char rope, hooked, roperep;
    float ropeang, ropelen, omega;
    float hookPos[2];
    unsigned char drop;             // the crate still lies in the world
    int escape;                     // frames since firing (0 = not fired)
    int preparetoend;               // the end sequence of the turn, counted up
    unsigned char walls[GAME_MAX_WALLS];  // target walls touched this turn
    int walls2go;
};

// What the client's network thread hands to the step: the mode flags, the
// frame and the received seconds. Atomics order the hand-over; the records
// are written only into the next second, which the replay enters after it
// is counted.
struct GameHandover {
    std::atomic<int> frame{0};
    std::atomic<unsigned char> gameInProgress{0};
    std::atomic<unsigned char> doTheJob{0};    // this client plays its turn
    std::atomic<unsigned char> playTheJob{0};  // this client watches one
    std::atomic<int> secondsRecieved{0};
    TurnRecord ess[GAME_MAX_SECONDS];
};

extern GameWorld game_world;
extern GameControls game_controls;
extern GameHandover game_handover;

// The names the rest of the game knows the world by.
inline Player (&client_players)[GAME_PLAYERS] = game_world.players;
inline Weapon (&game_weap)[GAME_WEAPONS] = game_world.weap;
inline int (&game_dropPos)[2] = game_world.dropPos;
inline int &game_dropType = game_world.dropType;
inline int &game_wind = game_world.wind;
inline int &client_turn = game_world.turn;
inline int &client_turnBall = game_world.turnBall;
inline int &client_gametype = game_world.gametype;
inline int &client_timelimit = game_world.timelimit;
inline int &client_fall = game_world.fall;
inline int &client_health = game_world.health;
inline Map *&client_map = game_world.map;

inline char (&game_keys)[GAME_MAX_FRAMES][8] = game_controls.keys;
inline int &game_prepare = game_controls.prepare;
inline float &game_aim = game_controls.aim;
inline unsigned char &game_side = game_controls.side;
inline unsigned char &game_rope = game_controls.rope;
inline unsigned char &game_hooked = game_controls.hooked;
inline unsigned char &game_roperep = game_controls.roperep;
inline float &game_ropeang = game_controls.ropeang;
inline float &game_ropelen = game_controls.ropelen;
inline float &game_omega = game_controls.omega;
inline float (&game_hookPos)[2] = game_controls.hookPos;
inline unsigned char &game_drop = game_controls.drop;
inline int &game_escape = game_controls.escape;
inline int &game_preparetoend = game_controls.preparetoend;
inline unsigned char (&game_walls)[GAME_MAX_WALLS] = game_controls.walls;
inline int &game_walls2go = game_controls.walls2go;

inline std::atomic<int> &game_frame = game_handover.frame;
inline std::atomic<unsigned char> &client_gameInProgress = game_handover.gameInProgress;
inline std::atomic<unsigned char> &client_doTheJob = game_handover.doTheJob;
inline std::atomic<unsigned char> &client_playTheJob = game_handover.playTheJob;
inline std::atomic<int> &client_secondsRecieved = game_handover.secondsRecieved;
inline TurnRecord (&client_ess)[GAME_MAX_SECONDS] = game_handover.ess;

// Puts the world, the controls, the hand-over and the simulation's per-turn
// statics back to their start values (tests, and the client when a new
// connection begins). The hooks game_onSecond etc. are left as they are.
void game_resetWorld();

// ---------------------------------------------------------------------------
// What a frame reports. The step plays no sound and prints nothing: it
// lists what happened, and the client plays and shows it after the frame.

enum GameSound {
    GAME_SOUND_ROPE_BUMP,    // the swinging ball hits a wall or a ball
    GAME_SOUND_BALL_BOUNCE,  // a fast ball bounces off a wall
    GAME_SOUND_SHOT_BOUNCE,  // a fast projectile bounces off a wall
    GAME_SOUND_ROPE_SHOT,
    GAME_SOUND_ROPE_HOOK,
    GAME_SOUND_SQUEAK,       // a hamster lands (which squeak is the client's choice)
    GAME_SOUND_BOOM,
    GAME_SOUND_JUMP,
    GAME_SOUND_THROW,
    GAME_SOUND_WATER,
    GAME_SOUNDS
};

enum GameMessage {
    GAME_MESSAGE_WALLS_LEFT,  // value: target walls still to go
    GAME_MESSAGE_FUSE,        // value: the new fuse time in seconds
    GAME_MESSAGE_PICKED_UP,   // value: the weapon type in the crate
    GAME_MESSAGE_FLIGHT       // the flight of game type 1 is accepted
};

enum GameEventKind {
    GAME_EVENT_SOUND,    // what: GameSound
    GAME_EVENT_MESSAGE,  // what: GameMessage, value as listed there
    GAME_EVENT_CAMERA,   // the countdown turns the camera to the own ball
    GAME_EVENT_STEERED,  // the frame's keys were not "."
    GAME_EVENT_LAG       // value 1: the replay waits for records; 0: it goes on
};

struct GameEvent {
    int frame;           // the turn's frame it happened in
    unsigned char kind;  // GameEventKind
    unsigned char what;
    int value;
};

#define GAME_EVENTS_MAX 256

// The events of the last game_do, in the order they happened. A frame with
// more than GAME_EVENTS_MAX of them keeps the first ones and counts the rest.
struct GameEvents {
    int count;
    int lost;
    GameEvent list[GAME_EVENTS_MAX];
};
extern GameEvents game_events;
void game_clearEvents();

// The text of a message event as the message lines show it; returns its length.
int game_messageText(const GameEvent &event, char (&out)[81]);

// ---------------------------------------------------------------------------
// The turn driver and the frame step.

// Where the turn driver takes the key string of a frame of the own turn:
// the client's controls, or a tool's script. It is asked exactly once per
// frame in which the own turn reads keys (not during the countdown or the
// end sequence). Without a source every such frame gets ".".
struct GameKeySource {
    void (*read)(void *context, char (&keys)[8]);
    void *context;
};

// The turn driver, called by the main loop once per 20 ms frame while a game
// client exists: the countdown before the own turn, the own turn from the
// key source, or the replay of another player's turn. Clears game_events
// and lists the frame's events there. Always returns 0.
int game_do(const GameKeySource *keys = nullptr);
// Resets the per-turn state (balls still, rope in, weapons cleared, marks).
void prepareTurn();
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
