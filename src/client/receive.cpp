// Receiving. The network thread reads one message at a time off the
// socket, splits it into lines, finds its kind in the message table (a
// message the client does not take ends the connection) and queues it; the
// main thread applies the queue to the client and world state between its
// game frames (client_applyReceived), so the World is only ever written on
// the main thread and the network thread never waits for it.
//
// The one hold: COORDS, and the table that ends a game, wait in the queue
// until the replay of a watched turn has used every received second; what
// came behind them waits too. A broken connection behind a waiting message
// is not held up by it.
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>
#include <random>
#include <thread>

#include "base/i18n.h"
#include "base/number.h"
#include "base/utf8.h"
#include "client/client.h"
#include "client/client_internal.h"
#include "console/console.h"
#include "game/misc.h"
#include "game/snapshot.h"
#include "record/record.h"
#include "map/map.h"
#include "net/messages.h"
#include "record/apply.h"
#include "record/program_world.h"

// ---------------------------------------------------------------------------
// Receiving (network thread).

// Reads what the socket has into the reader's stage, waiting at most waitMs.
// 0 nothing yet (or no room: what is staged comes first), 1 bytes staged,
// -1 the connection has ended (error reported).
static int readIntoStage(int waitMs) {
    int room = 0;
    net_readerSpace(&conn.rd, &room);
    if (room <= 0) return 0;
    int e = net_fill(conn.fd, &conn.rd, waitMs);
    if (e == NET_TIMEOUT) return 0;
    if (e != NET_OK) {
        client_error("server closed connection.");
        return -1;
    }
    return 1;
}

// Waits for more bytes. 1 when the connection has ended (error already
// reported), the wait has timed out (timeoutMs > 0; reported) or the client
// is being closed.
static int fillStage(int timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    while (!client_stopping) {
        if (timeoutMs > 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs)) {
            client_error("server did not answer.");
            return 1;
        }
        int r = readIntoStage(20);
        if (r < 0) return 1;
        if (r > 0) return 0;
    }
    return 1;
}

// One message, split into its lines (argv, argc). Bytes after it stay staged
// for the next message.
int client_receiveOne(int timeoutMs) {
    for (;;) {
        int done = 0;
        int e = net_readerNext(&conn.rd, &done);
        if (e == NET_TOO_MUCH_DATA) {
            client_error("too much data!.");
            return 1;
        }
        if (e == NET_TOO_MANY_LINES) {
            client_error("too many lines in one packet!");
            return 1;
        }
        if (done) {
            conn.argv = conn.rd.argv;
            conn.argc = conn.rd.argc;
            client_recordReceived(conn.argv, conn.argc);
            return 0;
        }
        if (fillStage(timeoutMs)) return 1;
    }
}

// ---------------------------------------------------------------------------
// The queue between the threads.

namespace {

// What the network thread hands over, in the order it came.
struct Inbound {
    enum Type { Message, Settings, MapLoaded, Error } type = Message;
    NetMsg kind = NetMsg::None;      // Message: its kind
    std::vector<std::string> lines;  // Message: all its lines; Error: the text
    bool fromServer = false;         // Error: the server's own text (ERROR)
    Map *map = nullptr;              // MapLoaded: the map, the main thread's from now on
    // Settings: what SERVER STATE said.
    char serverName[81] = "";
    int gametype = 0, timelimit = 0, fall = 0, balls = 0, health = 0;
};

std::mutex queueMutex;
std::deque<Inbound> inbound;

void push(Inbound &&e) {
    std::lock_guard<std::mutex> guard(queueMutex);
    inbound.push_back(std::move(e));
}

}  // namespace

// Network thread: the error path. The connection is over (connected goes
// to 0 first, so whoever sees the error sees the connection ended); the
// main thread shows the text when it reaches it in the queue.
static void queueError(const char *text, bool fromServer) {
    if (client_stopping) return;  // the player is leaving; nothing left to show
    client_connected = 0;
    Inbound e;
    e.type = Inbound::Error;
    e.lines.push_back(text);
    e.fromServer = fromServer;
    push(std::move(e));
}

void client_error(const char *text) { queueError(text, false); }
void client_errorServer(const char *text) { queueError(text, true); }

void client_queueMap(Map *map) {
    Inbound e;
    e.type = Inbound::MapLoaded;
    e.map = map;
    push(std::move(e));
}

void client_dropReceived() {
    std::deque<Inbound> dropped;
    {
        std::lock_guard<std::mutex> guard(queueMutex);
        dropped.swap(inbound);
    }
    for (Inbound &e : dropped)
        if (e.map) map_unload(e.map);
}

// Network thread: the current message as it is, for the main thread.
static void queueMessage(NetMsg kind) {
    Inbound e;
    e.kind = kind;
    e.lines.assign(conn.argv, conn.argv + conn.argc);
    push(std::move(e));
}

