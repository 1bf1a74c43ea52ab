// The game client. client_init (called by the menus) resets the client,
// starts the network thread clientLoop and loads the game's pictures and
// sounds; client_cleanup (Return at the exit question, any key after an
// error, program exit) ends it all. The network thread connects, greets the
// server, loads its map, joins and then handles every server message,
// writing the client and world state that the main thread's turn driver and
// drawing read. The main thread sends the lobby and chat messages, the turn
// records of its own turns (SECOND, SYNC) and the remote-console requests on
// the same connection.
//
// Hand-over between the threads: every message is parsed without the lock,
// then applied under client_lock; the main loop may hold the same lock around
// one game step and its drawing. The mode flags, game_frame and
// client_secondsRecieved are atomics, and a received second is counted only
// after it has been stored. COORDS waits (unlocked, 1 ms at a time) until
// the replay has used every received second before it moves the balls.
#include "client/client.h"

#include <SDL/SDL.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <mutex>

#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "game/record.h"
#include "map/map.h"
#include "render/textures.h"
#include "net/socket.h"
#include "shell/audio.h"
#include "shell/input.h"
#include "ui/ui.h"

// ---------------------------------------------------------------------------
// Globals of the client.

unsigned char client_local;
std::atomic<unsigned char> client_connected;
std::atomic<int> client_isError;
char client_errormsg[81];
char client_serverName[81];
int client_balls;
char client_motd[CLIENT_MOTD_LINES][81];
unsigned char client_exitConfirm;
int client_cameraFollow;
char client_rcBuf[CLIENT_RC_QUEUE][81];
int client_rcCount;

int client_texArrow;
int client_texZookaLabel, client_texGrenadeLabel, client_texDynamiteLabel;
int client_texClusterLabel, client_texKillerBeeLabel, client_texHamstersLabel;
int client_texUp, client_texDown, client_texLeft, client_texRight;
int client_texRopeShoot;
int client_texLag;
int client_texZooka, client_texGrenade, client_texDynamite, client_texCluster, client_texCluster2;
int client_texHamster, client_texKillerBee;
int client_texBall0, client_texBall1, client_texBall2, client_texBall3, client_texBall4, client_texBall5;
int client_texBox;
int client_texBack;
int *const client_texBalls[GAME_PLAYERS] = {&client_texBall0, &client_texBall1, &client_texBall2,
                                            &client_texBall3, &client_texBall4, &client_texBall5};

std::atomic<int> client_replayMismatches;
std::atomic<int> client_replayChecks;

// ---------------------------------------------------------------------------
// Pictures and sounds, in their load order.

enum { TEX_RGB, TEX_ALPHA, TEX_MASKED };

struct TextureRow {
    int *handle;
    int loader;
    const char *file;
    const char *mask;
};

static const TextureRow textureTable[] = {
    {&client_texArrow, TEX_ALPHA, "graphics/game/arrow.bmp", nullptr},
    {&client_texZookaLabel, TEX_RGB, "graphics/game/zooka.bmp", nullptr},
    {&client_texGrenadeLabel, TEX_RGB, "graphics/game/grenade.bmp", nullptr},
    {&client_texDynamiteLabel, TEX_RGB, "graphics/game/dynamite.bmp", nullptr},
    {&client_texClusterLabel, TEX_RGB, "graphics/game/cluster.bmp", nullptr},
    {&client_texKillerBeeLabel, TEX_RGB, "graphics/game/killerbee.bmp", nullptr},
    {&client_texHamstersLabel, TEX_RGB, "graphics/game/hamsters.bmp", nullptr},
    {&client_texUp, TEX_RGB, "graphics/game/up.bmp", nullptr},
    {&client_texDown, TEX_RGB, "graphics/game/down.bmp", nullptr},
    {&client_texLeft, TEX_RGB, "graphics/game/left.bmp", nullptr},
    {&client_texRight, TEX_RGB, "graphics/game/right.bmp", nullptr},
    {&client_texRopeShoot, TEX_RGB, "graphics/game/ropeshoot.bmp", nullptr},
    {&client_texLag, TEX_RGB, "graphics/game/lag.bmp", nullptr},
    {&client_texZooka, TEX_MASKED, "graphics/game/weapons/zooka.bmp", "graphics/game/weapons/zooka_.bmp"},
    {&client_texGrenade, TEX_MASKED, "graphics/game/weapons/grenade.bmp", "graphics/game/weapons/grenade_.bmp"},
    {&client_texDynamite, TEX_MASKED, "graphics/game/weapons/dynamite.bmp", "graphics/game/weapons/dynamite_.bmp"},
    {&client_texCluster, TEX_MASKED, "graphics/game/weapons/cluster.bmp", "graphics/game/weapons/cluster_.bmp"},
    {&client_texCluster2, TEX_MASKED, "graphics/game/weapons/cluster2.bmp", "graphics/game/weapons/cluster2_.bmp"},
    {&client_texHamster, TEX_MASKED, "graphics/game/weapons/hamster.bmp", "graphics/game/weapons/hamster_.bmp"},
    {&client_texKillerBee, TEX_MASKED, "graphics/game/weapons/killerbee.bmp", "graphics/game/weapons/killerbee_.bmp"},
    {&client_texBall0, TEX_MASKED, "graphics/game/balls/ball0.bmp", "graphics/game/balls/ball_.bmp"},
    {&client_texBall1, TEX_MASKED, "graphics/game/balls/ball1.bmp", "graphics/game/balls/ball_.bmp"},
    {&client_texBall2, TEX_MASKED, "graphics/game/balls/ball2.bmp", "graphics/game/balls/ball_.bmp"},
    {&client_texBall3, TEX_MASKED, "graphics/game/balls/ball3.bmp", "graphics/game/balls/ball_.bmp"},
    {&client_texBall4, TEX_MASKED, "graphics/game/balls/ball4.bmp", "graphics/game/balls/ball_.bmp"},
    {&client_texBall5, TEX_MASKED, "graphics/game/balls/ball5.bmp", "graphics/game/balls/ball_.bmp"},
    {&client_texBox, TEX_MASKED, "graphics/game/box.bmp", "graphics/game/box_.bmp"},
    {&client_texBack, TEX_RGB, "graphics/game/world/back.bmp", nullptr},
};
static const int textureTableCount = (int)(sizeof textureTable / sizeof textureTable[0]);
static_assert(sizeof textureTable / sizeof textureTable[0] == CLIENT_TEXTURES, "one row per texture handle");

