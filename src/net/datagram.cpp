// Building and reading the discovery datagram (layout in datagram.h), for
// the server's answering side and the client's server list.
#include "net/datagram.h"

#include <cstring>

// Converts a discovery question or answer to and from its fixed 20 bytes. Numbers are moved byte
// by byte with shifts, so the host's byte order and struct padding never reach the wire. Both
// directions share this mark, which has no closing zero and is therefore compared by size.
static const char magic[8] = {'T', 'A', 'R', 'N', 'W', 'I', 'C', 'K'};

static void put32(unsigned char *p, unsigned v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

static unsigned get32(const unsigned char *p) {
    return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | (unsigned)p[3];
}

void net_discoveryBuild(const NetDiscovery &d, unsigned char (&out)[NET_DISCOVERY_SIZE]) {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, magic, sizeof magic);
    out[8] = NET_DISCOVERY_VERSION;
    out[9] = d.answer ? 'A' : 'Q';
    // A question goes out with port 0 whatever d holds; in an answer 22200 (0x56B8) becomes bytes
    // 0x56 and 0xB8.
    int port = d.answer ? d.port & 0xffff : 0;
    out[10] = (unsigned char)(port >> 8);
    out[11] = (unsigned char)port;
    put32(out + 12, d.token);
    put32(out + 16, d.answer ? d.serverId : 0);
}

int net_discoveryParse(const void *data, int len, NetDiscovery *d) {
    if (!data || len != NET_DISCOVERY_SIZE) return 1;
    const unsigned char *p = (const unsigned char *)data;
    if (std::memcmp(p, magic, sizeof magic) != 0 || p[8] != NET_DISCOVERY_VERSION) return 1;
    if (p[9] != 'Q' && p[9] != 'A') return 1;
    NetDiscovery r;
    r.answer = p[9] == 'A';
    r.port = p[10] << 8 | p[11];
    r.token = get32(p + 12);
    r.serverId = get32(p + 16);
    // Rejected before the copy, so *d keeps its old contents on every failure.
    if (r.answer && r.port == 0) return 1;
    *d = r;
    return 0;
}
