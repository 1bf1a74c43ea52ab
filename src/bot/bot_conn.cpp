/*
 * Carries the bot's protocol messages over one TCP socket, from connect to an orderly end. All
 * functions share a BotConn: its fd is -1 while closed, its stage holds bytes taken from the
 * socket but not yet parsed, and its buf collects the message being read. Opening must come first,
 * since the other calls return at once on a closed connection. Receiving refills the stage only
 * when it is used up, then feeds it on byte by byte until a message is complete.
 */
#include "bot/bot_conn.h"

#include "base/timescale.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

// The longest a connect may take (real time divided by TARNWICK_TIME_SCALE).
static const int botConnectTimeoutMs = 10000;

int botconn_open(BotConn *c, const char *host, int port, char (&err)[128]) {
    botconn_close(c);
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    char service[16];
    std::snprintf(service, sizeof service, "%d", port);
    addrinfo *list = nullptr;
    if (getaddrinfo(host, service, &hints, &list) != 0 || !list) {
        std::snprintf(err, sizeof err, "couldn't resolve hostname.");
        return 1;
    }
    // The connect is bounded, all addresses together, as the client's is: a
    // server whose queue is full swallows the handshake for minutes.
    int factor = timescale_factor();
    // One deadline serves the whole address list: with a factor of 1, a first address refused
    // after 7 s leaves 3 s for the rest.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(botConnectTimeoutMs / factor);
    int timedOut = 0;
    for (addrinfo *a = list; a && !timedOut; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        int flags = fcntl(fd, F_GETFL);
        // Non-blocking, so that connect returns at once with EINPROGRESS and the poll below can
        // bound the wait.
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int r = connect(fd, a->ai_addr, a->ai_addrlen);
        if (r != 0 && errno == EINPROGRESS) {
            for (;;) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                  std::chrono::steady_clock::now());
                pollfd p = {fd, POLLOUT, 0};
                int n = left.count() > 0 ? poll(&p, 1, (int)left.count()) : 0;
                if (n < 0 && errno == EINTR) continue;
                int soError = 0;
                socklen_t len = sizeof soError;
                // A failed connect makes the socket writable too, so only SO_ERROR tells success
                // from refusal.
                if (n > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) r = 0;
                if (n == 0) timedOut = 1;
                break;
            }
        }
        if (r == 0) {
            // Back to blocking mode, so that a send into a full socket buffer waits instead of
            // failing with EAGAIN.
            fcntl(fd, F_SETFL, flags);
            c->fd = fd;
            break;
        }
        close(fd);
    }
    freeaddrinfo(list);
    if (c->fd < 0) {
        if (timedOut)
            std::snprintf(err, sizeof err, "couldn't connect: the server did not answer within %d s.",
                          botConnectTimeoutMs / 1000);
        else
            std::snprintf(err, sizeof err, "couldn't connect.");
        return 1;
    }
    // Bytes left from an earlier connection must not run into this one's first message.
    c->stageLen = c->stagePos = c->msgPos = 0;
    return 0;
}

void botconn_close(BotConn *c) {
    if (c->fd >= 0) close(c->fd);
    // With -1 stored, a second close does nothing and can't hit a descriptor number reused
    // elsewhere.
    c->fd = -1;
}

int botconn_receive(BotConn *c, int timeoutMs) {
    if (c->fd < 0) return NET_CLOSED;
    for (;;) {
        if (c->stagePos >= c->stageLen) {
            // Waits in short steps, so that a stop asked for meanwhile (by
            // a signal that another thread may have taken) is seen.
            int r = 0;
            for (int waited = 0; r == 0;) {
                if (c->stop && *c->stop) return BOTCONN_STOPPED;
                if (timeoutMs >= 0 && waited >= timeoutMs) return BOTCONN_TIMEOUT;
                // A timeout of 600 ms is waited as 250, 250 and 100.
                int step = timeoutMs < 0 ? 250 : std::min(250, timeoutMs - waited);
                pollfd p = {c->fd, POLLIN, 0};
                r = poll(&p, 1, step);
                if (r < 0 && errno != EINTR) return NET_CLOSED;
                // An interrupted poll counts as no data, so the loop goes straight back to the
                // stop check.
                if (r < 0) r = 0;
                waited += step;
            }
            ssize_t n = recv(c->fd, c->stage, sizeof c->stage, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return NET_CLOSED;
            c->stageLen = (int)n;
            c->stagePos = 0;
        }
        int done = 0;
        // Bytes behind the message's end stay in the stage, and the next call parses them before
        // it polls.
        int r = net_feed(c->buf, &c->msgPos, c->stage[c->stagePos++], &c->len, &done);
        if (r != NET_OK) return r;
        if (done) c->msgPos = 0;
        if (done) return net_prepare(c->buf, c->len, c->argv, &c->argc);
    }
}

int botconn_send(BotConn *c, const char *data, int len) {
    if (c->fd < 0) return 1;
    int sent = 0;
    while (sent < len) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE,
        // which by default ends the process.
        ssize_t n = send(c->fd, data + sent, (size_t)(len - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        sent += (int)n;
    }
    return 0;
}

int botconn_sendMessage(BotConn *c, const NetMessage &m) { return botconn_send(c, m.data, m.len); }

void botconn_finish(BotConn *c, int waitMs) {
    if (c->fd < 0) return;
    // Closing with unread input can reset the connection and lose the last message, so only the
    // sending side ends here.
    shutdown(c->fd, SHUT_WR);
    char sink[NET_BUFFER_SIZE];
    for (int waited = 0; waited < waitMs; waited += 50) {
        pollfd p = {c->fd, POLLIN, 0};
        int r = poll(&p, 1, 50);
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && recv(c->fd, sink, sizeof sink, 0) <= 0) break;
    }
    botconn_close(c);
}
