// TCP for both ends of the wire, over POSIX sockets: a listening socket on
// every address of both families, connecting by name or address, receiving
// whole messages with the reader of net.h, and sends that write every byte.
// Every socket here is non-blocking; waits happen in poll with a time-out,
// so an idle program sleeps. Nothing here prints; results say what failed.
#pragma once

#include "net/net.h"

// Longest text of an address with its port, "[ffff:...:ffff]:65535".
#define NET_ADDRESS_SIZE 64

// Results of net_connect (besides NET_OK).
enum {
    NET_NO_ADDRESS = 5,  // the name resolves to nothing
    NET_REFUSED = 6      // no address of the name took the connection
};

// Once per program: a send to a peer that has gone must not end the process
// (every send here asks for that, this covers whatever else writes).
void net_init();

// A listening socket on `port` of every local address: IPv6 and IPv4 on one
// socket where the kernel has IPv6, IPv4 alone where it has not. -1 when no
// socket could be opened; *dualStack tells which one it is.
int net_listen(int port, int *dualStack);

// A listening socket on 127.0.0.1 only, on a free port the system picks
// (a practice game's: nobody else joins it). -1 when none could be opened;
// *port gets the port.
int net_listenLoopback(int *port);

// Takes one waiting connection from a listening socket: its descriptor
// (non-blocking, without send delay), or -1 when none is waiting. The peer's
// address goes to `peer` as text ("127.0.0.1:50000", "[::1]:50000").
int net_accept(int listenFd, char (&peer)[NET_ADDRESS_SIZE]);

// Connects to host:port, trying every address the name has in the resolver's
// order (so "localhost" works whichever of ::1 and 127.0.0.1 is listening).
// NET_OK and *fd set, NET_NO_ADDRESS, or NET_REFUSED.
int net_connect(const char *host, int port, int *fd);

// Waits until fd has bytes (or its end) to read: 1, or 0 after timeoutMs
// (-1 waits for ever). extraFd, when not -1, also ends the wait (2).
int net_waitReadable(int fd, int timeoutMs, int extraFd = -1);

// Receives what has arrived into the reader's stage, waiting at most
// timeoutMs (-1: no limit) for the first byte: NET_OK when bytes were added,
// NET_TIMEOUT, or NET_CLOSED. For loops that look at other things between
// waits; net_receive is the plain loop.
int net_fill(int fd, NetReader *r, int timeoutMs);

// Reads the next whole message into the reader, waiting at most timeoutMs
// for each piece (-1: no limit). NET_OK (r->argv, r->argc set), NET_CLOSED,
// NET_TOO_MUCH_DATA, NET_TOO_MANY_LINES, or NET_TIMEOUT when nothing came in
// time (r->pos then tells whether a message was begun).
int net_receive(int fd, NetReader *r, int timeoutMs = -1);

// Sends len bytes, looping until every byte is written. timeoutMs > 0 bounds
// the whole send (a peer that stopped reading); 0 waits as long as it takes.
// Returns 0 when everything was written, 1 otherwise.
int net_send(int fd, const char *data, int len, int timeoutMs = 0);
int net_sendMessage(int fd, const NetMessage *m, int timeoutMs = 0);

// Ends both directions at once: a thread waiting to read on fd wakes up and
// sees the end. The descriptor stays open until net_close.
void net_shutdown(int fd);
void net_close(int fd);

// The local address family of a connected or listening socket: 4, 6 or 0.
int net_family(int fd);
