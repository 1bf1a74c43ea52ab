// The server list's worker (see server_list.h). One long-lived worker thread
// runs the rounds; each round starts one short query thread per server, and
// the worker itself sends the discovery question and reads the answers.
//
// Threads and the lock: `mut` guards the rows, the round's generation and
// the worker's request. A query thread writes its row once, at its end,
// under the lock, and only while its round is still the latest (a refresh
// gives the rows a new generation, so a late answer of an old round cannot
// land in a row that now belongs to another server). A round that is given
// up is told through its cancel pipe, which ends every wait of its threads
// at once; the worker joins them before it starts the next round, so the
// main thread never waits for the network, only for the lock.
#include "client/server_list.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <mutex>
#include <string>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "base/i18n.h"
#include "client/internet_list.h"
#include "game/misc.h"
#include "net/datagram.h"
#include "net/net.h"
#include "net/messages.h"
#include "net/socket.h"

namespace {

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Worker {
    std::mutex mut;
    std::condition_variable wake;
    std::thread *thread = nullptr;
    // The latest round: its rows and generation. Readers copy these.
    std::vector<ServerListRow> rows;
    unsigned generation = 0;
    int busy = 0;
    // The next round asked for, and whether the worker should end.
    bool requested = false;
    bool quit = false;
    std::vector<ServerListTarget> targets;
    int discoveryPort = 0;
    std::string masters, cacheFile;
    // The rows the screen asked to measure, and which have been asked.
    std::vector<int> measure;
    std::vector<char> asked;
    // Rows found on the network that a named row stands for (not copied out).
    std::vector<char> hidden;
    unsigned version = 1;
    std::string internetStatus;
    // Set while a round is given up: ends a download at once.
    std::atomic<int> cancelDownload{0};
    // The round under way: writing to this ends its waits (-1 between rounds).
    int cancelWrite = -1;
};
// Never destroyed: a program that ends without serverlist_stop (a game
// still running at exit) must not tear the lock down under the worker.
Worker &w = *new Worker;

ServerListRow rowFor(const char *host, int port, int sources) {
    ServerListRow r{};
    misc_copy(r.host, host);
    r.port = port;
    r.sources = sources;
    r.state = SERVERLIST_ASKING;
    return r;
}

bool reachedMatches(const ServerListRow &row, unsigned ip, int ipHere, int port) {
    return row.reached != 0 && serverlist_sameReached(row.reached, row.reachedHere, row.port, ip, ipHere, port);
}

// Whether an IPv4 address is one of this machine's (loopback, or an
// interface's own address).
bool isHere(unsigned ip) {
    if ((ip >> 24) == 127) return true;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool here = false;
    for (ifaddrs *a = list; a && !here; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET)
            here = ntohl(((const sockaddr_in *)a->ifa_addr)->sin_addr.s_addr) == ip;
    freeifaddrs(list);
    return here;
}

// A row added by the network's answer, and only by it.
bool foundOnly(size_t i) { return w.rows[i].sources == SERVERLIST_LAN && !w.hidden[i]; }

// With the lock held: a named row now known to have reached the server of a
// row found on the network takes that row's place.
void mergeReached(size_t index) {
    ServerListRow &named = w.rows[index];
    if (!named.reached || !(named.sources & (SERVERLIST_KEPT | SERVERLIST_RECENT))) return;
    for (size_t i = 0; i < w.rows.size(); i++) {
        if (i == index || !foundOnly(i)) continue;
        const ServerListRow &found = w.rows[i];
        if (!reachedMatches(named, found.reached, found.reachedHere, found.port)) continue;
        w.hidden[i] = 1;
        named.sources |= SERVERLIST_LAN;
    }
}

// Stores a query's result if its round is still the latest.
void store(unsigned generation, size_t index, const ServerListRow &result) {
    std::lock_guard<std::mutex> lock(w.mut);
    if (generation != w.generation || index >= w.rows.size()) return;
    ServerListRow &row = w.rows[index];
    int sources = row.sources;  // discovery may have added a source meanwhile
    row = result;
    row.sources = sources;
    row.index = (int)index;
    mergeReached(index);
    w.version++;
}

// Where a connected socket reached: the peer's IPv4 address, and whether it
// is this machine's (the socket's own end has the same address, or loopback).
void noteReached(int fd, ServerListRow *row) {
    sockaddr_storage peer{}, self{};
    socklen_t pn = sizeof peer, sn = sizeof self;
    if (getpeername(fd, (sockaddr *)&peer, &pn) != 0 || peer.ss_family != AF_INET) return;
    unsigned ip = ntohl(((const sockaddr_in *)&peer)->sin_addr.s_addr);
    int here = (ip >> 24) == 127;
    if (!here && getsockname(fd, (sockaddr *)&self, &sn) == 0 && self.ss_family == AF_INET)
        here = ntohl(((const sockaddr_in *)&self)->sin_addr.s_addr) == ip;
    row->reached = ip;
    row->reachedHere = here;
}

// Reads the answer to SCAN within the query's deadline: 1 with the message in
// r, 0 when it did not come whole in time (or the round was given up: *cancelled).
int receiveAnswer(int fd, NetReader *r, long long deadline, int cancelFd, bool *cancelled) {
    for (;;) {
        int done = 0;
        if (net_readerNext(r, &done) != NET_OK) return 0;
        if (done) return 1;
        long long left = deadline - nowMs();
        if (left <= 0) return 0;
        int wait = net_waitReadable(fd, (int)left, cancelFd);
        if (wait == 0) return 0;
        if (wait == 2) {
            *cancelled = true;
            return 0;
        }
        if (net_fill(fd, r, 0) == NET_CLOSED) return 0;
    }
}

void query(unsigned generation, size_t index, ServerListRow row, int cancelFd) {
    long long deadline = nowMs() + SERVERLIST_QUERY_MS;
    int fd = -1;
    int e = net_connectTimed(row.host, row.port, SERVERLIST_QUERY_MS, &fd, cancelFd);
    if (e == NET_CLOSED) return;  // the round was given up
    if (e != NET_OK) {
        row.state = e == NET_NO_ADDRESS ? SERVERLIST_UNKNOWN_HOST : SERVERLIST_NO_ANSWER;
        store(generation, index, row);
        return;
    }
    noteReached(fd, &row);
    static const char scan[] = "SCAN\r\n\r\n";
    long long sent = nowMs();
    bool cancelled = false;
    // The reader is large: on the heap, not on a query thread's stack.
    std::unique_ptr<NetReader> reader(new NetReader);
    net_readerReset(reader.get());
    row.state = SERVERLIST_NO_ANSWER;
    long long left = deadline - sent;
    if (left > 0 && net_send(fd, scan, (int)sizeof scan - 1, (int)left) == 0 &&
        receiveAnswer(fd, reader.get(), deadline, cancelFd, &cancelled)) {
        row.rttMs = (int)(nowMs() - sent);
        row.state = serverlist_parseState(reader->argv, reader->argc, &row) ? SERVERLIST_BAD_ANSWER
                                                                             : SERVERLIST_ANSWERED;
    }
    net_close(fd);
    if (!cancelled) store(generation, index, row);
}

// Where the discovery question goes (see server_list.h).
std::vector<NetUdpAddress> discoveryTargets(const std::vector<ServerListTarget> &known, int extraPort) {
    std::vector<NetUdpAddress> out;
    int portList[SERVERLIST_DISCOVERY_PORTS];
    int portCount = serverlist_discoveryPorts(known.data(), (int)known.size(), extraPort, portList,
                                              SERVERLIST_DISCOVERY_PORTS);
    std::vector<int> ports(portList, portList + portCount);
    if (const char *list = std::getenv("TARNWICK_DISCOVERY")) {
        const char *p = list;
        while (*p) {
            const char *end = std::strchr(p, ',');
            size_t n = end ? (size_t)(end - p) : std::strlen(p);
            char item[81];
            misc_copyN(item, n + 1 < sizeof item ? n + 1 : sizeof item, p);
            char host[81];
            int port = 0;
            unsigned ip = 0;
            if (net_parseHostPort(item, host, &port) == 0 && net_parseIPv4(host, &ip) == 0) {
                bool portGiven = std::strchr(item, ':') != nullptr;
                if (portGiven)
                    out.push_back(NetUdpAddress{ip, port});
                else
                    for (int q : ports) out.push_back(NetUdpAddress{ip, q});
            }
            p += n;
            if (*p == ',') p++;
        }
        return out;
    }
    unsigned broadcast[16];
    int count = net_broadcastAddresses(broadcast, 16);
    for (int q : ports) {
        out.push_back(NetUdpAddress{0x7f000001u, q});  // servers on this machine, with or without a network
        for (int i = 0; i < count; i++) out.push_back(NetUdpAddress{broadcast[i], q});
    }
    return out;
}

// Adds a server that answered discovery, unless it is listed already; its
// row index, or -1.
long addFound(unsigned generation, const char *host, unsigned ip, int port) {
    int ipHere = isHere(ip);  // before the lock: it asks the system
    std::lock_guard<std::mutex> lock(w.mut);
    if (generation != w.generation) return -1;
    // A kept or recent server written as "localhost" (or its address) is
    // the same server as the one answering from that address: one row.
    // So is one written as a name whose SCAN has reached that address.
    for (ServerListRow &row : w.rows)
        if ((row.port == port && std::strcmp(row.host, host) == 0) ||
            serverlist_sameServer(row.host, row.port, ip, port) || reachedMatches(row, ip, ipHere, port)) {
            row.sources |= SERVERLIST_LAN;
            return -1;
        }
    if (w.rows.size() >= SERVERLIST_ROWS) return -1;
    w.rows.push_back(rowFor(host, port, SERVERLIST_LAN));
    w.rows.back().index = (int)w.rows.size() - 1;
    w.rows.back().reached = ip;
    w.rows.back().reachedHere = ipHere;
    w.asked.push_back(1);
    w.hidden.push_back(0);
    w.version++;
    return (long)w.rows.size() - 1;
}

void startQuery(std::vector<std::thread> &threads, unsigned generation, size_t index, const ServerListRow &row,
                int cancelFd) {
    try {
        threads.emplace_back(query, generation, index, row, cancelFd);
    } catch (const std::system_error &) {
        ServerListRow failed = row;
        failed.state = SERVERLIST_NO_ANSWER;
        store(generation, index, failed);
    }
}

// Sends the question and takes answers for a second, querying each new server.
void discover(std::vector<std::thread> &threads, unsigned generation, const std::vector<ServerListTarget> &known,
              int extraPort, int cancelFd) {
    int fd = net_udpOpen(0);
    if (fd < 0) return;
    std::random_device entropy;
    unsigned token = entropy();
    NetDiscovery question{0, 0, token, 0};
    unsigned char data[NET_DISCOVERY_SIZE];
    net_discoveryBuild(question, data);
    // A target the system refuses (a broadcast with no network) is skipped.
    for (const NetUdpAddress &to : discoveryTargets(known, extraPort)) net_udpSend(fd, to, data, (int)sizeof data);
    std::vector<unsigned> seen;
    long long deadline = nowMs() + SERVERLIST_DISCOVERY_MS;
    for (;;) {
        long long left = deadline - nowMs();
        if (left <= 0) break;
        int wait = net_waitReadable(fd, (int)left, cancelFd);
        if (wait != 1) break;  // the second is over, or the round was given up
        auto take = [&](const unsigned char *data, int n, const NetUdpAddress &from) {
            NetDiscovery answer;
            // Only answers to this question count; a server heard on two
            // addresses (127.0.0.1 and the network's) is listed once.
            if (net_discoveryParse(data, n, &answer) || !answer.answer || answer.token != token) return;
            bool again = false;
            for (unsigned id : seen) again = again || id == answer.serverId;
            if (again) return;
            seen.push_back(answer.serverId);
            char host[NET_ADDRESS_SIZE];
            net_ipv4Text(from.ip, host);
            long index = addFound(generation, host, from.ip, answer.port);
            if (index >= 0) startQuery(threads, generation, (size_t)index, rowFor(host, answer.port, SERVERLIST_LAN),
                                       cancelFd);
        };
        net_udpTakeEach<NET_DISCOVERY_SIZE + 1>(fd, 64, take);
    }
    net_close(fd);
}

// Adds the internet list's servers; one listed already (kept, recent, on
// the network) gets the internet as a source and keeps its own row.
void addInternet(unsigned generation, const std::vector<ServerListRow> &found, const std::string &status) {
    std::lock_guard<std::mutex> lock(w.mut);
    if (generation != w.generation) return;
    size_t known = w.rows.size();
    for (const ServerListRow &r : found) {
        bool merged = false;
        for (size_t k = 0; k < known && !merged; k++)
            if (w.rows[k].port == r.port && std::strcmp(w.rows[k].host, r.host) == 0) {
                w.rows[k].sources |= SERVERLIST_INTERNET;
                merged = true;
            }
        if (merged || w.rows.size() >= SERVERLIST_ALL_ROWS) continue;
        w.rows.push_back(r);
        w.rows.back().index = (int)w.rows.size() - 1;
        w.asked.push_back(0);
        w.hidden.push_back(0);
    }
    w.internetStatus = status;
    w.version++;
}

void runRound(unsigned generation, const std::vector<ServerListTarget> &targets, int discoveryPort, int cancelFd,
              const std::string &masters, const std::string &cacheFile) {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < targets.size(); i++)
        startQuery(threads, generation, i, rowFor(targets[i].host, targets[i].port, targets[i].sources), cancelFd);
    // The download runs beside the network's second of answers.
    std::vector<ServerListRow> found;
    std::string status;
    std::thread download;
    if (!masters.empty()) {
        try {
            download = std::thread([&] {
                internetlist_fetch(masters.c_str(), cacheFile.c_str(), 4000, &w.cancelDownload, &found, &status);
            });
        } catch (const std::system_error &) {
            status = N_("no thread for the download");
        }
    }
    discover(threads, generation, targets, discoveryPort, cancelFd);
    if (download.joinable()) download.join();
    if (!masters.empty()) {
        char text[81];
        if (found.empty() && status.find("://") == std::string::npos && status != "saved list")
            misc_format(text, tr("internet: %s"), tr(status.c_str()));
        else
            misc_format(text, tr("internet: %d from %s"), (int)found.size(), tr(status.c_str()));
        addInternet(generation, found, text);
    }
    // The round is busy until every row it started with has its answer.
    for (std::thread &t : threads) t.join();
    threads.clear();
    {
        std::lock_guard<std::mutex> lock(w.mut);
        if (generation == w.generation) {
            w.busy = 0;
            for (ServerListRow &row : w.rows)
                if (row.state == SERVERLIST_ASKING) row.state = SERVERLIST_NO_ANSWER;
            w.version++;
        }
    }
    // Until the next round: measure what the screen shows.
    std::unique_lock<std::mutex> lock(w.mut);
    while (!masters.empty()) {
        w.wake.wait_for(lock, std::chrono::milliseconds(250),
                        [] { return w.requested || w.quit || !w.measure.empty(); });
        if (w.requested || w.quit || generation != w.generation) break;
        std::vector<int> ask;
        ask.swap(w.measure);
        std::vector<std::pair<int, ServerListRow>> start;
        for (int i : ask)
            if (i >= 0 && (size_t)i < w.rows.size() && !w.asked[(size_t)i]) {
                w.asked[(size_t)i] = 1;
                start.push_back({i, w.rows[(size_t)i]});
            }
        lock.unlock();
        for (auto &s : start) startQuery(threads, generation, (size_t)s.first, s.second, cancelFd);
        lock.lock();
    }
    lock.unlock();
    for (std::thread &t : threads) t.join();
}