static Mix_Chunk *sndChat, *sndCow, *sndOneAndOnly;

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
    {&client_sndWater, "sounds/water.wav"},         {&sndChat, "sounds/chat.wav"},
    {&sndCow, "sounds/moo.wav"},                    {&sndOneAndOnly, "sounds/oneandonly.wav"},
};
static const int soundTableCount = (int)(sizeof soundTable / sizeof soundTable[0]);

// ---------------------------------------------------------------------------
// Connection state, one set per client_init.

struct Connection {
    SDL_Thread *thread;
    int fd = -1;  // the connection, -1 when none
    // The current message; argv points into the reader until the next one is read.
    NetReader rd;
    char **argv;
    int argc;
    char mapname[81];
    int max_players, count_players;
    unsigned char oneandonly;
    unsigned char running;  // between client_init and client_cleanup
};
static Connection conn;

static std::atomic<int> stopping;   // client_cleanup asks the network thread to end
// client_lock. The main thread may take it more than once (client_cleanup
// from inside a locked step); the network thread only ever waits for it in
// short tries, so that a client being closed never waits on itself.
static std::recursive_timed_mutex stateMutex;
static std::mutex socketMutex;      // sends, and closing the socket

void client_lock() { stateMutex.lock(); }
void client_unlock() { stateMutex.unlock(); }

