// What the server's files share: the slot and player records, the server's
// state grouped by lifetime (the program run, one start of the server, one
// game), and the functions each file offers the others. Everything in these
// structs is read and written only with `svRun.mut` held, unless a field
// says otherwise.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "map/map.h"
#include "net/messages.h"
#include "net/net.h"
#include "net/socket.h"
#include "server/guard.h"

// Sends never wait: what a client's socket does not take at once waits in
// its backlog, sent on by the time-out thread; a backlog that has not
// emptied for this long (real time), or grows past sendBacklogMax, drops
// its client, and nobody else waits for it.
const int sendTimeoutMs = 3000;
const size_t sendBacklogMax = 1 << 20;
const uint32_t joinTimeoutMs = 10000;
const uint32_t turnTimeoutMs = 30000;
// Between GAME START and the first turn the clients show the start screen.
const uint32_t startPauseMs = 3000;
// A message begun and not finished in this time (server clock) ends its
// connection, however slowly its bytes trickle in.
const uint32_t partialTimeoutMs = 30000;
// A connection that answered the greeting this recently keeps its slot.
const uint32_t greetedKeepMs = 1000;
// Wrong join and remote-console passwords from one address before its
// guesses cost time.
const int joinGuessLimit = 5;
const int rconGuessLimit = 3;

// Milliseconds of a steady clock (wraps like a tick count; compare by
// difference), running timescale_factor() times faster than real time.
uint32_t server_ticks();

struct ClientSlot {
    unsigned char used;
    unsigned char state;  // 0 connected, 1 greeted, 2 joined
    int player;
    int fd;               // the connection's socket, -1 when none
    char address[NET_ADDRESS_SIZE];  // the peer, for the log
    char peerHost[NET_ADDRESS_SIZE]; // its address without the port (::1 as 127.0.0.1)
    char peerNet[NET_ADDRESS_SIZE];  // the /24 or /64 it shares limits with
    // Bytes of a message have come since the last one was handled (a JOIN
    // under way once greeted): such a connection never makes room.
    unsigned char begun;
    NetReader rd;         // the current message and the bytes after it
    char **argv;
    int argc;
    uint32_t connectTime;
    unsigned char host;
    // Ending a connection: `closing` once it has been disconnected (its
    // thread is leaving; the accept loop frees the slot after joining it),
    // `dropPending` when a send to it failed, `threadDone` when its serving
    // thread has left.
    unsigned char closing;
    unsigned char dropPending;
    unsigned char threadDone;
    unsigned sentMark;    // de-duplicates sends to the one practice client
    // The connection failed (closed, reset, silent, a send did not go out)
    // rather than being ended by the server: a playing team is then held
    // for its player to rejoin (rejoin.cpp).
    unsigned char lost;
    // SPECTATOR came during a game: the player is leaving it on purpose (his
    // client says so before it closes), so his team is not held.
    unsigned char leaving;
};

struct ServerPlayer {
    unsigned char used;
    char name[81];
    unsigned char ready;
    unsigned char inGame;
    Ball balls[GAME_BALLS];
    unsigned char nextBall;
    unsigned char skipTurn;
    ClientSlot *client;   // nullptr while held
    // The player's connection failed during the game: the record keeps his
    // team (his turns are passed over) until heldSince + sv_rejoin seconds,
    // for a JOIN with the same name from heldHost.
    unsigned char held;
    uint32_t heldSince;
    char heldHost[NET_ADDRESS_SIZE];
};

// The settings a start uses, copied from the console variables when it
// begins (and, on a dedicated server, again after remote-console commands
// changed them): the console of a hosted game cannot change them under the
// server's threads.
struct ServerSettings {
    char name[81], map[81], passwd[81], hostname[81], statusfile[81];
    char motd[9][81];
    char rcPasswd[81];
    int timelimit, fall, gametype, port, status;
    int maxPlayers, maxClients, maxPending, balls, health;
    int rejoin;  // seconds a dropped player's team waits for him; 0: none
};
void settings_take(ServerSettings *s);

// Across restarts: the mode, the lock and what wakes the threads.
struct ServerRun {
    unsigned char dedicated, practice;
    unsigned char loopback;  // listen on 127.0.0.1 only, on a free port (practice games)
    std::atomic<int> rcRestart{0};
    std::atomic<int> stopSignal{0};
    // Of the current start: stop the accept loop, stop the time-out thread,
    // slots whose threads have left.
    std::atomic<int> end{0};
    std::atomic<int> tickStop{0};
    std::atomic<int> slotsToReap{0};
    std::mutex mut;
    std::condition_variable tickWake;  // waited on with `mut`
    int wakePipe[2] = {-1, -1};        // wakes the accept loop (also from a signal)
    GuessGuard joinGuesses;            // wrong join passwords per address
    GuessGuard rconGuesses;            // wrong remote-console passwords per address
    // The log lines a stream of connections repeats (guard.h).
    LogRation connectLog, closeLog, roomLog, refuseLog;
};
extern ServerRun svRun;

