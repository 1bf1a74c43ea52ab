// Answering the server list's discovery question. Only the server's own
// thread (the accept loop) calls these, so the state below needs no lock.
//
// Nothing here can be turned against a third party: an answer is the size
// of its question, goes only to a question of the right size, magic and
// version from an unprivileged port of a unicast address (never to a system
// service such as an echo port, which would answer back, nor to a whole
// network: the socket may not even send broadcasts), and answers are
// rationed per asking network (a /24) and overall, so a flood from one
// place neither gets far nor starves the others.
#include "server/discovery.h"

#include <cerrno>
#include <chrono>
#include <random>
#include <vector>

#include "console/console.h"
#include "net/datagram.h"
#include "net/socket.h"

namespace {

// Answers a second, and the most that may go out at once: overall, and
// to one /24.
const double answersPerSecond = 30;
const double answerBurst = 30;
const double networkPerSecond = 10;
const double networkBurst = 10;
// The networks' rations share this many buckets (by a hash of the /24): a
// flood can only ever hold its own bucket down.
const int networkBuckets = 1024;
// Datagrams read per call: a flood cannot keep the accept loop here.
const int readsPerCall = 64;
// The server's own networks are looked up again this often.
const auto networksAge = std::chrono::seconds(5);

struct Bucket {
    double allowance = 0;
    std::chrono::steady_clock::time_point refilled;
};

struct Discovery {
    int fd = -1;
    int port = 0;
    unsigned serverId = 0;
    Bucket all;
    std::vector<Bucket> networks;
    std::vector<NetIpv4Net> own;
    std::chrono::steady_clock::time_point ownRead;
};
Discovery state;

bool take(Bucket *b, double perSecond, double burst, std::chrono::steady_clock::time_point now) {
    if (b->refilled.time_since_epoch().count() == 0) {
        b->allowance = burst;
    } else {
        double seconds = std::chrono::duration<double>(now - b->refilled).count();
        b->allowance += seconds * perSecond;
        if (b->allowance > burst) b->allowance = burst;
    }
    b->refilled = now;
    if (b->allowance < 1) return false;
    b->allowance -= 1;
    return true;
}

bool mayAnswer(unsigned ip) {
    auto now = std::chrono::steady_clock::now();
    unsigned network = ip >> 8;
    Bucket &mine = state.networks[(network * 2654435761u) >> 22 & (networkBuckets - 1)];
    // The network's ration first: its flood must not use up everybody's.
    if (!take(&mine, networkPerSecond, networkBurst, now)) return false;
    return take(&state.all, answersPerSecond, answerBurst, now);
}

const std::vector<NetIpv4Net> &ownNetworks() {
    auto now = std::chrono::steady_clock::now();
    if (state.own.empty() || now - state.ownRead > networksAge) {
        NetIpv4Net nets[64];
        int n = net_ipv4Networks(nets, 64);
        state.own.assign(nets, nets + n);
        state.ownRead = now;
    }
    return state.own;
}

}  // namespace

void discovery_open(int port) {
    discovery_close();
    errno = 0;
    int fd = net_udpOpen(port, 0);
    if (fd < 0) {
        if (errno == EADDRINUSE)
            console_print("  server: UDP port %d is taken: the server lists of the network will not find this server.",
                          port);
        else
            console_print("  server: no UDP port %d: the server lists of the network will not find this server.", port);
        return;
    }
    state.fd = fd;
    state.port = port;
    std::random_device entropy;
    state.serverId = entropy();
    state.networks.assign(networkBuckets, Bucket());
    console_print("  server: answering server lists on UDP port %d.", port);
}

void discovery_close() {
    net_close(state.fd);
    state = Discovery();
}

int discovery_fd() { return state.fd; }

void discovery_answer() {
    if (state.fd < 0) return;
    auto take = [&](const unsigned char *data, int n, const NetUdpAddress &from) {
        NetDiscovery question;
        if (net_discoveryParse(data, n, &question) != 0 || question.answer) return;
        if (from.port < 1024) return;
        const std::vector<NetIpv4Net> &own = ownNetworks();
        if (!discovery_unicastSource(from.ip, own.data(), (int)own.size())) return;
        if (!mayAnswer(from.ip)) return;
        NetDiscovery answer{1, state.port, question.token, state.serverId};
        unsigned char out[NET_DISCOVERY_SIZE];
        net_discoveryBuild(answer, out);
        net_udpSend(state.fd, from, out, (int)sizeof out);
    };
    net_udpTakeEach<NET_DISCOVERY_SIZE + 1>(state.fd, readsPerCall, take);
}

int discovery_unicastSource(unsigned ip, const NetIpv4Net *nets, int count) {
    if (ip == 0 || ip == 0xffffffffu || ip == 0x7fffffffu) return 0;
    // Multicast 224/4 and the reserved 240/4.
    if ((ip >> 28) >= 14) return 0;
    for (int i = 0; i < count; i++) {
        unsigned mask = nets[i].mask;
        // A /31 or /32 has no network or broadcast address of its own.
        if (mask == 0 || mask >= 0xfffffffeu) continue;
        unsigned network = nets[i].ip & mask;
        if ((ip & mask) == network && (ip == network || ip == (network | ~mask))) return 0;
    }
    return 1;
}
