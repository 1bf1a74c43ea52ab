// The world of a running game as every client holds it (players, balls,
// projectiles, rope, crate, wind, the turn's keys and control flags) and the
// deterministic simulation that advances it one 20 ms frame at a time.
// The simulation keeps no state of its own: everything lives in the World
// its caller holds and passes in.
#pragma once

#include <atomic>
#include <memory>

#include "game/broadphase.h"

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

extern const char weapons[6][13];
extern const int weaponsCount;
extern const char colors[GAME_PLAYERS][10];
extern const char gametypes[5][10];

// Two balls touch when the square of their distance is at most this: the
// largest float whose root is at most 20 (broad_squareLimit(20), checked by
// the tests), so the root is only taken for balls in contact.
constexpr float game_contactSquared = 0x1.900002p+8f;

// The weapons (the crate's dropType) and the game types, and what each one's
// rules are: the frame step asks these tables, never the numbers.
enum WeaponType {
    WEAPON_BAZOOKA,
    WEAPON_GRENADE,
    WEAPON_DYNAMITE,
    WEAPON_CLUSTER,
    WEAPON_HAMSTERS,
    WEAPON_BEE,
    WEAPON_TYPES
};

enum WeaponFuse {
    FUSE_NONE,    // bursts only on contact
    FUSE_CHOSEN,  // the thrower's fuse time (keys 1..5)
    FUSE_FIXED    // five seconds
};

struct WeaponRule {
    float blastRadius;            // of the weapon in slot 0
    float fragmentBlastRadius;    // of a fragment (slots 1..4), where it has them
    unsigned char fuse;           // WeaponFuse
    unsigned char dropped;        // leaves the ball at rest instead of flying off with the swing
    unsigned char facesThrower;   // looks the way the ball moves
    unsigned char flies;          // no gravity
    double wind;                  // share of the wind taken every frame (the weapon itself)
    double fragmentWind;          // ... and its fragments
    unsigned char hops;           // jumps along the walls instead of bouncing
    unsigned char wallBurst;      // bursts on touching a wall
    unsigned char fragmentWallBurst;
    float contact;                // bursts this close to a ball (0: never)
    unsigned char fragments;      // thrown into slots 1.. when the fuse runs out
    unsigned char followers;      // more of it set off from the ball, 25 frames apart
};

enum GameType {
    GAMETYPE_VARLOP,
    GAMETYPE_FLYVARLOP,
    GAMETYPE_WXW,
    GAMETYPE_PROPER,
    GAMETYPE_ROPERACE,
    GAMETYPES
};

struct GameTypeRule {
    unsigned char crate;        // a crate lies in the world at the start of a turn
    unsigned char firing;       // firing is allowed at all
    unsigned char targets;      // every target wall must be touched before firing
    unsigned char flight;       // firing needs a flight across the middle first
    int crateHealing;           // health the crate gives the ball that takes it
};

// The rules of weapon `type` / game type `type`; a number outside the
// tables gets rules with no effect (a weapon that only falls, a game with
// none of the special rules).
const WeaponRule &game_weaponRule(int type);
const GameTypeRule &game_typeRule(int type);

// Blast radius of an explosion of weapon type t in slot `slot` (slots 1..4
// hold cluster fragments); 0 for a type that does not exist.
float game_blastRadius(int type, int slot);

// An atomic value that can be copied with the world it is part of: the
// client's network thread still reads and sets the turn's mode flags while
// the main thread steps. A copy takes the value as it is at that moment.
template <class T>
struct GameShared : std::atomic<T> {
    GameShared() noexcept : std::atomic<T>(T{}) {}
    GameShared(T v) noexcept : std::atomic<T>(v) {}
    GameShared(const GameShared &o) noexcept : std::atomic<T>(o.load()) {}
    GameShared &operator=(const GameShared &o) noexcept {
        this->store(o.load());
        return *this;
    }
    using std::atomic<T>::operator=;
};

// The slopes of a map's sloped walls (their sine, cosine and intercept),
// the very same float values the wall test would compute, only not again
// for every object in every frame. Built for a map on first use, never
// written after, shared by the copies of a world.
struct GameSlopes;

// Everything a turn reads and writes, as one value: the game's table of
// players and balls, the projectiles, crate and wind (set up by the
// client's message handling at game and turn start), the turn's key strings
// and controls, the hand-over of received seconds, and the simulation's own
// per-turn state and caches. Copying a World and stepping the copy never
// touches the original; nothing of a game lives anywhere else.
struct World {
    // The game.
    Player players[GAME_PLAYERS] = {};  // the client's table of players
    Weapon weap[GAME_WEAPONS] = {};     // projectiles in flight
    int dropPos[2] = {0, 0};       // crate of this turn
    int dropType = 0;              // its weapon (not reset between turns)
    int wind = 0;                  // -100..100, positive blows right
    int turn = -1;                 // player whose turn it is; -1: none
    int turnBall = 0;
    int gametype = 0;              // 0..4
    int timelimit = 0;             // seconds before a turn begins to end
    int fall = 0;                  // falling damage on
    int health = 0;                // starting health of a ball
    Map *map = nullptr;            // the loaded map (not owned)