void workerMain() {
    std::unique_lock<std::mutex> lock(w.mut);
    for (;;) {
        w.wake.wait(lock, [] { return w.requested || w.quit; });
        if (w.quit) return;
        w.requested = false;
        unsigned generation = w.generation;
        std::vector<ServerListTarget> targets = w.targets;
        int port = w.discoveryPort;
        std::string masters = w.masters, cacheFile = w.cacheFile;
        w.cancelDownload = 0;
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
            // No way to give the round up early: it runs its 2 s out.
            pipeFds[0] = pipeFds[1] = -1;
        }
        w.cancelWrite = pipeFds[1];
        lock.unlock();
        runRound(generation, targets, port, pipeFds[0], masters, cacheFile);
        lock.lock();
        w.cancelWrite = -1;
        if (pipeFds[0] >= 0) close(pipeFds[0]);
        if (pipeFds[1] >= 0) close(pipeFds[1]);
        if (generation == w.generation) {
            w.busy = 0;
            // Whatever is still asking has had its time (a thread that could not start).
            for (ServerListRow &row : w.rows)
                if (row.state == SERVERLIST_ASKING) row.state = SERVERLIST_NO_ANSWER;
            w.version++;
        }
    }
}

// With the lock held: ends the waits of the round under way.
void cancelRound() {
    w.cancelDownload = 1;
    if (w.cancelWrite < 0) return;
    char byte = 1;
    if (write(w.cancelWrite, &byte, 1) < 0) {
        // A full pipe already holds a byte: the round has been told.
    }
}

}  // namespace

