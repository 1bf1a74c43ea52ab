// The server's senders: each builds one message with the wire module's
// builder and addresses it (one slot, or every player). Called with the
// server lock held by the lobby, the game flow, the remote console and the
// connection code. The wire layout of each message is given where it is built.
#include <cstring>

#include "console/commands.h"
#include "record/record.h"
#include "server/referee.h"
#include "server/state.h"

void sendTo(ClientSlot *c, const NetMessage *m) {
    if (!c || !c->used || c->closing || c->dropPending) return;
    if (queueSend(c, m->data, m->len)) {
        // Dropped once the current message has been handled, so a broadcast
        // loop never sees the player table change under it.
        c->dropPending = 1;
        sv.dropsPending = 1;
        net_shutdown(c->fd);
    }
}

// To the client of every used record but `except`; with `once` a client that
// owns several records (practice) gets the message one time only.
void sendPlayers(const NetMessage *m, int except, int once) {
    referee_flush();
    recordSent(m);  // what a watcher receives
    referee_sent(m);
    sv.sendGeneration++;
    for (int i = 0; i < sv.max_players; i++) {
        if (!sv.players[i].used || i == except) continue;
        ClientSlot *c = sv.players[i].client;
        if (!c) continue;
        if (once) {
            if (c->sentMark == sv.sendGeneration) continue;
            c->sentMark = sv.sendGeneration;
        }
        sendTo(c, m);
    }
}

// ERROR: the text.
void sendError(ClientSlot *slot, const char *text) {
    NetMessage m;
    net_beginMessage(&m, NetMsg::Error);
    net_addLine(&m, text);
    net_end(&m);
    sendTo(slot, &m);
}

void sendTimeout(ClientSlot *slot) { sendError(slot, "Timeout"); }

// RCON WRONG PASSWORD: no fields.
void sendRCWrongPass(ClientSlot *slot) {
    NetMessage m;
    net_beginMessage(&m, NetMsg::RconWrongPassword);
    net_end(&m);
    sendTo(slot, &m);
}

// SERVER STATE: name, game type, time limit, fall damage, map, SECURED/OPEN,
// balls, health, maximum players, player count, then the present names. A
// team held for a player from the slot's address is left out, so that he
// finds room to come back (none for a recording: no slot).
void buildServerState(NetMessage *mp, const ClientSlot *slot) {
    NetMessage &m = *mp;
    net_beginMessage(&m, NetMsg::ServerState);
    net_addLine(&m, sv.cfg.name);
    net_addInt(&m, sv.gametype);
    net_addInt(&m, sv.cfg.timelimit);
    net_addInt(&m, sv.cfg.fall);
    net_addLine(&m, sv.cfg.map);
    net_addLine(&m, sv.cfg.passwd[0] ? "SECURED" : "OPEN");
    net_addInt(&m, sv.balls);
    net_addInt(&m, sv.health);
    net_addInt(&m, sv.max_players);
    const char *host = slot ? slot->peerHost : nullptr;
    net_addInt(&m, sv.count_players - (host ? rejoin_heldFrom(host) : 0));
    for (int i = 0; i < sv.max_players; i++)
        if (sv.players[i].used && !(host && rejoin_heldFor(i, host))) net_addLine(&m, sv.players[i].name);
    net_end(&m);
}

void sendServerState(ClientSlot *slot) {
    NetMessage m;
    buildServerState(&m, slot);
    sendTo(slot, &m);
}

// WELCOME: the nine message-of-the-day lines (a blank for an empty one).
void buildWelcome(NetMessage *m) {
    net_beginMessage(m, NetMsg::Welcome);
    for (int i = 0; i < 9; i++) net_addLine(m, sv.cfg.motd[i]);
    net_end(m);
}

void sendWelcome(ClientSlot *slot) {
    NetMessage m;
    buildWelcome(&m);
    sendTo(slot, &m);
}

// SPEC: no fields.
void sendSpec(ClientSlot *slot) {
    NetMessage m;
    net_beginMessage(&m, NetMsg::Spec);
    net_end(&m);
    sendTo(slot, &m);
}

// STATE: IN PROGRESS / WAITING FOR PLAYERS, then per present player: index,
// READY/UNREADY, INGAME/SPECTATOR, name. With no slot, to every player.
void buildState(NetMessage *mp) {
    NetMessage &m = *mp;
    net_beginMessage(&m, NetMsg::State);
    net_addLine(&m, svGame.gameInProgress ? "IN PROGRESS" : "WAITING FOR PLAYERS");
    for (int i = 0; i < sv.max_players; i++) {
        const ServerPlayer &p = sv.players[i];
        if (!p.used) continue;
        net_addInt(&m, i);
        net_addLine(&m, p.ready ? "READY" : "UNREADY");
        net_addLine(&m, p.inGame ? "INGAME" : "SPECTATOR");
        net_addLine(&m, p.name);
    }
    net_end(&m);
}

void sendState(ClientSlot *slot) {
    NetMessage m;
    buildState(&m);
    if (slot)
        sendTo(slot, &m);
    else
        sendPlayers(&m, -1, 0);
}

