// Answering the server list's discovery question. Only the server's own
// thread (the accept loop) calls these, so the state below needs no lock.
//
// Nothing here can be turned against a third party: an answer is the size
// of its question, goes only to a question of the right size, magic and
// version from an unprivileged port (never to a system service such as an
// echo port, which would answer back), and answers are rationed to a few
// dozen a second whatever arrives.
#include "server/discovery.h"

#include <cerrno>
#include <chrono>
#include <random>

#include "console/console.h"
#include "net/datagram.h"
#include "net/socket.h"

namespace {

// Answers a second, and the most that may go out at once.
const double answersPerSecond = 30;
const double answerBurst = 30;
// Datagrams read per call: a flood cannot keep the accept loop here.
const int readsPerCall = 64;

struct Discovery {
    int fd = -1;
    int port = 0;
    unsigned serverId = 0;
    double allowance = 0;
    std::chrono::steady_clock::time_point refilled;
};
Discovery state;

bool mayAnswer() {
    auto now = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(now - state.refilled).count();
    state.refilled = now;
    state.allowance += seconds * answersPerSecond;
    if (state.allowance > answerBurst) state.allowance = answerBurst;
    if (state.allowance < 1) return false;
    state.allowance -= 1;
    return true;
}

}  // namespace

void discovery_open(int port) {
    discovery_close();
    errno = 0;
    int fd = net_udpOpen(port);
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
    state.allowance = answerBurst;
    state.refilled = std::chrono::steady_clock::now();
    console_print("  server: answering server lists on UDP port %d.", port);
}

void discovery_close() {
    net_close(state.fd);
    state = Discovery();
}

int discovery_fd() { return state.fd; }

void discovery_answer() {
    if (state.fd < 0) return;
    for (int i = 0; i < readsPerCall; i++) {
        // One byte more than a question: a longer datagram shows as too long.
        unsigned char data[NET_DISCOVERY_SIZE + 1];
        NetUdpAddress from;
        int n = net_udpReceive(state.fd, data, (int)sizeof data, &from);
        if (n < 0) return;
        NetDiscovery question;
        if (net_discoveryParse(data, n, &question) != 0 || question.answer) continue;
        if (from.port < 1024 || from.ip == 0) continue;
        if (!mayAnswer()) continue;
        NetDiscovery answer{1, state.port, question.token, state.serverId};
        unsigned char out[NET_DISCOVERY_SIZE];
        net_discoveryBuild(answer, out);
        net_udpSend(state.fd, from, out, (int)sizeof out);
    }
}
