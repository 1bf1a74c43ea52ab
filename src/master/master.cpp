// The list service's loop (see master.h). Everything runs on one thread
// around poll: the registrations on the UDP socket, the SCAN connections in
// flight, and once a tick the expiry, the secret's rotation and the file.
//
// What an address on the internet can make it do is bounded: a datagram
// from an address over its per-minute allowance is dropped unanswered, and
// so is one over the allowance of all answers together; a
// registration without a valid token gets one challenge of its own size
// and costs no memory; only an echoed token creates an entry, at most
// perAddress of them per address and maxServers in all; each entry is
// SCANned at most once every `rescan` seconds over at most maxScans
// connections at once.
#include "master/master.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <random>
#include <unordered_map>
#include <vector>

#include "base/files.h"
#include "base/signals.h"
#include "base/timescale.h"
#include "net/listing.h"
#include "net/messages.h"
#include "net/net.h"
#include "net/socket.h"

namespace {

std::atomic<int> stopRequested{0};
void onStop(int) { stopRequested = 1; }

long long realMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
// The service's own clock: expiry, allowances and the secret follow the
// test clock (TARNWICK_TIME_SCALE); a SCAN's time-out stays in real time.
long long gameMs() { return realMs() * timescale_factor(); }

// SipHash-2-4: the token is a keyed hash, unforgeable without the secret.
uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
uint64_t siphash(const uint64_t key[2], const unsigned char *m, size_t n) {
    uint64_t v0 = 0x736f6d6570736575ULL ^ key[0], v1 = 0x646f72616e646f6dULL ^ key[1];
    uint64_t v2 = 0x6c7967656e657261ULL ^ key[0], v3 = 0x7465646279746573ULL ^ key[1];
    auto round = [&] {
        v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
        v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
        v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
        v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w = 0;
        for (int k = 7; k >= 0; k--) w = w << 8 | m[i + k];
        v3 ^= w; round(); round(); v0 ^= w;
    }
    uint64_t last = (uint64_t)(n & 0xff) << 56;
    for (int k = (int)(n - i) - 1; k >= 0; k--) last |= (uint64_t)m[i + k] << (8 * k);
    v3 ^= last; round(); round(); v0 ^= last;
    v2 ^= 0xff;
    round(); round(); round(); round();
    return v0 ^ v1 ^ v2 ^ v3;
}

struct Secret {
    uint64_t key[2] = {0, 0};
};

uint64_t tokenFor(const Secret &s, unsigned ip, int udpPort, int tcpPort) {
    unsigned char m[8] = {(unsigned char)(ip >> 24), (unsigned char)(ip >> 16), (unsigned char)(ip >> 8),
                          (unsigned char)ip,         (unsigned char)(udpPort >> 8), (unsigned char)udpPort,
                          (unsigned char)(tcpPort >> 8), (unsigned char)tcpPort};
    uint64_t t = siphash(s.key, m, sizeof m);
    return t ? t : 1;  // 0 means "no token yet"
}

// What a server's SCAN answered.
struct Listed {
    std::string name, map;
    int gametype = 0, players = 0, max = 0, locked = 0;
    bool operator==(const Listed &o) const {
        return name == o.name && map == o.map && gametype == o.gametype && players == o.players && max == o.max &&
               locked == o.locked;
    }
};

struct Entry {
    unsigned ip = 0;
    int port = 0;     // TCP
    int udpPort = 0;  // where its registrations come from
    uint32_t serverId = 0;
    long long lastRegistration = 0;  // game clock
    long long lastScan = -1;         // game clock, -1 never
    bool scanning = false, queued = false;
    bool listed = false;       // the last SCAN answered
    bool unreachable = false;  // the last SCAN failed
    Listed state;
};

struct Address {
    double allowance = 0;
    long long refilled = 0;
    int servers = 0;
};

struct Scan {
    int fd = -1;
    uint64_t key = 0;
    long long deadline = 0;  // real clock
    bool sent = false;
    NetReader *reader = nullptr;
};

uint64_t keyOf(unsigned ip, int port) { return (uint64_t)ip << 16 | (unsigned)port; }

class Service {
public:
    explicit Service(const MasterConfig &c) : cfg(c) {}
    int run();

private:
    MasterConfig cfg;
    int udp = -1;
    Secret current, previous;
    long long rotated = 0;
    std::mt19937_64 rng{std::random_device{}()};
    std::unordered_map<uint64_t, Entry> entries;
    std::unordered_map<unsigned, Address> addresses;
    std::deque<uint64_t> scanQueue;
    std::vector<Scan> scans;
    // All answers together, whoever asks: forged senders spread over many
    // addresses still get no more than this a second.
    double answerAllowance = 0;
    long long answersRefilled = 0;
    bool dirty = true;
    long long lastWrite = -1000000;
    long long lastTick = 0;
    unsigned long long dropped = 0;

