// The server's answers to the discovery question: only a unicast sender is
// answered (never a network's broadcast or network address, a multicast
// one, 127.255.255.255), and the answers are rationed per asking network, so
// a flood from one address leaves a player elsewhere answered.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "net/datagram.h"
#include "net/socket.h"
#include "server/discovery.h"

namespace {

unsigned ip(const char *text) {
    unsigned v = 0;
    EXPECT_EQ(net_parseIPv4(text, &v), 0) << text;
    return v;
}

TEST(Discovery, OnlyUnicastSendersAreAnswered) {
    const NetIpv4Net nets[] = {{ip("127.0.0.1"), ip("255.0.0.0")},
                               {ip("10.77.0.5"), ip("255.255.255.0")},
                               {ip("192.168.7.10"), ip("255.255.255.254")}};
    struct Case {
        const char *from;
        int answered;
    } cases[] = {
        {"10.77.0.9", 1},        {"127.0.0.1", 1},       {"127.0.1.7", 1},   {"192.0.2.1", 1},
        {"192.168.7.11", 1},     // a /31 has no broadcast address
        {"10.77.0.255", 0},      {"10.77.0.0", 0},       {"127.255.255.255", 0}, {"127.0.0.0", 0},
        {"255.255.255.255", 0},  {"0.0.0.0", 0},         {"224.0.0.1", 0},   {"239.255.255.250", 0},
        {"240.0.0.1", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(discovery_unicastSource(ip(c.from), nets, 3), c.answered) << c.from;
    // 127.255.255.255 even when the server's own networks are unknown.
    EXPECT_EQ(discovery_unicastSource(ip("127.255.255.255"), nullptr, 0), 0);
}

int udpFrom(const char *address) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    if (fd >= 0 && bind(fd, (sockaddr *)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void ask(int fd, int port, unsigned token) {
    unsigned char q[NET_DISCOVERY_SIZE];
    net_discoveryBuild(NetDiscovery{0, 0, token, 0}, q);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, q, sizeof q, 0, (sockaddr *)&to, sizeof to);
}

int answers(int fd) {
    int n = 0;
    unsigned char buf[64];
    while (recv(fd, buf, sizeof buf, 0) > 0) n++;
    return n;
}

// A flood from 127.0.0.5 as fast as it can send, a player on 127.0.1.7
// asking ten times a second: the player gets every answer, the flood no more
// than its network's ration.
TEST(Discovery, AFloodFromOneNetworkLeavesTheOthersAnswered) {
    // A free port for the server's socket.
    int port = 0;
    for (int p = 40000 + getpid() % 20000, i = 0; i < 50 && !port; i++, p++) {
        discovery_open(p);
        if (discovery_fd() >= 0) port = p;
    }
    ASSERT_NE(port, 0);
    int flood = udpFrom("127.0.0.5"), player = udpFrom("127.0.1.7");
    ASSERT_GE(flood, 0);
    ASSERT_GE(player, 0);
    int sent = 0, floodAnswers = 0, playerAnswers = 0;
    const int asks = 20;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < asks; i++) {
        ask(player, port, 1000u + (unsigned)i);
        auto until = start + std::chrono::milliseconds(100 * (i + 1));
        while (std::chrono::steady_clock::now() < until) {
            for (int k = 0; k < 32; k++, sent++) ask(flood, port, (unsigned)sent);
            discovery_answer();
            floodAnswers += answers(flood);
            playerAnswers += answers(player);
        }
    }
    discovery_answer();
    usleep(20000);
    floodAnswers += answers(flood);
    playerAnswers += answers(player);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    discovery_close();
    close(flood);
    close(player);
    EXPECT_GT(sent, 1000);
    EXPECT_GE(playerAnswers, asks * 95 / 100) << "of " << asks;
    EXPECT_LE(floodAnswers, 10 + (int)(seconds * 10) + 2) << "of " << sent;
    std::printf("flood: %d questions, %d answered; player: %d of %d answered\n", sent, floodAnswers, playerAnswers,
                asks);
}

} // namespace
