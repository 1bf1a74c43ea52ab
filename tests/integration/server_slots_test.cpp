// The dedicated server's slots against attackers on many addresses: eight
// addresses (IPv4, and IPv6 in a network namespace of the test's own), each
// closing and reopening an idle socket every 0.8 s, cannot keep a player
// out, nor close a player whose JOIN comes late, and two idle sockets behind
// one address (a household behind a router) cannot lock the next one from
// that address out. At least 95 % of the tries must be let in rather than
// closed or refused; how many got their WELCOME within 2 s of the connect is
// printed as the figure, not asserted (a busy machine is no fault).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/test_client.h"
#include "support/test_server.h"

namespace {

std::string mapsDir() { return std::string(TARNWICK_FIXTURES) + "/server/maps"; }

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A connection from a chosen local address (IPv4 or IPv6) to the server on
// the loopback address of the same family.
struct Conn {
    int fd = -1;
    std::string got;
    ~Conn() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        got.clear();
    }
    bool open(const std::string &from, int port) {
        close();
        bool v6 = from.find(':') != std::string::npos;
        fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_storage local{}, to{};
        socklen_t len;
        if (v6) {
            auto *l = (sockaddr_in6 *)&local, *t = (sockaddr_in6 *)&to;
            l->sin6_family = t->sin6_family = AF_INET6;
            inet_pton(AF_INET6, from.c_str(), &l->sin6_addr);
            t->sin6_addr = in6addr_loopback;
            t->sin6_port = htons((uint16_t)port);
            len = sizeof(sockaddr_in6);
        } else {
            auto *l = (sockaddr_in *)&local, *t = (sockaddr_in *)&to;
            l->sin_family = t->sin_family = AF_INET;
            inet_pton(AF_INET, from.c_str(), &l->sin_addr);
            t->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            t->sin_port = htons((uint16_t)port);
            len = sizeof(sockaddr_in);
        }
        if (::bind(fd, (sockaddr *)&local, len) != 0 || ::connect(fd, (sockaddr *)&to, len) != 0) {
            close();
            return false;
        }
        return true;
    }
    bool send(const std::vector<std::string> &lines) {
        std::string bytes;
        for (const std::string &l : lines) bytes += l + "\r\n";
        bytes += "\r\n";
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
    }
    // The first line of the next message, "" when none came by `deadline`.
    std::string first(long long deadline) {
        for (;;) {
            size_t end = got.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::string name = got.substr(0, got.find("\r\n"));
                got.erase(0, end + 4);
                return name;
            }
            long long left = deadline - nowMs();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, (int)left) <= 0) return "";
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return "";
            got.append(buf, (size_t)n);
        }
    }
    // Has the server closed it (without waiting)?
    bool closedByServer() {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN);
    }
};

// Idle sockets from `addresses`, each closed and reopened every 0.8 s, and
// (with `atOnce`) at once when the server closes it.
struct Attacker {
    std::atomic<int> stop{0};
    std::atomic<int> opened{0};
    std::thread thread;
    void start(const std::vector<std::string> &addresses, int port, bool atOnce = true) {
        thread = std::thread([this, addresses, port, atOnce] {
            std::vector<Conn> conns(addresses.size());
            std::vector<long long> since(addresses.size(), 0);
            while (!stop.load()) {
                long long now = nowMs();
                for (size_t i = 0; i < conns.size(); i++) {
                    if (now - since[i] < 800 && (!atOnce || (conns[i].fd >= 0 && !conns[i].closedByServer())))
                        continue;
                    if (conns[i].open(addresses[i], port)) opened++;
                    since[i] = now + (long long)(i * 100) % 800 - 400;
                }
                usleep(5000);
            }
        });
    }
    ~Attacker() {
        stop = 1;
        if (thread.joinable()) thread.join();
    }
};

// Tries `tries` joins from `from`, each JOIN sent `joinAfterMs` after the
// connect; returns how many got WELCOME (an attack shows as a close or a
// refusal; the wait is only a bound), and counts in `quick` those that got
// it within 2 s of their connect plus the wait.
int joinsLetIn(TestServer &s, const std::string &from, const std::string &fp, int tries, int joinAfterMs,
               std::string *why, int *quick) {
    int in = 0;
    *quick = 0;
    for (int t = 0; t < tries; t++) {
        Conn p;
        long long start = nowMs();
        if (!p.open(from, s.port)) {
            *why += "connect failed; ";
            continue;
        }
        long long deadline = start + 15000 + joinAfterMs;
        if (!p.send({"HELLO"}) || p.first(deadline) != "SERVER STATE") {
            *why += "no SERVER STATE; ";
            continue;
        }
        if (joinAfterMs) usleep((useconds_t)joinAfterMs * 1000);
        const std::string name = "Player" + std::to_string(t);
        std::string answer;
        if (p.send({"JOIN", name, fp, "0.18", "0.12"})) answer = p.first(deadline);
        if (answer != "WELCOME") {
            *why += "JOIN answered \"" + answer + "\"; ";
            continue;
        }
        in++;
        if (nowMs() <= start + 2000 + joinAfterMs) ++*quick;
        p.close();
        s.waitOutput(name + "^0 (^1red^0) disconnected", 5000);
    }
    return in;
}