    void rotate() {
        previous = current;
        current.key[0] = rng();
        current.key[1] = rng();
    }
    void reply(const NetUdpAddress &to, int kind, int port, uint64_t token, uint32_t id) {
        long long now = realMs();
        answerAllowance += (double)(now - answersRefilled) * cfg.answersPerSecond / 1000.0;
        answersRefilled = now;
        if (answerAllowance > cfg.answersPerSecond) answerAllowance = cfg.answersPerSecond;
        if (answerAllowance < 1) {
            dropped++;
            return;
        }
        answerAllowance -= 1;
        NetListing d{kind, port, token, id};
        unsigned char out[NET_LISTING_SIZE];
        net_listingBuild(d, out);
        net_udpSend(udp, to, out, (int)sizeof out);
    }
    bool allowed(unsigned ip, long long now);
    void receive(long long now);
    void startScans();
    void finishScan(Scan &s, bool ok);
    void stepScan(Scan &s, short revents);
    void tick(long long now);
    int write();
    void removeEntry(std::unordered_map<uint64_t, Entry>::iterator it);
};

bool Service::allowed(unsigned ip, long long now) {
    auto it = addresses.find(ip);
    if (it == addresses.end()) {
        // Keeping no record for an address that never came back bounds the
        // table by the traffic of the last minute.
        if (addresses.size() >= (size_t)cfg.maxServers * 4 + 1024) return false;
        it = addresses.emplace(ip, Address{}).first;
        it->second.allowance = cfg.perMinute;
        it->second.refilled = now;
    }
    Address &a = it->second;
    a.allowance += (double)(now - a.refilled) * cfg.perMinute / 60000.0;
    a.refilled = now;
    if (a.allowance > cfg.perMinute) a.allowance = cfg.perMinute;
    if (a.allowance < 1) return false;
    a.allowance -= 1;
    return true;
}

void Service::receive(long long now) {
    // A bounded number per round: a flood cannot starve the scans.
    auto take = [&](const unsigned char *data, int n, const NetUdpAddress &from) {
        NetListing d;
        if (net_listingParse(data, n, &d) != 0 || d.kind != NET_LISTING_REGISTER) return;
        // Never answer a system service's port (an echo port would answer back).
        if (from.port < 1024 || from.ip == 0 || from.ip == 0xffffffffu) return;
        if (!allowed(from.ip, now)) {
            dropped++;
            return;
        }
        uint64_t want = tokenFor(current, from.ip, from.port, d.port);
        if (d.token != want && d.token != tokenFor(previous, from.ip, from.port, d.port)) {
            reply(from, NET_LISTING_CHALLENGE, d.port, want, d.serverId);
            return;
        }
        uint64_t key = keyOf(from.ip, d.port);
        auto it = entries.find(key);
        if (it == entries.end()) {
            Address &a = addresses[from.ip];
            if (a.servers >= cfg.perAddress || entries.size() >= (size_t)cfg.maxServers) {
                reply(from, NET_LISTING_REFUSED, d.port, d.token, d.serverId);
                return;
            }
            a.servers++;
            Entry e;
            e.ip = from.ip;
            e.port = d.port;
            it = entries.emplace(key, e).first;
        }
        Entry &e = it->second;
        e.lastRegistration = now;
        e.udpPort = from.port;
        // A new server id is a restart: its state may be anything now.
        bool restarted = e.serverId != d.serverId;
        e.serverId = d.serverId;
        bool due = e.lastScan < 0 || restarted || now - e.lastScan >= (long long)cfg.rescan * 1000;
        if (due && !e.scanning && !e.queued) {
            // The answer goes out when the SCAN is done.
            e.queued = true;
            scanQueue.push_back(key);
        } else if (!e.scanning && !e.queued) {
            reply(from, e.listed ? NET_LISTING_LISTED : NET_LISTING_UNREACHABLE, e.port, d.token, e.serverId);
        }
    };
    net_udpTakeEach<NET_LISTING_SIZE + 1>(udp, 512, take);
}

void Service::startScans() {
    while ((int)scans.size() < cfg.maxScans && !scanQueue.empty()) {
        uint64_t key = scanQueue.front();
        scanQueue.pop_front();
        auto it = entries.find(key);
        if (it == entries.end()) continue;
        Entry &e = it->second;
        e.queued = false;
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            // Out of descriptors: try again next round.
            e.queued = true;
            scanQueue.push_front(key);
            return;
        }
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(e.ip);
        a.sin_port = htons((unsigned short)e.port);
        Scan s;
        s.fd = fd;
        s.key = key;
        s.deadline = realMs() + cfg.scanTimeoutMs;
        s.reader = new NetReader;
        net_readerReset(s.reader);
        e.scanning = true;
        e.lastScan = gameMs();
        scans.push_back(s);
        if (connect(fd, (sockaddr *)&a, sizeof a) != 0 && errno != EINPROGRESS) finishScan(scans.back(), false);
    }
}