// One start of the server, until its stop (reset with `sv = ServerStart()`).
struct ServerStart {
    ServerSettings cfg;
    int listenFd = -1;
    ClientSlot *clients = nullptr;
    std::thread *threads = nullptr;  // one per slot; joined by the accept loop only
    std::thread tickThread;
    int max_clients = 0;
    // Per slot: the bytes its socket has not taken yet, and since when (real
    // ms) the backlog has not been empty.
    std::vector<std::string> backlog;
    std::vector<long long> backlogSince;
    Map *map = nullptr;
    int gametype = 0, balls = 1, health = 0, max_players = 1;
    ServerPlayer players[GAME_PLAYERS];
    int count_players = 0;
    unsigned char dropsPending = 0;
    unsigned sendGeneration = 0;
    std::mt19937 rng;  // first player, spawn order, wind, drops
};
extern ServerStart sv;

// One game (and the lobby after it); reset with `svGame = ServerGame()`.
struct ServerGame {
    unsigned char gameInProgress;
    // GAME START has gone out; the first turn follows at startAt.
    unsigned char startPending;
    uint32_t startAt;
    int turn, turnBall, secondPending;
    // Every living team is held: no turn runs until one comes back or leaves.
    unsigned char turnWaiting;
    uint32_t secondTime;
    long long cowTeams[GAME_PLAYERS];
};
extern ServerGame svGame;

// A draw in 0..n-1 from the start's generator (n > 0).
int server_random(int n);
// Wakes the accept loop (it reaps finished threads and sees `end`).
void server_wake();
// Stops the accept loop: the server then stops (and restarts if asked to).
void server_requestEnd();
// The host of a hosted or practice game has left: the others are told with
// ERROR before the server stops.
void server_hostLeft(ClientSlot *host);

// connections.cpp
void disconnectClient2(ClientSlot *slot);
void disconnectClient(ClientSlot *slot);
void processDrops();
void reap();
void acceptConnection();
void serveClient(ClientSlot *slot);
void tick();
// Sends the message to the slot without waiting (what does not go at once
// waits in its backlog). 1 when the connection cannot take it any more.
int queueSend(ClientSlot *slot, const char *data, int len);

// send.cpp
void sendTo(ClientSlot *c, const NetMessage *m);
void sendPlayers(const NetMessage *m, int except, int once);
void sendError(ClientSlot *slot, const char *text);
void sendTimeout(ClientSlot *slot);
void sendRCWrongPass(ClientSlot *slot);
// The messages SERVER STATE, WELCOME and STATE as they would be sent now.
void buildServerState(NetMessage *m, const ClientSlot *slot);
void buildWelcome(NetMessage *m);
void buildState(NetMessage *m);
void sendServerState(ClientSlot *slot);
void sendWelcome(ClientSlot *slot);
void sendSpec(ClientSlot *slot);
void sendState(ClientSlot *slot);
void sendSay(ClientSlot *slot, const char *text);
void sendName(const char *oldName, const char *newName);
void sendConnected(ClientSlot *slot);
void sendDisconnected(ClientSlot *slot);
void sendDisconnectedPlayer(int j);
void sendIngame(ClientSlot *slot);
void sendSpectator(ClientSlot *slot);
void sendReady(ClientSlot *slot);
void sendUnready(ClientSlot *slot);
void sendGameStart();
void sendCoords();
void sendGameEnd(int winner);
void sendCow(int who);
void sendSecond(ClientSlot *slot);
void sendTurn(int wind, int x, int y, int kind);

// lobby.cpp
int processPacket(ClientSlot *slot);
int passwordsEqual(const char *given, const char *stored);

// flow.cpp
int playing(int j);
// Record j has a ball alive.
int alive(int j);
void startGame();
void startFirstTurn();
void startNextTurn();
// A turn for the next connected team after every team was held.
void resumeTurns();
void handleSecond(ClientSlot *slot);
void handleSync(ClientSlot *slot);

// rejoin.cpp
// The slot's connection failed during a game: keeps its team for a rejoin
// (1) or leaves the departure to the caller (0).
int rejoin_hold(ClientSlot *slot);
// The record held for this name from this address, or -1.
int rejoin_find(const char *name, const char *host);
// Record j is held for a player from `host`; how many records are.
int rejoin_heldFor(int j, const char *host);
int rejoin_heldFrom(const char *host);
int rejoin_anyHeld();
// JOIN of the held record j's player: he has it back. 1 if the slot was dropped.
int rejoin_takeBack(ClientSlot *slot, int j);
// The held team leaves as a disconnected player does (one, all, the expired).
void rejoin_release(int j);
void rejoin_releaseAll();
void rejoin_expire();

// rcon.cpp
void handleRconRestart(ClientSlot *slot);
void handleRconKick(ClientSlot *slot);

// recording.cpp: a dedicated server's recordings (sv_record). Every
// message to all players passes recordSent; recordStop closes a recording
// when the server stops.
void recordSent(const NetMessage *m);
void recordStop();

// status.cpp
int saveStatusFile();
int eraseStatusFile();