// The network thread's way in: false when the client is being closed.
static bool netLock() {
    while (!stateMutex.try_lock_for(std::chrono::milliseconds(5)))
        if (stopping) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Errors.

static void error(const char *text) {
    if (stopping) return;  // the player is leaving; nothing left to show
    console_print("  client: %s", text);
    misc_copy(client_errormsg, text);
    client_isError = 1;
}

static void errorSrv(const char *text) {
    if (stopping) return;
    console_print("  client: server said: %s", text);
    misc_copy(client_errormsg, text);
    client_isError = 1;
}

// ---------------------------------------------------------------------------
// Sending. Every message is built in one zeroed buffer, one line at a time,
// and handed to the socket in one call.

// The wire module's builder: an empty text travels as a blank and the
// message never outgrows 4096 bytes. What the player typed is one line:
// CR and LF inside it travel as blanks.
typedef NetMessage Message;

static void msgStart(Message &m) { net_clear(&m); }
static void msgLine(Message &m, const char *text) {
    static thread_local char line[NET_BUFFER_SIZE];
    misc_copy(line, text ? text : "");
    for (char *c = line; *c; c++)
        if (*c == '\r' || *c == '\n') *c = ' ';
    net_addLine(&m, line);
}
static void msgInt(Message &m, int value) { net_addInt(&m, value); }

// A server that stopped reading must not freeze the main thread for good.
static const int sendTimeoutMs = 5000;

static void sendRaw(const char *data, int length) {
    std::lock_guard<std::mutex> guard(socketMutex);
    if (conn.fd >= 0 && length > 0) net_send(conn.fd, data, length, sendTimeoutMs);
}

static void msgSend(Message &m) {
    net_end(&m);
    sendRaw(m.data, m.len);
}

static int canSend() { return client_connected && !client_isError; }

static void sendSimple(const char *name) {
    if (!canSend()) return;
    Message m;
    msgStart(m);
    msgLine(m, name);
    msgSend(m);
}

static void sendWithText(const char *name, const char *text) {
    if (!canSend()) return;
    char line[81];
    misc_copy(line, text);  // one line of at most 80 characters
    Message m;
    msgStart(m);
    msgLine(m, name);
    msgLine(m, line);
    msgSend(m);
}

static void sendHello() {
    if (client_isError) return;
    Message m;
    msgStart(m);
    msgLine(m, "HELLO");
    msgSend(m);
}

static void sendJoin() {
    if (client_isError) return;
    Message m;
    msgStart(m);
    msgLine(m, "JOIN");
    msgLine(m, commands_name);
    msgLine(m, client_map ? client_map->fingerprint : " ");
    msgLine(m, "0.18");
    msgLine(m, "0.12");
    if (commands_cl_passwd[0]) msgLine(m, commands_cl_passwd);
    msgSend(m);
}

void client_say(const char *text) {
    if (!text || !text[0]) return;
    sendWithText("SAY", text);
}

void client_name(const char *text) {
    if (!text || !text[0]) return;
    sendWithText("NAME", text);
}

void client_ingame() { sendSimple("INGAME"); }
void client_spectator() { sendSimple("SPECTATOR"); }
void client_ready() { sendSimple("READY"); }
void client_unready() { sendSimple("UNREADY"); }

// SECOND goes out in two writes: "SECOND", n and the 50 key lines, then the
// snapshot of the world after the second's last frame and the empty line.
void client_second(int n) {
    if (!canSend()) return;
    static char head[RECORD_BUFSIZE], body[RECORD_BUFSIZE];
    int a = record_secondHead(head, n);
    if (a < 0) return;
    TurnRecord rec;
    record_take(&rec);
    int b = record_secondSnapshot(body, &rec);
    if (b < 0) return;
    std::lock_guard<std::mutex> guard(socketMutex);
    if (conn.fd < 0) return;
    if (net_send(conn.fd, head, a, sendTimeoutMs) == 0) net_send(conn.fd, body, b, sendTimeoutMs);
}

void client_sync() {
    if (!canSend()) return;
    static char body[RECORD_BUFSIZE];
    int a = record_sync(body);
    if (a > 0) sendRaw(body, a);
}

// ---------------------------------------------------------------------------
// Remote console.

static int rcAllowed() {
    if (client_connected && !client_isError && !client_local) return 1;
    console_print("You must be connected to dedicated server to use remote console");
    return 0;
}

void client_rcQueue(const char *line) {
    if (!rcAllowed()) return;
    if (client_rcCount >= CLIENT_RC_QUEUE) {
        console_print("You can queue only 20 commands.");
        return;
    }
    misc_copy(client_rcBuf[client_rcCount], line);
    client_rcCount++;
    console_print("Job %d queued. Use rc_restart to apply changes.", client_rcCount);
}

void client_rcRestart() {
    if (!rcAllowed()) return;
    if (!commands_rc_clpasswd[0]) {
        console_print("Set your remote console password with rc_clpasswd");
        return;
    }
    Message m;
    msgStart(m);
    msgLine(m, "RCON RESTART");
    msgLine(m, commands_rc_clpasswd);
    for (int i = 0; i < client_rcCount; i++)
        if (client_rcBuf[i][0]) msgLine(m, client_rcBuf[i]);
    msgSend(m);
    client_rcCount = 0;
}

static const char *const rcColors[GAME_PLAYERS] = {"red", "blue", "green", "yellow", "magenta", "cyan"};

void client_rcKick(const char *color) {
    if (!rcAllowed()) return;
    if (!commands_rc_clpasswd[0]) {
        console_print("Set your remote console password with rc_clpasswd");
        return;
    }
    int index = -1;
    for (int i = 0; i < GAME_PLAYERS; i++)
        if (color && std::strcmp(color, rcColors[i]) == 0) index = i;
    if (index < 0) {
        console_print("No such color!");
        return;
    }
    Message m;
    msgStart(m);
    msgLine(m, "RCON KICK");
    msgLine(m, commands_rc_clpasswd);
    msgInt(m, index);
    msgSend(m);
}

// ---------------------------------------------------------------------------
// Console commands.

static int commandSay(const char *argument) {
    if (argument[0]) client_say(argument);
    return 0;
}

static int commandRcCmd(const char *argument) {
    if (!argument[0]) {
        usage("rc_cmd");
        return 0;
    }
    client_rcQueue(argument);
    return 0;
}

static int commandRcRestart(const char *) {
    client_rcRestart();
    return 0;
}

static int commandRcKick(const char *argument) {
    if (!argument[0]) {
        usage("rc_kick");
        return 0;
    }
    client_rcKick(argument);
    return 0;
}

// A new name goes to the server at once.
static void nameChanged(const char *value) { client_name(value); }

void client_registerCommands() {
    commands_register("say", commandSay);
    commands_register("rc_cmd", commandRcCmd);
    commands_register("rc_restart", commandRcRestart);
    commands_register("rc_kick", commandRcKick);
    commands_watch("name", nameChanged);
}

// ---------------------------------------------------------------------------
// Receiving (network thread).

// Waits for more bytes. 1 when the connection has ended (error already
// reported) or the client is being closed.
static int fillStage() {
    while (!stopping) {
        int e = net_fill(conn.fd, &conn.rd, 20);
        if (e == NET_TIMEOUT) continue;
        if (e != NET_OK) {
            error("server closed connection.");
            return 1;
        }
        return 0;
    }
    return 1;
}

// One message, split into its lines (argv, argc). Bytes after it stay staged
// for the next message.
static int recievePacket() {
    for (;;) {
        int done = 0;
        int e = net_readerNext(&conn.rd, &done);
        if (e == NET_TOO_MUCH_DATA) {
            error("too much data!.");
            return 1;
        }
        if (e == NET_TOO_MANY_LINES) {
            error("too many lines in one packet!");
            return 1;
        }
        if (done) {
            conn.argv = conn.rd.argv;
            conn.argc = conn.rd.argc;
            return 0;
        }
        if (fillStage()) return 1;
    }
}

// One reader per message: lines are taken in order with bounds, numbers are
// converted with explicit ranges, and the first failure is remembered; a
// handler acts only when nothing failed.
struct Reader {
    int next;
    int failed;
};

static const char *readLine(Reader &r) {
    if (r.next >= conn.argc) {
        r.failed = 1;
        return "";
    }
    return conn.argv[r.next++];
}

// A decimal integer as "%d" reads it (leading blanks skipped, anything after
// the digits ignored), which must lie in lo..hi.
static int readInt(Reader &r, long long lo, long long hi) {
    const char *s = readLine(r);
    if (r.failed) return 0;
    errno = 0;
    char *end = nullptr;
    long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE || v < lo || v > hi) {
        r.failed = 1;
        return 0;
    }
    return (int)v;
}

