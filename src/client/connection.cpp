// The client's connection lifecycle. client_init (called by the menus)
// resets the client, loads its sounds and starts the network thread and the
// writer; client_cleanup (Return at the exit
// question, any key after an error, program exit) ends it all. The network
// thread connects, greets the server, loads its map, joins and then reads
// every server message (receive.cpp) into a queue that the main thread
// applies to the client and world state its turn driver and drawing read.
// The main thread's senders queue their messages for the writer (send.cpp).
#include "base/i18n.h"
#include "client/client.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/timescale.h"
#include "client/client_internal.h"
#include "client/game_events.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "map/map.h"
#include "record/program_world.h"

// ---------------------------------------------------------------------------
// Globals of the client.

unsigned char client_local;
int client_localPort = 22200;
std::atomic<int> client_ownPort{0};
std::atomic<unsigned char> client_connected;
std::atomic<unsigned char> client_welcomed;
std::atomic<int> client_isError;
char client_errormsg[81];
char client_serverName[81];
int client_balls;
char client_motd[CLIENT_MOTD_LINES][81];
unsigned char client_exitConfirm;
int client_cameraFollow;
char client_rcBuf[CLIENT_RC_QUEUE][81];
int client_rcCount;

std::atomic<int> client_replayMismatches;
std::atomic<int> client_replayChecks;
std::atomic<int> client_turnSerial;
std::atomic<int> client_gameStartSerial{-1};

// ---------------------------------------------------------------------------
// Sounds, in their load order.

Mix_Chunk *client_sndChat, *client_sndCow, *client_sndOneAndOnly;
Mix_Chunk *client_sndTurn, *client_sndTick;

struct SoundRow {
    Mix_Chunk **handle;
    const char *file;
};

static const SoundRow soundTable[] = {
    {&client_sndColision1, "sounds/colision1.wav"}, {&client_sndColision2, "sounds/colision2.wav"},
    {&client_sndColision3, "sounds/colision3.wav"}, {&client_sndRope1, "sounds/rope1.wav"},
    {&client_sndRope2, "sounds/rope2.wav"},         {&client_sndHamster1, "sounds/hamster1.wav"},
    {&client_sndHamster2, "sounds/hamster2.wav"},   {&client_sndHamster3, "sounds/hamster3.wav"},
    {&client_sndHamster4, "sounds/hamster4.wav"},   {&client_sndBoom, "sounds/boom.wav"},
    {&client_sndJump, "sounds/jump.wav"},           {&client_sndThrow, "sounds/throw.wav"},
    {&client_sndWater, "sounds/water.wav"},         {&client_sndChat, "sounds/chat.wav"},
    {&client_sndCow, "sounds/moo.wav"},             {&client_sndOneAndOnly, "sounds/oneandonly.wav"},
    {&client_sndTurn, "sounds/turn.wav"},           {&client_sndTick, "sounds/tick.wav"},
};
static const int soundTableCount = (int)(sizeof soundTable / sizeof soundTable[0]);

// ---------------------------------------------------------------------------
// The floors above.

ClientHooks client_hooks;

static Mix_Chunk *client_loadSound(const char *path) {
    return client_hooks.loadSound ? client_hooks.loadSound(path) : nullptr;
}
static void client_unloadSound(Mix_Chunk *sound) {
    if (client_hooks.unloadSound) client_hooks.unloadSound(sound);
}
void client_keyRepeat(int on) {
    if (client_hooks.keyRepeat) client_hooks.keyRepeat(on);
}
void client_playSound(Mix_Chunk *sound) {
    if (client_hooks.playSound) client_hooks.playSound(sound);
}

// ---------------------------------------------------------------------------
// Connection state, one set per client_init.

Connection conn;
std::atomic<int> client_stopping;
std::mutex client_socketMutex;
char client_localPassword[81];
void (*client_initHold)();

// client_lock. The main thread may take it more than once (client_cleanup
// from inside a locked step); other threads (the bots' starter) read the
// World under it.
static std::recursive_mutex stateMutex;

void client_lock() { stateMutex.lock(); }
void client_unlock() { stateMutex.unlock(); }

// ---------------------------------------------------------------------------
// The network thread.

