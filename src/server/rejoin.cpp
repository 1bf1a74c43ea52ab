// Rejoining after a dropped connection. When the connection of a player
// whose team is still in a running game fails (closed, reset, silent; a
// kick, a refused message or the server's stop is no failure), his record
// keeps the team for sv_rejoin seconds. A crash and a player who closes the
// game look the same on the socket; this game's client sends SPECTATOR
// (which servers ignore during a game) before it closes, and such a leave
// is not held; a client that closes without it is held like a drop. The others
// are told in a chat line, his turns are passed over, and the game does not
// end for his absence alone. A JOIN from the same address with the same name
// within that time takes the record back (JOIN in lobby.cpp); after it the
// team leaves as any player leaves. The disconnection (connections.cpp), the
// time-out thread, the turn order (flow.cpp) and the remote kick call in
// here, always with the server lock held.
#include <cstring>

#include "console/console.h"
#include "game/misc.h"
#include "server/state.h"

int rejoin_heldFor(int j, const char *host) {
    const ServerPlayer &p = sv.players[j];
    return p.used && p.held && std::strcmp(p.heldHost, host) == 0;
}

int rejoin_heldFrom(const char *host) {
    int n = 0;
    for (int j = 0; j < sv.max_players; j++) n += rejoin_heldFor(j, host);
    return n;
}

int rejoin_anyHeld() {
    for (int j = 0; j < GAME_PLAYERS; j++)
        if (sv.players[j].used && sv.players[j].held) return 1;
    return 0;
}

int rejoin_find(const char *name, const char *host) {
    for (int j = 0; j < sv.max_players; j++)
        if (rejoin_heldFor(j, host) && std::strcmp(sv.players[j].name, name) == 0) return j;
    return -1;
}

// A chat line from the server itself (every client prints SAY; the server's
// name stands where a player's would).
static void announce(const char *text) {
    NetMessage m;
    net_beginMessage(&m, NetMsg::Said);
    net_addLine(&m, sv.cfg.name);
    net_addLine(&m, text);
    net_end(&m);
    sendPlayers(&m, -1, 0);
}

int rejoin_hold(ClientSlot *slot) {
    int j = slot->player;
    ServerPlayer &p = sv.players[j];
    // A server that is stopping (its host left, a restart) keeps nobody; nor
    // does a game that no longer needs the team.
    if (!slot->lost || slot->leaving || sv.cfg.rejoin <= 0 || svRun.practice || svRun.end.load() || !svGame.gameInProgress ||
        !playing(j) || !p.ready || !alive(j))
        return 0;
    p.held = 1;
    p.client = nullptr;
    p.heldSince = server_ticks();
    misc_copy(p.heldHost, slot->peerHost);
    console_print("  server: %s^0 (%s^0) lost the connection; the team waits %d s for a rejoin.", p.name, colors[j],
                  sv.cfg.rejoin);
    // Short, so that with the server's name it mostly fits one message line.
    char text[200];
    misc_format(text, "%s^2 lost the connection: %d s left to rejoin.", p.name, sv.cfg.rejoin);
    announce(text);
    // His turn passes at once; the start pause has no turn yet.
    if (j == svGame.turn && !svGame.startPending && !svGame.turnWaiting) startNextTurn();
    return 1;
}

int rejoin_takeBack(ClientSlot *slot, int j) {
    ServerPlayer &p = sv.players[j];
    p.held = 0;
    p.client = slot;
    slot->player = j;
    slot->state = 2;
    console_print("  server: %s^0 (%s^0) rejoined", p.name, colors[j]);
    // What a spectator joining the game gets: the balls come with the
    // running turn's next relayed SECOND (or the next COORDS), and GO TURN
    // when the team's turn comes round.
    sendWelcome(slot);
    sendConnected(slot);
    sendSpec(slot);
    sendState(slot);
    resumeTurns();
    saveStatusFile();
    return slot->closing ? 1 : 0;
}

void rejoin_release(int j) {
    ServerPlayer &p = sv.players[j];
    if (!p.used || !p.held) return;
    console_print("  server: %s^0 (%s^0) disconnected", p.name, colors[j]);
    sendDisconnectedPlayer(j);
    std::memset(&p, 0, sizeof p);
    sv.count_players--;
    if (!svGame.gameInProgress)
        sendState(nullptr);
    else
        resumeTurns();  // the teams left may be over, or able to go on
    saveStatusFile();
}

void rejoin_releaseAll() {
    for (int j = 0; j < GAME_PLAYERS; j++) rejoin_release(j);
}

void rejoin_expire() {
    uint32_t now = server_ticks();
    uint32_t wait = (uint32_t)sv.cfg.rejoin * 1000u;
    for (int j = 0; j < GAME_PLAYERS; j++) {
        const ServerPlayer &p = sv.players[j];
        if (p.used && p.held && now - p.heldSince >= wait) rejoin_release(j);
    }
}
