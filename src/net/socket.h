// TCP for both ends of the wire, over POSIX sockets: a listening socket on
// every address of both families, connecting by name or address, receiving
// whole messages with the reader of net.h, and sends that write every byte.
// Also the IPv4 datagrams of the server list's discovery (net/datagram.h):
// a UDP socket, single datagrams in and out, the local broadcast addresses.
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

// The keep-alive of an accepted connection: a silent peer is probed after
// NET_KEEPALIVE_IDLE_S, every NET_KEEPALIVE_INTERVAL_S, and given up after
// NET_KEEPALIVE_COUNT unanswered probes or data unacknowledged for
// NET_USER_TIMEOUT_MS: a dead peer is noticed within about 15 s.
#define NET_KEEPALIVE_IDLE_S 5
#define NET_KEEPALIVE_INTERVAL_S 2
#define NET_KEEPALIVE_COUNT 4
#define NET_USER_TIMEOUT_MS 15000

// Takes one waiting connection from a listening socket: its descriptor
// (non-blocking, without send delay, with keep-alive), or -1 when none is waiting. The peer's
// address goes to `peer` as text ("127.0.0.1:50000", "[::1]:50000").
int net_accept(int listenFd, char (&peer)[NET_ADDRESS_SIZE]);

// Connects to host:port, trying every address the name has in the resolver's
// order (so "localhost" works whichever of ::1 and 127.0.0.1 is listening).
// NET_OK and *fd set, NET_NO_ADDRESS, or NET_REFUSED.
int net_connect(const char *host, int port, int *fd);

// Reads a server's address as players write it: "host:port", "host" (port
// NET_PORT), "[ipv6]:port" or "[ipv6]". The host (without brackets) goes to
// `host`, the port to *port. 0, or 1 when the text is no such address (empty,
// a character no host name has, a port outside 1..65535, over 80 characters).
int net_parseHostPort(const char *text, char (&host)[81], int *port);
// The same address written back the one way: "host:port", "[ipv6]:port".
void net_hostPortText(const char *host, int port, char (&out)[81]);

// Connects like net_connect, but gives up after timeoutMs for all the
// addresses tried together (NET_TIMEOUT) and as soon as cancelFd,
// when not -1, becomes readable (NET_CLOSED). For queries that must not
// hang on an address that swallows the handshake.
int net_connectTimed(const char *host, int port, int timeoutMs, int *fd, int cancelFd = -1);

// Waits until fd has bytes (or its end) to read: 1, or 0 after timeoutMs
// (-1 waits for ever). extraFd, when not -1, also ends the wait (2), and
// so does extraFd2 (3).
int net_waitReadable(int fd, int timeoutMs, int extraFd = -1, int extraFd2 = -1);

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
// Sends what the socket takes now, without waiting: the number of bytes
// written (0..len), or -1 when the connection has failed.
int net_sendNow(int fd, const char *data, int len);

// Ends both directions at once: a thread waiting to read on fd wakes up and
// sees the end. The descriptor stays open until net_close.
void net_shutdown(int fd);
void net_close(int fd);

// The local address family of a connected or listening socket: 4, 6 or 0.
int net_family(int fd);
// The local port of a socket (connected, listening or datagram), 0 when unknown.
int net_localPort(int fd);

// ------------------------------------------------------------ datagrams

// An IPv4 address and port, both in host byte order.
struct NetUdpAddress {
    unsigned ip;
    int port;
};

// A non-blocking IPv4 UDP socket bound to every local address at `port`
// (0: a free port the system picks), allowed to send broadcasts unless
// `broadcast` is 0 (a socket that only answers must never reach a whole
// network). -1 when none could be opened (errno tells why: EADDRINUSE for a
// taken port).
int net_udpOpen(int port, int broadcast = 1);
// The port a UDP socket is bound to, 0 when unknown.
int net_udpPort(int fd);
// Sends one datagram: 0 when the system took it, 1 otherwise.
int net_udpSend(int fd, const NetUdpAddress &to, const void *data, int len);
// Takes one waiting datagram: its length (a longer datagram than `size`
// returns size + 1, its contents cut), or -1 when none is waiting. The
// sender goes to *from.
int net_udpReceive(int fd, void *data, int size, NetUdpAddress *from);
// Takes up to `most` waiting datagrams (a flood cannot keep the caller),
// each into a buffer of BufferSize bytes, and hands each on as
// take(data, length, from). BufferSize one more than a message's size
// shows a longer datagram as too long.
template <int BufferSize, class Take>
void net_udpTakeEach(int fd, int most, Take take) {
    for (int i = 0; i < most; i++) {
        unsigned char data[BufferSize];
        NetUdpAddress from;
        int n = net_udpReceive(fd, data, (int)sizeof data, &from);
        if (n < 0) return;
        take(data, n, from);
    }
}
// Dotted IPv4 text to an address: 0, or 1 when the text is not one.
int net_parseIPv4(const char *text, unsigned *ip);
// The address as dotted text ("192.168.1.20").
void net_ipv4Text(unsigned ip, char (&out)[NET_ADDRESS_SIZE]);
// The broadcast address of every IPv4 interface that is up and has one,
// then 255.255.255.255; at most max. Returns the count.
int net_broadcastAddresses(unsigned *out, int max);
// An IPv4 network of this machine: an interface's address and its netmask
// (host byte order).
struct NetIpv4Net {
    unsigned ip, mask;
};
// Every IPv4 address of an interface that is up, with its mask; at most
// max. Returns the count.
int net_ipv4Networks(NetIpv4Net *out, int max);
