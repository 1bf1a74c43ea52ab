// Building and reading the internet list's datagrams (layout in listing.h),
// for the server's registration and the list service.
#include "net/listing.h"

#include <cstring>

// Converts the internet list's messages to and from their fixed 24 bytes, most significant byte
// first on any host. The builder writes kind and port as given, while the parser accepts only
// known kinds with a nonzero port. Parsing fills a local struct, so a rejected datagram leaves the
// caller's untouched.
static const char magic[8] = {'T', 'A', 'R', 'N', 'W', 'I', 'C', 'K'};

void net_listingBuild(const NetListing &d, unsigned char (&out)[NET_LISTING_SIZE]) {
    std::memset(out, 0, sizeof out);
    std::memcpy(out, magic, sizeof magic);
    out[8] = NET_LISTING_VERSION;
    out[9] = (unsigned char)d.kind;
    out[10] = (unsigned char)(d.port >> 8);
    out[11] = (unsigned char)d.port;
    // The shift runs from 56 down to 0, so out[12] gets the token's top byte and out[19] its
    // lowest.
    for (int i = 0; i < 8; i++) out[12 + i] = (unsigned char)(d.token >> (56 - 8 * i));
    for (int i = 0; i < 4; i++) out[20 + i] = (unsigned char)(d.serverId >> (24 - 8 * i));
}

int net_listingParse(const void *data, int len, NetListing *d) {
    if (!data || len != NET_LISTING_SIZE) return 1;
    const unsigned char *p = (const unsigned char *)data;
    if (std::memcmp(p, magic, sizeof magic) != 0 || p[8] != NET_LISTING_VERSION) return 1;
    switch (p[9]) {
    case NET_LISTING_REGISTER:
    case NET_LISTING_CHALLENGE:
    case NET_LISTING_LISTED:
    case NET_LISTING_UNREACHABLE:
    case NET_LISTING_REFUSED:
        break;
    default:
        return 1;
    }
    NetListing r;
    r.kind = p[9];
    r.port = p[10] << 8 | p[11];
    if (r.port == 0) return 1;
    r.token = 0;
    // Each step moves the earlier bytes up by eight bits: 0x12 then 0x34 gives 0x1234.
    for (int i = 0; i < 8; i++) r.token = r.token << 8 | p[12 + i];
    r.serverId = 0;
    for (int i = 0; i < 4; i++) r.serverId = r.serverId << 8 | p[20 + i];
    *d = r;
    return 0;
}