// A float carried as the integer of its bit pattern. Positions that are not
// numbers would poison the world, so they fail the message.
static float readFloat(Reader &r) {
    int bits = readInt(r, INT_MIN, INT_MAX);
    float f = record_bitsFloat(bits);
    if (f != f || f - f != 0.0f) r.failed = 1;
    return f;
}

static int is(const char *name, int lines) {
    return std::strcmp(conn.argv[0], name) == 0 && conn.argc == lines;
}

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

static int processServerState() {
    if (is("ERROR", 2)) {
        errorSrv(conn.argv[1]);
        return 1;
    }
    if (std::strcmp(conn.argv[0], "SERVER STATE") != 0 || conn.argc <= 10) {
        error("Protocol incompability.");
        return 1;
    }
    // SERVER STATE: name; game type 0..4; time limit 5..60; fall 0..1; map
    // name; "SECURED"/"OPEN"; balls per team; health; maximum players;
    // player count; then the names of the present players (not read).
    Reader r{1, 0};
    const char *name = readLine(r);
    int gametype = readInt(r, 0, 4);
    int timelimit = readInt(r, 5, 60);
    int fall = readInt(r, 0, 1);
    const char *map = readLine(r);
    readLine(r);
    int balls = readInt(r, 1, GAME_BALLS);  // indexes the balls of a team
    int health = readInt(r, INT_MIN, INT_MAX);
    int maxPlayers = readInt(r, INT_MIN, INT_MAX);
    int countPlayers = readInt(r, INT_MIN, INT_MAX);
    if (r.failed) {
        error("Protocol incompability.");
        return 1;
    }
    if (!netLock()) return 1;
    misc_copy(client_serverName, name);
    client_gametype = gametype;
    client_timelimit = timelimit;
    client_fall = fall;
    misc_copy(conn.mapname, map);
    client_balls = balls;
    client_health = health;
    conn.max_players = maxPlayers;
    conn.count_players = countPlayers;
    client_unlock();
    if (countPlayers >= maxPlayers) {
        error("Server full.");
        return 1;
    }
    return 0;
}

static int processWelcome() {
    if (is("WELCOME", 10)) {
        if (!netLock()) return 1;
        std::memset(client_motd, 0, sizeof client_motd);
        for (int i = 0; i < CLIENT_MOTD_LINES; i++) misc_copy(client_motd[i], conn.argv[1 + i]);
        client_unlock();
        return 0;
    }
    if (is("ERROR", 2)) {
        errorSrv(conn.argv[1]);
        return 1;
    }
    error("Protocol incompability.");
    return 1;
}

// SAY: the chat line, and on screen cut after 70 characters into two lines.
static void handleSay(const char *name, const char *text) {
    audio_play(sndChat);
    console_print("%s^0: ^2%s", name, text);
    if (std::strlen(name) + std::strlen(text) + 2 > 70) {
        char line[200];
        misc_format(line, "%s^0: ^2%s", name, text);
        char first[71];
        misc_copy(first, line);
        console_messagePrint("%s", first);
        console_messagePrint("     ^2%s", line + std::strlen(first));
    } else {
        console_messagePrint("%s^0: ^2%s", name, text);
    }
}