void serverlist_refresh(const ServerListTarget *targets, int count, int discoveryPort, const char *masters,
                        const char *cacheFile) {
    std::lock_guard<std::mutex> lock(w.mut);
    w.generation++;
    w.version++;
    w.targets.clear();
    w.rows.clear();
    w.asked.clear();
    w.hidden.clear();
    w.measure.clear();
    for (int i = 0; i < count && (int)w.targets.size() < SERVERLIST_ROWS; i++) {
        w.targets.push_back(targets[i]);
        w.rows.push_back(rowFor(targets[i].host, targets[i].port, targets[i].sources));
        w.rows.back().index = (int)w.rows.size() - 1;
        w.asked.push_back(1);
        w.hidden.push_back(0);
    }
    w.discoveryPort = discoveryPort;
    w.masters = masters ? masters : "";
    w.cacheFile = cacheFile ? cacheFile : "";
    w.internetStatus = w.masters.empty() ? "" : tr("internet: asking...");
    w.busy = 1;
    w.requested = true;
    cancelRound();
    if (!w.thread) {
        w.quit = false;
        try {
            w.thread = new std::thread(workerMain);
        } catch (const std::system_error &) {
            w.busy = 0;
            for (ServerListRow &row : w.rows) row.state = SERVERLIST_NO_ANSWER;
            return;
        }
    }
    w.wake.notify_all();
}

