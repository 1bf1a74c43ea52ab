// POSIX sockets underneath the wire module, for the server's accept loop and
// serving threads, the game client's connection, the bots and the tools.
#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

// Opens, connects and drives TCP sockets, plus IPv4 UDP sockets that carry single datagrams. TCP
// descriptors are non-blocking by the time a caller gets them, so the code tries a call first or
// waits in poll, and returns a result code or -1 on failure. Incoming bytes go from recv into a
// NetReader, and net_receive alternates between asking that reader for a message and filling it.
// No state is kept between calls beyond the process's signal setting; the caller owns each
// returned descriptor until net_close. Time limits are deadlines on the steady clock, so setting
// the system's date cannot stretch or cut a wait.
static long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void net_init() { std::signal(SIGPIPE, SIG_IGN); }

// Shared by accepted and connected sockets. The current flags are read first so that O_NONBLOCK is
// added without clearing the others.
static void prepare(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Each message goes out in one send; don't hold the next one back.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

static int openListening(int family, int port) {
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1, zero = 0;
    // A server restarted by its remote console binds the port again at once.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int r;
    if (family == AF_INET6) {
        // Must come before bind. With the option off, the IPv6 socket also takes IPv4 peers, which
        // then appear as mapped addresses (see addressText).
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        sockaddr_in6 a;
        std::memset(&a, 0, sizeof a);
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_any;
        a.sin6_port = htons((unsigned short)port);
        r = bind(fd, (sockaddr *)&a, sizeof a);
    } else {
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons((unsigned short)port);
        r = bind(fd, (sockaddr *)&a, sizeof a);
    }
    if (r != 0 || listen(fd, SOMAXCONN) != 0) {
        int why = errno;  // the caller may tell a taken port from other faults
        close(fd);
        errno = why;
        return -1;
    }
    // Non-blocking, so that a connection which vanishes between a poll and the accept gives -1
    // instead of stalling the accepting thread.
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return fd;
}

int net_listenLoopback(int *port) {
    *port = 0;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes bind pick a free port; getsockname below overwrites this structure with the one
    // chosen, which is why it has to run after bind.
    a.sin_port = 0;
    socklen_t n = sizeof a;
    if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, (sockaddr *)&a, &n) != 0) {
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    *port = ntohs(a.sin_port);
    return fd;
}

// Any failure of the IPv6 attempt leads to the IPv4 one, so after -1 errno describes the IPv4
// attempt. dualStack may be null.
int net_listen(int port, int *dualStack) {
    int fd = openListening(AF_INET6, port);
    if (dualStack) *dualStack = fd >= 0;
    if (fd >= 0) return fd;
    // No IPv6 in this kernel (or none configured): IPv4 alone.
    return openListening(AF_INET, port);
}

static void addressText(const sockaddr_storage &a, char (&out)[NET_ADDRESS_SIZE]) {
    // The "?" and port 0 stay for a family that is neither IPv4 nor IPv6, giving "?:0".
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (a.ss_family == AF_INET6) {
        const sockaddr_in6 &s = (const sockaddr_in6 &)a;
        port = ntohs(s.sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&s.sin6_addr)) {
            // An IPv4 peer on the dual-stack socket: shown as IPv4.
            inet_ntop(AF_INET, s.sin6_addr.s6_addr + 12, host, sizeof host);
            std::snprintf(out, sizeof out, "%s:%d", host, port);
            return;
        }
        inet_ntop(AF_INET6, &s.sin6_addr, host, sizeof host);
        std::snprintf(out, sizeof out, "[%s]:%d", host, port);
        return;
    }
    if (a.ss_family == AF_INET) {
        const sockaddr_in &s = (const sockaddr_in &)a;
        inet_ntop(AF_INET, &s.sin_addr, host, sizeof host);
        port = ntohs(s.sin_port);
    }
    std::snprintf(out, sizeof out, "%s:%d", host, port);
}