// STATE: "IN PROGRESS" / "WAITING FOR PLAYERS"; then per present player:
// index; "READY"/"UNREADY"; "INGAME"/"SPECTATOR"; name.
static void handleState() {
    struct Entry {
        int index;
        unsigned char ready, inGame;
        const char *name;
    } entries[GAME_PLAYERS * 4];
    int count = 0;
    Reader r{2, 0};
    while (r.next + 4 <= conn.argc && count < (int)(sizeof entries / sizeof entries[0])) {
        Reader one = r;
        int index = readInt(one, 0, GAME_PLAYERS - 1);
        if (one.failed) break;  // an index outside 0..5 ends the table
        entries[count].index = index;
        entries[count].ready = std::strcmp(readLine(one), "READY") == 0;
        entries[count].inGame = std::strcmp(readLine(one), "INGAME") == 0;
        entries[count].name = readLine(one);
        count++;
        r = one;
    }
    if (!netLock()) return;
    if (std::strcmp(conn.argv[1], "IN PROGRESS") == 0) client_gameInProgress = 1;
    if (std::strcmp(conn.argv[1], "WAITING FOR PLAYERS") == 0) client_gameInProgress = 0;
    for (int i = 0; i < GAME_PLAYERS; i++) {
        client_players[i].used = 0;
        client_players[i].ready = 0;
        client_players[i].inGame = 0;
        std::memset(client_players[i].name, 0, sizeof client_players[i].name);
    }
    for (int i = 0; i < count; i++) {
        Player &p = client_players[entries[i].index];
        p.used = 1;
        p.ready = entries[i].ready;
        p.inGame = entries[i].inGame;
        misc_copy(p.name, entries[i].name);
    }
    client_unlock();
}

static void handleGameStart() {
    if (!netLock()) return;
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            client_players[p].balls[b].alive = 0;
            // Only the drawing uses this until the balls move; each client draws its own.
            client_players[p].balls[b].facingRight = (unsigned char)(std::rand() % 2);
        }
    client_doTheJob = 0;
    client_playTheJob = 0;
    client_gameInProgress = 1;
    client_turn = -1;
    conn.oneandonly = client_gametype == 4 ? 1 : 0;
    client_unlock();
    console_messagePrint("All players are ready. ^2Game is starting!");
}

static void handleGameEnd() {
    Reader r{1, 0};
    int winner = readInt(r, INT_MIN, INT_MAX);
    if (r.failed) winner = -1;
    char name[81] = "";
    if (!netLock()) return;
    client_gameInProgress = 0;
    client_turn = -1;
    game_wind = 0;
    client_doTheJob = 0;
    client_playTheJob = 0;
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) client_players[p].balls[b].health = 0;
    game_frame = 0;
    if (winner >= 0 && winner < GAME_PLAYERS) misc_copy(name, client_players[winner].name);
    client_unlock();
    if (winner >= 0 && winner < GAME_PLAYERS)
        console_messagePrint("%s ^0has won the game!", name);
    else
        console_messagePrint("The game was drawn.");
}

// COORDS: team count k (1..6); balls per team b (1..4); per team: player
// index, then per ball: health, x bits, y bits.
static void handleCoords() {
    Reader r{1, 0};
    int k = readInt(r, 1, GAME_PLAYERS);
    int b = readInt(r, 1, GAME_BALLS);
    if (r.failed || conn.argc != 3 + k * (3 * b + 1)) return;
    struct Team {
        int index;
        int health[GAME_BALLS];
        float x[GAME_BALLS], y[GAME_BALLS];
    } teams[GAME_PLAYERS];
    int count = 0;
    for (int t = 0; t < k; t++) {
        Reader one = r;
        int index = readInt(one, 0, GAME_PLAYERS - 1);
        if (one.failed) break;  // an index outside 0..5 ends the list
        teams[t].index = index;
        for (int i = 0; i < b; i++) {
            teams[t].health[i] = readInt(one, INT_MIN, INT_MAX);
            teams[t].x[i] = readFloat(one);
            teams[t].y[i] = readFloat(one);
        }
        if (one.failed) return;
        r = one;
        count++;
    }
    // A watched turn may still be replaying: let it use every received
    // second before the balls move (not while no game runs: then the replay
    // never advances).
    if (client_playTheJob) {
        while (!stopping && client_gameInProgress && game_frame.load() != client_secondsRecieved.load() * 50)
            SDL_Delay(1);
        client_playTheJob = 0;
    }
    if (!netLock()) return;
    for (int t = 0; t < count; t++)
        for (int i = 0; i < b; i++) {
            Ball &ball = client_players[teams[t].index].balls[i];
            ball.health = teams[t].health[i];
            ball.alive = ball.health != 0 ? 1 : 0;
            ball.x = teams[t].x[i];
            ball.y = teams[t].y[i];
        }
    client_unlock();
}