// ---------------------------------------------------------------------------
// Reading fields.

// A message's lines as the handlers read them.
struct Lines {
    const char *const *argv;
    int argc;
};

// One reader per message: lines are taken in order with bounds, numbers are
// converted with explicit ranges, and the first failure is remembered; a
// handler acts only when nothing failed.
struct Reader {
    const Lines *m;
    int next;
    int failed;
};

static const char *readLine(Reader &r) {
    if (r.next >= r.m->argc) {
        r.failed = 1;
        return "";
    }
    return r.m->argv[r.next++];
}

// A decimal integer by the one reader of received numbers (leading blanks
// skipped, anything after the digits ignored), which must lie in lo..hi.
static int readInt(Reader &r, long long lo, long long hi) {
    const char *s = readLine(r);
    if (r.failed) return 0;
    int v = 0;
    if (number_parse(s, lo, hi, &v)) {
        r.failed = 1;
        return 0;
    }
    return v;
}

// ---------------------------------------------------------------------------
// The network thread's side of each message.

// The kind of the current message, if the client takes it in `state`
// (NET_CLIENT_...), else None.
static NetMsg kindIn(int state) {
    NetMsg kind = net_messageFind(NET_TO_CLIENT, conn.argv[0], conn.argc);
    return net_messageValidIn(kind, state) ? kind : NetMsg::None;
}

int client_processServerState() {
    NetMsg kind = kindIn(NET_CLIENT_GREETING);
    if (kind == NetMsg::Error) {
        client_errorServer(conn.argv[1]);
        return 1;
    }
    if (kind != NetMsg::ServerState) {
        client_error("Protocol incompability.");
        return 1;
    }
    // SERVER STATE: name; game type 0..4; time limit 5..60; fall 0..1; map
    // name; "SECURED"/"OPEN"; balls per team; health; maximum players;
    // player count; then the names of the present players (not read).
    Lines m{conn.argv, conn.argc};
    Reader r{&m, 1, 0};
    Inbound e;
    e.type = Inbound::Settings;
    misc_copy(e.serverName, readLine(r));
    e.gametype = readInt(r, 0, 4);
    e.timelimit = readInt(r, 5, 60);
    e.fall = readInt(r, 0, 1);
    const char *map = readLine(r);
    readLine(r);
    e.balls = readInt(r, 1, GAME_BALLS);  // indexes the balls of a team
    e.health = readInt(r, INT_MIN, INT_MAX);
    int maxPlayers = readInt(r, INT_MIN, INT_MAX);
    int countPlayers = readInt(r, INT_MIN, INT_MAX);
    if (r.failed) {
        client_error("Protocol incompability.");
        return 1;
    }
    misc_copy(conn.mapname, map);
    conn.max_players = maxPlayers;
    conn.count_players = countPlayers;
    push(std::move(e));
    if (countPlayers >= maxPlayers) {
        client_error("Server full.");
        return 1;
    }
    return 0;
}

int client_processWelcome() {
    NetMsg kind = kindIn(NET_CLIENT_JOINING);
    if (kind == NetMsg::Welcome) {
        queueMessage(kind);
        return 0;
    }
    if (kind == NetMsg::Error) {
        client_errorServer(conn.argv[1]);
        return 1;
    }
    client_error("Protocol incompability.");
    return 1;
}

int client_processPacket() {
    NetMsg kind = kindIn(NET_CLIENT_JOINED);
    if (kind == NetMsg::None) {
        client_error("Protocol incompability.");
        return 1;
    }
    if (kind == NetMsg::Error) {
        client_errorServer(conn.argv[1]);
        return 1;
    }
    queueMessage(kind);
    return 0;
}

// ---------------------------------------------------------------------------
// The main thread's side: applying each message.

static void applyWelcome(const Lines &m) {
    std::memset(client_motd, 0, sizeof client_motd);
    for (int i = 0; i < CLIENT_MOTD_LINES; i++) misc_copy(client_motd[i], m.argv[1 + i]);
}

// SAY: the chat line, and on screen cut after 70 characters into two lines.
static void handleSay(const char *name, const char *text) {
    client_playSound(client_sndChat);
    console_print("%s^0: ^2%s", name, text);
    if (std::strlen(name) + std::strlen(text) + 2 > 70) {
        char line[200];
        misc_format(line, "%s^0: ^2%s", name, text);
        char first[71];
        utf8_copy(first, line);  // never inside a letter
        console_messagePrint("%s", first);
        console_messagePrint("     ^2%s", line + std::strlen(first));
    } else {
        console_messagePrint("%s^0: ^2%s", name, text);
    }
}

