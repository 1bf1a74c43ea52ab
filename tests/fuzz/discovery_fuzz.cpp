// Fuzz target for the discovery datagram a server answers: any bytes are
// read as a datagram (net_discoveryParse); one that reads builds back into
// a datagram that reads the same. The first four bytes, taken as the sender's address,
// go through the server's check of who may be answered, against the
// server's networks made of the next bytes: a broadcast, network, multicast
// or 0.0.0.0 sender is never answered, whatever the networks.
// Built with clang's libFuzzer by tools/fuzz.sh; tests/hostile_test.cpp
// replays the saved inputs.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_targets.h"
#include "net/datagram.h"
#include "net/socket.h"
#include "server/discovery.h"

namespace discoveryfuzz {

unsigned word(const uint8_t *p) { return (unsigned)p[0] << 24 | (unsigned)p[1] << 16 | (unsigned)p[2] << 8 | p[3]; }

void run(const uint8_t *data, size_t size) {
    NetDiscovery d;
    if (net_discoveryParse(data, (int)(size > 100000 ? 100000 : size), &d) == 0) {
        FUZZ_CHECK(size == NET_DISCOVERY_SIZE);
        FUZZ_CHECK(d.answer == 0 || d.answer == 1);
        FUZZ_CHECK(d.port >= 0 && d.port <= 65535);
        FUZZ_CHECK(!d.answer || d.port >= 1);
        unsigned char again[NET_DISCOVERY_SIZE];
        net_discoveryBuild(d, again);
        NetDiscovery back;
        FUZZ_CHECK(net_discoveryParse(again, NET_DISCOVERY_SIZE, &back) == 0);
        // A question carries only its token (port and id go out as 0).
        FUZZ_CHECK(back.answer == d.answer && back.token == d.token);
        if (d.answer) FUZZ_CHECK(back.port == d.port && back.serverId == d.serverId);
    }
    if (size < 4) return;
    unsigned from = word(data);
    NetIpv4Net nets[8];
    int count = 0;
    for (size_t at = 4; at + 8 <= size && count < 8; at += 8, count++) {
        nets[count].ip = word(data + at);
        // A mask of contiguous ones, its length from the byte.
        unsigned bits = data[at + 4] % 33;
        nets[count].mask = bits == 0 ? 0 : 0xffffffffu << (32 - bits);
    }
    int answered = discovery_unicastSource(from, nets, count);
    FUZZ_CHECK(answered == 0 || answered == 1);
    if (from == 0 || from == 0xffffffffu || from == 0x7fffffffu || (from >> 28) >= 14) FUZZ_CHECK(!answered);
    for (int i = 0; i < count; i++) {
        unsigned mask = nets[i].mask;
        if (mask == 0 || mask >= 0xfffffffeu) continue;
        unsigned network = nets[i].ip & mask;
        if (from == network || from == (network | ~mask)) FUZZ_CHECK(!answered);
    }
}

} // namespace discoveryfuzz

int fuzz_discovery(const uint8_t *data, size_t size) {
    discoveryfuzz::run(data, size);
    return 0;
}