// TURN / GO TURN: player index (0..5, a used record); ball 0..3; wind
// -100..100; and, except in RopeRace, drop x, drop y, drop kind 0..5.
static void handleTurn(int own) {
    Reader r{1, 0};
    int turn = readInt(r, 0, GAME_PLAYERS - 1);
    int ball = readInt(r, 0, GAME_BALLS - 1);
    int wind = readInt(r, -100, 100);
    int dropX = 0, dropY = 0, dropType = 0;
    if (conn.argc == 7) {
        if (client_gametype == 4) return;  // RopeRace has no crate
        dropX = readInt(r, INT_MIN, INT_MAX);
        dropY = readInt(r, INT_MIN, INT_MAX);
        dropType = readInt(r, 0, 5);
    }
    if (r.failed) return;
    char name[81];
    int aliveCount = 0;
    if (!netLock()) return;
    if (!client_players[turn].used) {
        client_unlock();
        return;
    }
    client_turn = turn;
    client_turnBall = ball;
    game_wind = wind;
    if (conn.argc == 7) {
        game_dropPos[0] = dropX;
        game_dropPos[1] = dropY;
        game_dropType = dropType;
    }
    misc_copy(name, client_players[turn].name);
    for (int i = 0; i < GAME_BALLS; i++) aliveCount += client_players[turn].balls[i].alive ? 1 : 0;
    // The frame and the counters first: the mode flag lets the replay start.
    if (own) {
        game_frame = 0;
        game_prepare = 1;
        client_doTheJob = 1;
    } else {
        game_frame = 0;
        client_secondsRecieved = 0;
        client_lag = 0;
        client_playTheJob = 1;
    }
    if (client_gametype != 4) client_cameraFocus = 2;
    client_unlock();
    if (own) {
        console_messagePrint("^1It's our turn! GO GO GO!");
        if (aliveCount == 1 && !conn.oneandonly) {
            audio_play(sndOneAndOnly);
            conn.oneandonly = 1;
        }
    } else {
        console_messagePrint("%s^0 is doing his turn...", name);
    }
}

static void handleSecond() {
    Reader r{1, 0};
    int n = readInt(r, 0, GAME_MAX_SECONDS - 1);
    if (r.failed) return;
    if (n == 0) client_cameraFocus = 1;
    if (n != client_secondsRecieved.load()) return;
    static RecordSecond second;
    if (record_parseSecond(conn.argv, conn.argc, &second)) return;
    if (!netLock()) return;
    record_storeSecond(&second);
    client_unlock();
}

static int processPacket() {
    const char *name = conn.argv[0];
    if (is("ERROR", 2)) {
        errorSrv(conn.argv[1]);
        return 1;
    }
    if (is("COW", 2)) {
        audio_play(sndCow);
        console_messagePrint("COW! %s^0 will loose his turn!", conn.argv[1]);
    } else if (is("SAY", 3)) {
        handleSay(conn.argv[1], conn.argv[2]);
    } else if (is("NAME", 3)) {
        console_print("%s^0 renamed to %s", conn.argv[1], conn.argv[2]);
        console_messagePrint("%s^0 renamed to %s", conn.argv[1], conn.argv[2]);
    } else if (is("CONNECTED", 2)) {
        console_print("%s^0 connected", conn.argv[1]);
        console_messagePrint("%s^0 connected", conn.argv[1]);
    } else if (is("DISCONNECTED", 2)) {
        console_print("%s^0 disconnected", conn.argv[1]);
        console_messagePrint("%s^0 disconnected", conn.argv[1]);
    } else if (is("READY", 2)) {
        console_messagePrint("%s^0 is ready!", conn.argv[1]);
    } else if (is("UNREADY", 2)) {
        console_messagePrint("%s^0 is not ready!", conn.argv[1]);
    } else if (is("INGAME", 2)) {
        console_messagePrint("%s^0 joined the game", conn.argv[1]);
    } else if (is("SPECTATOR", 2)) {
        console_messagePrint("%s^0 joined spectators", conn.argv[1]);
    } else if (is("SPEC", 1)) {
        console_print("^1There is a game in progress. Please wait for next turn...");
        console_messagePrint("^1There is a game in progress. Please wait for next turn...");
    } else if (std::strcmp(name, "STATE") == 0 && conn.argc >= 2 && (conn.argc - 2) % 4 == 0) {
        handleState();
    } else if (is("GAME START", 1)) {
        handleGameStart();
    } else if (is("GAME END", 2)) {
        handleGameEnd();
    } else if (std::strcmp(name, "COORDS") == 0) {
        handleCoords();
    } else if (is("TURN", 4) || is("TURN", 7)) {
        handleTurn(0);
    } else if (is("GO TURN", 4) || is("GO TURN", 7)) {
        handleTurn(1);
    } else if (is("SECOND", RECORD_SECOND_LINES)) {
        handleSecond();
    } else if (is("RCON WRONG PASSWORD", 1)) {
        console_print("Remote console password is incorrect!");
    } else {
        error("Protocol incompability.");
        return 1;
    }
    return 0;
}

static int receiveOne() { return recievePacket(); }