    // The turn's controls: the key strings and everything the keys and the
    // turn driver change during one turn. prepareTurn puts most of it back at
    // every turn start.
    char keys[GAME_MAX_FRAMES][8] = {};  // key string of every frame of the turn
    int prepare = 0;                // countdown before the own turn (1..249)
    float aim = 0;                  // elevation -90..90
    unsigned char side = 0;         // 1 = aims right
    unsigned char rope = 0, hooked = 0, roperep = 0;
    float ropeang = 0, ropelen = 0, omega = 0;
    float hookPos[2] = {0, 0};
    unsigned char drop = 0;         // the crate still lies in the world
    int escape = 0;                 // frames since firing (0 = not fired)
    int preparetoend = 0;           // the end sequence of the turn, counted up
    unsigned char walls[GAME_MAX_WALLS] = {};  // target walls touched this turn
    int walls2go = 0;

    // What the client's network thread hands to the step: the mode flags,
    // the frame and the received seconds. The records are written only into
    // the next second, which the replay enters after it is counted.
    GameShared<int> frame{0};
    GameShared<unsigned char> gameInProgress{0};
    GameShared<unsigned char> doTheJob{0};    // this client plays its turn
    GameShared<unsigned char> playTheJob{0};  // this client watches one
    GameShared<int> secondsRecieved{0};
    TurnRecord ess[GAME_MAX_SECONDS] = {};

    // The simulation's per-turn state: the fuse of thrown weapons (1..5 s),
    // the flight rule of game type 1, the element the last wall test
    // touched, and the own turn's end flag.
    int fuseTime = 3;
    unsigned char flight = 0;
    unsigned char flightSide = 0;
    int colIndex = -1;
    unsigned char end = 0;

    // Derived from the map's walls (see GameSlopes).
    std::shared_ptr<const GameSlopes> slopes;
    // The wall grid of the map and the broad phase's mode and counts.
    BroadState broad;
};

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

// The events of one step, in the order they happened. A frame with more
// than GAME_EVENTS_MAX of them keeps the first ones and counts the rest.
struct GameEvents {
    int count = 0;
    int lost = 0;
    GameEvent list[GAME_EVENTS_MAX];
};
void game_clearEvents(GameEvents &events);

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

// Where the turn driver hands each finished second and the end of the own
// turn: the game client sends SECOND and SYNC, tests and tools capture the
// bodies. onReplayed is called on a watcher after the frames of second n
// have been replayed and right before its snapshot is adopted: the place to
// look for a desync. A null hook (or no hooks) does nothing.
struct GameTurnHooks {
    void (*onSecond)(void *context, const World &world, int n);
    void (*onSync)(void *context, const World &world);
    void (*onReplayed)(void *context, const World &world, int n);
    void *context;
};

// The turn driver, called once per 20 ms frame while a game client exists:
// the countdown before the own turn, the own turn from the key source, or
// the replay of another player's turn. Clears `events` and lists the
// frame's events there.
void game_step(World &world, const GameKeySource *keys, GameEvents &events, const GameTurnHooks *hooks = nullptr);
// Whether Enter fires in this frame: hanging on the rope, the crate taken,
// nothing thrown yet, and the game type's conditions met.
int game_mayFire(const World &world);
// Resets the per-turn state (balls still, rope in, weapons cleared, marks).
void prepareTurn(World &world);
// Advances the whole world by one frame from world.keys[frame].
void doFrame(World &world, int frame, GameEvents &events);
// Copies received snapshot n (world.ess[n]) into the world.
void unpackEss(World &world, int n);

// The inner steps of a frame, open to the tests and tools.
int physics(World &world, GameEvents &events, int player, int ball);
int colisions(World &world, float *x, float *y, float *vx, float *vy, float oldX, float oldY, float radius,
              float bounce, char testOnly);
int ball2ballColisions(World &world, int p1, int b1, int p2, int b2);
int checkBall2ballColisions(const World &world, int p1, int b1, int p2, int b2);
void ropePhysics(World &world, GameEvents &events, int player, int ball);
void weaponPhysics(World &world, GameEvents &events, int slot);
void boom(World &world, GameEvents &events, float radius, int slot);
unsigned char fallingDamage(World &world, int player, int ball);
// Puts the simulation's per-turn state (fuse, flight, last wall, end flag)
// back to its start values.
void game_resetStatics(World &world);