int net_accept(int listenFd, char (&peer)[NET_ADDRESS_SIZE]) {
    peer[0] = 0;
    sockaddr_storage a;
    socklen_t n = sizeof a;
    std::memset(&a, 0, sizeof a);
    // SOCK_CLOEXEC sets the flag in the same step, leaving no moment in which another thread's
    // fork and exec could inherit the descriptor. On failure peer is already an empty string.
    int fd = accept4(listenFd, (sockaddr *)&a, &n, SOCK_CLOEXEC);
    if (fd < 0) return -1;
    prepare(fd);
    // A peer gone without a word (cable pulled, a router that forgot the
    // connection) is noticed within about 15 s: probes after 5 s of silence,
    // every 2 s, four unanswered end it; data unacknowledged for 15 s too.
    // The probes are TCP's own: nothing changes in the game's messages.
    int one = 1, idle = NET_KEEPALIVE_IDLE_S, interval = NET_KEEPALIVE_INTERVAL_S, count = NET_KEEPALIVE_COUNT;
    // TCP sends no keep-alive probes while sent data awaits acknowledgement, so this limit covers
    // that case. It is in milliseconds, the idle time and interval in seconds.
    unsigned userTimeout = NET_USER_TIMEOUT_MS;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
    addressText(a, peer);
    return fd;
}

// The ranges are spelled out so that the locale has no say and bytes outside ASCII are refused.
// Colon and percent sign pass only inside brackets, for IPv6 text such as "fe80::1%eth0".
static bool hostChar(char c, bool bracketed) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    if (c == '.' || c == '-' || c == '_') return true;
    return bracketed && (c == ':' || c == '%');
}

// Checks everything before storing anything: on failure host is empty and *port is untouched.
// Without a port in the text, NET_PORT is used.
int net_parseHostPort(const char *text, char (&host)[81], int *port) {
    host[0] = 0;
    if (!text) return 1;
    std::size_t n = std::strlen(text);
    // The limit of 80 guarantees that the host and its terminator fit the 81 bytes, so the copy at
    // the end needs no check of its own.
    if (n == 0 || n > 80) return 1;
    const char *hostStart = text, *hostEnd, *portText = nullptr;
    bool bracketed = text[0] == '[';
    if (bracketed) {
        const char *close = std::strchr(text, ']');
        if (!close) return 1;
        hostStart = text + 1;
        hostEnd = close;
        if (close[1] == ':')
            portText = close + 2;
        else if (close[1] != 0)
            return 1;
    } else {
        // The first colon ends an unbracketed host, so bare IPv6 text fails: "::1" leaves an empty
        // host, and "fe80::1" leaves ":1" as the port, which is not all digits.
        const char *colon = std::strchr(text, ':');
        hostEnd = colon ? colon : text + n;
        if (colon) portText = colon + 1;
    }
    if (hostEnd == hostStart) return 1;
    for (const char *c = hostStart; c < hostEnd; c++)
        if (!hostChar(*c, bracketed)) return 1;
    int value = NET_PORT;
    if (portText) {
        if (!*portText) return 1;
        value = 0;
        for (const char *c = portText; *c; c++) {
            // Testing value before the multiplication keeps it from overflowing on a long row of
            // digits. It is at most 65535 here, so the next value is at most 655359; "999999"
            // stops at its sixth digit, when value is 99999.
            if (*c < '0' || *c > '9' || value > 65535) return 1;
            value = value * 10 + (*c - '0');
        }
        if (value < 1 || value > 65535) return 1;
    }
    std::size_t len = (std::size_t)(hostEnd - hostStart);
    std::memcpy(host, hostStart, len);
    host[len] = 0;
    *port = value;
    return 0;
}

// A colon in the host can only mean IPv6 for a host that net_parseHostPort accepted, so those
// hosts get their brackets back: "::1" and 5000 give "[::1]:5000".
void net_hostPortText(const char *host, int port, char (&out)[81]) {
    bool v6 = std::strchr(host, ':') != nullptr;
    std::snprintf(out, sizeof out, v6 ? "[%s]:%d" : "%s:%d", host, port);
}

// Every TCP address of host:port in the resolver's order, or null.
static addrinfo *resolve(const char *host, int port) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver could list each address several times, once per type. The
    // caller frees the returned list with freeaddrinfo.
    hints.ai_socktype = SOCK_STREAM;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port & 0xffff);
    addrinfo *list = nullptr;
    if (!host || !host[0] || getaddrinfo(host, service, &hints, &list) != 0) return nullptr;
    return list;
}

