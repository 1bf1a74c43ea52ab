// The registration thread (see register.h). It owns its UDP socket and the
// per-list state below; the rest of the server only starts, stops and
// pokes it through the wake pipe.
#include "server/register.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "base/text.h"
#include "base/timescale.h"
#include "console/commands.h"
#include "console/console.h"
#include "net/listing.h"
#include "net/socket.h"

namespace {

// Sizes both the array in Registration and the buffers register_start parses into; words of
// sv_masters after the eighth accepted one are never read.
const int maxMasters = 8;

// Filled in by register_start before the thread exists and touched only by that thread afterwards,
// so it needs no lock.
struct Master {
    char host[81] = "";
    int port = 0;
    NetUdpAddress address{0, 0};  // 0 until the name resolved
    // Goes out with each registration: 0 until this list sends a challenge, then the token of its
    // latest one.
    uint64_t token = 0;
    int lastKind = 0;     // the last answer's kind, 0 none yet
    int unanswered = 0;   // registrations sent since the last answer
    // Shared by the "no address" and "does not answer" messages, so one outage is reported once;
    // the next answer clears it.
    bool silentSaid = false;
    // Far enough back that the first challenge passes the 1000 ms test even if the clock reads 0.
    long long lastChallenge = -1000000;
};

// The thread works on this object through a plain pointer, so it must be joined before the object
// is deleted.
struct Registration {
    std::thread thread;
    std::atomic<int> stop{0};
    // The loop waits on [0]; register_stop and register_changed write to [1].
    int wake[2] = {-1, -1};
    int fd = -1;
    int port = 0;
    uint32_t serverId = 0;
    Master masters[maxMasters];
    int count = 0;
};
// Set and cleared by the server's own thread; read by whoever changes the
// state (serving threads, the time-out thread).
std::atomic<Registration *> reg{nullptr};

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Takes the first IPv4 address found, kept in host byte order. The lookup can block, which holds
// up only the registration thread. On failure the previous address stays in place.
bool resolve(Master &m) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(m.host, nullptr, &hints, &found) != 0 || !found) return false;
    m.address.ip = ntohl(((sockaddr_in *)found->ai_addr)->sin_addr.s_addr);
    m.address.port = m.port;
    freeaddrinfo(found);
    return true;
}

void sendTo(Registration &r, Master &m) {
    NetListing d{NET_LISTING_REGISTER, r.port, m.token, r.serverId};
    unsigned char out[NET_LISTING_SIZE];
    net_listingBuild(d, out);
    net_udpSend(r.fd, m.address, out, (int)sizeof out);
}

void registerAll(Registration &r) {
    for (int i = 0; i < r.count; i++) {
        Master &m = r.masters[i];
        // The name is looked up anew each time: a list may move.
        if (!resolve(m)) {
            if (!m.silentSaid) console_print("  server: the server list %s:%d has no address.", m.host, m.port);
            m.silentSaid = true;
            continue;
        }
        // With no answers the count is 0, 1, then 2 as the rounds begin, so the third round
        // reports the silence. Sending goes on regardless.
        if (m.unanswered >= 2 && !m.silentSaid) {
            console_print("  server: the server list %s:%d does not answer.", m.host, m.port);
            m.silentSaid = true;
        }
        m.unanswered++;
        sendTo(r, m);
    }
}

// An answer counts only if it repeats our port and server id and comes from the address and port
// of a known list.
void answered(Registration &r, const NetUdpAddress &from, const NetListing &d) {
    if (d.port != r.port || d.serverId != r.serverId) return;
    for (int i = 0; i < r.count; i++) {
        Master &m = r.masters[i];
        if (m.address.ip != from.ip || m.address.port != from.port) continue;
        m.unanswered = 0;
        m.silentSaid = false;
        // The token is stored even when the reply is held back, so the next round uses it.
        // lastKind stays as it was, so a challenge between two equal verdicts does not get the
        // verdict printed again.
        if (d.kind == NET_LISTING_CHALLENGE) {
            m.token = d.token;
            // Once a second at most: a list that keeps challenging is not
            // played ping-pong with.
            long long now = nowMs();
            if (now - m.lastChallenge >= 1000) {
                m.lastChallenge = now;
                sendTo(r, m);
            }
            return;
        }
        // Lists repeat their verdict each round; only a change is printed.
        if (d.kind == m.lastKind) return;
        m.lastKind = d.kind;
        if (d.kind == NET_LISTING_LISTED)
            console_print("  server: listed by the server list %s:%d.", m.host, m.port);
        else if (d.kind == NET_LISTING_UNREACHABLE)
            console_print("  server: the server list %s:%d could not reach TCP port %d: players outside your network "
                          "cannot join.",
                          m.host, m.port, r.port);
        else if (d.kind == NET_LISTING_REFUSED)
            console_print("  server: the server list %s:%d takes no more servers from this address.", m.host, m.port);
        return;
    }
}

