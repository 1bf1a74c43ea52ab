// The game server. server_thread runs one server from start to stop (again
// after a remote-console restart): the listening socket and its accept loop,
// one serving thread per connection, the once-a-second time-out thread, the
// lobby and handshake, the flow of a game (start, turns, relay of seconds,
// the cow rule, the end), the remote console of a dedicated server and the
// status file. main calls it for `tarnwick dedicated`; the menus start it on
// a thread for hosted and practice games and wait on server_semUI.
//
// Threads and the lock: every slot, player record and game variable below is
// read and written only with `mut` held. A serving thread receives outside
// the lock and handles one message with it held, so messages are handled one
// at a time across all clients. A connection is ended from another thread by
// marking its slot closing and shutting its socket down, which wakes the
// serving thread's receive; the thread then leaves, and the accept loop joins
// it and frees the slot (nobody ever joins a thread while holding `mut`).
// A send that fails or takes too long marks its slot for dropping; the drop
// happens once the current message has been handled, so a broadcast loop
// never sees the player table change under it.
#include "server/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "console/commands.h"
#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "game/record.h"
#include "map/map.h"
#include "net/sdl_socket.h"

SDL_sem *server_semUI = nullptr;
unsigned char server_startFailed;

namespace {

struct ClientSlot {
    unsigned char used;
    unsigned char state; // 0 connected, 1 greeted, 2 joined
    int player;
    TCPsocket tcpsock;
    SDL_Thread *thread;
    NetReader rd; // the current message and bytes received after it
    char **argv;
    int argc;
    Uint32 connectTime;
    unsigned char host;
    // Ending a connection: `closing` once it has been disconnected (its
    // thread is leaving; the accept loop frees the slot after joining it),
    // `dropPending` when a send to it failed, `threadDone` when its serving
    // thread has left. `fd` is the socket's descriptor, -1 if unknown.
    unsigned char closing;
    unsigned char dropPending;
    unsigned char threadDone;
    int fd;
    unsigned sentMark; // de-duplicates sends to the one practice client
};

struct ServerPlayer {
    unsigned char used;
    char name[81];
    unsigned char ready;
    unsigned char inGame;
    Ball balls[GAME_BALLS];
    unsigned char nextBall;
    unsigned char skipTurn;
    ClientSlot *client;
};

// A send that cannot finish in this time drops its client.
const int sendTimeoutMs = 3000;
const Uint32 joinTimeoutMs = 10000;
const Uint32 turnTimeoutMs = 30000;

// Per program run.
unsigned char dedicated, practice;
std::atomic<int> rcRestart{0};

// Per server start.
TCPsocket tcpsock;
Uint16 listenPort;
SDL_Thread *tickThread;
SDL_mutex *mut;
std::atomic<int> end{0};
std::atomic<int> tickStop{0};
std::atomic<int> slotsToReap{0};
ClientSlot *clients;
int max_clients;
Map *map;
int gametype, balls, health, max_players;
unsigned char dropsPending;
unsigned sendGeneration;

// Per game (and the lobby between games).
ServerPlayer players[GAME_PLAYERS];
int count_players;
unsigned char gameInProgress;
int turn, turnBall, secondPending;
Uint32 secondTime;
long long cowTeams[GAME_PLAYERS];

} // namespace

static int processPacket(ClientSlot *slot);
static void startNextTurn();
static int saveStatusFile();
static int eraseStatusFile();

// ---------------------------------------------------------------- sockets

// SDL_net keeps the descriptor inside its socket record; the time-out and
// the wake-up of a blocked receive need it. The guess is checked against the
// peer's address before it is used.
struct SdlNetTcpRecord {
    int ready;
    int channel;
};

// Is descriptor fd the server's end of connection sock: its peer is the
// connection's peer and its own port the one the server listens on?
static int sameConnection(int fd, TCPsocket sock) {
    IPaddress *peer = SDLNet_TCP_GetPeerAddress(sock);
    if (!peer || fd < 0) return 0;
    sockaddr_in sa;
    socklen_t n = sizeof sa;
    std::memset(&sa, 0, sizeof sa);
    if (getpeername(fd, (sockaddr *)&sa, &n) != 0 || sa.sin_family != AF_INET) return 0;
    if (sa.sin_addr.s_addr != peer->host || sa.sin_port != peer->port) return 0;
    n = sizeof sa;
    if (getsockname(fd, (sockaddr *)&sa, &n) != 0 || sa.sin_family != AF_INET) return 0;
    return ntohs(sa.sin_port) == listenPort;
}

static int socketFd(TCPsocket sock) {
    int fd = ((const SdlNetTcpRecord *)sock)->channel;
    if (sameConnection(fd, sock)) return fd;
    // Another layout of the library's record: look for the descriptor.
    rlimit rl;
    int limit = getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < 65536 ? (int)rl.rlim_cur : 65536;
    for (fd = 0; fd < limit; fd++)
        if (sameConnection(fd, sock)) return fd;
    return -1;
}

// The network library listens with a queue of five pending connections; a
// burst of players joining at once would see their connections retried a
// second later. Widen the queue on the listening socket.
static void widenBacklog(TCPsocket listening, Uint16 port) {
    int fd = ((const SdlNetTcpRecord *)listening)->channel;
    sockaddr_in sa;
    socklen_t n = sizeof sa;
    std::memset(&sa, 0, sizeof sa);
    int accepting = 0;
    socklen_t an = sizeof accepting;
    if (fd < 0 || getsockname(fd, (sockaddr *)&sa, &n) != 0 || sa.sin_family != AF_INET || ntohs(sa.sin_port) != port)
        return;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &an) != 0 || !accepting) return;
    listen(fd, SOMAXCONN);
}