int serverlist_rows(ServerListRow *out, int max, int *busy) {
    std::lock_guard<std::mutex> lock(w.mut);
    int n = 0;
    for (size_t i = 0; i < w.rows.size(); i++) {
        if (n >= max) break;
        if (!w.hidden[i]) out[n++] = w.rows[i];
    }
    if (busy) *busy = w.busy;
    return n;
}

void serverlist_measure(const int *indices, int count) {
    std::lock_guard<std::mutex> lock(w.mut);
    bool any = false;
    for (int k = 0; k < count; k++) {
        int i = indices[k];
        if (i >= 0 && (size_t)i < w.asked.size() && !w.asked[(size_t)i]) {
            w.measure.push_back(i);
            any = true;
        }
    }
    if (any) w.wake.notify_all();
}

unsigned serverlist_version() {
    std::lock_guard<std::mutex> lock(w.mut);
    return w.version;
}

void serverlist_internetStatus(char (&out)[81]) {
    std::lock_guard<std::mutex> lock(w.mut);
    misc_copy(out, w.internetStatus.c_str());
}

void serverlist_stop() {
    std::thread *thread;
    {
        std::lock_guard<std::mutex> lock(w.mut);
        thread = w.thread;
        w.thread = nullptr;
        w.quit = true;
        w.generation++;
        w.busy = 0;
        cancelRound();
        w.wake.notify_all();
    }
    if (!thread) return;
    thread->join();
    delete thread;
    std::lock_guard<std::mutex> lock(w.mut);
    w.quit = false;
    w.requested = false;
}

