// The Join screen's list of servers, filled off the main thread. A refresh
// starts a round on the list's worker: every server the screen already knows
// (the recently joined and the kept ones) is asked at once with the SCAN
// query (connect, SCAN, read SERVER STATE, close), and the discovery question
// (net/datagram.h) goes to the local network; every server that answers it
// within a second is added and asked too. Each query has 2 s; a server that
// has not answered by then is listed as not answering. The main thread only
// copies the rows out, so the window never waits for the network.
//
// With list URLs (cl_masters), the round also downloads the internet list
// (client/internet_list.h) beside the discovery and adds its servers as
// rows that already hold what the list says; their round trip is measured
// with the client's own SCAN only for the rows the screen shows
// (serverlist_measure), not for the thousands it may hold.
//
// Where the question goes: the broadcast address of every IPv4 interface and
// 127.0.0.1, on port 22200, the extra port given (the one typed) and the
// ports of the known servers (a host on another port is found as well;
// at most SERVERLIST_DISCOVERY_PORTS ports). TARNWICK_DISCOVERY,
// when set, replaces those with its own comma-separated list of IPv4
// addresses, each with an optional ":port" ("127.0.0.1:41000,127.0.0.1"):
// tests point it at 127.0.0.1 so that nothing leaves the machine.
#pragma once

#define SERVERLIST_ROWS 64
// Every row, the internet list's included.
#define SERVERLIST_ALL_ROWS (SERVERLIST_ROWS + 2000)
// Time each server has to answer SCAN, and discovery's time to answer.
#define SERVERLIST_QUERY_MS 2000
#define SERVERLIST_DISCOVERY_MS 1000
// Ports the discovery question goes to, at most: each costs a datagram per
// address, so a long list of known servers does not flood the network.
#define SERVERLIST_DISCOVERY_PORTS 8

// What the list knows of a row's server.
enum ServerListState {
    SERVERLIST_ASKING = 0,
    SERVERLIST_ANSWERED = 1,
    SERVERLIST_NO_ANSWER = 2,     // refused, silent, or no whole answer within 2 s
    SERVERLIST_UNKNOWN_HOST = 3,  // the name resolves to nothing
    SERVERLIST_BAD_ANSWER = 4     // it answered, but not with a SERVER STATE that makes sense
};

// Where a row came from (several at once).
enum { SERVERLIST_LAN = 1, SERVERLIST_RECENT = 2, SERVERLIST_KEPT = 4, SERVERLIST_INTERNET = 8 };

struct ServerListTarget {
    char host[81];
    int port;
    int sources;
};

struct ServerListRow {
    char host[81];  // a name as the player wrote it, or the address that answered
    int port;
    int sources;
    int state;
    // From SERVER STATE once answered.
    char name[81];
    char map[81];
    int gametype;
    int players, maxPlayers;
    int secured;  // the server needs a password
    int rttMs;    // from sending SCAN to the whole answer; -1 not measured yet
    // Where SCAN reached a server written as a name (for a row found on the
    // network: the address that answered), and whether that is this
    // machine (0 and 0 when not known).
    unsigned reached;
    int reachedHere;
    int index;  // the row's number in the round (for serverlist_measure)
};

// Starts a new round with these servers (the round under way is given up).
// discoveryPort, when not 22200 and not 0, is asked on the network as well.
// masters, when it holds URLs, names the internet lists; the last good
// one is kept in cacheFile.
void serverlist_refresh(const ServerListTarget *targets, int count, int discoveryPort, const char *masters = nullptr,
                        const char *cacheFile = nullptr);
// The screen shows these rows (by their `index`): those from the internet
// list not measured yet are asked with SCAN.
void serverlist_measure(const int *indices, int count);
// Changes whenever a row does: a reader copies the rows only then.
unsigned serverlist_version();
// What came of the internet list in the latest round ("" while none was
// asked for): where it came from and how many servers, or why none.
void serverlist_internetStatus(char (&out)[81]);
// Copies the rows of the latest round into out (at most max); returns how
// many. *busy, when given, tells whether the round is still asking. A
// server found on the network that turned out to be a kept or recent one
// written as a name (its SCAN reached the address that answered) is not
// copied: the named row stands for both.
int serverlist_rows(ServerListRow *out, int max, int *busy = nullptr);
// Ends the worker and waits for it (at exit; tests). A later refresh starts it again.
void serverlist_stop();

// The ports discovery asks (see above): 22200, extraPort, then the targets'
// ports, each once, only valid ones, at most max. Returns how many.
int serverlist_discoveryPorts(const ServerListTarget *targets, int count, int extraPort, int *out, int max);
// Whether a known server written host:port is the one that answered the
// question from ip with that port: the same text, or a host written as the
// same IPv4 address (or "localhost" for 127.0.0.1). No name is resolved.
bool serverlist_sameServer(const char *host, int port, unsigned ip, int answeredPort);
// Whether a row whose SCAN reached `reached` (`here`: an address of this
// machine) is the server that answered the question from ip (`ipHere`: an
// address of this machine) with that port: the same address, or this
// machine both ways (127.0.0.0/8 or one of its own addresses: one server
// holds a port on all of them).
bool serverlist_sameReached(unsigned reached, int here, int port, unsigned ip, int ipHere, int answeredPort);

// Reads a SERVER STATE message (argv[0] its name line, argc lines) into the
// row's server fields: 0, or 1 when it is not one that makes sense.
int serverlist_parseState(char **argv, int argc, ServerListRow *row);