static void closeSocket() {
    std::lock_guard<std::mutex> guard(socketMutex);
    net_close(conn.fd);
    conn.fd = -1;
}

static void connectAndServe() {
    if (!client_local) {
        console_print("  client: connecting...");
        console_messagePrint("Connecting...");
    }
    const char *host = client_local ? "localhost" : commands_cl_hostname;
    int port = client_local ? 22200 : commands_cl_port;
    int fd = -1;
    int e = net_connect(host, port, &fd);
    if (e == NET_NO_ADDRESS) {
        error("couldn't resolve hostname.");
        return;
    }
    if (e != NET_OK) {
        error("couldn't connect.");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(socketMutex);
        conn.fd = fd;
    }

    sendHello();
    if (receiveOne() || processServerState()) return;

    if (!mapNameSafe(conn.mapname)) {
        char text[81];
        misc_format(text, "couldn't load map: %s.", conn.mapname);
        error(text);
        return;
    }
    Map *map = map_load(conn.mapname, 0);
    if (!map) {
        char text[81];
        misc_format(text, "couldn't load map: %s.", conn.mapname);
        error(text);
        return;
    }
    if (!netLock()) {
        map_unload(map);
        return;
    }
    client_map = map;
    client_unlock();

    sendJoin();
    if (receiveOne() || processWelcome()) return;
    if (!client_local) {
        console_print("  client: connected to %s.", commands_cl_hostname);
        console_messagePrint("Succesfully connected to %s", commands_cl_hostname);
    }
    client_connected = 1;

    while (!receiveOne() && !processPacket()) {
    }
}

// The network thread. Every way out has set client_isError (or the client is
// being closed); the connection ends with it, so the server sees us leave.
static int clientLoop(void *) {
    connectAndServe();
    client_connected = 0;
    closeSocket();
    return 0;
}

// ---------------------------------------------------------------------------
// Lifecycle.

void client_loadTextures() {
    for (int i = 0; i < textureTableCount; i++) {
        const TextureRow &t = textureTable[i];
        if (t.loader == TEX_RGB)
            *t.handle = textures_loadBMP(t.file);
        else if (t.loader == TEX_ALPHA)
            *t.handle = textures_loadBMPAlpha(t.file);
        else
            *t.handle = textures_loadBMPWithAlpha(t.file, t.mask);
    }
}

void client_unloadTextures() {
    for (int i = 0; i < textureTableCount; i++) textures_unloadBMP(textureTable[i].handle);
}

static void replayed(int n) { client_checkReplay(n); }

int client_init() {
    console_print("Initializing client...");
    if (conn.running) client_cleanup();  // one client at a time
    // A send on a connection the server has closed must not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    client_lock();
    game_resetWorld();
    client_connected = 0;
    client_rcCount = 0;
    client_exitConfirm = 0;
    client_cameraFollow = 0;
    client_cameraFocus = 1;
    console_messagesClear();
    input_mouse[0] = input_mouse[1] = 0;
    client_isError = 0;
    std::memset(client_errormsg, 0, sizeof client_errormsg);
    std::memset(client_motd, 0, sizeof client_motd);
    std::memset(client_serverName, 0, sizeof client_serverName);
    client_balls = 0;
    std::memset(client_players, 0, sizeof client_players);
    client_unlock();
    {
        std::lock_guard<std::mutex> guard(socketMutex);
        conn.fd = -1;
    }
    net_readerReset(&conn.rd);
    conn.mapname[0] = 0;
    conn.max_players = conn.count_players = 0;
    conn.oneandonly = 0;
    stopping = 0;
    client_replayMismatches = 0;
    client_replayChecks = 0;
    game_onSecond = client_second;
    game_onSync = client_sync;
    game_onReplayed = replayed;

    conn.thread = SDL_CreateThread(clientLoop, nullptr);
    if (!conn.thread) {
        console_print("^1FAILED!!!");
        return 1;
    }
    conn.running = 1;

    client_loadTextures();
    for (int i = 0; i < soundTableCount; i++) *soundTable[i].handle = audio_loadWAV(soundTable[i].file);

    client_lock();
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) client_players[p].balls[b].alive = 0;
    client_doTheJob = 0;
    client_playTheJob = 0;
    client_unlock();
    ui_clientRunning = 1;
    SDL_EnableKeyRepeat(0, 0);  // in the game a held key is a state, not a stream of presses
    console_print("^2DONE");
    return 0;
}