static void prepareSocket(ClientSlot *slot) {
    slot->fd = socketFd(slot->tcpsock);
    if (slot->fd < 0) return;
    timeval tv;
    tv.tv_sec = 1;
    tv.tv_usec = 0;
    setsockopt(slot->fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // Each message goes out in one send; don't hold the next one back.
    int one = 1;
    setsockopt(slot->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

static void wakeSlot(ClientSlot *slot) {
    if (slot->fd >= 0) shutdown(slot->fd, SHUT_RDWR);
}

// ---------------------------------------------------------------- passwords

// Compares a received password with the stored one without stopping at the
// first difference.
static int passwordsEqual(const char *given, const char *stored) {
    size_t lg = std::strlen(given), ls = std::strlen(stored);
    unsigned diff = lg != ls;
    for (size_t i = 0; i < ls; i++) diff |= (unsigned char)(i < lg ? given[i] : 0) ^ (unsigned char)stored[i];
    return diff == 0;
}

// ---------------------------------------------------------------- sending

static void sendTo(ClientSlot *c, const NetMessage *m) {
    if (!c || !c->used || c->closing || c->dropPending) return;
    if (net_sendMessage(c->tcpsock, m, sendTimeoutMs)) {
        c->dropPending = 1;
        dropsPending = 1;
        wakeSlot(c);
    }
}

// To the client of every used record but `except`; with `once` a client that
// owns several records (practice) gets the message one time only.
static void sendPlayers(const NetMessage *m, int except, int once) {
    sendGeneration++;
    for (int i = 0; i < max_players; i++) {
        if (!players[i].used || i == except) continue;
        ClientSlot *c = players[i].client;
        if (!c) continue;
        if (once) {
            if (c->sentMark == sendGeneration) continue;
            c->sentMark = sendGeneration;
        }
        sendTo(c, m);
    }
}

static void sendError(ClientSlot *slot, const char *text) {
    NetMessage m;
    net_begin(&m, "ERROR");
    net_addLine(&m, text);
    net_end(&m);
    sendTo(slot, &m);
}

static void sendTimeout(ClientSlot *slot) { sendError(slot, "Timeout"); }

static void sendRCWrongPass(ClientSlot *slot) {
    NetMessage m;
    net_begin(&m, "RCON WRONG PASSWORD");
    net_end(&m);
    sendTo(slot, &m);
}

// SERVER STATE: name, game type, time limit, fall damage, map, SECURED/OPEN,
// balls, health, maximum players, player count, then the present names.
static void sendServerState(ClientSlot *slot) {
    NetMessage m;
    net_begin(&m, "SERVER STATE");
    net_addLine(&m, commands_sv_name);
    net_addInt(&m, gametype);
    net_addInt(&m, commands_sv_timelimit);
    net_addInt(&m, commands_sv_fall);
    net_addLine(&m, commands_sv_map);
    net_addLine(&m, commands_sv_passwd[0] ? "SECURED" : "OPEN");
    net_addInt(&m, balls);
    net_addInt(&m, health);
    net_addInt(&m, max_players);
    net_addInt(&m, count_players);
    for (int i = 0; i < max_players; i++)
        if (players[i].used) net_addLine(&m, players[i].name);
    net_end(&m);
    sendTo(slot, &m);
}

// WELCOME: the nine message-of-the-day lines (a blank for an empty one).
static void sendWelcome(ClientSlot *slot) {
    const char *const motd[9] = {commands_sv_motd1, commands_sv_motd2, commands_sv_motd3,
                                 commands_sv_motd4, commands_sv_motd5, commands_sv_motd6,
                                 commands_sv_motd7, commands_sv_motd8, commands_sv_motd9};
    NetMessage m;
    net_begin(&m, "WELCOME");
    for (int i = 0; i < 9; i++) net_addLine(&m, motd[i]);
    net_end(&m);
    sendTo(slot, &m);
}

static void sendSpec(ClientSlot *slot) {
    NetMessage m;
    net_begin(&m, "SPEC");
    net_end(&m);
    sendTo(slot, &m);
}

// STATE: IN PROGRESS / WAITING FOR PLAYERS, then per present player: index,
// READY/UNREADY, INGAME/SPECTATOR, name. With no slot, to every player.
static void sendState(ClientSlot *slot) {
    NetMessage m;
    net_begin(&m, "STATE");
    net_addLine(&m, gameInProgress ? "IN PROGRESS" : "WAITING FOR PLAYERS");
    for (int i = 0; i < max_players; i++) {
        if (!players[i].used) continue;
        net_addInt(&m, i);
        net_addLine(&m, players[i].ready ? "READY" : "UNREADY");
        net_addLine(&m, players[i].inGame ? "INGAME" : "SPECTATOR");
        net_addLine(&m, players[i].name);
    }
    net_end(&m);
    if (slot)
        sendTo(slot, &m);
    else
        sendPlayers(&m, -1, 0);
}

// A message of a name line and one text line.
static void sendNamed(const char *name, const char *text, int except) {
    NetMessage m;
    net_begin(&m, name);
    net_addLine(&m, text);
    net_end(&m);
    sendPlayers(&m, except, 0);
}

// SAY: sender's name, text. The builder cuts the text so that the whole
// message stays within the 4096 bytes a receiver accepts.
static void sendSay(ClientSlot *slot, const char *text) {
    if (practice) return;
    NetMessage m;
    net_begin(&m, "SAY");
    net_addLine(&m, players[slot->player].name);
    net_addLine(&m, text);
    net_end(&m);
    sendPlayers(&m, -1, 0);
}

static void sendName(const char *oldName, const char *newName) {
    if (practice) return;
    NetMessage m;
    net_begin(&m, "NAME");
    net_addLine(&m, oldName);
    net_addLine(&m, newName);
    net_end(&m);
    sendPlayers(&m, -1, 0);
}

static void sendConnected(ClientSlot *slot) {
    if (practice) return;
    sendNamed("CONNECTED", players[slot->player].name, slot->player);
}

static void sendDisconnected(ClientSlot *slot) {
    if (practice) return;
    sendNamed("DISCONNECTED", players[slot->player].name, slot->player);
}

static void sendIngame(ClientSlot *slot) { sendNamed("INGAME", players[slot->player].name, -1); }
static void sendSpectator(ClientSlot *slot) { sendNamed("SPECTATOR", players[slot->player].name, -1); }
static void sendReady(ClientSlot *slot) { sendNamed("READY", players[slot->player].name, -1); }
static void sendUnready(ClientSlot *slot) { sendNamed("UNREADY", players[slot->player].name, -1); }

static void sendGameStart() {
    NetMessage m;
    net_begin(&m, "GAME START");
    net_end(&m);
    sendPlayers(&m, -1, 1);
}

static int playing(int j) { return players[j].used && players[j].inGame; }

// COORDS: team count, balls per team, then per used, in-game, ready record:
// its index and per ball health, x bits, y bits.
static void sendCoords(int teams) {
    NetMessage m;
    net_begin(&m, "COORDS");
    net_addInt(&m, teams);
    net_addInt(&m, balls);
    for (int j = 0; j < max_players; j++) {
        if (!playing(j) || !players[j].ready) continue;
        net_addInt(&m, j);
        for (int b = 0; b < balls; b++) {
            net_addInt(&m, players[j].balls[b].health);
            net_addInt(&m, record_floatBits(players[j].balls[b].x));
            net_addInt(&m, record_floatBits(players[j].balls[b].y));
        }
    }
    net_end(&m);
    sendPlayers(&m, -1, 1);
}

static void sendGameEnd(int winner) {
    if (practice) {
        if (clients[0].used) sendError(&clients[0], "Game has ended");
        return;
    }
    NetMessage m;
    net_begin(&m, "GAME END");
    net_addInt(&m, winner);
    net_end(&m);
    sendPlayers(&m, -1, 1);
}

// COW: the name of record `who` (in practice the one client owns every
// record, so the name comes from the record, not from the connection).
static void sendCow(int who) {
    NetMessage m;
    net_begin(&m, "COW");
    net_addLine(&m, players[who].name);
    net_end(&m);
    sendPlayers(&m, -1, 1);
}

// The turn player's SECOND, line by line as it came, to everybody else.
static void sendSecond(ClientSlot *slot) {
    if (practice) return;
    NetMessage m;
    net_begin(&m, slot->argv[0]);
    for (int i = 1; i < slot->argc; i++) net_addLine(&m, slot->argv[i]);
    net_end(&m);
    sendPlayers(&m, turn, 0);
}

// ---------------------------------------------------------------- connections

// Ends the slot's connection and releases its player record; the socket is
// shut down here and closed once the serving thread has left. With `mut` held.
static void disconnectClient2(ClientSlot *slot) {
    if (!slot->used || slot->closing) return;
    slot->closing = 1;
    wakeSlot(slot);
    if (slot->host && !dedicated) end = 1;
    if (slot->state == 2 && slot->player >= 0 && slot->player < GAME_PLAYERS && players[slot->player].used &&
        players[slot->player].client == slot) {
        int p = slot->player;
        if (practice) {
            // The one practice client owns every record.
            for (int i = 0; i < GAME_PLAYERS; i++)
                if (players[i].used && players[i].client == slot) {
                    std::memset(&players[i], 0, sizeof players[i]);
                    count_players--;
                }
        } else {
            console_print("  server: %s^0 (%s^0) disconnected", players[p].name, colors[p]);
            sendDisconnected(slot);
            std::memset(&players[p], 0, sizeof players[p]);
            count_players--;
            if (!gameInProgress)
                sendState(nullptr);
            else if (p == turn)
                startNextTurn();
        }
        saveStatusFile();
    }
    if (!slot->thread) slot->threadDone = 1;
    slotsToReap++;
}

// The same from another thread than the slot's own: its serving thread is
// blocked in a receive (woken by the shutdown) or waiting for `mut`.
static void disconnectClient(ClientSlot *slot) { disconnectClient2(slot); }

// Disconnects the clients whose sends failed; their departure may make more
// sends fail, hence the loop.
static void processDrops() {
    while (dropsPending) {
        dropsPending = 0;
        for (int i = 0; i < max_clients; i++)
            if (clients[i].used && clients[i].dropPending && !clients[i].closing) disconnectClient(&clients[i]);
    }
}

// Joins the serving threads that have left and frees their slots. Server
// thread only, without `mut`.
static void reap() {
    if (slotsToReap.load() == 0) return;
    SDL_mutexP(mut);
    int count = 0;
    for (int i = 0; i < max_clients; i++)
        if (clients[i].used && clients[i].closing && clients[i].threadDone) count++;
    SDL_mutexV(mut);
    if (!count) return;
    for (int i = 0; i < max_clients; i++) {
        ClientSlot *c = &clients[i];
        SDL_mutexP(mut);
        int ready = c->used && c->closing && c->threadDone;
        SDL_Thread *thread = c->thread;
        SDL_mutexV(mut);
        if (!ready) continue;
        // The thread has left its loop; nothing else touches a closing slot.
        if (thread) SDL_WaitThread(thread, nullptr);
        SDL_mutexP(mut);
        if (c->tcpsock) SDLNet_TCP_Close(c->tcpsock);
        std::memset(c, 0, sizeof *c);
        c->fd = -1;
        slotsToReap--;
        SDL_mutexV(mut);
    }
}

static int serveClient(void *data) {
    ClientSlot *slot = (ClientSlot *)data;
    for (;;) {
        int r = net_receive(slot->tcpsock, &slot->rd);
        slot->argv = slot->rd.argv;
        slot->argc = slot->rd.argc;
        SDL_mutexP(mut);
        if (slot->closing) break;
        if (r != NET_OK) {
            disconnectClient2(slot);
            processDrops();
            break;
        }
        processPacket(slot);
        processDrops();
        if (slot->closing) break;
        SDL_mutexV(mut);
    }
    slot->threadDone = 1;
    SDL_mutexV(mut);
    return 0;
}

static int tick(void *) {
    while (!tickStop.load()) {
        if (!practice) {
            SDL_mutexP(mut);
            Uint32 now = SDL_GetTicks();
            for (int i = 0; i < max_clients; i++) {
                ClientSlot *c = &clients[i];
                if (!c->used || c->closing || c->dropPending) continue;
                if (c->state < 2 && now - c->connectTime > joinTimeoutMs) {
                    sendTimeout(c);
                    disconnectClient(c);
                } else if (c->state == 2 && gameInProgress && c->player == turn && now - secondTime > turnTimeoutMs) {
                    sendTimeout(c);
                    disconnectClient(c);
                }
            }
            processDrops();
            SDL_mutexV(mut);
        }
        for (int i = 0; i < 20 && !tickStop.load(); i++) SDL_Delay(50);
    }
    return 0;
}

// ---------------------------------------------------------------- game flow

static void shuffle(int *values, int n) {
    for (int i = 0; i < n; i++) values[i] = -1;
    for (int i = 0; i < n; i++) {
        int a = std::rand() % n;
        while (values[a] != -1) a = (a + 1) % n;
        values[a] = i;
    }
}

static int alive(int j) {
    for (int b = 0; b < balls; b++)
        if (players[j].balls[b].alive) return 1;
    return 0;
}

static long long teamHealth(int j) {
    long long sum = 0;
    for (int b = 0; b < balls; b++) sum += players[j].balls[b].health;
    return sum;
}

static void sendTurn();

static void startGame(int teams) {
    gameInProgress = 1;
    int n = map->spawnCount;
    int *order = (int *)std::malloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
    if (!order) {
        console_print("  server: Could not allocate memory");
        return;
    }
    if (n > 0) shuffle(order, n);
    for (int j = 0; j < GAME_PLAYERS; j++)
        for (int b = 0; b < GAME_BALLS; b++) players[j].balls[b].alive = 0;
    int k = 0;
    for (int j = 0; j < max_players; j++) {
        if (!playing(j)) continue;
        players[j].skipTurn = 0;
        players[j].nextBall = 255;
        for (int b = 0; b < balls; b++) {
            Ball &ball = players[j].balls[b];
            ball.alive = 1;
            ball.health = health;
            if (n > 0) {
                const SpawnPoint &s = map->spawns[order[k % n]];
                ball.x = (float)s.x;
                ball.y = (float)s.y;
            }
            k++;
        }
    }
    std::free(order);
    sendGameStart();
    // The clients show the start screen meanwhile; the whole server waits.
    SDL_Delay(3000);
    sendCoords(teams);
    sendState(nullptr);
    for (int j = 0; j < GAME_PLAYERS; j++) cowTeams[j] = 0;
    for (int j = 0; j < max_players; j++)
        if (playing(j)) cowTeams[j] = (long long)balls * health;
    int first = -1;
    for (int tries = 0; tries < 1000 && first < 0; tries++) {
        int j = std::rand() % GAME_PLAYERS;
        if (playing(j)) first = j;
    }
    for (int j = 0; j < GAME_PLAYERS && first < 0; j++)
        if (playing(j)) first = j;
    if (first < 0) return;
    turn = first;
    players[turn].nextBall = (unsigned char)(players[turn].nextBall + 1);
    turnBall = 0;
    secondPending = 0;
    sendTurn();
}

static void randomizeDrop(int *x, int *y, int *kind) {
    long long w = (long long)map->areaRight - map->areaLeft + 1;
    long long h = (long long)map->areaTop - map->areaBottom + 1;
    if (w < 1 || w > 0x7fffffff) w = 1;
    if (h < 1 || h > 0x7fffffff) h = 1;
    // A map whose no-drop zones cover the whole area must not hang the server.
    for (int tries = 0; tries < 10000; tries++) {
        *x = (int)(map->areaLeft + 1 + std::rand() % w);
        *y = (int)(map->areaBottom + 1 + std::rand() % h);
        int inside = 0;
        for (int i = 0; i < map->elementCount && !inside; i++) {
            const MapElement &e = map->elements[i];
            if (e.kind == MAP_NODROP && e.x1 <= *x && *x <= e.x2 && e.y1 <= *y && *y <= e.y2) inside = 1;
        }
        if (!inside) break;
    }
    *kind = gametype == 3 ? std::rand() % 3 : std::rand() % 6;
}

// TURN to the others and GO TURN to the turn's player: turn, ball, wind and,
// except in RopeRace, drop x, drop y, drop kind.
static void sendTurn() {
    secondTime = SDL_GetTicks();
    int wind = std::rand() % 201 - 100;
    int x = 0, y = 0, kind = 0;
    if (gametype != 4) randomizeDrop(&x, &y, &kind);
    NetMessage m;
    for (int go = 0; go < 2; go++) {
        net_begin(&m, go ? "GO TURN" : "TURN");
        net_addInt(&m, turn);
        net_addInt(&m, turnBall);
        net_addInt(&m, wind);
        if (gametype != 4) {
            net_addInt(&m, x);
            net_addInt(&m, y);
            net_addInt(&m, kind);
        }
        net_end(&m);
        if (go)
            sendTo(players[turn].client, &m);
        else if (!practice)
            sendPlayers(&m, turn, 0);
    }
}

// Did the player whose turn just ended hurt the uniquely weakest of three or
// more teams, and no other team? Then COW, and he loses his next turn.
static int cow() {
    long long now[GAME_PLAYERS] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < max_players; i++)
        if (playing(i) && players[i].ready && alive(i)) now[i] = teamHealth(i);
    int n = 0, weakest = -1, tie = 0;
    for (int i = 0; i < max_players; i++) {
        if (cowTeams[i] == 0) continue;
        n++;
        if (cowTeams[i] >= 1000) continue;
        if (weakest < 0 || cowTeams[i] < cowTeams[weakest]) {
            weakest = i;
            tie = 0;
        } else if (cowTeams[i] == cowTeams[weakest]) {
            tie = 1;
        }
    }
    int result = 0;
    if (n > 2 && !tie && weakest >= 0 && weakest != turn && now[weakest] < cowTeams[weakest]) {
        int other = 0;
        for (int i = 0; i < max_players; i++)
            if (i != weakest && i != turn && cowTeams[i] != 0 && now[i] < cowTeams[i]) other = 1;
        // A player who has left is not told anything and loses nothing.
        if (!other && players[turn].used && players[turn].client) {
            sendCow(turn);
            result = 1;
        }
    }
    for (int i = 0; i < GAME_PLAYERS; i++) cowTeams[i] = now[i];
    return result;
}

static void startNextTurn() {
    int t = 0, a = 0;
    for (int j = 0; j < GAME_PLAYERS; j++)
        if (playing(j) && players[j].ready) {
            t++;
            if (alive(j)) a++;
        }
    int winner = -1, finished = 0;
    if (gametype == 4) {
        for (int j = 0; j < GAME_PLAYERS; j++) {
            if (!players[j].used) continue;
            for (int b = 0; b < GAME_BALLS; b++) {
                const Ball &ball = players[j].balls[b];
                if (ball.alive && map->areaLeft <= ball.x && ball.x <= map->areaRight && map->areaBottom <= ball.y &&
                    ball.y <= map->areaTop) {
                    winner = j;
                    finished = 1;
                }
            }
        }
    }
    if (a < 2 || finished) {
        if (a == 0) winner = -1;
        if (a == 1)
            for (int j = 0; j < GAME_PLAYERS; j++)
                if (playing(j) && players[j].ready && alive(j)) winner = j;
        for (int j = 0; j < GAME_PLAYERS; j++) players[j].ready = 0;
        gameInProgress = 0;
        sendState(nullptr);
        sendGameEnd(winner);
        return;
    }
    sendCoords(t);
    sendState(nullptr);
    if (gametype != 4) players[turn].skipTurn = (unsigned char)cow();
    // Next player: the first living team after `turn`; a team marked by the
    // cow rule is passed over once.
    int j = turn;
    for (int steps = 0; steps < 3 * GAME_PLAYERS; steps++) {
        j = (j + 1) % GAME_PLAYERS;
        if (!playing(j) || !alive(j)) continue;
        if (players[j].skipTurn) {
            players[j].skipTurn = 0;
            continue;
        }
        break;
    }
    turn = j;
    // Next ball of that team, passing over dead ones.
    ServerPlayer &p = players[turn];
    p.nextBall = (unsigned char)(p.nextBall + 1);
    if (p.nextBall > balls) p.nextBall = 0;
    for (int steps = 0; steps <= 2 * GAME_BALLS; steps++) {
        if (p.nextBall == balls) p.nextBall = 0;
        if (p.balls[p.nextBall].alive) break;
        p.nextBall = (unsigned char)(p.nextBall + 1);
    }
    turnBall = p.nextBall;
    secondPending = 0;
    sendTurn();
}

// ---------------------------------------------------------------- messages

static int is(const ClientSlot *slot, const char *name) { return std::strcmp(slot->argv[0], name) == 0; }

static int refuse(ClientSlot *slot, const char *text) {
    sendError(slot, text);
    disconnectClient2(slot);
    return 1;
}

// Names and chat reach other screens, the log and the status file line by
// line: a line feed or other control character inside one would forge lines
// there, so it travels on as a blank.
static void blankControls(char *text) {
    for (; *text; text++)
        if ((unsigned char)*text < 32 || *text == 127) *text = ' ';
}

static int handleJoin(ClientSlot *slot) {
    blankControls(slot->argv[1]);
    const char *name = slot->argv[1];
    const char *fingerprint = slot->argv[2];
    const char *protocol = slot->argv[4];
    if (std::strcmp(protocol, NET_PROTOCOL_VERSION) != 0) {
        char theirs[81];
        misc_copy(theirs, protocol);
        char text[256];
        misc_format(text, "Wrong protocol version, you use %s, server uses %s. Use Tarnwick-%s", theirs,
                    NET_PROTOCOL_VERSION, NET_PROGRAM_VERSION);
        return refuse(slot, text);
    }
    if (commands_sv_passwd[0] && slot->argc == 5) return refuse(slot, "Password requied");
    if (commands_sv_passwd[0] && slot->argc == 6 && !passwordsEqual(slot->argv[5], commands_sv_passwd))
        return refuse(slot, "Wrong password");
    if (std::strlen(name) >= 81) return refuse(slot, "Name too long");
    if (std::strlen(fingerprint) != 32 || std::strcmp(fingerprint, map->fingerprint) != 0)
        return refuse(slot, "Wrong md5 (your map differs from server's map)");
    int first = -1;
    for (int i = 0; i < max_players; i++) {
        if (players[i].used) continue;
        ServerPlayer &p = players[i];
        std::memset(&p, 0, sizeof p);
        p.used = 1;
        misc_copy(p.name, name);
        p.client = slot;
        slot->player = i;
        slot->state = 2;
        count_players++;
        if (first < 0) first = i;
        if (!practice) break;
        // Hot seat: the one practice client plays every team.
        p.inGame = 1;
        p.ready = 1;
    }
    if (first < 0) return refuse(slot, "Server full");
    sendWelcome(slot);
    sendConnected(slot);
    if (gameInProgress) {
        sendSpec(slot);
        sendState(slot);
    } else {
        sendState(nullptr);
    }
    if (practice)
        startGame(max_players);
    else
        console_print("  server: %s^0 (%s^0) connected", players[first].name, colors[first]);
    saveStatusFile();
    return slot->closing ? 1 : 0;
}

static void handleName(ClientSlot *slot) {
    if (practice) return;
    ServerPlayer &p = players[slot->player];
    char old[81];
    misc_copy(old, p.name);
    blankControls(slot->argv[1]);
    misc_copy(p.name, slot->argv[1]);
    sendName(old, p.name);
    if (!gameInProgress) sendState(nullptr);
    saveStatusFile();
}

static void handleReady(ClientSlot *slot) {
    ServerPlayer &p = players[slot->player];
    if (!p.inGame || p.ready || gameInProgress) return;
    p.ready = 1;
    sendReady(slot);
    sendState(nullptr);
    int r = 0, u = 0;
    for (int i = 0; i < GAME_PLAYERS; i++) {
        if (!players[i].used || !players[i].inGame) continue;
        if (players[i].ready)
            r++;
        else
            u++;
    }
    if (r > 1 && u == 0) startGame(r);
}

static void handleSecond(ClientSlot *slot) {
    if (!gameInProgress) return;
    int n = -1;
    if (net_readInt(slot->argv[1], &n)) return;
    // No turn lasts more than 80 seconds.
    if (n < 0 || n >= GAME_MAX_SECONDS) return;
    if (slot->player != turn || n != secondPending) return;
    secondTime = SDL_GetTicks();
    sendSecond(slot);
    secondPending++;
}

static void handleSync(ClientSlot *slot) {
    if (!gameInProgress) return;
    if (slot->player != turn && !practice) return;
    RecordSync s;
    if (record_parseSync((const char *const *)slot->argv, slot->argc, &s)) {
        console_print("  server: bad SYNC from %s^0 ignored.", players[slot->player].name);
        return;
    }
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &ball = players[p].balls[b];
            ball.health = s.health[p][b];
            ball.alive = ball.health != 0;
            ball.x = s.x[p][b];
            ball.y = s.y[p][b];
        }
    startNextTurn();
}

static int remoteConsoleAllowed(ClientSlot *slot) {
    if (!dedicated || !commands_rc_svpasswd[0] || !passwordsEqual(slot->argv[1], commands_rc_svpasswd)) {
        sendRCWrongPass(slot);
        return 0;
    }
    return 1;
}

static int hasPathEscape(const char *text) {
    return std::strchr(text, '/') || std::strchr(text, '\\') || std::strstr(text, "..");
}

// One remote-console line, run like a console line, except what a remote
// user must not do: point a file name outside the working directory, or use
// the window a dedicated server does not have.
static void runRemoteCommand(const char *line) {
    char name[41];
    size_t n = 0;
    while (line[n] && line[n] != ' ' && n < sizeof name - 1) {
        name[n] = line[n];
        n++;
    }
    name[n] = 0;
    const char *argument = line[n] == ' ' ? line + n + 1 : "";
    // The window, the console panel and the program's main loop belong to a
    // game with a window; a dedicated server has none of them.
    if (std::strcmp(name, "vd_reload") == 0 || std::strcmp(name, "quit") == 0 || std::strcmp(name, "clear") == 0) {
        console_print("  server: %s is not available on a dedicated server.", name);
        return;
    }
    if ((std::strcmp(name, "sv_statusfile") == 0 || std::strcmp(name, "sv_map") == 0) && hasPathEscape(argument)) {
        console_print("  server: remote console: %s must name a file in the server's directory.", name);
        return;
    }
    // The status file is rewritten on every join: it must not replace the configuration.
    if (std::strcmp(name, "sv_statusfile") == 0) {
        const char *slash = std::strrchr(commands_configFile, '/');
        if (std::strcmp(argument, slash ? slash + 1 : commands_configFile) == 0) {
            console_print("  server: remote console: sv_statusfile may not name the configuration file.");
            return;
        }
    }
    commands_process(line);
}

static void handleRconRestart(ClientSlot *slot) {
    if (!remoteConsoleAllowed(slot)) return;
    // The lines themselves are not logged: they may hold passwords.
    for (int i = 2; i < slot->argc; i++) runRemoteCommand(slot->argv[i]);
    rcRestart = 1;
    end = 1;
    console_print("Restarting server...");
}

static void handleRconKick(ClientSlot *slot) {
    if (!remoteConsoleAllowed(slot)) return;
    int index = -1;
    if (net_readInt(slot->argv[2], &index)) return;
    if (index < 0 || index >= GAME_PLAYERS || !players[index].used || index == slot->player) return;
    ClientSlot *c = players[index].client;
    if (c) disconnectClient(c);
}

static int processPacket(ClientSlot *slot) {
    int argc = slot->argc;
    int state = slot->state;
    if (is(slot, "HELLO") && argc == 1 && state == 0) {
        sendServerState(slot);
        if (count_players == max_players) {
            disconnectClient2(slot);
            return 1;
        }
        slot->state = 1;
    } else if (is(slot, "SCAN") && argc == 1 && state == 0) {
        sendServerState(slot);
        disconnectClient2(slot);
        return 1;
    } else if (is(slot, "JOIN") && (argc == 5 || argc == 6) && state == 1) {
        return handleJoin(slot);
    } else if (is(slot, "SAY") && argc == 2 && state == 2) {
        blankControls(slot->argv[1]);
        sendSay(slot, slot->argv[1]);
    } else if (is(slot, "NAME") && argc == 2 && state == 2) {
        handleName(slot);
    } else if (is(slot, "INGAME") && argc == 1 && state == 2) {
        ServerPlayer &p = players[slot->player];
        if (!p.inGame && !gameInProgress) {
            p.inGame = 1;
            p.ready = 0;
            sendIngame(slot);
            sendState(nullptr);
        }
    } else if (is(slot, "SPECTATOR") && argc == 1 && state == 2) {
        ServerPlayer &p = players[slot->player];
        if (p.inGame && !gameInProgress) {
            p.inGame = 0;
            p.ready = 0;
            sendSpectator(slot);
            sendState(nullptr);
        }
    } else if (is(slot, "READY") && argc == 1 && state == 2) {
        handleReady(slot);
    } else if (is(slot, "UNREADY") && argc == 1 && state == 2) {
        ServerPlayer &p = players[slot->player];
        if (p.inGame && p.ready && !gameInProgress) {
            p.ready = 0;
            sendUnready(slot);
            sendState(nullptr);
        }
    } else if (is(slot, "SECOND") && argc == RECORD_SECOND_LINES && state == 2) {
        handleSecond(slot);
    } else if (is(slot, "SYNC") && argc == RECORD_SYNC_LINES && state == 2) {
        handleSync(slot);
    } else if (is(slot, "RCON RESTART") && argc >= 2 && state == 2) {
        handleRconRestart(slot);
    } else if (is(slot, "RCON KICK") && argc == 3 && state == 2) {
        handleRconKick(slot);
    } else {
        return refuse(slot, "Protocol incompatibility");
    }
    return slot->closing ? 1 : 0;
}

// ---------------------------------------------------------------- status file

static int saveStatusFile() {
    if (!commands_sv_status) return 0;
    std::FILE *f = std::fopen(commands_sv_statusfile, "w");
    if (!f) {
        console_print("  server: failed to save status file.");
        return 1;
    }
    int type = commands_sv_gametype >= 0 && commands_sv_gametype < 5 ? commands_sv_gametype : 0;
    std::fprintf(f, "Server Name:      %s\n", commands_sv_name);
    std::fprintf(f, "Address:          %s\n", commands_sv_hostname);
    std::fprintf(f, "Port:             %d\n", commands_sv_port);
    std::fprintf(f, "Game Type:        %s\n", gametypes[type]);
    std::fprintf(f, "Map:              %s\n", commands_sv_map);
    std::fprintf(f, "Server version:   %s\n", NET_PROGRAM_VERSION);
    std::fprintf(f, "Protocol version: %s\n", NET_PROTOCOL_VERSION);
    std::fprintf(f, "Players:          %d/%d\n", count_players, max_players);
    for (int i = 0; i < max_players; i++)
        if (players[i].used) std::fprintf(f, "    %s\n", players[i].name);
    std::fclose(f);
    return 0;
}

static int eraseStatusFile() {
    if (!commands_sv_status) return 0;
    std::FILE *f = std::fopen(commands_sv_statusfile, "w");
    if (!f) {
        console_print("  server: failed to save status file.");
        return 1;
    }
    std::fprintf(f, "Server Name: %s\n", commands_sv_name);
    std::fprintf(f, "Server Offline\n");
    std::fclose(f);
    return 0;
}

// ---------------------------------------------------------------- start and stop

static int failed(const char *message) {
    if (message) console_print("%s", message);
    console_print("^1FAILED!!!");
    return 1;
}

static void releaseStart() {
    if (tcpsock) SDLNet_TCP_Close(tcpsock);
    tcpsock = nullptr;
    std::free(clients);
    clients = nullptr;
    max_clients = 0;
    map_unload(map);
    map = nullptr;
    if (mut) SDL_DestroyMutex(mut);
    mut = nullptr;
}

static int server_init() {
    console_print("Initializing server...");
    end = 0;
    tickStop = 0;
    slotsToReap = 0;
    dropsPending = 0;
    tcpsock = nullptr;
    clients = nullptr;
    max_clients = 0;
    map = nullptr;
    mut = SDL_CreateMutex();
    if (!mut) return failed("  server: Couldn't create mutex!");
    max_players = commands_sv_max_players;
    if (max_players < 1) max_players = 1;
    if (max_players > GAME_PLAYERS) max_players = GAME_PLAYERS;
    count_players = 0;
    health = commands_sv_health;
    balls = commands_sv_balls;
    if (balls < 1) balls = 1;
    if (balls > GAME_BALLS) balls = GAME_BALLS;
    map = map_load(commands_sv_map, 0);
    if (!map) {
        console_print("  server: couldn't load map: %s.", commands_sv_map);
        releaseStart();
        return failed(nullptr);
    }
    if (map->spawnCount < max_players * balls) {
        releaseStart();
        return failed("  server: There are too less spawnpoints!");
    }
    gametype = commands_sv_gametype;
    if (gametype < 0 || gametype > 4 || !map->gameTypes[gametype]) {
        releaseStart();
        return failed("  server: you can't play this game on this map!");
    }
    Uint16 port = dedicated ? (Uint16)commands_sv_port : (Uint16)NET_PORT;
    IPaddress ip;
    if (SDLNet_ResolveHost(&ip, nullptr, port) < 0) {
        releaseStart();
        return failed("  server: couldn't resolve hostname.");
    }
    tcpsock = SDLNet_TCP_Open(&ip);
    if (!tcpsock) {
        releaseStart();
        return failed("  server: couldn't open socket.");
    }
    listenPort = port;
    widenBacklog(tcpsock, port);
    console_print("  server: listening.");
    max_clients = practice ? 1 : commands_sv_max_clients;
    if (max_clients < 0) max_clients = 0;
    if (gametype == 3 || gametype == 4) balls = 1;
    clients = (ClientSlot *)std::calloc((size_t)(max_clients > 0 ? max_clients : 1), sizeof(ClientSlot));
    if (!clients) {
        releaseStart();
        return failed("  server: couldn't alloc memory.");
    }
    for (int i = 0; i < max_clients; i++) clients[i].fd = -1;
    std::memset(players, 0, sizeof players);
    gameInProgress = 0;
    turn = turnBall = secondPending = 0;
    secondTime = 0;
    for (int j = 0; j < GAME_PLAYERS; j++) cowTeams[j] = 0;
    // Once per start: nobody can reset the draws by connecting at a known second.
    std::srand((unsigned)std::time(nullptr) ^ ((unsigned)getpid() << 16) ^ SDL_GetTicks());
    tickThread = SDL_CreateThread(tick, nullptr);
    if (!tickThread) {
        releaseStart();
        return failed("  server: couldn't create thread for tick.");
    }
    console_print("^2DONE");
    saveStatusFile();
    return 0;
}

static void server_run() {
    while (!end.load()) {
        reap();
        TCPsocket sock = SDLNet_TCP_Accept(tcpsock);
        if (!sock) {
            SDL_Delay(1);
            continue;
        }
        if (!SDLNet_TCP_GetPeerAddress(sock)) {
            SDLNet_TCP_Close(sock);
            continue;
        }
        SDL_mutexP(mut);
        ClientSlot *slot = nullptr;
        for (int i = 0; i < max_clients && !slot; i++)
            if (!clients[i].used) slot = &clients[i];
        if (slot) {
            std::memset(slot, 0, sizeof *slot);
            slot->state = 0;
            slot->connectTime = SDL_GetTicks();
            slot->used = 1;
            slot->tcpsock = sock;
            slot->player = -1;
            if (!dedicated && slot == &clients[0]) slot->host = 1;
            prepareSocket(slot);
            if (slot->fd < 0) {
                // Without its descriptor the connection could never be ended from here.
                console_print("  server: couldn't set up the connection, closing socket.");
                SDLNet_TCP_Close(sock);
                std::memset(slot, 0, sizeof *slot);
                slot->fd = -1;
                SDL_mutexV(mut);
                continue;
            }
            slot->thread = SDL_CreateThread(serveClient, slot);
            if (!slot->thread) {
                console_print("  server: couldn't create thread for client.");
                disconnectClient(slot);
            }
        }
        SDL_mutexV(mut);
        if (!slot) {
            console_print("  server: no place for client, closing socket.");
            SDLNet_TCP_Close(sock);
        }
    }
}

static void server_cleanup() {
    console_print("Cleaning server...");
    tickStop = 1;
    if (tickThread) SDL_WaitThread(tickThread, nullptr);
    tickThread = nullptr;
    SDL_mutexP(mut);
    for (int i = 0; i < max_clients; i++)
        if (clients[i].used && !clients[i].closing) disconnectClient(&clients[i]);
    processDrops();
    SDL_mutexV(mut);
    // Every serving thread has been woken; wait for all of them.
    for (;;) {
        reap();
        int left = 0;
        SDL_mutexP(mut);
        for (int i = 0; i < max_clients; i++)
            if (clients[i].used) left++;
        SDL_mutexV(mut);
        if (!left) break;
        SDL_Delay(1);
    }
    releaseStart();
    eraseStatusFile();
    console_print("^2DONE");
}

// Ctrl-C or a service manager's SIGTERM stops a dedicated server the normal
// way: players are told, the status file goes offline, the config is saved.
static volatile std::sig_atomic_t stopSignal;
static void onStopSignal(int) {
    stopSignal = 1;
    end = 1;
}

int server_thread(int mode) {
    dedicated = mode == 0;
    practice = mode == 2;
    if (dedicated) {
        stopSignal = 0;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        commands_loadConfig();
    }
    do {
        rcRestart = 0;
        if (server_init()) {
            server_startFailed = 1;
            if (!dedicated && server_semUI) SDL_SemPost(server_semUI);
            return 1;
        }
        server_startFailed = 0;
        if (!dedicated && server_semUI) SDL_SemPost(server_semUI);
        server_run();
        server_cleanup();
        if (dedicated) commands_saveConfig();
    } while (rcRestart.load() && !stopSignal);
    return 0;
}
