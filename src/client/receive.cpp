// Receiving (network thread): one message at a time off the socket, split
// into lines, read with bounds, and applied to the client and world state
// under the client's lock.
//
// Hand-over between the threads: every message is parsed without the lock,
// then applied under client_lock; the main loop may hold the same lock around
// one game step and its drawing. The mode flags, world.frame and
// world.secondsRecieved are atomics, and a received second is counted only
// after it has been stored. COORDS and GAME END wait (unlocked, 1 ms at a
// time, still watching the socket) until the replay has used every received
// second before they move the balls or end the game.
#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <thread>

#include "base/i18n.h"
#include "base/number.h"
#include "base/utf8.h"
#include "client/client.h"
#include "client/client_internal.h"
#include "console/console.h"
#include "game/misc.h"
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

int client_watchSocket() {
    if (client_stopping) return 1;
    return readIntoStage(1) < 0 ? 1 : 0;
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
        client_error("Protocol incompability.");
        return 1;
    }
    if (!client_netLock()) return 1;
    misc_copy(client_serverName, name);
    world.gametype = gametype;
    world.timelimit = timelimit;
    world.fall = fall;
    misc_copy(conn.mapname, map);
    client_balls = balls;
    world.health = health;
    conn.max_players = maxPlayers;
    conn.count_players = countPlayers;
    client_unlock();
    if (countPlayers >= maxPlayers) {
        client_error("Server full.");
        return 1;
    }
    return 0;
}

int client_processWelcome() {
    NetMsg kind = kindIn(NET_CLIENT_JOINING);
    if (kind == NetMsg::Welcome) {
        if (!client_netLock()) return 1;
        std::memset(client_motd, 0, sizeof client_motd);
        for (int i = 0; i < CLIENT_MOTD_LINES; i++) misc_copy(client_motd[i], conn.argv[1 + i]);
        client_unlock();
        return 0;
    }
    if (kind == NetMsg::Error) {
        client_errorServer(conn.argv[1]);
        return 1;
    }
    client_error("Protocol incompability.");
    return 1;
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

// A watched turn may still be replaying: let it use every received second
// before the balls move or the game ends (not while no game runs: then the
// replay never advances). 1 when the connection ended meanwhile.
static int waitForReplay() {
    if (!world.playTheJob) return 0;
    while (!client_stopping && world.gameInProgress && world.frame.load() != world.secondsRecieved.load() * 50) {
        // The replay may never catch up; a server that has gone must
        // still be noticed.
        if (client_watchSocket()) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    world.playTheJob = 0;
    return 0;
}

// STATE: "IN PROGRESS" / "WAITING FOR PLAYERS"; then per present player:
// index; "READY"/"UNREADY"; "INGAME"/"SPECTATOR"; name.
static int handleState() {
    // The table that ends a game comes before GAME END: the last turn is
    // seen to its end first, as every turn before it.
    if (std::strcmp(conn.argv[1], "WAITING FOR PLAYERS") == 0 && waitForReplay()) return 1;
    static RecordState state;  // network thread only
    record_readState(conn.argv, conn.argc, &state);
    if (!client_netLock()) return 0;
    record_applyState(world, state);
    client_unlock();
    return 0;
}

// The pictures' facing at a game's start: each client draws its own, from a
// generator of the network thread's own (no generator shared across threads).
static std::minstd_rand facingRandom(std::random_device{}());

static void handleGameStart() {
    if (!client_netLock()) return;
    record_applyGameStart(world);
    // Only the drawing uses this until the balls move; each client draws its own.
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++)
            world.players[p].balls[b].facingRight = (unsigned char)(facingRandom() % 2);
    client_gameStartSerial = client_turnSerial.load();
    conn.oneandonly = world.gametype == 4 ? 1 : 0;
    client_unlock();
    console_messagePrint(tr("All players are ready. ^2Game is starting!"));
}

static void handleGameEnd() {
    Reader r{1, 0};
    int winner = readInt(r, INT_MIN, INT_MAX);
    if (r.failed) winner = -1;
    char name[81] = "";
    if (!client_netLock()) return;
    record_applyGameEnd(world);
    if (winner >= 0 && winner < GAME_PLAYERS) misc_copy(name, world.players[winner].name);
    client_unlock();
    if (winner >= 0 && winner < GAME_PLAYERS) {
        console_print(tr("%s ^0has won the game!"), name);
        console_messagePrint(tr("%s ^0has won the game!"), name);
    } else {
        console_print(tr("The game was drawn."));
        console_messagePrint(tr("The game was drawn."));
    }
}

// COORDS: team count k (1..6); balls per team b (1..4); per team: player
// index, then per ball: health, x bits, y bits.
static int handleCoords() {
    RecordCoords coords;
    if (record_readCoords(conn.argv, conn.argc, &coords)) return 0;
    if (waitForReplay()) return 1;
    if (!client_netLock()) return 0;
    record_applyCoords(world, coords);
    client_unlock();
    return 0;
}

// TURN / GO TURN: player index (0..5, a used record); ball 0..3; wind
// -100..100; and, except in RopeRace, drop x, drop y, drop kind 0..5.
static void handleTurn(int own) {
    char name[81];
    int aliveCount = 0;
    if (!client_netLock()) return;
    if (record_applyTurn(world, conn.argv, conn.argc)) {
        client_unlock();
        return;
    }
    const int turn = world.turn;
    misc_copy(name, world.players[turn].name);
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
    client_unlock();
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

static void handleSecond() {
    Reader r{1, 0};
    int n = readInt(r, 0, GAME_MAX_SECONDS - 1);
    if (r.failed) return;
    static RecordSecond second;
    bool store = n == world.secondsRecieved.load() && !record_parseSecond(conn.argv, conn.argc, &second);
    if (!client_netLock()) return;
    // The first second of a watched turn brings the camera back to the ball.
    if (n == 0) client_cameraFocus = 1;
    if (store) record_storeSecond(world, &second);
    client_unlock();
}

int client_processPacket() {
    const char *const *argv = conn.argv;
    switch (kindIn(NET_CLIENT_JOINED)) {
    case NetMsg::Error:
        client_errorServer(argv[1]);
        return 1;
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
        console_print("^1There is a game in progress. Please wait for next turn...");
        console_messagePrint("^1There is a game in progress. Please wait for next turn...");
        break;
    case NetMsg::State:
        if (handleState()) return 1;
        break;
    case NetMsg::GameStart: handleGameStart(); break;
    case NetMsg::GameEnd: handleGameEnd(); break;
    case NetMsg::Coords:
        if (handleCoords()) return 1;
        break;
    case NetMsg::Turn: handleTurn(0); break;
    case NetMsg::GoTurn: handleTurn(1); break;
    case NetMsg::Relayed: handleSecond(); break;
    case NetMsg::RconWrongPassword: console_print("Remote console password is incorrect!"); break;
    default:
        client_error("Protocol incompability.");
        return 1;
    }
    return 0;
}
