// The internet server list's datagrams, the same on both ends: a server
// with sv_register on sends a registration to every list service named in
// sv_masters; a list service (tarnwick-master) answers. Nothing here touches
// a socket.
//
// Every datagram of the exchange is exactly NET_LISTING_SIZE (24) bytes:
//
//     offset  size  field
//      0       8    "TARNWICK"
//      8       1    version, 1
//      9       1    kind (below)
//     10       2    the server's TCP port, big-endian
//     12       8    token, big-endian: 0 in a first registration; the
//                   list's challenge, echoed by the server from then on
//     20       4    server id: random per server start, echoed
//
// Kinds: 'R' registration (server to list); from the list: 'C' challenge
// (the token to echo), 'L' listed (the list read the server's state over
// TCP), 'U' unreachable (its TCP port did not answer from outside), 'F'
// refused (this address has all the servers the list takes from it).
//
// A list answers each registration with at most one datagram of the same
// size, so a forged sender address gains nothing from it; the token is a
// keyed hash of the sender's address and ports, so the list keeps nothing
// for a question until one comes back with it.
#pragma once

#include <cstdint>

#define NET_LISTING_SIZE 24
#define NET_LISTING_VERSION 1
// The UDP port a list service listens on unless told otherwise.
#define NET_LISTING_PORT 22299

enum NetListingKind : unsigned char {
    NET_LISTING_REGISTER = 'R',
    NET_LISTING_CHALLENGE = 'C',
    NET_LISTING_LISTED = 'L',
    NET_LISTING_UNREACHABLE = 'U',
    NET_LISTING_REFUSED = 'F'
};

struct NetListing {
    int kind;  // one of NetListingKind
    int port;  // the server's TCP port, 1..65535
    uint64_t token;
    uint32_t serverId;
};

void net_listingBuild(const NetListing &d, unsigned char (&out)[NET_LISTING_SIZE]);
// Reads a received datagram of len bytes: 0 and *d when it is one of this
// version with a known kind and a port, else 1.
int net_listingParse(const void *data, int len, NetListing *d);
