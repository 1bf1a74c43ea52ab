// The server list's discovery datagram, the same on both ends: the Join
// screen sends a question to the local network's broadcast addresses on
// UDP port 22200 (or a server's own port), every dedicated or hosted server
// listening there answers with the TCP port it plays on. Nothing here
// touches a socket.
//
// Both datagrams are exactly NET_DISCOVERY_SIZE (20) bytes:
//
//     offset  size  field
//      0       8    "TARNWICK"
//      8       1    version, 1
//      9       1    'Q' question, 'A' answer
//     10       2    TCP port, big-endian (0 in a question)
//     12       4    token: the asker's, echoed in the answer
//     16       4    server id: random per server start, so a server heard
//                   on two addresses is listed once (0 in a question)
//
// An answer is never larger than its question: a forged sender address
// gains nothing from a server.
#pragma once

#define NET_DISCOVERY_SIZE 20
#define NET_DISCOVERY_VERSION 1

struct NetDiscovery {
    int answer;         // 0 question, 1 answer
    int port;           // the server's TCP port, 1..65535 in an answer
    unsigned token;
    unsigned serverId;
};

void net_discoveryBuild(const NetDiscovery &d, unsigned char (&out)[NET_DISCOVERY_SIZE]);
// Reads a received datagram of len bytes: 0 and *d when it is a question or
// an answer of this version (an answer with port 0 is none), else 1.
int net_discoveryParse(const void *data, int len, NetDiscovery *d);