int net_connect(const char *host, int port, int *fd) {
    *fd = -1;
    addrinfo *list = resolve(host, port);
    if (!list) return NET_NO_ADDRESS;
    int result = NET_REFUSED;
    for (addrinfo *a = list; a; a = a->ai_next) {
        int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        // A family this machine cannot open a socket for is passed over, so the remaining
        // addresses still get their turn.
        if (s < 0) continue;
        int r;
        do {
            r = connect(s, a->ai_addr, a->ai_addrlen);
        } while (r != 0 && errno == EINTR);
        if (r == 0) {
            // The socket is still blocking during connect, which therefore waits for the outcome;
            // only a connected one is made non-blocking.
            prepare(s);
            *fd = s;
            result = NET_OK;
            break;
        }
        close(s);
    }
    freeaddrinfo(list);
    return result;
}

// One address of a name: NET_OK, NET_REFUSED, NET_TIMEOUT or NET_CLOSED (cancelled).
static int connectOne(const addrinfo *a, int timeoutMs, int cancelFd, int *fd) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) return NET_REFUSED;
    int r;
    do {
        r = connect(s, a->ai_addr, a->ai_addrlen);
    } while (r != 0 && errno == EINTR);
    // EINPROGRESS is the normal answer of a non-blocking connect: the handshake goes on and is
    // awaited below. An r of 0 means it connected at once and skips the wait.
    if (r != 0 && errno != EINPROGRESS) {
        close(s);
        return NET_REFUSED;
    }
    if (r != 0) {
        pollfd p[2];
        p[0].fd = s;
        p[0].events = POLLOUT;
        p[1].fd = cancelFd;
        p[1].events = POLLIN;
        // A fixed deadline, with the remainder worked out anew on each round, keeps interrupted
        // polls from prolonging the wait.
        long long deadline = nowMs() + timeoutMs;
        for (;;) {
            p[0].revents = p[1].revents = 0;
            long long left = deadline - nowMs();
            int n = poll(p, cancelFd >= 0 ? 2 : 1, left > 0 ? (int)left : 0);
            if (n < 0 && errno == EINTR) continue;
            // Looked at before the socket, so a cancellation wins even when the connection
            // completes in the same poll.
            if (n > 0 && cancelFd >= 0 && p[1].revents) {
                close(s);
                return NET_CLOSED;
            }
            if (n > 0 && p[0].revents) break;
            if (n <= 0) {
                close(s);
                if (n == 0) return NET_TIMEOUT;
                return NET_REFUSED;
            }
        }
        int error = 0;
        socklen_t len = sizeof error;
        // Poll also reports the socket when the handshake failed, so being writable proves
        // nothing; SO_ERROR holds the actual outcome.
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
            close(s);
            return NET_REFUSED;
        }
    }
    prepare(s);
    *fd = s;
    return NET_OK;
}

int net_connectTimed(const char *host, int port, int timeoutMs, int *fd, int cancelFd) {
    *fd = -1;
    addrinfo *list = resolve(host, port);
    if (!list) return NET_NO_ADDRESS;
    int result = NET_REFUSED;
    // Set after the name lookup, so the time spent there does not count. The addresses share what
    // follows: with 3000 ms, if the first refuses after 1000 ms, the second gets about 2000.
    long long deadline = nowMs() + timeoutMs;
    for (addrinfo *a = list; a; a = a->ai_next) {
        long long left = deadline - nowMs();
        if (left <= 0) {
            result = NET_TIMEOUT;
            break;
        }
        result = connectOne(a, (int)left, cancelFd, fd);
        // Refusal or time-out moves on to the next address, and the last result stands if none
        // connects. A cancellation ends the whole attempt.
        if (result == NET_OK || result == NET_CLOSED) break;
    }
    freeaddrinfo(list);
    return result;
}

int net_waitReadable(int fd, int timeoutMs, int extraFd, int extraFd2) {
    pollfd p[3];
    int extras[2] = {extraFd, extraFd2};
    int count = 1;
    // Return value for each poll slot. Absent extras are left out of the poll set, so slot and
    // result can differ: with extraFd -1 and extraFd2 9, slot 1 holds 9 and results[1] becomes 3.
    int results[3] = {1, 2, 3};
    p[0].fd = fd;
    p[0].events = POLLIN;
    p[0].revents = 0;
    for (int i = 0; i < 2; i++) {
        if (extras[i] < 0) continue;
        p[count].fd = extras[i];
        p[count].events = POLLIN;
        p[count].revents = 0;
        results[count] = i + 2;
        count++;
    }
    long long deadline = timeoutMs >= 0 ? nowMs() + timeoutMs : 0;
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            long long left = deadline - nowMs();
            wait = left > 0 ? (int)left : 0;
        }
        int r = poll(p, (nfds_t)count, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return 1;  // let the read report the failure
        if (r == 0) return 0;
        // fd sits in slot 0, so it is reported first when several are ready. Errors and hang-ups
        // count as ready too, and the following read then reveals them.
        for (int i = 0; i < count; i++)
            if (p[i].revents) return results[i];
        return 1;
    }
}

