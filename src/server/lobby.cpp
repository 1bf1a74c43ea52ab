// The server's handling of every message outside a running turn: the
// handshake (HELLO, SCAN, JOIN) that makes a connection a player, and the
// lobby (SAY, NAME, INGAME, SPECTATOR, READY, UNREADY). processPacket is the
// one dispatcher of received messages, called by a serving thread with the
// server lock held; turns are flow.cpp, the remote console rcon.cpp.
#include <cstring>

#include "console/console.h"
#include "game/misc.h"
#include "net/messages.h"
#include "record/record.h"
#include "server/state.h"

// Compares a received password with the stored one without stopping at the
// first difference.
int passwordsEqual(const char *given, const char *stored) {
    size_t lg = std::strlen(given), ls = std::strlen(stored);
    unsigned diff = lg != ls;
    for (size_t i = 0; i < ls; i++) diff |= (unsigned char)(i < lg ? given[i] : 0) ^ (unsigned char)stored[i];
    return diff == 0;
}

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

// JOIN: name, map fingerprint, program version, protocol version and, when
// the client has one, a password. Checked in this order; each refusal is an
// ERROR and the end of the connection.
static int handleJoin(ClientSlot *slot) {
    blankControls(slot->argv[1]);
    const char *name = slot->argv[1];
    const char *fingerprint = slot->argv[2];
    const char *protocol = slot->argv[4];
    const char *passwd = sv.cfg.passwd;
    if (std::strcmp(protocol, NET_PROTOCOL_VERSION) != 0) {
        char theirs[81];
        misc_copy(theirs, protocol);
        char text[256];
        misc_format(text, "Wrong protocol version, you use %s, server uses %s. Use Tarnwick-%s", theirs,
                    NET_PROTOCOL_VERSION, NET_PROGRAM_VERSION);
        return refuse(slot, text);
    }
    if (passwd[0] && slot->argc == 5) return refuse(slot, "Password requied");
    if (passwd[0] && slot->argc == 6) {
        // Too many wrong ones from this address lately: not even checked.
        if (guard_refused(&svRun.joinGuesses, slot->peerHost, server_ticks())) return refuse(slot, "Wrong password");
        if (!passwordsEqual(slot->argv[5], passwd)) {
            guard_wrongLogged(&svRun.joinGuesses, "join", slot->address, slot->peerHost, server_ticks());
            return refuse(slot, "Wrong password");
        }
    }
    if (std::strlen(name) >= 81) return refuse(slot, "Name too long");
    if (std::strlen(fingerprint) != 32 || std::strcmp(fingerprint, sv.map->fingerprint) != 0)
        return refuse(slot, "Wrong md5 (your map differs from server's map)");
    // His old connection died without a word and the server has not noticed
    // yet (its keep-alive takes some seconds): the same name from the same
    // address takes over at once, as if the old one had dropped.
    for (int i = 0; i < GAME_PLAYERS; i++) {
        ServerPlayer &p = sv.players[i];
        ClientSlot *old = p.used && !p.held ? p.client : nullptr;
        if (!old || old == slot || old->closing || std::strcmp(old->peerHost, slot->peerHost) != 0 ||
            std::strcmp(p.name, name) != 0)
            continue;
        console_print("  server: %s joins again from %s: his old connection is closed.", p.name, slot->address);
        old->lost = 1;
        disconnectClient2(old);
        processDrops();
        break;
    }
    // A player whose connection dropped comes back to his team.
    int held = rejoin_find(name, slot->peerHost);
    if (held >= 0) return rejoin_takeBack(slot, held);
    int first = -1;
    for (int i = 0; i < sv.max_players; i++) {
        if (sv.players[i].used) continue;
        ServerPlayer &p = sv.players[i];
        std::memset(&p, 0, sizeof p);
        p.used = 1;
        misc_copy(p.name, name);
        p.client = slot;
        slot->player = i;
        slot->state = 2;
        sv.count_players++;
        if (first < 0) first = i;
        if (!svRun.practice) break;
        // Hot seat: the one practice client plays every team.
        p.inGame = 1;
        p.ready = 1;
    }
    if (first < 0) return refuse(slot, "Server full");
    sendWelcome(slot);
    sendConnected(slot);
    if (svGame.gameInProgress) {
        sendSpec(slot);
        sendState(slot);
    } else {
        sendState(nullptr);
    }
    if (svRun.practice)
        startGame();
    else
        console_print("  server: %s^0 (%s^0) connected", sv.players[first].name, colors[first]);
    saveStatusFile();
    return slot->closing ? 1 : 0;
}

