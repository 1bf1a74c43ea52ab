// The world globals and their name tables; game_resetWorld gives tests and
// a new client connection a known starting state.
#include "game/game.h"

#include <cstring>

const char *const weapons[6] = {"Bazooka", "Grenade", "Dynamite", "Cluster Bomb", "Hamsters", "Killer Bee"};
const int weaponsCount = 6;
const char *const colors[GAME_PLAYERS] = {"^1red", "^3blue", "^2green", "^4yellow", "^6magenta", "^5cyan"};
const char *const gametypes[5] = {"Varlop", "FlyVarlop", "WxW", "Proper", "RopeRace"};

std::atomic<int> game_frame;
char game_keys[GAME_MAX_FRAMES][8];
int game_prepare;
float game_aim;
unsigned char game_side;
unsigned char game_rope;
unsigned char game_hooked;
unsigned char game_roperep;
float game_ropeang;
float game_ropelen;
float game_omega;
float game_hookPos[2];
unsigned char game_drop;
int game_dropPos[2];
int game_dropType;
int game_wind;
Weapon game_weap[GAME_WEAPONS];
int game_escape;
int game_preparetoend;
unsigned char game_walls[GAME_MAX_WALLS];
int game_walls2go;

Player client_players[GAME_PLAYERS];
int client_turn = -1;
int client_turnBall;
int client_gametype;
int client_timelimit;
int client_fall;
int client_health;
Map *client_map;
std::atomic<unsigned char> client_gameInProgress;
std::atomic<unsigned char> client_doTheJob;
std::atomic<unsigned char> client_playTheJob;
std::atomic<int> client_secondsRecieved;
TurnRecord client_ess[GAME_MAX_SECONDS];
unsigned char client_lag;
int client_cameraFocus;

void game_resetWorld() {
    game_frame = 0;
    std::memset(game_keys, 0, sizeof game_keys);
    game_prepare = 0;
    game_aim = 0;
    game_side = 0;
    game_rope = game_hooked = game_roperep = 0;
    game_ropeang = game_ropelen = game_omega = 0;
    game_hookPos[0] = game_hookPos[1] = 0;
    game_drop = 0;
    game_dropPos[0] = game_dropPos[1] = 0;
    game_dropType = 0;
    game_wind = 0;
    std::memset(game_weap, 0, sizeof game_weap);
    game_escape = 0;
    game_preparetoend = 0;
    std::memset(game_walls, 0, sizeof game_walls);
    game_walls2go = 0;

    std::memset(client_players, 0, sizeof client_players);
    client_turn = -1;
    client_turnBall = 0;
    client_gametype = 0;
    client_timelimit = 0;
    client_fall = 0;
    client_health = 0;
    client_map = nullptr;
    client_gameInProgress = 0;
    client_doTheJob = 0;
    client_playTheJob = 0;
    client_secondsRecieved = 0;
    std::memset(client_ess, 0, sizeof client_ess);
    client_lag = 0;
    client_cameraFocus = 0;
    game_resetStatics();
}

Mix_Chunk *client_sndColision1, *client_sndColision2, *client_sndColision3;
Mix_Chunk *client_sndRope1, *client_sndRope2;
Mix_Chunk *client_sndHamster1, *client_sndHamster2, *client_sndHamster3, *client_sndHamster4;
Mix_Chunk *client_sndBoom, *client_sndJump, *client_sndThrow, *client_sndWater;
