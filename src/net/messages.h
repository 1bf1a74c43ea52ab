// Every message of the wire, once: its name (the exact first line), which
// way it travels, how many lines it has (name line included) and the
// connection states in which the receiver takes it. The dispatchers of the
// server, the client, the bot and the readers of recordings find a received
// message's kind here and switch on the kind; none compares names itself.
//
// A receiver knows a message by its name AND its line count: "SAY" of 2
// lines goes to the server, "SAY" of 3 lines to the clients, and a "SAY" of
// 4 lines is no message at all.
#pragma once

#include "net/net.h"

// Which way a message travels.
enum NetDirection { NET_TO_SERVER, NET_TO_CLIENT };

// How a kind's line count is checked (a and b are the row's two numbers).
enum NetLineRule {
    NET_LINES_FIXED,     // exactly a
    NET_LINES_EITHER,    // a or b
    NET_LINES_AT_LEAST,  // a or more
    NET_LINES_GROUPS,    // a, then any number of groups of b lines
    NET_LINES_FIELDS     // a or more; the fields say how many, its reader checks that
};

// States, one bit each. On the server, a client slot: connected (waiting for
// HELLO or SCAN), greeted (waiting for JOIN), joined (owns a player).
#define NET_SLOT_CONNECTED (1 << 0)
#define NET_SLOT_GREETED (1 << 1)
#define NET_SLOT_JOINED (1 << 2)
// On a client: HELLO sent (waiting for SERVER STATE), JOIN sent (waiting
// for WELCOME), joined.
#define NET_CLIENT_GREETING (1 << 0)
#define NET_CLIENT_JOINING (1 << 1)
#define NET_CLIENT_JOINED (1 << 2)
#define NET_CLIENT_ANY (NET_CLIENT_GREETING | NET_CLIENT_JOINING | NET_CLIENT_JOINED)

// X(kind, name, direction, rule, a, b, states)
#define NET_MESSAGES(X)                                                                              \
    /* client to server */                                                                           \
    X(Hello, "HELLO", NET_TO_SERVER, NET_LINES_FIXED, 1, 0, NET_SLOT_CONNECTED)                      \
    X(Scan, "SCAN", NET_TO_SERVER, NET_LINES_FIXED, 1, 0, NET_SLOT_CONNECTED)                        \
    X(Join, "JOIN", NET_TO_SERVER, NET_LINES_EITHER, 5, 6, NET_SLOT_GREETED)                         \
    X(Say, "SAY", NET_TO_SERVER, NET_LINES_FIXED, 2, 0, NET_SLOT_JOINED)                             \
    X(Name, "NAME", NET_TO_SERVER, NET_LINES_FIXED, 2, 0, NET_SLOT_JOINED)                           \
    X(Ingame, "INGAME", NET_TO_SERVER, NET_LINES_FIXED, 1, 0, NET_SLOT_JOINED)                       \
    X(Spectator, "SPECTATOR", NET_TO_SERVER, NET_LINES_FIXED, 1, 0, NET_SLOT_JOINED)                 \
    X(Ready, "READY", NET_TO_SERVER, NET_LINES_FIXED, 1, 0, NET_SLOT_JOINED)                         \
    X(Unready, "UNREADY", NET_TO_SERVER, NET_LINES_FIXED, 1, 0, NET_SLOT_JOINED)                     \
    X(Second, "SECOND", NET_TO_SERVER, NET_LINES_FIXED, 224, 0, NET_SLOT_JOINED)                     \
    X(Sync, "SYNC", NET_TO_SERVER, NET_LINES_FIXED, 73, 0, NET_SLOT_JOINED)                          \
    X(RconRestart, "RCON RESTART", NET_TO_SERVER, NET_LINES_AT_LEAST, 2, 0, NET_SLOT_JOINED)         \
    X(RconKick, "RCON KICK", NET_TO_SERVER, NET_LINES_FIXED, 3, 0, NET_SLOT_JOINED)                  \
    /* server to client */                                                                           \
    X(ServerState, "SERVER STATE", NET_TO_CLIENT, NET_LINES_AT_LEAST, 11, 0, NET_CLIENT_GREETING)    \
    X(Welcome, "WELCOME", NET_TO_CLIENT, NET_LINES_FIXED, 10, 0, NET_CLIENT_JOINING)                 \
    X(Error, "ERROR", NET_TO_CLIENT, NET_LINES_FIXED, 2, 0, NET_CLIENT_ANY)                          \
    X(RconWrongPassword, "RCON WRONG PASSWORD", NET_TO_CLIENT, NET_LINES_FIXED, 1, 0, NET_CLIENT_JOINED) \
    X(Said, "SAY", NET_TO_CLIENT, NET_LINES_FIXED, 3, 0, NET_CLIENT_JOINED)                          \
    X(Renamed, "NAME", NET_TO_CLIENT, NET_LINES_FIXED, 3, 0, NET_CLIENT_JOINED)                      \
    X(State, "STATE", NET_TO_CLIENT, NET_LINES_GROUPS, 2, 4, NET_CLIENT_JOINED)                      \
    X(Spec, "SPEC", NET_TO_CLIENT, NET_LINES_FIXED, 1, 0, NET_CLIENT_JOINED)                         \
    X(Connected, "CONNECTED", NET_TO_CLIENT, NET_LINES_FIXED, 2, 0, NET_CLIENT_JOINED)               \
    X(Disconnected, "DISCONNECTED", NET_TO_CLIENT, NET_LINES_FIXED, 2, 0, NET_CLIENT_JOINED)         \
    X(WentIngame, "INGAME", NET_TO_CLIENT, NET_LINES_FIXED, 2, 0, NET_CLIENT_JOINED)                 \
    X(WentSpectator, "SPECTATOR", NET_TO_CLIENT, NET_LINES_FIXED, 2, 0, NET_CLIENT_JOINED)           \
    X(WentReady, "READY", NET_TO_CLIENT, NET_LINES_FIXED, 2, 0, NET_CLIENT_JOINED)                   \
    X(WentUnready, "UNREADY", NET_TO_CLIENT, NET_LINES_FIXED, 2, 0, NET_CLIENT_JOINED)               \
    X(GameStart, "GAME START", NET_TO_CLIENT, NET_LINES_FIXED, 1, 0, NET_CLIENT_JOINED)              \
    X(Coords, "COORDS", NET_TO_CLIENT, NET_LINES_FIELDS, 1, 0, NET_CLIENT_JOINED)                    \
    X(Turn, "TURN", NET_TO_CLIENT, NET_LINES_EITHER, 4, 7, NET_CLIENT_JOINED)                        \
    X(GoTurn, "GO TURN", NET_TO_CLIENT, NET_LINES_EITHER, 4, 7, NET_CLIENT_JOINED)                   \
    X(Relayed, "SECOND", NET_TO_CLIENT, NET_LINES_FIXED, 224, 0, NET_CLIENT_JOINED)                  \
    X(Cow, "COW", NET_TO_CLIENT, NET_LINES_FIXED, 2, 0, NET_CLIENT_JOINED)                           \
    X(GameEnd, "GAME END", NET_TO_CLIENT, NET_LINES_FIXED, 2, 0, NET_CLIENT_JOINED)