// A watched turn may still be replaying: it uses every received second
// before the balls move or the game ends (not while no game runs: then the
// replay never advances).
static bool replayBehind() {
    return world.playTheJob && world.gameInProgress && world.frame.load() != world.secondsRecieved.load() * 50;
}

// Does this message wait for the replay? COORDS that will be applied, and
// the table that ends a game (it comes before GAME END: the last turn is
// seen to its end first, as every turn before it).
static bool waitsForReplay(const Inbound &e, const Lines &m) {
    if (e.type != Inbound::Message) return false;
    if (e.kind == NetMsg::Coords) {
        RecordCoords coords;
        return record_readCoords(m.argv, m.argc, &coords) == 0;
    }
    return e.kind == NetMsg::State && std::strcmp(m.argv[1], "WAITING FOR PLAYERS") == 0;
}

// STATE: the whole table of players.
static void handleState(const Lines &m) {
    RecordState state;
    record_readState(m.argv, m.argc, &state);
    record_applyState(world, state);
}

// The pictures' facing at a game's start: each client draws its own, from a
// generator of its own (no generator shared across threads).
static std::minstd_rand facingRandom(std::random_device{}());

static void handleGameStart() {
    record_applyGameStart(world);
    // Only the drawing uses this until the balls move; each client draws its own.
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++)
            world.players[p].balls[b].facingRight = (unsigned char)(facingRandom() % 2);
    client_gameStartSerial = client_turnSerial.load();
    conn.oneandonly = world.gametype == 4 ? 1 : 0;
    console_messagePrint(tr("All players are ready. ^2Game is starting!"));
}

static void handleGameEnd(const Lines &m) {
    Reader r{&m, 1, 0};
    int winner = readInt(r, INT_MIN, INT_MAX);
    if (r.failed) winner = -1;
    record_applyGameEnd(world);
    if (winner >= 0 && winner < GAME_PLAYERS) {
        char name[81];
        misc_copy(name, world.players[winner].name);
        console_print(tr("%s ^0has won the game!"), name);
        console_messagePrint(tr("%s ^0has won the game!"), name);
    } else {
        console_print(tr("The game was drawn."));
        console_messagePrint(tr("The game was drawn."));
    }
}

// COORDS: team count k (1..6); balls per team b (1..4); per team: player
// index, then per ball: health, x bits, y bits.
static void handleCoords(const Lines &m) {
    RecordCoords coords;
    if (record_readCoords(m.argv, m.argc, &coords)) return;
    record_applyCoords(world, coords);
}

// TURN / GO TURN: player index (0..5, a used record); ball 0..3; wind
// -100..100; and, except in RopeRace, drop x, drop y, drop kind 0..5.
static void handleTurn(const Lines &m, int own) {
    if (record_applyTurn(world, m.argv, m.argc)) return;
    const int turn = world.turn;
    char name[81];
    misc_copy(name, world.players[turn].name);
    int aliveCount = 0;
    for (int i = 0; i < GAME_BALLS; i++) aliveCount += world.players[turn].balls[i].alive ? 1 : 0;
    // The frame and the counters first: the mode flag lets the replay start.
    if (own) {
        world.frame = 0;
        world.prepare = 1;
        world.doTheJob = 1;
    } else {
        world.frame = 0;
        world.secondsRecieved = 0;
        client_lag = 0;
        world.playTheJob = 1;
    }
    // A watched turn opens on the crate; the own countdown on the own ball
    // (Shift looks at the crate).
    if (world.gametype != 4) client_cameraFocus = own ? 1 : 2;
    client_turnSerial++;
    if (own) {
        console_messagePrint(tr("^4It's your turn!"));
        if (aliveCount == 1 && !conn.oneandonly) {
            client_playSound(client_sndOneAndOnly);
            conn.oneandonly = 1;
        }
    } else {
        console_messagePrint(tr("%s^0 is taking their turn..."), name);
    }
}

// A client that joined during a turn (a latecomer, a player back after a
// drop) has seen no TURN: it replays nothing until the next one, and COORDS
// comes only at the turn's end. Each relayed second's snapshot is the game
// as it stands, so it is shown as it arrives, the turn's clock with it.
// Whatever it sets is set again by the COORDS and TURN that follow (the
// snapshot's speeds and rope swing are what every watcher starts the next
// turn from).
static void showJoinedSecond(const RecordSecond &second) {
    game_applySnapshot(world, second.rec);
    for (Player &p : world.players)
        for (Ball &b : p.balls) b.alive = b.health != 0 ? 1 : 0;  // as COORDS has it
    world.frame = (second.n + 1) * 50;
}