// Both limits count game time: tests that speed the clocks up wait less.
static const int helloTimeoutMs = 10000;
// An address that swallows the handshake (a firewall, a server whose queue
// is full) is given up after as long as a silent server.
static const int connectTimeoutMs = 10000;

// A map name must name a file inside maps/.
static int mapNameSafe(const char *name) {
    if (!name[0]) return 0;
    if (std::strstr(name, "..")) return 0;
    for (const char *p = name; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == '/' || c == '\\' || c < 32 || c == 127) return 0;
    }
    return 1;
}

static void closeSocket() {
    std::lock_guard<std::mutex> guard(client_socketMutex);
    net_close(conn.fd);
    conn.fd = -1;
}

static void closeCancel() {
    for (int &fd : conn.cancel) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

// What the player is told when the connection cannot be made.
static const char *connectError(int e) {
    switch (e) {
    case NET_NO_ADDRESS: return "couldn't resolve hostname.";
    case NET_TIMEOUT: return "server did not answer.";
    default: return "couldn't connect.";
    }
}

// Opens the connection to the target. 0, or 1 with the error reported.
static int openSocket(const ClientTarget &target) {
    int fd = -1;
    int e = net_connectTimed(target.host, target.port, connectTimeoutMs / timescale_factor(), &fd, conn.cancel[0]);
    if (e == NET_CLOSED) return 1;  // the client is being closed
    if (e != NET_OK) {
        client_error(connectError(e));
        return 1;
    }
    // Known before HELLO goes out: the local server tells its host's
    // connection by it (server_hostPort).
    client_ownPort = net_localPort(fd);
    std::lock_guard<std::mutex> guard(client_socketMutex);
    conn.fd = fd;
    return 0;
}

// Loads the map SERVER STATE named. 0, or 1 with the error reported.
static int loadServerMap() {
    Map *map = mapNameSafe(conn.mapname) ? map_load(conn.mapname, 0) : nullptr;
    if (!map) {
        char text[81];
        misc_format(text, "couldn't load map: %s.", conn.mapname);
        client_error(text);
        return 1;
    }
    misc_copy(conn.fingerprint, map->fingerprint);
    client_queueMap(map);  // the main thread's from here on
    return 0;
}

void client_connectAndServe() {
    const ClientTarget &target = conn.target;
    if (!client_local) {
        console_print("  client: connecting...");
        console_messagePrint(tr("Connecting..."));
    }
    if (openSocket(target)) return;

    client_sendHello();
    // A server that takes the connection and says nothing must not leave
    // the player in front of a black screen.
    if (client_receiveOne(helloTimeoutMs / timescale_factor()) || client_processServerState()) return;
    if (loadServerMap()) return;

    client_sendJoin();
    if (client_receiveOne(0) || client_processWelcome()) return;
    if (!client_local) {
        console_print("  client: connected to %s.", target.host);
        console_messagePrint(tr("Successfully connected to %s"), target.host);
    }
    client_welcomed = 1;
    client_connected = 1;

    while (!client_receiveOne(0) && !client_processPacket()) {
    }
}

// The network thread. Every way out has set client_isError (or the client is
// being closed); the connection ends with it, so the server sees us leave.
static void clientLoop() {
    client_connectAndServe();
    client_recordReset();  // a game cut short is kept as far as it went
    client_connected = 0;
    // What the senders queued last (the final SECOND, a chat line) still
    // goes out before the socket closes; later sends are dropped.
    client_writerStop();
    closeSocket();
}

// ---------------------------------------------------------------------------
// Lifecycle.

// Everything of the last game and connection back to its start.
static void resetForConnection() {
    client_lock();
    world = World{};
    game_clearEvents(game_events);
    client_view = ClientView{};
    client_connected = 0;
    client_welcomed = 0;
    client_rcCount = 0;
    client_exitConfirm = 0;
    client_cameraFollow = 0;
    client_cameraFocus = 1;
    console_messagesClear();
    client_isError = 0;
    std::memset(client_errormsg, 0, sizeof client_errormsg);
    std::memset(client_motd, 0, sizeof client_motd);
    std::memset(client_serverName, 0, sizeof client_serverName);
    client_balls = 0;
    std::memset(world.players, 0, sizeof world.players);
    client_unlock();
    {
        std::lock_guard<std::mutex> guard(client_socketMutex);
        conn.fd = -1;
    }
    net_readerReset(&conn.rd);
    client_dropReceived();
    conn.mapname[0] = 0;
    conn.fingerprint[0] = 0;
    conn.max_players = conn.count_players = 0;
    conn.oneandonly = 0;
    client_stopping = 0;
    client_replayMismatches = 0;
    client_replayChecks = 0;
    client_turnSerial = 0;
    client_gameStartSerial = -1;
    client_replayCheckReset();
    client_recordReset();
}

// Where to connect, as the settings are now: the console may change them
// while the network thread works.
static void takeTarget() {
    ClientTarget &target = conn.target;
    misc_copy(target.name, commands_name);
    if (client_local) {
        misc_copy(target.host, "127.0.0.1");
        target.port = client_localPort;
        misc_copy(target.password, client_localPassword);
    } else {
        misc_copy(target.host, commands_cl_hostname);
        target.port = commands_cl_port;
        misc_copy(target.password, commands_cl_passwd);
    }
}

int client_init() {
    console_print("Initializing client...");
    if (conn.running) client_cleanup();  // one client at a time
    // A send on a connection the server has closed must not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    resetForConnection();
    client_turnHooksOn = 1;

    takeTarget();
    // The network thread plays the chat and turn sounds: they are loaded
    // before it starts.
    for (int i = 0; i < soundTableCount; i++) *soundTable[i].handle = client_loadSound(soundTable[i].file);

    // Everything of the last connection is reset above, before the network
    // thread starts: nothing it queues while client_init finishes is undone.
    client_writerStart();
    if (pipe2(conn.cancel, O_CLOEXEC | O_NONBLOCK) != 0) conn.cancel[0] = conn.cancel[1] = -1;
    bool started = true;
    try {
        conn.thread = std::thread(clientLoop);
    } catch (const std::system_error &) {
        started = false;
    }
    if (!started) {
        closeCancel();
        client_writerStop();
        for (int i = 0; i < soundTableCount; i++) {
            client_unloadSound(*soundTable[i].handle);
            *soundTable[i].handle = nullptr;
        }
        console_print("^1FAILED!!!");
        return 1;
    }
    conn.running = 1;
    if (client_initHold) client_initHold();  // tests: the first messages arrive now

    if (client_hooks.screen) client_hooks.screen(1);
    client_keyRepeat(0);  // in the game a held key is a state, not a stream of presses
    console_print("^2DONE");
    return 0;
}

void client_cleanup() {
    if (!conn.running) return;
    conn.running = 0;
    console_print("Cleaning client...");
    // Leaving a running game on purpose: SPECTATOR, which a server ignores
    // during a game, tells it not to hold the team for a rejoin as it does
    // when a connection drops. It goes out before the socket closes.
    if (world.gameInProgress) client_spectator();
    client_connected = 0;
    // The network thread notices within one poll (or one COORDS wait step)
    // and ends; then its socket is closed.
    client_stopping = 1;
    if (conn.cancel[1] >= 0) {
        char wake = 1;
        if (write(conn.cancel[1], &wake, 1) < 0) wake = 0;  // full: the thread has been woken already
    }
    if (conn.thread.joinable()) conn.thread.join();
    client_dropReceived();  // what was still on its way is not shown
    closeCancel();
    client_writerStop();  // ended with the network thread; here for a thread that never ran
    closeSocket();
    for (int i = 0; i < soundTableCount; i++) {
        client_unloadSound(*soundTable[i].handle);
        *soundTable[i].handle = nullptr;
    }
    if (client_hooks.screen) client_hooks.screen(0);
    client_isError = 0;
    client_lock();
    if (world.map) {
        map_unload(world.map);
        world.map = nullptr;
    }
    world.doTheJob = 0;
    world.playTheJob = 0;
    world.gameInProgress = 0;
    client_unlock();
    client_turnHooksOn = 0;
    if (client_replayChecks)
        console_print("  client: %d seconds replayed, %d fields out of step.", client_replayChecks.load(),
                      client_replayMismatches.load());
    console_print("^2DONE");
    client_playingRecording = 0;  // the next game is a game again
    client_keyRepeat(1);  // the menus and the console want repeated keys
}