// The kinds, in the table's order; None is no message of the table.
enum class NetMsg {
#define NET_MESSAGE_KIND(kind, name, direction, rule, a, b, states) kind,
    NET_MESSAGES(NET_MESSAGE_KIND)
#undef NET_MESSAGE_KIND
        None
};
#define NET_MESSAGE_COUNT ((int)NetMsg::None)

struct NetMessageKind {
    NetMsg kind;
    const char *name;
    NetDirection direction;
    NetLineRule rule;
    int a, b;
    int states;
};

// The table itself, one row per kind in NetMsg's order, then None's row (no
// name, no states).
inline constexpr NetMessageKind net_messages[] = {
#define NET_MESSAGE_ROW(kind, name, direction, rule, a, b, states) {NetMsg::kind, name, direction, rule, a, b, states},
    NET_MESSAGES(NET_MESSAGE_ROW)
#undef NET_MESSAGE_ROW
    {NetMsg::None, "", NET_TO_CLIENT, NET_LINES_FIXED, 0, 0, 0},
};
static_assert(sizeof net_messages / sizeof net_messages[0] == NET_MESSAGE_COUNT + 1, "one row per kind");

// The row of a kind (None's row for anything else).
constexpr const NetMessageKind &net_messageKind(NetMsg kind) {
    return net_messages[(int)kind >= 0 && (int)kind < NET_MESSAGE_COUNT ? (int)kind : NET_MESSAGE_COUNT];
}
// The exact name line of a kind ("" for None).
constexpr const char *net_messageName(NetMsg kind) { return net_messageKind(kind).name; }
// How many kinds travel `direction`.
constexpr int net_messageCount(NetDirection direction) {
    int n = 0;
    for (int i = 0; i < NET_MESSAGE_COUNT; i++) n += net_messages[i].direction == direction;
    return n;
}
// Does a message of `lines` lines fit the kind's line rule?
bool net_messageLinesFit(NetMsg kind, int lines);
// The kind of a received message travelling `direction`: the row with this
// name whose line rule the count fits, else None.
NetMsg net_messageFind(NetDirection direction, const char *name, int lines);
// Does the receiver take this kind in `state` (one of the state bits)?
constexpr bool net_messageValidIn(NetMsg kind, int state) { return (net_messageKind(kind).states & state) != 0; }

// Starts a message of this kind: its name line (net_begin).
inline void net_beginMessage(NetMessage *m, NetMsg kind) { net_begin(m, net_messageName(kind)); }