int net_fill(int fd, NetReader *r, int timeoutMs) {
    // Between messages nothing is waiting as a rule: wait first, then read,
    // rather than a read that fails, a wait and a read again.
    if (net_waitReadable(fd, timeoutMs) == 0) return NET_TIMEOUT;
    for (;;) {
        int room = 0;
        // The reader must offer room above 0: a recv of 0 bytes returns 0, which is taken below
        // for the peer's end.
        char *space = net_readerSpace(r, &room);
        ssize_t n = recv(fd, space, (size_t)room, 0);
        if (n > 0) {
            net_readerFilled(r, (int)n);
            return NET_OK;
        }
        if (n == 0) return NET_CLOSED;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return NET_CLOSED;
        // Poll can announce data that is gone by the time of the read, so this waits again, with
        // the full timeoutMs.
        if (net_waitReadable(fd, timeoutMs) == 0) return NET_TIMEOUT;
    }
}

// The reader is asked before the socket because one fill may bring several messages; waiting first
// could stall on a message already held. The time-out applies to each fill: with 1000 ms, a
// message trickling in every 900 ms never times out.
int net_receive(int fd, NetReader *r, int timeoutMs) {
    for (;;) {
        int done = 0;
        int e = net_readerNext(r, &done);
        if (e != NET_OK || done) return e;
        e = net_fill(fd, r, timeoutMs);
        if (e != NET_OK) return e;
    }
}

