// The game client: its connection to a server (a network thread that handles
// every server message), its start and end, the game screen's own keys, the
// lobby and chat senders, the turn-record writers (SECOND, SYNC) and the
// remote-console client. The world globals it writes (client_players,
// client_turn, the mode flags, client_ess, ...) live in game/game.h.
#pragma once

#include <atomic>

#include "game/game.h"

#define CLIENT_MOTD_LINES 9
#define CLIENT_RC_QUEUE 20
#define CLIENT_TEXTURES 28

// Connection and error state. The network thread writes them; the main
// thread (drawing, senders) reads them, hence the atomics.
extern unsigned char client_local;             // practice or hosted game: connect to localhost:22200
extern std::atomic<unsigned char> client_connected;  // 1 after a successful WELCOME
extern std::atomic<int> client_isError;        // an error has ended the connection
extern char client_errormsg[81];               // its text (complete before client_isError is set)
extern char client_serverName[81];
extern int client_balls;                       // balls per team (client_health is in game.h)
extern char client_motd[CLIENT_MOTD_LINES][81];

// Game screen state.
extern unsigned char client_exitConfirm;       // the exit question is on screen
extern int client_cameraFollow;                // 0 follow the focus; 1..119 the mouse holds the camera

// Remote console queue.
extern char client_rcBuf[CLIENT_RC_QUEUE][81];
extern int client_rcCount;

// Textures, in their load (and unload) order; 0 = not loaded.
extern int client_texArrow;
extern int client_texZookaLabel, client_texGrenadeLabel, client_texDynamiteLabel;
extern int client_texClusterLabel, client_texKillerBeeLabel, client_texHamstersLabel;
extern int client_texUp, client_texDown, client_texLeft, client_texRight;
extern int client_texRopeShoot;
extern int client_texLag;
extern int client_texZooka, client_texGrenade, client_texDynamite, client_texCluster, client_texCluster2;
extern int client_texHamster, client_texKillerBee;
extern int client_texBall0, client_texBall1, client_texBall2, client_texBall3, client_texBall4, client_texBall5;
extern int client_texBox;
extern int client_texBack;
// The six ball pictures by team colour (points at client_texBall0..5).
extern int *const client_texBalls[GAME_PLAYERS];

// Gives the console the client's commands (say, rc_cmd, rc_restart,
// rc_kick) and its watch on the player's name.
void client_registerCommands();

// Lifecycle (main thread).
int client_init();         // 0, or 1 when the network thread cannot be started
void client_cleanup();     // once per client_init; safe to call again
void client_loadTextures();
void client_unloadTextures();

// Game screen input (main thread).
void client_keyDown(int key);
void client_click(int x, int y);

// Senders; each does nothing unless connected and without a pending error.
void client_say(const char *text);
void client_name(const char *text);
void client_ingame();
void client_spectator();
void client_ready();
void client_unready();

// Turn record writers, called by the turn driver on the playing client.
void client_second(int n);
void client_sync();

// Remote console (dedicated servers only).
void client_rcQueue(const char *line);
void client_rcRestart();
void client_rcKick(const char *color);

// The network thread applies each message under this lock; the main loop
// may hold it around one game step and its drawing so that it never sees a
// half-applied message. The main thread may take it again while holding it;
// the network thread gives up waiting for it once the client is closing.
void client_lock();
void client_unlock();

// Replay check on a watching client: the number of snapshot fields in which
// the state the replay reached differed from the snapshot it then adopted,
// summed since client_init (0 when every watcher stays in step), and the
// number of snapshots compared.
extern std::atomic<int> client_replayMismatches;
extern std::atomic<int> client_replayChecks;
// Called by the turn driver right before unpackEss(n): counts the fields of
// the current world that differ, bit for bit, from record n.
int client_checkReplay(int n);
