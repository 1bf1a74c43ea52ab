/*
 * Carries messages over the one TCP socket held in a BotConn. botconn_receive reads blocks into
 * stage and feeds them byte by byte to net_feed, which builds a message in buf; bytes after the
 * end of a message stay in stage for the next call. Sending loops until every byte is out.
 */
#include "bot/bot_conn.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    // The addresses are tried in turn, so a host with several is reached if one of them accepts.
    // If none does, fd is still the -1 that botconn_close left.
    for (addrinfo *a = list; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            c->fd = fd;
            break;
        }
        close(fd);
    }
    freeaddrinfo(list);
    if (c->fd < 0) {
        std::snprintf(err, sizeof err, "couldn't connect.");
        return 1;
    }
    c->stageLen = c->stagePos = c->msgPos = 0;
    return 0;
}

void botconn_close(BotConn *c) {
    if (c->fd >= 0) close(c->fd);
    c->fd = -1;
}

// The time limit holds for each wait for new bytes, not for the whole message.
int botconn_receive(BotConn *c, int timeoutMs) {
    if (c->fd < 0) return NET_CLOSED;
    for (;;) {
        if (c->stagePos >= c->stageLen) {
            if (timeoutMs >= 0) {
                pollfd p = {c->fd, POLLIN, 0};
                int r = poll(&p, 1, timeoutMs);
                if (r == 0) return BOTCONN_TIMEOUT;
                if (r < 0 && errno != EINTR) return NET_CLOSED;
                if (r < 0) continue;
            }
            ssize_t n = recv(c->fd, c->stage, sizeof c->stage, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return NET_CLOSED;
            c->stageLen = (int)n;
            c->stagePos = 0;
        }
        int done = 0;
        int r = net_feed(c->buf, &c->msgPos, c->stage[c->stagePos++], &c->len, &done);
        if (r != NET_OK) return r;
        // The next message starts again at the front of buf.
        if (done) c->msgPos = 0;
        if (done) return net_prepare(c->buf, c->len, c->argv, &c->argc);
    }
}

int botconn_send(BotConn *c, const char *data, int len) {
    if (c->fd < 0) return 1;
    int sent = 0;
    while (sent < len) {
        // MSG_NOSIGNAL makes a broken connection an error here instead of a signal that would kill
        // the process. send may take only part of the data.
        ssize_t n = send(c->fd, data + sent, (size_t)(len - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 1;
        sent += (int)n;
    }
    return 0;
}

int botconn_sendMessage(BotConn *c, const NetMessage &m) { return botconn_send(c, m.data, m.len); }
