// A crowd of stand-in game servers for the internet list's service: each
// one registers from its own 127.x.y.z address, echoes the challenge (or,
// with --silent, never does) and answers SCAN on its TCP port like a
// server with no players. With --watch it reads the list's JSON file and
// reports how long each server took from its first registration to being
// in the file; with --flood it sends registrations from every address as
// fast as it can and counts what came back. Loopback only.
//
//   master_swarm --master 127.0.0.1:22299 --first 127.1.0.1 --count 10000
//                [--ports N] [--base-port P] [--udp-port P] [--period S] [--seconds S] [--watch FILE]
//                [--silent] [--flood] [--no-scan] [--name TEXT]
// --no-scan opens no TCP port: the list finds the servers unreachable.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "net/listing.h"
#include "net/socket.h"

namespace {

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

volatile sig_atomic_t stopping = 0;
void onStop(int) { stopping = 1; }

struct Fake {
    unsigned ip = 0;
    int tcpPort = 0;
    uint64_t token = 0;
    uint32_t id = 0;
    long long firstSent = -1, listedAt = -1;
    int answers = 0;
};

sockaddr_in addr(unsigned ip, int port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons((unsigned short)port);
    return a;
}

// One UDP socket for all: each datagram names its own source address.
int udp = -1;

void sendRegistration(Fake &f, const sockaddr_in &master) {
    NetListing d{NET_LISTING_REGISTER, f.tcpPort, f.token, f.id};
    unsigned char out[NET_LISTING_SIZE];
    net_listingBuild(d, out);
    iovec io{out, sizeof out};
    char control[CMSG_SPACE(sizeof(in_pktinfo))];
    std::memset(control, 0, sizeof control);
    msghdr m{};
    m.msg_name = (void *)&master;
    m.msg_namelen = sizeof master;
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_spec_dst.s_addr = htonl(f.ip);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    sendmsg(udp, &m, 0);
    if (f.firstSent < 0) f.firstSent = nowMs();
}

}  // namespace