// A message of a name line and one text line (CONNECTED, READY, ...: the
// player's name).
static void sendNamed(NetMsg kind, const char *text, int except) {
    NetMessage m;
    net_beginMessage(&m, kind);
    net_addLine(&m, text);
    net_end(&m);
    sendPlayers(&m, except, 0);
}

// SAY: sender's name, text. The builder cuts the text so that the whole
// message stays within the 4096 bytes a receiver accepts.
void sendSay(ClientSlot *slot, const char *text) {
    if (svRun.practice) return;
    NetMessage m;
    net_beginMessage(&m, NetMsg::Said);
    net_addLine(&m, sv.players[slot->player].name);
    net_addLine(&m, text);
    net_end(&m);
    sendPlayers(&m, -1, 0);
}

// NAME: old name, new name.
void sendName(const char *oldName, const char *newName) {
    if (svRun.practice) return;
    NetMessage m;
    net_beginMessage(&m, NetMsg::Renamed);
    net_addLine(&m, oldName);
    net_addLine(&m, newName);
    net_end(&m);
    sendPlayers(&m, -1, 0);
}

void sendConnected(ClientSlot *slot) {
    if (svRun.practice) return;
    sendNamed(NetMsg::Connected, sv.players[slot->player].name, slot->player);
}

void sendDisconnected(ClientSlot *slot) { sendDisconnectedPlayer(slot->player); }

void sendDisconnectedPlayer(int j) {
    if (svRun.practice) return;
    sendNamed(NetMsg::Disconnected, sv.players[j].name, j);
}

void sendIngame(ClientSlot *slot) { sendNamed(NetMsg::WentIngame, sv.players[slot->player].name, -1); }
void sendSpectator(ClientSlot *slot) { sendNamed(NetMsg::WentSpectator, sv.players[slot->player].name, -1); }
void sendReady(ClientSlot *slot) { sendNamed(NetMsg::WentReady, sv.players[slot->player].name, -1); }
void sendUnready(ClientSlot *slot) { sendNamed(NetMsg::WentUnready, sv.players[slot->player].name, -1); }

// GAME START: no fields.
void sendGameStart() {
    NetMessage m;
    net_beginMessage(&m, NetMsg::GameStart);
    net_end(&m);
    sendPlayers(&m, -1, 1);
}

// COORDS: team count, balls per team, then per used, in-game, ready record:
// its index and per ball health, x bits, y bits. The count is that of the
// teams listed, whoever left before it was sent: a client ignores a COORDS
// whose line count does not match it.
void sendCoords() {
    int teams = 0;
    for (int j = 0; j < sv.max_players; j++)
        if (playing(j) && sv.players[j].ready) teams++;
    NetMessage m;
    net_beginMessage(&m, NetMsg::Coords);
    net_addInt(&m, teams);
    net_addInt(&m, sv.balls);
    for (int j = 0; j < sv.max_players; j++) {
        if (!playing(j) || !sv.players[j].ready) continue;
        net_addInt(&m, j);
        for (int b = 0; b < sv.balls; b++) {
            const Ball &ball = sv.players[j].balls[b];
            net_addInt(&m, ball.health);
            net_addInt(&m, record_floatBits(ball.x));
            net_addInt(&m, record_floatBits(ball.y));
        }
    }
    net_end(&m);
    sendPlayers(&m, -1, 1);
}

// GAME END: the winner's index or -1 (in practice ERROR "Game has ended").
void sendGameEnd(int winner) {
    if (svRun.practice) {
        if (sv.clients[0].used) sendError(&sv.clients[0], "Game has ended");
        return;
    }
    NetMessage m;
    net_beginMessage(&m, NetMsg::GameEnd);
    net_addInt(&m, winner);
    net_end(&m);
    sendPlayers(&m, -1, 1);
}

// COW: the name of record `who` (in practice the one client owns every
// record, so the name comes from the record, not from the connection).
void sendCow(int who) {
    NetMessage m;
    net_beginMessage(&m, NetMsg::Cow);
    net_addLine(&m, sv.players[who].name);
    net_end(&m);
    sendPlayers(&m, -1, 1);
}

// The turn player's SECOND, line by line as it came, to everybody else.
void sendSecond(ClientSlot *slot) {
    if (svRun.practice) return;
    NetMessage m;
    net_beginMessage(&m, NetMsg::Relayed);
    for (int i = 1; i < slot->argc; i++) net_addLine(&m, slot->argv[i]);
    net_end(&m);
    sendPlayers(&m, svGame.turn, 0);
}

// TURN to the others and GO TURN to the turn's player: turn, ball, wind and,
// except in RopeRace, drop x, drop y, drop kind.
void sendTurn(int wind, int x, int y, int kind) {
    NetMessage m;
    for (int go = 0; go < 2; go++) {
        net_beginMessage(&m, go ? NetMsg::GoTurn : NetMsg::Turn);
        net_addInt(&m, svGame.turn);
        net_addInt(&m, svGame.turnBall);
        net_addInt(&m, wind);
        if (sv.gametype != 4) {
            net_addInt(&m, x);
            net_addInt(&m, y);
            net_addInt(&m, kind);
        }
        net_end(&m);
        if (go)
            sendTo(sv.players[svGame.turn].client, &m);
        else if (!svRun.practice)
            sendPlayers(&m, svGame.turn, 0);
    }
}
