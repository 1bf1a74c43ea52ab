// The wire's message builder and message reader (see net.h for the layout).
// The server's senders and serving loop and the game client's senders and
// network thread all use these, as do the tests and fuzzers of the framing.
#include "net/net.h"

#include <climits>
#include <cstring>

#include "base/number.h"

// ------------------------------------------------------------ building

void net_clear(NetMessage *m) {
    std::memset(m->data, 0, sizeof m->data);
    m->len = 0;
    m->cut = 0;
}

void net_begin(NetMessage *m, const char *name) {
    net_clear(m);
    net_addLine(m, name);
}

void net_addLine(NetMessage *m, const char *text) {
    if (!text) text = "";
    // Room for this line's CR LF and for the closing empty line.
    int room = NET_BUFFER_SIZE - m->len - 4;
    // The 4 bytes held back keep len at 4094 or less after a line is added, which leaves net_end
    // its two. With len at 4000 a line may hold 92 characters; from 4092 on not even the single
    // blank fits and the line is dropped.
    if (room <= 0) {
        m->cut = 1;
        return;
    }
    int n = 0;
    while (text[n] && !(text[n] == '\r' && text[n + 1] == '\n')) n++;
    // The scan stops before the end of the text only at a CR LF, so anything left here is being
    // cut off.
    if (text[n]) m->cut = 1;
    if (n > room) {
        n = room;
        m->cut = 1;
    }
    // An empty line would end the message early: nothing travels as one blank.
    if (n == 0) {
        text = " ";
        n = 1;
    }
    std::memcpy(m->data + m->len, text, (size_t)n);
    m->len += n;
    m->data[m->len++] = '\r';
    m->data[m->len++] = '\n';
}

void net_addInt(NetMessage *m, int value) {
    char text[16];
    char digits[12];
    // Negating in unsigned arithmetic also covers INT_MIN, whose magnitude 2147483648 does not fit
    // an int. The digits come out last first and are copied back in reverse: -120 fills digits
    // with 0, 2, 1.
    unsigned u = value < 0 ? 0u - (unsigned)value : (unsigned)value;
    int n = 0;
    do {
        digits[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u);
    int k = 0;
    if (value < 0) text[k++] = '-';
    while (n) text[k++] = digits[--n];
    text[k] = 0;
    net_addLine(m, text);
}

void net_end(NetMessage *m) {
    if (m->len + 2 > NET_BUFFER_SIZE) return;
    m->data[m->len++] = '\r';
    m->data[m->len++] = '\n';
}

// ------------------------------------------------------------ reading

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
        // The zero replaces the terminator's first CR and so ends the last line, which net_prepare
        // does not terminate itself. For GO CR LF CR LF the final byte is at p = 5, giving len 2.
        buf[p - 3] = 0;
        *len = p - 3;
        *done = 1;
        return NET_OK;
    }
    // Tested after the terminator, so a message whose final LF is byte 4096 still counts as
    // complete.
    if (*pos >= NET_BUFFER_SIZE) return NET_TOO_MUCH_DATA;
    return NET_OK;
}

int net_prepare(char *buf, int len, char **argv, int *argc) {
    int count = 1;
    argv[0] = buf;
    for (int i = 1; i <= len - 2; i++) {
        if (buf[i] == '\n' && buf[i - 1] == '\r') {
            // Checked before the store, which keeps the write inside argv. A message of exactly
            // 500 lines fills the table and is refused by the return below.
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

void net_readerReset(NetReader *r) {
    r->stageLen = r->stagePos = 0;
    r->pos = 0;
    r->complete = 0;
    r->len = 0;
    r->argc = 0;
    r->buf[0] = 0;
    r->argv[0] = r->buf;
}

int net_readerNext(NetReader *r, int *done) {
    *done = 0;
    if (r->complete) {
        // The last message has been handled: the next one starts afresh.
        r->complete = 0;
        r->pos = 0;
        r->argc = 0;
    }
    // Stops at the end of one message and leaves the rest of the stage alone, so messages received
    // together come out one per call, in order.
    while (r->stagePos < r->stageLen) {
        int finished = 0;
        int e = net_feed(r->buf, &r->pos, r->stage[r->stagePos++], &r->len, &finished);
        if (e != NET_OK) return e;
        if (finished) {
            r->complete = 1;
            e = net_prepare(r->buf, r->len, r->argv, &r->argc);
            if (e != NET_OK) return e;
            *done = 1;
            return NET_OK;
        }
    }
    return NET_OK;
}

int net_readerPending(const NetReader *r) { return r->stagePos < r->stageLen; }

char *net_readerSpace(NetReader *r, int *room) {
    // Rewinds only once every staged byte is used; until then new bytes go behind the unread ones.
    if (r->stagePos >= r->stageLen) r->stagePos = r->stageLen = 0;
    *room = (int)sizeof r->stage - r->stageLen;
    return r->stage + r->stageLen;
}

void net_readerFilled(NetReader *r, int n) {
    if (n > 0 && n <= (int)sizeof r->stage - r->stageLen) r->stageLen += n;
}

int net_readInt(const char *line, int *value) {
    return number_parse(line, INT_MIN, INT_MAX, value);
}