int main(int argc, char **argv) {
    std::string masterText = "127.0.0.1:22299", first = "127.1.0.1", watch, name = "Swarm";
    int count = 1, ports = 1, basePort = 23000, udpPort = 24000;
    double period = 25, seconds = 0;
    bool silent = false, flood = false, noScan = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--master") masterText = v, i++;
        else if (a == "--first") first = v, i++;
        else if (a == "--count") count = std::atoi(v), i++;
        else if (a == "--ports") ports = std::atoi(v), i++;
        else if (a == "--base-port") basePort = std::atoi(v), i++;
        else if (a == "--udp-port") udpPort = std::atoi(v), i++;
        else if (a == "--period") period = std::atof(v), i++;
        else if (a == "--seconds") seconds = std::atof(v), i++;
        else if (a == "--watch") watch = v, i++;
        else if (a == "--name") name = v, i++;
        else if (a == "--silent") silent = true;
        else if (a == "--flood") flood = true;
        else if (a == "--no-scan") noScan = true;
        else {
            std::fprintf(stderr, "master_swarm: bad option %s\n", a.c_str());
            return 2;
        }
    }
    char host[81];
    int mport = 0;
    unsigned mip = 0, ip0 = 0;
    if (net_parseHostPort(masterText.c_str(), host, &mport) || net_parseIPv4(host, &mip) ||
        net_parseIPv4(first.c_str(), &ip0) || count < 1 || ports < 1) {
        std::fprintf(stderr, "master_swarm: bad --master, --first, --count or --ports\n");
        return 2;
    }
    if ((ip0 >> 24) != 127) {
        std::fprintf(stderr, "master_swarm: only 127.0.0.0/8 addresses\n");
        return 2;
    }
    // SCAN connections may pile up: as many descriptors as allowed.
    rlimit lim;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
    std::signal(SIGPIPE, SIG_IGN);
    sockaddr_in master = addr(mip, mport);
    int ep = epoll_create1(EPOLL_CLOEXEC);
    std::vector<Fake> fakes((size_t)count * ports);
    for (int i = 0; i < count; i++)
        for (int p = 0; p < ports; p++) {
            Fake &f = fakes[(size_t)i * ports + p];
            f.ip = ip0 + (unsigned)i;
            f.tcpPort = basePort + p;
            f.id = (uint32_t)(0x5000000u + (unsigned)(i * ports + p));
        }
    // Every 127.x address is this machine's: one socket on each port takes
    // them all, and the address a datagram or connection came to tells
    // which stand-in it was for.
    udp = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(udp, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    int size = 8 << 20;
    setsockopt(udp, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in ua = addr(INADDR_ANY, udpPort);
    if (udp < 0 || bind(udp, (sockaddr *)&ua, sizeof ua) != 0) {
        std::fprintf(stderr, "master_swarm: cannot open UDP port %d: %s\n", udpPort, std::strerror(errno));
        return 1;
    }
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = 1;
    epoll_ctl(ep, EPOLL_CTL_ADD, udp, &e);
    std::vector<int> listeners;
    for (int p = 0; p < ports && !noScan; p++) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in ta = addr(INADDR_ANY, basePort + p);
        if (fd < 0 || bind(fd, (sockaddr *)&ta, sizeof ta) != 0 || listen(fd, 1024) != 0) {
            std::fprintf(stderr, "master_swarm: cannot listen on TCP port %d: %s\n", basePort + p, std::strerror(errno));
            return 1;
        }
        listeners.push_back(fd);
        e.data.u64 = (uint64_t)p << 2 | 2;
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
    }
    std::fprintf(stderr, "master_swarm: %zu servers from %s\n", fakes.size(), first.c_str());
    std::map<int, std::string> pending;  // connection fd -> what it sent
    long long start = nowMs(), lastWatch = 0;
    size_t listed = 0, regIndex = 0;
    long long sent = 0, answers = 0, unreachable = 0, refused = 0;
    // Registrations are spread over the period, as real servers' are.
    double perMs = (double)fakes.size() / (period * 1000.0);
    long long lastSpread = start;
    double spreadCredit = 0;
    std::vector<epoll_event> events(1024);
    while (!stopping) {
        long long now = nowMs();
        if (seconds > 0 && now - start >= seconds * 1000) break;
        if (flood) {
            for (Fake &f : fakes) {
                sendRegistration(f, master);
                sent++;
            }
        } else {
            spreadCredit += (double)(now - lastSpread) * perMs;
            lastSpread = now;
            while (spreadCredit >= 1) {
                sendRegistration(fakes[regIndex % fakes.size()], master);
                sent++;
                regIndex++;
                spreadCredit -= 1;
            }
        }
        int n = epoll_wait(ep, events.data(), (int)events.size(), flood ? 1 : 10);
        for (int k = 0; k < n; k++) {
            uint64_t tag = events[k].data.u64;
            int kind = (int)(tag & 3);
            if (kind == 3) {
                int fd = (int)(tag >> 2);
                char buf[512];
                ssize_t got = recv(fd, buf, sizeof buf, 0);
                if (got > 0) pending[fd].append(buf, (size_t)got);
                if (got > 0 && pending[fd].find("\r\n\r\n") == std::string::npos && pending[fd].size() < 4096)
                    continue;
                if (got > 0 && pending[fd].rfind("SCAN\r\n\r\n", 0) == 0) {
                    std::string state = "SERVER STATE\r\n" + name + "\r\n0\r\n45\r\n1\r\nvarlop1\r\nOPEN\r\n4\r\n100\r\n2\r\n0\r\n\r\n";
                    send(fd, state.data(), state.size(), MSG_NOSIGNAL);
                }
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                pending.erase(fd);
                close(fd);
                continue;
            }
            if (kind == 2) {
                for (;;) {
                    int c = accept4(listeners[tag >> 2], nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (c < 0) break;
                    epoll_event e{};
                    e.events = EPOLLIN;
                    e.data.u64 = (uint64_t)c << 2 | 3;
                    epoll_ctl(ep, EPOLL_CTL_ADD, c, &e);
                }
                continue;
            }
            for (;;) {
                unsigned char data[64];
                char control[CMSG_SPACE(sizeof(in_pktinfo))];
                iovec io{data, sizeof data};
                msghdr m{};
                m.msg_iov = &io;
                m.msg_iovlen = 1;
                m.msg_control = control;
                m.msg_controllen = sizeof control;
                ssize_t got = recvmsg(udp, &m, 0);
                if (got < 0) break;
                unsigned to = 0;
                for (cmsghdr *c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
                    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                        in_pktinfo info;
                        std::memcpy(&info, CMSG_DATA(c), sizeof info);
                        to = ntohl(info.ipi_addr.s_addr);
                    }
                NetListing d;
                if (net_listingParse(data, (int)got, &d) != 0) continue;
                if (to < ip0 || to >= ip0 + (unsigned)count || d.port < basePort || d.port >= basePort + ports) continue;
                Fake &f = fakes[(size_t)(to - ip0) * ports + (d.port - basePort)];
                answers++;
                f.answers++;
                if (d.kind == NET_LISTING_UNREACHABLE) unreachable++;
                if (d.kind == NET_LISTING_REFUSED) refused++;
                if (d.kind == NET_LISTING_CHALLENGE && !silent) {
                    f.token = d.token;
                    if (!flood) sendRegistration(f, master);
                }
            }
        }
        if (!watch.empty() && now - lastWatch >= 20) {
            lastWatch = now;
            struct stat st;
            if (stat(watch.c_str(), &st) == 0 && st.st_mtime != 0) {
                std::ifstream in(watch);
                std::string line;
                while (std::getline(in, line)) {
                    size_t a = line.find("\"address\":\""), p = line.find("\"port\":");
                    if (a == std::string::npos || p == std::string::npos) continue;
                    std::string ipText = line.substr(a + 11, line.find('"', a + 11) - (a + 11));
                    unsigned ip;
                    if (net_parseIPv4(ipText.c_str(), &ip) || ip < ip0 || ip >= ip0 + (unsigned)count) continue;
                    int port = std::atoi(line.c_str() + p + 7);
                    if (port < basePort || port >= basePort + ports) continue;
                    Fake &f = fakes[(size_t)(ip - ip0) * ports + (port - basePort)];
                    if (f.listedAt < 0 && f.firstSent >= 0) {
                        f.listedAt = now;
                        listed++;
                    }
                }
                if (listed == fakes.size() && seconds <= 0) break;
            }
        }
    }
    std::vector<long long> lat;
    for (const Fake &f : fakes)
        if (f.listedAt >= 0) lat.push_back(f.listedAt - f.firstSent);
    std::sort(lat.begin(), lat.end());
    std::printf("servers %zu sent %lld answers %lld listed %zu unreachable %lld refused %lld", fakes.size(), sent, answers,
                listed, unreachable, refused);
    if (!lat.empty())
        std::printf(" latency_ms median %lld p99 %lld max %lld", lat[lat.size() / 2], lat[lat.size() * 99 / 100],
                    lat.back());
    std::printf(" elapsed_ms %lld\n", nowMs() - start);
    return 0;
}