// Reads the answer to SCAN: the name line "SERVER STATE" and 10 fields
// (name, game type, time limit, fall, map, SECURED/OPEN, balls, health,
// maximum players, player count), then the players' names.
bool parseState(char **argv, int argc, Listed *out) {
    if (net_messageFind(NET_TO_CLIENT, argv[0], argc) != NetMsg::ServerState) return false;
    Listed l;
    l.name = argv[1];
    l.map = argv[5];
    l.locked = std::strcmp(argv[6], "SECURED") == 0;
    if (net_readInt(argv[2], &l.gametype) || net_readInt(argv[9], &l.max) || net_readInt(argv[10], &l.players))
        return false;
    if (l.gametype < 0 || l.gametype > 4 || l.max < 1 || l.max > 6 || l.players < 0 || l.players > l.max) return false;
    if (argc != 11 + l.players) return false;
    *out = l;
    return true;
}

void Service::finishScan(Scan &s, bool ok) {
    if (s.fd >= 0) close(s.fd);
    s.fd = -1;
    auto it = entries.find(s.key);
    if (it != entries.end()) {
        Entry &e = it->second;
        e.scanning = false;
        Listed l;
        if (ok && parseState(s.reader->argv, s.reader->argc, &l)) {
            if (!e.listed || !(l == e.state)) dirty = true;
            e.listed = true;
            e.unreachable = false;
            e.state = l;
        } else {
            if (e.listed) dirty = true;
            e.listed = false;
            e.unreachable = true;
        }
        NetUdpAddress to{e.ip, e.udpPort};
        reply(to, e.listed ? NET_LISTING_LISTED : NET_LISTING_UNREACHABLE, e.port,
              tokenFor(current, e.ip, e.udpPort, e.port), e.serverId);
    }
    delete s.reader;
    s.reader = nullptr;
}

void Service::stepScan(Scan &s, short revents) {
    if (!s.sent) {
        if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
        int err = 0;
        socklen_t n = sizeof err;
        if (getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &n) != 0 || err != 0) return finishScan(s, false);
        static const char scan[] = "SCAN\r\n\r\n";
        if (send(s.fd, scan, sizeof scan - 1, MSG_NOSIGNAL) != (ssize_t)(sizeof scan - 1)) return finishScan(s, false);
        s.sent = true;
        return;
    }
    if (!(revents & (POLLIN | POLLERR | POLLHUP))) return;
    for (;;) {
        int done = 0;
        if (net_readerNext(s.reader, &done) != NET_OK) return finishScan(s, false);
        if (done) return finishScan(s, true);
        int room = 0;
        char *space = net_readerSpace(s.reader, &room);
        ssize_t got = recv(s.fd, space, (size_t)room, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (got <= 0) return finishScan(s, false);
        net_readerFilled(s.reader, (int)got);
    }
}

void Service::removeEntry(std::unordered_map<uint64_t, Entry>::iterator it) {
    auto a = addresses.find(it->second.ip);
    if (a != addresses.end() && a->second.servers > 0) a->second.servers--;
    if (it->second.listed) dirty = true;
    entries.erase(it);
}

void Service::tick(long long now) {
    long long limit = (long long)cfg.expiry * 1000;
    for (auto it = entries.begin(); it != entries.end();) {
        auto next = std::next(it);
        // One being read stays until its SCAN is done.
        if (now - it->second.lastRegistration > limit && !it->second.scanning) removeEntry(it);
        it = next;
    }
    // An address whose allowance is full again and which has no server is
    // the same as one never seen.
    for (auto it = addresses.begin(); it != addresses.end();) {
        const Address &a = it->second;
        double full = a.allowance + (double)(now - a.refilled) * cfg.perMinute / 60000.0;
        if (a.servers == 0 && full >= cfg.perMinute)
            it = addresses.erase(it);
        else
            ++it;
    }
    // A token stays good for one to two rotations: longer than the
    // registration period, shorter than an address keeps a stranger's port.
    if (now - rotated >= 120000) {
        rotate();
        rotated = now;
    }
}