void client_cleanup() {
    if (!conn.running) return;
    conn.running = 0;
    console_print("Cleaning client...");
    client_connected = 0;
    // The network thread notices within one poll (or one COORDS wait step)
    // and ends; then its socket is closed.
    stopping = 1;
    if (conn.thread) {
        SDL_WaitThread(conn.thread, nullptr);
        conn.thread = nullptr;
    }
    closeSocket();
    client_unloadTextures();
    for (int i = 0; i < soundTableCount; i++) {
        audio_unloadWAV(*soundTable[i].handle);
        *soundTable[i].handle = nullptr;
    }
    ui_clientRunning = 0;
    ui_place = 0;
    client_isError = 0;
    client_lock();
    if (client_map) {
        map_unload(client_map);
        client_map = nullptr;
    }
    client_doTheJob = 0;
    client_playTheJob = 0;
    client_gameInProgress = 0;
    client_unlock();
    if (game_onSecond == client_second) game_onSecond = nullptr;
    if (game_onSync == client_sync) game_onSync = nullptr;
    if (game_onReplayed == replayed) game_onReplayed = nullptr;
    if (client_replayChecks)
        console_print("  client: %d seconds replayed, %d fields out of step.", client_replayChecks.load(),
                      client_replayMismatches.load());
    console_print("^2DONE");
    SDL_EnableKeyRepeat(500, 30);  // the menus and the console want repeated keys
}

// ---------------------------------------------------------------------------
// The game screen's keys (main thread).

void client_click(int, int) {
    if (client_isError) client_cleanup();
}

void client_keyDown(int key) {
    if (client_isError) {
        client_cleanup();
        return;
    }
    if (client_exitConfirm) {
        if (key == SDLK_RETURN)
            client_cleanup();
        else if (key == SDLK_ESCAPE)
            client_exitConfirm = 0;
        return;
    }
    if (key == SDLK_ESCAPE) client_exitConfirm = 1;
    if (key == SDLK_t) {
        console_chatterActive = 1;
        SDL_EnableKeyRepeat(500, 30);  // typing wants repeated keys
    }
    if (!client_gameInProgress) {
        if (key == SDLK_F1) client_ingame();
        if (key == SDLK_F2) client_spectator();
        if (key == SDLK_F3) client_ready();
        if (key == SDLK_F4) client_unready();
    }
    if (game_prepare != 0) game_prepare = 0;  // any key ends the countdown before the own turn
    if (game_drop && (key == SDLK_RSHIFT || key == SDLK_LSHIFT)) client_cameraFocus = 2;
}

// ---------------------------------------------------------------------------
// Replay check.

// Counts one field and remembers the first that differed, for the report.
struct Diff {
    int count;
    char first[81];
    void check(int bad, const char *what, int p, int b) {
        if (!bad) return;
        if (!count) misc_format(first, "%s %d.%d", what, p, b);
        count++;
    }
    void checkF(float a, float e, const char *what, int p, int b) {
        check(std::memcmp(&a, &e, sizeof a) != 0, what, p, b);
    }
};

int client_checkReplay(int n) {
    if (n < 0 || n >= GAME_MAX_SECONDS) return 0;
    TurnRecord now;
    record_take(&now);
    const TurnRecord &e = client_ess[n];
    Diff d{0, ""};
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            const TurnRecordBall &x = now.balls[p][b], &y = e.balls[p][b];
            d.check(x.health != y.health, "ball health", p, b);
            d.checkF(x.x, y.x, "ball x", p, b);
            d.checkF(x.y, y.y, "ball y", p, b);
            d.checkF(x.vx, y.vx, "ball vx", p, b);
            d.checkF(x.vy, y.vy, "ball vy", p, b);
        }
    for (int w = 0; w < GAME_WEAPONS; w++) {
        const TurnRecordWeapon &x = now.weapons[w], &y = e.weapons[w];
        d.check(x.active != y.active, "weapon active", w, 0);
        d.check(x.boomTime != y.boomTime, "weapon boomTime", w, 0);
        d.check(x.fuse != y.fuse, "weapon fuse", w, 0);
        d.check(x.facingRight != y.facingRight, "weapon facingRight", w, 0);
        d.checkF(x.x, y.x, "weapon x", w, 0);
        d.checkF(x.y, y.y, "weapon y", w, 0);
        d.checkF(x.vx, y.vx, "weapon vx", w, 0);
        d.checkF(x.vy, y.vy, "weapon vy", w, 0);
    }
    d.check(now.side != e.side, "side", 0, 0);
    d.checkF(now.aim, e.aim, "aim", 0, 0);
    d.check(now.rope != e.rope, "rope", 0, 0);
    d.checkF(now.ropeang, e.ropeang, "ropeang", 0, 0);
    d.checkF(now.ropelen, e.ropelen, "ropelen", 0, 0);
    d.check(now.hooked != e.hooked, "hooked", 0, 0);
    d.checkF(now.hookPos[0], e.hookPos[0], "hookPos x", 0, 0);
    d.checkF(now.hookPos[1], e.hookPos[1], "hookPos y", 0, 0);
    d.check(now.roperep != e.roperep, "roperep", 0, 0);
    d.checkF(now.omega, e.omega, "omega", 0, 0);
    d.check(now.drop != e.drop, "drop", 0, 0);
    d.check(now.walls2go != e.walls2go, "walls2go", 0, 0);
    client_replayChecks++;
    if (d.count) {
        client_replayMismatches += d.count;
        console_print("  client: replay out of step in %d fields at second %d (first: %s).", d.count, n, d.first);
    }
    return d.count;
}