static void handleSecond(const Lines &m) {
    Reader r{&m, 1, 0};
    int n = readInt(r, 0, GAME_MAX_SECONDS - 1);
    if (r.failed) return;
    static RecordSecond second;
    if (world.gameInProgress && !world.playTheJob && !world.doTheJob) {
        if (!record_parseSecond(m.argv, m.argc, &second)) showJoinedSecond(second);
        return;
    }
    // The first second of a watched turn brings the camera back to the ball.
    if (n == 0) client_cameraFocus = 1;
    if (n == world.secondsRecieved.load() && !record_parseSecond(m.argv, m.argc, &second))
        record_storeSecond(world, &second);
}

static void applyMessage(NetMsg kind, const Lines &m) {
    const char *const *argv = m.argv;
    switch (kind) {
    case NetMsg::Welcome: applyWelcome(m); break;
    case NetMsg::Cow:
        client_playSound(client_sndCow);
        console_messagePrint(tr("COW! %s^0 will lose their next turn!"), argv[1]);
        break;
    case NetMsg::Said: handleSay(argv[1], argv[2]); break;
    case NetMsg::Renamed:
        console_print(tr("%s^0 renamed to %s"), argv[1], argv[2]);
        console_messagePrint(tr("%s^0 renamed to %s"), argv[1], argv[2]);
        break;
    case NetMsg::Connected:
        console_print(tr("%s^0 connected"), argv[1]);
        console_messagePrint(tr("%s^0 connected"), argv[1]);
        break;
    case NetMsg::Disconnected:
        console_print(tr("%s^0 disconnected"), argv[1]);
        console_messagePrint(tr("%s^0 disconnected"), argv[1]);
        break;
    case NetMsg::WentReady: console_messagePrint(tr("%s^0 is ready!"), argv[1]); break;
    case NetMsg::WentUnready: console_messagePrint(tr("%s^0 is not ready!"), argv[1]); break;
    case NetMsg::WentIngame: console_messagePrint(tr("%s^0 joined the game"), argv[1]); break;
    case NetMsg::WentSpectator: console_messagePrint(tr("%s^0 joined spectators"), argv[1]); break;
    case NetMsg::Spec:
        console_print(tr("^1There is a game in progress. Please wait for next turn..."));
        console_messagePrint(tr("^1There is a game in progress. Please wait for next turn..."));
        break;
    case NetMsg::State: handleState(m); break;
    case NetMsg::GameStart: handleGameStart(); break;
    case NetMsg::GameEnd: handleGameEnd(m); break;
    case NetMsg::Coords: handleCoords(m); break;
    case NetMsg::Turn: handleTurn(m, 0); break;
    case NetMsg::GoTurn: handleTurn(m, 1); break;
    case NetMsg::Relayed: handleSecond(m); break;
    case NetMsg::RconWrongPassword: console_print(tr("Remote console password is incorrect!")); break;
    default: break;  // the network thread queues only what the client takes
    }
}

static void apply(Inbound &e) {
    switch (e.type) {
    case Inbound::Settings:
        misc_copy(client_serverName, e.serverName);
        world.gametype = e.gametype;
        world.timelimit = e.timelimit;
        world.fall = e.fall;
        client_balls = e.balls;
        world.health = e.health;
        break;
    case Inbound::MapLoaded:
        if (world.map) map_unload(world.map);
        world.map = e.map;
        e.map = nullptr;
        break;
    case Inbound::Error:
        console_print(e.fromServer ? "  client: server said: %s" : "  client: %s", e.lines[0].c_str());
        misc_copy(client_errormsg, e.lines[0].c_str());
        client_isError = 1;
        break;
    case Inbound::Message: {
        std::vector<const char *> argv;
        for (const std::string &l : e.lines) argv.push_back(l.c_str());
        applyMessage(e.kind, Lines{argv.data(), (int)argv.size()});
        break;
    }
    }
}

int client_receivedPending() {
    std::lock_guard<std::mutex> guard(queueMutex);
    return (int)inbound.size();
}

void client_applyReceived() {
    client_lock();
    for (;;) {
        Inbound e;
        {
            std::lock_guard<std::mutex> guard(queueMutex);
            if (inbound.empty() || client_stopping) break;
            Inbound &front = inbound.front();
            std::vector<const char *> argv;
            for (const std::string &l : front.lines) argv.push_back(l.c_str());
            if (waitsForReplay(front, Lines{argv.data(), (int)argv.size()})) {
                if (replayBehind()) {
                    // The connection broke meanwhile: what waits is never
                    // applied, the error is shown. (A server's ERROR waits
                    // its turn: the replay goes on to its end, as it would
                    // before the practice's end is shown.)
                    bool ended = false;
                    for (const Inbound &later : inbound)
                        ended = ended || (later.type == Inbound::Error && !later.fromServer);
                    if (!ended) break;
                    inbound.pop_front();
                    continue;
                }
                world.playTheJob = 0;  // the watched turn has been seen to its end
            }
            e = std::move(front);
            inbound.pop_front();
        }
        apply(e);
    }
    client_unlock();
}