// A result of 1 may come after part of the data went out, leaving the peer in the middle of a
// message, so the stream cannot simply go on with the next one.
int net_send(int fd, const char *data, int len, int timeoutMs) {
    if (fd < 0) return 1;
    long long deadline = nowMs() + timeoutMs;
    while (len > 0) {
        ssize_t n = send(fd, data, (size_t)len, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            len -= (int)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return 1;
        // The deadline matters only once the socket's buffer is full; -1 lets poll wait without
        // limit when timeoutMs is 0 or less.
        int wait = -1;
        if (timeoutMs > 0) {
            long long left = deadline - nowMs();
            if (left <= 0) return 1;
            wait = (int)left;
        }
        pollfd p;
        p.fd = fd;
        p.events = POLLOUT;
        p.revents = 0;
        int r = poll(&p, 1, wait);
        // An interrupted poll goes back to send, and the next wait gets only the time still left.
        if (r < 0 && errno != EINTR) return 1;
        if (r == 0 && timeoutMs > 0) return 1;
    }
    return 0;
}

int net_sendMessage(int fd, const NetMessage *m, int timeoutMs) { return net_send(fd, m->data, m->len, timeoutMs); }

// The caller keeps the unsent rest: 300 returned for a len of 1000 means 700 bytes from data + 300
// remain. A failure gives -1 even if some bytes were taken before it.
int net_sendNow(int fd, const char *data, int len) {
    if (fd < 0) return -1;
    int sent = 0;
    while (sent < len) {
        ssize_t n = send(fd, data + sent, (size_t)(len - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += (int)n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return -1;
    }
    return sent;
}

// Separate from net_close because closing a descriptor that another thread still uses could hand
// its number to a new socket under that thread.
void net_shutdown(int fd) {
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void net_close(int fd) {
    if (fd >= 0) close(fd);
}

// Tells the socket's own family, not the peer's: a connection accepted on the dual-stack socket
// gives 6 even for an IPv4 peer.
int net_family(int fd) {
    sockaddr_storage a;
    socklen_t n = sizeof a;
    std::memset(&a, 0, sizeof a);
    if (getsockname(fd, (sockaddr *)&a, &n) != 0) return 0;
    return a.ss_family == AF_INET6 ? 6 : a.ss_family == AF_INET ? 4 : 0;
}

int net_localPort(int fd) {
    sockaddr_storage a;
    socklen_t n = sizeof a;
    std::memset(&a, 0, sizeof a);
    if (getsockname(fd, (sockaddr *)&a, &n) != 0) return 0;
    if (a.ss_family == AF_INET6) return ntohs(((const sockaddr_in6 &)a).sin6_port);
    if (a.ss_family == AF_INET) return ntohs(((const sockaddr_in &)a).sin_port);
    return 0;
}

// ------------------------------------------------------------ datagrams

static sockaddr_in ipv4(unsigned ip, int port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons((unsigned short)port);
    return a;
}

int net_udpOpen(int port, int broadcast) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int one = 1;
    if (broadcast) setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a = ipv4(INADDR_ANY, port & 0xffff);
    if (bind(fd, (sockaddr *)&a, sizeof a) != 0) {
        // close may change errno, so the reason bind failed is kept across it for the caller.
        int why = errno;
        close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

int net_udpPort(int fd) {
    sockaddr_in a;
    socklen_t n = sizeof a;
    std::memset(&a, 0, sizeof a);
    if (getsockname(fd, (sockaddr *)&a, &n) != 0 || a.sin_family != AF_INET) return 0;
    return ntohs(a.sin_port);
}

int net_udpSend(int fd, const NetUdpAddress &to, const void *data, int len) {
    if (fd < 0 || len < 0) return 1;
    sockaddr_in a = ipv4(to.ip, to.port);
    ssize_t n;
    do {
        n = sendto(fd, data, (size_t)len, MSG_NOSIGNAL, (sockaddr *)&a, sizeof a);
    } while (n < 0 && errno == EINTR);
    // A datagram is sent whole or not at all, and nothing is retried apart from interruptions: a
    // full send buffer also gives 1.
    return n == len ? 0 : 1;
}

int net_udpReceive(int fd, void *data, int size, NetUdpAddress *from) {
    sockaddr_storage a;
    socklen_t n = sizeof a;
    std::memset(&a, 0, sizeof a);
    ssize_t r;
    do {
        // MSG_TRUNC: the datagram's real length, so an oversized one is seen as such.
        r = recvfrom(fd, data, (size_t)size, MSG_TRUNC, (sockaddr *)&a, &n);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    // Zeroed first, so a sender without an IPv4 address reads as 0 and port 0 rather than as
    // leftover data.
    from->ip = 0;
    from->port = 0;
    if (a.ss_family == AF_INET) {
        const sockaddr_in &s = (const sockaddr_in &)a;
        from->ip = ntohl(s.sin_addr.s_addr);
        from->port = ntohs(s.sin_port);
    }
    // With a size of 100, a datagram of 300 bytes gives r = 300 and returns 101, while one of
    // exactly 100 returns 100. An empty datagram returns 0, which is no end of stream as it would
    // be in TCP.
    return r > size ? size + 1 : (int)r;
}

// inet_pton takes only the full four-part form, so "10.1" is refused; *ip is left alone on
// failure.
int net_parseIPv4(const char *text, unsigned *ip) {
    in_addr a;
    if (!text || inet_pton(AF_INET, text, &a) != 1) return 1;
    *ip = ntohl(a.s_addr);
    return 0;
}

void net_ipv4Text(unsigned ip, char (&out)[NET_ADDRESS_SIZE]) {
    in_addr a;
    a.s_addr = htonl(ip);
    if (!inet_ntop(AF_INET, &a, out, sizeof out)) out[0] = 0;
}

int net_broadcastAddresses(unsigned *out, int max) {
    int count = 0;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs *i = list; i && count < max - 1; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
                !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr)
                continue;
            unsigned b = ntohl(((const sockaddr_in *)i->ifa_broadaddr)->sin_addr.s_addr);
            bool seen = false;
            // Two interfaces on the same network share a broadcast address; listing it once avoids
            // sending the same datagram there twice.
            for (int k = 0; k < count; k++) seen = seen || out[k] == b;
            if (!seen && b != 0) out[count++] = b;
        }
        freeifaddrs(list);
    }
    if (count < max) out[count++] = 0xffffffffu;
    return count;
}

int net_ipv4Networks(NetIpv4Net *out, int max) {
    int count = 0;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    for (ifaddrs *i = list; i && count < max; i = i->ifa_next) {
        // Address and mask are checked for null because the system may list interfaces without
        // them. Loopback is included, and an interface with two IPv4 addresses gives two entries.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) || !i->ifa_netmask) continue;
        out[count].ip = ntohl(((const sockaddr_in *)i->ifa_addr)->sin_addr.s_addr);
        out[count].mask = ntohl(((const sockaddr_in *)i->ifa_netmask)->sin_addr.s_addr);
        count++;
    }
    freeifaddrs(list);
    return count;
}
