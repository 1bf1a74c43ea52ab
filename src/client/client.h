// The game client: its connection to a server (a network thread that handles
// every server message), its start and end, the game screen's own keys, the
// lobby and chat senders, the turn-record writers (SECOND, SYNC) and the
// remote-console client. The World it plays in (world.players, world.turn,
// the mode flags, world.ess, ...) is the program's one, record/program_world.h;
// only the main thread writes it: the network thread queues what it
// receives, client_applyReceived applies it.
#pragma once

#include <atomic>
#include <string>

#include "client/game_events.h"
#include "game/game.h"

#define CLIENT_MOTD_LINES 9
#define CLIENT_RC_QUEUE 20

// Connection and error state. The network thread writes them; the main
// thread (drawing, senders) reads them, hence the atomics.
extern unsigned char client_local;             // practice or hosted game: connect to 127.0.0.1
extern int client_localPort;                   // on this port (the menus set it from the started server)
// The port this end of the current (or last) connection has, 0 before the
// first: the local server knows its host's connection by it.
extern std::atomic<int> client_ownPort;
extern std::atomic<unsigned char> client_connected;  // 1 after a successful WELCOME
// Whether this connection's server welcomed the client (WELCOME), kept after
// the connection ends until the next client_init: the menus list a server
// among the recently joined ones only then.
extern std::atomic<unsigned char> client_welcomed;
extern std::atomic<int> client_isError;        // an error has ended the connection
extern char client_errormsg[81];               // its text (complete before client_isError is set)
extern char client_serverName[81];
extern int client_balls;                       // balls per team (world.health is in game.h)
extern char client_motd[CLIENT_MOTD_LINES][81];

// The client plays a recording back (its server is the local feeder): it
// records nothing then. Set before client_init by whoever starts it.
extern unsigned char client_playingRecording;
// The file it plays, for a desync report that names where the turn is.
extern std::string client_playbackFile;

// The recording being written of the game in progress (its final name), ""
// when none.
std::string client_recordingFile();
// Where recordings go instead of the replays folder (tests); "" goes back.
// Before the program has chosen its folders (paths_init) and without this,
// nothing is recorded.
void client_setRecordFolder(const char *path);

// The password the client of a practice or hosted game joins its own server
// with (the host's server password; the player's cl_passwd stays as it is).
extern char client_localPassword[81];
// Tests: called by client_init right after the network thread has started,
// before the pictures load, to hold client_init there.
extern void (*client_initHold)();

// Game screen state.
extern unsigned char client_exitConfirm;       // the exit question is on screen
extern int client_cameraFollow;                // 0 follow the focus; 1..119 the mouse holds the camera

// Remote console queue.
extern char client_rcBuf[CLIENT_RC_QUEUE][81];
extern int client_rcCount;

// What the client needs from the floors above it, given by them once at
// start; a hook left empty does nothing (a client without sound or menus).
struct Mix_Chunk;
struct ClientHooks {
    Mix_Chunk *(*loadSound)(const char *path);
    void (*unloadSound)(Mix_Chunk *sound);
    void (*playSound)(Mix_Chunk *sound);
    // The game screen takes over (1, end of client_init) or gives the
    // window back to the menus (0, client_cleanup).
    void (*screen)(int running);
    // Held keys repeat as presses (1: typing, menus) or not (0: in a game a
    // held key is a state).
    void (*keyRepeat)(int on);
};
extern ClientHooks client_hooks;

// Gives the console the client's commands (say, rc_cmd, rc_restart,
// rc_kick) and its watch on the player's name.
void client_registerCommands();
// bind and unbind, and the bindings' lines in the configuration file (called by it).
void client_registerBindCommands();

// Lifecycle (main thread).
int client_init();         // 0, or 1 when the network thread cannot be started
void client_cleanup();     // once per client_init; safe to call again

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

// Main thread: applies what the network thread has received since the last
// call, in order (called before each game frame; also by the main loop).
// COORDS and the table that ends a game wait until a watched turn's replay
// has used every received second, and so does what came after them.
void client_applyReceived();
// How many received messages wait for client_applyReceived.
int client_receivedPending();

// The main thread holds this around applying, a game step and its drawing;
// another thread that reads the World (the bots' starter) takes it too. The
// main thread may take it again while holding it.
void client_lock();
void client_unlock();

// Replay check on a watching client: the number of snapshot fields in which
// the state the replay reached differed from the snapshot it then adopted,
// summed since client_init (0 when every watcher stays in step), and the
// number of snapshots compared.
extern std::atomic<int> client_replayMismatches;
extern std::atomic<int> client_replayChecks;
// Called by the turn driver right before unpackEss(world, n): counts the fields of
// the current world that differ, bit for bit, from record n, and writes a
// desync report for the first snapshot of a turn that differs.
int client_checkReplay(int n);

// Turns as this client has seen them (the network thread counts them): TURN
// and GO TURN messages since client_init, and that count at the last GAME
// START (-1 while the client has seen none, having joined a game in
// progress). The turn of the game is their difference.
extern std::atomic<int> client_turnSerial;
extern std::atomic<int> client_gameStartSerial;