void loop(Registration *r) {
    std::mt19937 rng{std::random_device{}()};
    // 0 makes the first pass register at once.
    long long next = 0;
    while (!r->stop.load()) {
        long long now = nowMs();
        if (now >= next) {
            registerAll(*r);
            // 20 to 30 seconds (faster under a test clock), spread so that
            // servers started together do not register together.
            int scale = timescale_factor();
            // A draw of 5000 gives 25000 ms, or 2500 ms with a factor of 10.
            next = now + (20000 + (long long)(rng() % 10001)) / scale;
        }
        int wait = (int)(next - now);
        if (wait < 0) wait = 0;
        int w = net_waitReadable(r->fd, wait, r->wake[0]);
        if (w == 2) {
            char drain[64];
            // The read end does not block, so this ends once the pipe is empty. Several pokes
            // become one registration, and a byte left behind would wake the next wait at once.
            while (read(r->wake[0], drain, sizeof drain) > 0) {
            }
            next = 0;  // state changed: register now
            continue;
        }
        if (w != 1) continue;
        auto take = [&](const unsigned char *data, int n, const NetUdpAddress &from) {
            NetListing d;
            if (net_listingParse(data, n, &d) == 0 && d.kind != NET_LISTING_REGISTER) answered(*r, from, d);
        };
        net_udpTakeEach<NET_LISTING_SIZE + 1>(r->fd, 64, take);
    }
}

}  // namespace

// Splits at spaces, commas and tabs: "one, two:7000" gives one with NET_LISTING_PORT and two with
// 7000. Null text gives 0; both arrays need room for max entries.
int register_parseMasters(const char *text, char (*hosts)[81], int *ports, int max) {
    int count = 0;
    const char *p = text ? text : "";
    while (*p && count < max) {
        while (*p == ' ' || *p == ',' || *p == '\t') p++;
        const char *start = p;
        while (*p && *p != ' ' && *p != ',' && *p != '\t') p++;
        if (p == start) break;
        char word[128];
        size_t n = (size_t)(p - start) < sizeof word - 1 ? (size_t)(p - start) : sizeof word - 1;
        std::memcpy(word, start, n);
        word[n] = 0;
        int port = 0;
        // A refused word does not advance count, so the next word overwrites its slot.
        if (net_parseHostPort(word, hosts[count], &port) != 0) continue;
        // A word without its own port means the list's usual one.
        if (!std::strchr(word, ':') || (word[0] == '[' && !std::strstr(word, "]:"))) port = NET_LISTING_PORT;
        ports[count] = port;
        count++;
    }
    return count;
}

// Stops a running registration first, so calling it again restarts with the current settings.
void register_start(int port) {
    register_stop();
    if (!commands_sv_register) return;
    Registration *r = new Registration;
    char hosts[maxMasters][81];
    int ports[maxMasters];
    r->count = register_parseMasters(commands_sv_masters, hosts, ports, maxMasters);
    if (r->count == 0) {
        console_print("  server: sv_register is on, but sv_masters names no server list.");
        delete r;
        return;
    }
    for (int i = 0; i < r->count; i++) {
        misc_copy(r->masters[i].host, hosts[i]);
        r->masters[i].port = ports[i];
    }
    r->port = port;
    r->serverId = std::random_device{}();
    r->fd = net_udpOpen(0);
    // Non-blocking at both ends: the loop can drain the pipe, and a poke never holds up the thread
    // that makes it.
    if (r->fd < 0 || pipe2(r->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        console_print("  server: no UDP socket: the server lists will not hear of this server.");
        net_close(r->fd);
        if (r->wake[0] >= 0) close(r->wake[0]);
        if (r->wake[1] >= 0) close(r->wake[1]);
        delete r;
        return;
    }
    try {
        r->thread = std::thread(loop, r);
    } catch (const std::system_error &) {
        console_print("  server: couldn't create thread for the server lists.");
        net_close(r->fd);
        close(r->wake[0]);
        close(r->wake[1]);
        delete r;
        return;
    }
    console_print("  server: registering with %d server list%s.", r->count, r->count == 1 ? "" : "s");
    // Published only once the thread runs, so register_changed never sees a half-built object.
    reg = r;
}

void register_stop() {
    Registration *r = reg.exchange(nullptr);
    if (!r) return;
    // Set before the byte is written, so the woken loop sees it and leaves without another round.
    // The join may wait for a name lookup under way; the descriptors are closed only after it.
    r->stop = 1;
    char byte = 1;
    if (write(r->wake[1], &byte, 1) < 0) {
    }
    if (r->thread.joinable()) r->thread.join();
    net_close(r->fd);
    close(r->wake[0]);
    close(r->wake[1]);
    delete r;
}

void register_changed() {
    Registration *r = reg.load();
    if (!r) return;
    char byte = 1;
    // A full pipe already holds a wake-up.
    if (write(r->wake[1], &byte, 1) < 0) {
    }
}
