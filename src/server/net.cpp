// The network library's start and stop (called by main) and the message
// framing both ends of the wire use: the byte-wise receive into a 4096-byte
// buffer, the split into lines, the bounded message builder, the send that
// writes every byte, and the reader of "%d" fields. The server (serveClient
// and its senders) and the game client's network thread call these.
#include "server/net.h"

#include <climits>
#include <csignal>
#include <cstring>

#include "console/console.h"
#include "game/misc.h"

int net_init() {
    console_print("Initializing net...");
    if (SDLNet_Init() < 0) {
        console_print("^1FAILED!!!");
        return 1;
    }
    // A peer that closed its end must not kill the process on our next send.
    std::signal(SIGPIPE, SIG_IGN);
    console_print("^2DONE");
    return 0;
}

void net_cleanup() {
    console_print("Cleaning net...");
    SDLNet_Quit();
    console_print("^2DONE");
}

int net_frameEnd(const char *buf, int p) {
    return p >= 3 && buf[p - 3] == '\r' && buf[p - 2] == '\n' && buf[p - 1] == '\r' && buf[p] == '\n';
}

int net_feed(char *buf, int *pos, char byte, int *len, int *done) {
    *done = 0;
    if (*pos >= NET_BUFFER_SIZE) return NET_TOO_MUCH_DATA;
    int p = *pos;
    buf[p] = byte;
    *pos = p + 1;
    if (net_frameEnd(buf, p)) {
        buf[p - 3] = 0;
        *len = p - 3;
        *done = 1;
        return NET_OK;
    }
    if (*pos >= NET_BUFFER_SIZE) return NET_TOO_MUCH_DATA;
    return NET_OK;
}

int net_receive(TCPsocket sock, char *buf, int *len) {
    int pos = 0;
    for (;;) {
        char byte;
        if (SDLNet_TCP_Recv(sock, &byte, 1) <= 0) return NET_CLOSED;
        int done = 0;
        int r = net_feed(buf, &pos, byte, len, &done);
        if (r != NET_OK) return r;
        if (done) return NET_OK;
    }
}

int net_receiveStaged(TCPsocket sock, NetStage *stage, char *buf, int *len) {
    int pos = 0;
    for (;;) {
        if (stage->pos >= stage->len) {
            int n = SDLNet_TCP_Recv(sock, stage->data, (int)sizeof stage->data);
            if (n <= 0) return NET_CLOSED;
            stage->len = n;
            stage->pos = 0;
        }
        int done = 0;
        int r = net_feed(buf, &pos, stage->data[stage->pos++], len, &done);
        if (r != NET_OK) return r;
        if (done) return NET_OK;
    }
}

int net_prepare(char *buf, int len, char **argv, int *argc) {
    int count = 1;
    argv[0] = buf;
    for (int i = 1; i <= len - 2; i++) {
        if (buf[i] == '\n' && buf[i - 1] == '\r') {
            if (count >= NET_MAX_LINES) {
                *argc = count;
                return NET_TOO_MANY_LINES;
            }
            argv[count++] = buf + i + 1;
            buf[i - 1] = 0;
        }
    }
    *argc = count;
    return count >= NET_MAX_LINES ? NET_TOO_MANY_LINES : NET_OK;
}

int net_send(TCPsocket sock, const char *data, int len, int timeoutMs) {
    if (!sock) return 1;
    Uint32 start = SDL_GetTicks();
    while (len > 0) {
        int n = SDLNet_TCP_Send(sock, data, len);
        if (n <= 0) return 1;
        if (n > len) n = len;
        data += n;
        len -= n;
        if (len > 0 && timeoutMs > 0 && SDL_GetTicks() - start >= (Uint32)timeoutMs) return 1;
    }
    return 0;
}

void net_begin(NetMessage *m, const char *name) {
    std::memset(m->data, 0, sizeof m->data);
    m->len = 0;
    m->cut = 0;
    net_addLine(m, name);
}

void net_addLine(NetMessage *m, const char *text) {
    // An empty line would end the message early: an empty text travels as one blank.
    if (!text || !text[0]) text = " ";
    // Room for this line's CR LF and for the closing empty line.
    int room = NET_BUFFER_SIZE - m->len - 4;
    int n = 0;
    while (text[n] && !(text[n] == '\r' && text[n + 1] == '\n')) n++;
    if (text[n]) m->cut = 1;
    if (n > room) {
        n = room;
        m->cut = 1;
    }
    if (n <= 0) {
        m->cut = 1;
        return;
    }
    std::memcpy(m->data + m->len, text, (size_t)n);
    m->len += n;
    m->data[m->len++] = '\r';
    m->data[m->len++] = '\n';
}

void net_addInt(NetMessage *m, int value) {
    char text[16];
    misc_format(text, "%d", value);
    net_addLine(m, text);
}

void net_end(NetMessage *m) {
    if (m->len + 2 > NET_BUFFER_SIZE) return;
    m->data[m->len++] = '\r';
    m->data[m->len++] = '\n';
}

int net_sendMessage(TCPsocket sock, const NetMessage *m, int timeoutMs) {
    return net_send(sock, m->data, m->len, timeoutMs);
}

int net_readInt(const char *line, int *value) {
    if (!line) return 1;
    const char *p = line;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') p++;
    int negative = 0;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    if (*p < '0' || *p > '9') return 1;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v <= (long long)INT_MAX + 1) v = v * 10 + (*p - '0');
        p++;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    *value = (int)v;
    return 0;
}