// NAME: the new name.
static void handleName(ClientSlot *slot) {
    if (svRun.practice) return;
    ServerPlayer &p = sv.players[slot->player];
    char old[81];
    misc_copy(old, p.name);
    blankControls(slot->argv[1]);
    misc_copy(p.name, slot->argv[1]);
    sendName(old, p.name);
    if (!svGame.gameInProgress) sendState(nullptr);
    saveStatusFile();
}

// Between the players and the spectators: the move unreadies him, and
// everybody hears of it.
static void moveTo(ClientSlot *slot, int inGame, void (*tell)(ClientSlot *)) {
    ServerPlayer &p = sv.players[slot->player];
    p.inGame = inGame;
    p.ready = 0;
    tell(slot);
    sendState(nullptr);
}

static void handleIngame(ClientSlot *slot) {
    ServerPlayer &p = sv.players[slot->player];
    if (p.inGame || svGame.gameInProgress) return;
    moveTo(slot, 1, sendIngame);
}

static void handleSpectator(ClientSlot *slot) {
    ServerPlayer &p = sv.players[slot->player];
    // During a game it changes nothing now; it is how a client that closes
    // the game tells a leave from a dropped connection.
    if (p.inGame && svGame.gameInProgress) slot->leaving = 1;
    if (!p.inGame || svGame.gameInProgress) return;
    moveTo(slot, 0, sendSpectator);
}

static void handleReady(ClientSlot *slot) {
    ServerPlayer &p = sv.players[slot->player];
    if (!p.inGame || p.ready || svGame.gameInProgress) return;
    p.ready = 1;
    sendReady(slot);
    sendState(nullptr);
    int r = 0, u = 0;
    for (int i = 0; i < GAME_PLAYERS; i++) {
        if (!sv.players[i].used || !sv.players[i].inGame) continue;
        if (sv.players[i].ready)
            r++;
        else
            u++;
    }
    if (r > 1 && u == 0) startGame();
}

static void handleUnready(ClientSlot *slot) {
    ServerPlayer &p = sv.players[slot->player];
    if (!p.inGame || !p.ready || svGame.gameInProgress) return;
    p.ready = 0;
    sendUnready(slot);
    sendState(nullptr);
}

static void handleHello(ClientSlot *slot) {
    sendServerState(slot);
    // The same count as SERVER STATE: a player coming back to his held team has room.
    if (sv.count_players - rejoin_heldFrom(slot->peerHost) == sv.max_players) {
        disconnectClient2(slot);
        return;
    }
    slot->state = 1;
}

static void handleScan(ClientSlot *slot) {
    sendServerState(slot);
    disconnectClient2(slot);
}

static void handleSay(ClientSlot *slot) {
    blankControls(slot->argv[1]);
    sendSay(slot, slot->argv[1]);
}

static void handleJoinMessage(ClientSlot *slot) { handleJoin(slot); }

// The handler of every kind a client sends, in the message table's order.
struct ServerHandler {
    NetMsg kind;
    void (*handle)(ClientSlot *slot);
};
static constexpr ServerHandler handlers[] = {
    {NetMsg::Hello, handleHello},
    {NetMsg::Scan, handleScan},
    {NetMsg::Join, handleJoinMessage},
    {NetMsg::Say, handleSay},
    {NetMsg::Name, handleName},
    {NetMsg::Ingame, handleIngame},
    {NetMsg::Spectator, handleSpectator},
    {NetMsg::Ready, handleReady},
    {NetMsg::Unready, handleUnready},
    {NetMsg::Second, handleSecond},
    {NetMsg::Sync, handleSync},
    {NetMsg::RconRestart, handleRconRestart},
    {NetMsg::RconKick, handleRconKick},
};
static constexpr int handlerCount = (int)(sizeof handlers / sizeof handlers[0]);

// Every kind a client may send has its handler at its own place: the kinds
// the server takes come first in the table, in this order.
static constexpr bool handlersInTableOrder() {
    for (int i = 0; i < handlerCount; i++)
        if ((int)handlers[i].kind != i) return false;
    return true;
}
static_assert(handlersInTableOrder() && handlerCount == net_messageCount(NET_TO_SERVER),
              "one handler per kind a client sends, in the message table's order");

static bool handled(NetMsg kind) { return (int)kind >= 0 && (int)kind < handlerCount; }

int processPacket(ClientSlot *slot) {
    NetMsg kind = net_messageFind(NET_TO_SERVER, slot->argv[0], slot->argc);
    // Slot states 0, 1, 2 are the table's state bits.
    if (!handled(kind) || !net_messageValidIn(kind, 1 << slot->state))
        return refuse(slot, "Protocol incompatibility");
    handlers[(int)kind].handle(slot);
    return slot->closing ? 1 : 0;
}