int serverlist_discoveryPorts(const ServerListTarget *targets, int count, int extraPort, int *out, int max) {
    int n = 0;
    auto add = [&](int port) {
        if (port <= 0 || port > 65535 || n >= max) return;
        for (int k = 0; k < n; k++)
            if (out[k] == port) return;
        out[n++] = port;
    };
    add(NET_PORT);
    add(extraPort);
    for (int i = 0; i < count; i++) add(targets[i].port);
    return n;
}

bool serverlist_sameServer(const char *host, int port, unsigned ip, int answeredPort) {
    if (port != answeredPort) return false;
    unsigned written = 0;
    if (strcasecmp(host, "localhost") == 0)
        written = 0x7f000001u;
    else if (net_parseIPv4(host, &written) != 0)
        return false;
    return written == ip;
}

bool serverlist_sameReached(unsigned reached, int here, int port, unsigned ip, int ipHere, int answeredPort) {
    if (port != answeredPort || reached == 0 || ip == 0) return false;
    if (reached == ip) return true;
    return here && ipHere;
}

int serverlist_parseState(char **argv, int argc, ServerListRow *row) {
    // SERVER STATE: name; game type 0..4; time limit; fall; map name;
    // "SECURED"/"OPEN"; balls; health; maximum players; player count; then
    // the names of the players present.
    if (argc > 11 + 6 || net_messageFind(NET_TO_CLIENT, argv[0], argc) != NetMsg::ServerState) return 1;
    int gametype = -1, maxPlayers = 0, players = -1;
    if (net_readInt(argv[2], &gametype) || gametype < 0 || gametype > 4) return 1;
    if (net_readInt(argv[9], &maxPlayers) || maxPlayers < 1 || maxPlayers > 6) return 1;
    if (net_readInt(argv[10], &players) || players < 0 || players > maxPlayers) return 1;
    if (std::strcmp(argv[6], "SECURED") != 0 && std::strcmp(argv[6], "OPEN") != 0) return 1;
    misc_copy(row->name, argv[1]);
    misc_copy(row->map, argv[5]);
    row->gametype = gametype;
    row->maxPlayers = maxPlayers;
    row->players = players;
    row->secured = std::strcmp(argv[6], "SECURED") == 0;
    return 0;
}