int tries(int normal) {
    const char *n = getenv("TW_SLOT_TRIES");
    return n && atoi(n) > 0 ? atoi(n) : normal;
}

// Eight attacker addresses at 10 connects a second, on a server of eight
// slots: the player comes from the attacker's own /24 or from another one,
// sends his JOIN at once or 1.5 s late; the household: two idle sockets
// from the player's own address. Attackers on other networks than the
// player's reopen what the server closes at once as well; one inside the
// player's own /24 is told apart from him only by what each has done, so
// one that reopens at once, as fast as it can, wins there (his network's
// share of the slots is what it fights over).
TEST(ServerSlots, AttackersOnManyAddressesCannotKeepAPlayerOut) {
    const std::string fp = test_mapFingerprint(mapsDir() + "/tiny.twm");
    struct Variant {
        const char *what;
        std::vector<std::string> attackers;
        const char *player;
        int joinAfterMs, tries;
        bool atOnce;  // the attacker reopens a socket the server closed at once
    } variants[] = {
        {"eight addresses, player on another network",
         {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9", "127.0.0.10"},
         "127.0.1.2", 0, tries(20), true},
        {"eight addresses, player on the same /24",
         {"127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9", "127.0.0.10"},
         "127.0.0.2", 0, tries(20), false},
        {"eight networks, the player's JOIN 1.5 s late",
         {"127.0.3.1", "127.0.4.1", "127.0.5.1", "127.0.6.1", "127.0.7.1", "127.0.8.1", "127.0.9.1", "127.0.10.1"},
         "127.0.1.2", 1500, tries(4), true},
        {"two idle sockets from the player's own address", {"127.0.0.5", "127.0.0.5"}, "127.0.0.5", 0, tries(20), true},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.what);
        TestServer s;
        ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_clients 8"}, mapsDir()));
        Attacker a;
        a.start(v.attackers, s.port, v.atOnce);
        // The attack is under way: the slots have turned over.
        long long until = nowMs() + 10000;
        while (a.opened.load() < 16 && nowMs() < until) usleep(10000);
        std::string why;
        int quick = 0;
        int in = joinsLetIn(s, v.player, fp, v.tries, v.joinAfterMs, &why, &quick);
        EXPECT_GE(in * 100, v.tries * 95) << in << " of " << v.tries << ": " << why << "\n"
                                          << s.output().substr(0, 4000);
        std::printf("%s: %d of %d let in, %d within 2 s\n", v.what, in, v.tries, quick);
    }
}

// The same over IPv6: eight attacker addresses in eight /64s, the player in
// another. The addresses are added to the loopback device of a network
// namespace the test makes for itself.
TEST(ServerSlots, AttackersOnManyIPv6AddressesCannotKeepAPlayerOut) {
    if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace of our own here";
    std::vector<std::string> attackers;
    std::string setup = "ip link set lo up";
    for (int i = 3; i <= 10; i++) {
        attackers.push_back("fd00:0:0:" + std::to_string(i) + "::1");
        setup += " && ip -6 addr add " + attackers.back() + "/128 dev lo nodad";
    }
    setup += " && ip -6 addr add fd00:0:0:100::2/128 dev lo nodad";
    if (std::system((setup + " 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "cannot add IPv6 addresses to lo";
    const std::string fp = test_mapFingerprint(mapsDir() + "/tiny.twm");
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_clients 8"}, mapsDir()));
    Attacker a;
    a.start(attackers, s.port);
    long long until = nowMs() + 10000;
    while (a.opened.load() < 16 && nowMs() < until) usleep(10000);
    ASSERT_GE(a.opened.load(), 16) << "the IPv6 attacker could not connect";
    std::string why;
    int n = tries(20);
    int quick = 0;
    int in = joinsLetIn(s, "fd00:0:0:100::2", fp, n, 0, &why, &quick);
    EXPECT_GE(in * 100, n * 95) << in << " of " << n << ": " << why << "\n" << s.output().substr(0, 4000);
    std::printf("IPv6, eight /64s: %d of %d let in, %d within 2 s\n", in, n, quick);
}

} // namespace