int Service::write() {
    std::vector<const Entry *> shown;
    for (auto &kv : entries)
        if (kv.second.listed) shown.push_back(&kv.second);
    std::sort(shown.begin(), shown.end(), [](const Entry *a, const Entry *b) {
        return a->ip != b->ip ? a->ip < b->ip : a->port < b->port;
    });
    std::string out;
    out.reserve(shown.size() * 160 + 64);
    char line[160];
    std::snprintf(line, sizeof line, "{\"version\":1,\"updated\":%lld,\"servers\":[", (long long)std::time(nullptr));
    out += line;
    for (size_t i = 0; i < shown.size(); i++) {
        const Entry &e = *shown[i];
        char ip[NET_ADDRESS_SIZE];
        net_ipv4Text(e.ip, ip);
        std::snprintf(line, sizeof line, "%s\n{\"address\":\"%s\",\"port\":%d,\"name\":\"", i ? "," : "", ip, e.port);
        out += line;
        master_jsonText(out, e.state.name.c_str());
        out += "\",\"map\":\"";
        master_jsonText(out, e.state.map.c_str());
        std::snprintf(line, sizeof line,
                      "\",\"gametype\":%d,\"players\":%d,\"max\":%d,\"locked\":%s,\"version\":\"%s\"}",
                      e.state.gametype, e.state.players, e.state.max, e.state.locked ? "true" : "false",
                      NET_PROTOCOL_VERSION);
        out += line;
    }
    out += "\n]}\n";
    if (files_writeWhole(cfg.list.c_str(), out)) {
        std::fprintf(stderr, "tarnwick-master: could not write %s: %s\n", cfg.list.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

int Service::run() {
    udp = -1;
    {
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        unsigned ip = INADDR_ANY;
        if (!cfg.bind.empty()) net_parseIPv4(cfg.bind.c_str(), &ip);
        a.sin_addr.s_addr = htonl(ip);
        a.sin_port = htons((unsigned short)cfg.port);
        if (fd < 0 || bind(fd, (sockaddr *)&a, sizeof a) != 0) {
            std::fprintf(stderr, "tarnwick-master: cannot listen on UDP port %d: %s\n", cfg.port,
                         std::strerror(errno));
            if (fd >= 0) close(fd);
            return 1;
        }
        // Room for a burst of registrations while a write is under way.
        int size = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        udp = fd;
    }
    rotate();
    rotate();
    rotated = gameMs();
    answerAllowance = cfg.answersPerSecond;
    answersRefilled = realMs();
    // The file exists from the start: a web server serves an empty list, not an error.
    if (write()) return 1;
    dirty = false;
    lastWrite = realMs();
    std::fprintf(stderr, "tarnwick-master: listening on UDP port %d, writing %s\n", cfg.port, cfg.list.c_str());
    signals_catch(onStop, {SIGINT, SIGTERM});
    std::vector<pollfd> fds;
    while (!stopRequested.load()) {
        fds.clear();
        fds.push_back({udp, POLLIN, 0});
        for (const Scan &s : scans) fds.push_back({s.fd, (short)(s.sent ? POLLIN : POLLOUT), 0});
        int r = poll(fds.data(), (nfds_t)fds.size(), 100);
        if (r < 0 && errno != EINTR) break;
        long long now = gameMs();
        if (fds[0].revents & POLLIN) receive(now);
        long long real = realMs();
        for (size_t i = 0; i < scans.size(); i++) {
            Scan &s = scans[i];
            if (s.fd < 0) continue;
            if (fds[i + 1].revents) stepScan(s, fds[i + 1].revents);
            if (s.fd >= 0 && real > s.deadline) finishScan(s, false);
        }
        scans.erase(std::remove_if(scans.begin(), scans.end(), [](const Scan &s) { return s.fd < 0; }), scans.end());
        startScans();
        if (now - lastTick >= 1000) {
            tick(now);
            lastTick = now;
        }
        if (dirty && real - lastWrite >= cfg.writeMs) {
            if (write() == 0) dirty = false;
            lastWrite = real;
        }
    }
    for (Scan &s : scans) {
        if (s.fd >= 0) close(s.fd);
        delete s.reader;
    }
    close(udp);
    std::fprintf(stderr, "tarnwick-master: stopped (%zu servers listed, %llu datagrams over the allowance dropped)\n",
                 entries.size(), dropped);
    return 0;
}

}  // namespace

void master_jsonText(std::string &out, const char *text) {
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) {
        unsigned c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c == 0x7f || c >= 0x80) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += (char)c;
        }
    }
}

int master_run(const MasterConfig &config) {
    Service *s = new Service(config);
    int r = s->run();
    delete s;
    return r;
}
