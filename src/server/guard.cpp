// Counting wrong passwords per address (see guard.h); used by the join
// check of the lobby and by the remote console.
#include "server/guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "game/misc.h"
#include "server/state.h"

// The row of host's network, made when there is room; nullptr when the
// table is full of rows that still remember something.
static GuessWindow *rowOf(GuessGuard *g, const char *host, uint32_t now) {
    char network[NET_ADDRESS_SIZE];
    guard_networkOf(host, network);
    auto found = g->rows.find(network);
    if (found != g->rows.end()) return &found->second;
    if (g->rows.size() >= guardRowsMax) {
        // A sweep at most once a second: a stream of new networks must not
        // make every guess walk the whole table.
        if (g->swept && now - g->lastSweep < 1000) return nullptr;
        g->swept = 1;
        g->lastSweep = now;
        for (auto i = g->rows.begin(); i != g->rows.end();)
            if (!i->second.full && now - i->second.start >= i->second.length)
                i = g->rows.erase(i);
            else
                ++i;
        if (g->rows.size() >= guardRowsMax) return nullptr;
    }
    GuessWindow &w = g->rows[network];
    w.start = now;
    w.length = guardWindowMs;
    w.wrong = 0;
    w.full = 0;
    return &w;
}

static void advance(GuessWindow *w, uint32_t now) {
    if (now - w->start < w->length) return;
    if (w->full) {
        w->length = w->length * 2 > guardWindowMaxMs ? guardWindowMaxMs : w->length * 2;
    } else {
        w->length = guardWindowMs;
    }
    w->start = now;
    w->wrong = 0;
    w->full = 0;
}

// The server-wide count of checked guesses: 1 when this one may be checked.
static int underCeiling(GuessGuard *g, uint32_t now) {
    if (now - g->ceilingStart >= guardWindowMs) {
        if (g->overCeiling)
            console_print("  server: %d more %s passwords were refused unchecked in that minute.", g->overCeiling,
                          g->what);
        g->ceilingStart = now;
        g->checked = 0;
        g->overCeiling = 0;
    }
    if (g->checked >= guardChecksPerMinute) {
        if (g->overCeiling++ == 0)
            console_print("  server: %d %s passwords checked within a minute: every further one is refused "
                          "unchecked until it ends.",
                          guardChecksPerMinute, g->what);
        return 0;
    }
    g->checked++;
    return 1;
}

int guard_refused(GuessGuard *g, const char *host, uint32_t now) {
    GuessWindow *w = rowOf(g, host, now);
    if (w) {
        advance(w, now);
        if (w->full) return 1;
    }
    return !underCeiling(g, now);
}

uint32_t guard_wrong(GuessGuard *g, const char *host, uint32_t now) {
    GuessWindow *w = rowOf(g, host, now);
    if (!w) return 0;
    advance(w, now);
    if (w->full || ++w->wrong < g->limit) return 0;
    w->full = 1;
    return w->length;
}

void guard_wrongLogged(GuessGuard *g, const char *what, const char *address, const char *host, uint32_t now) {
    guard_noteRepeated(&g->log, "  server: wrong %s password from %s.", what, address);
    uint32_t window = guard_wrong(g, host, now);
    // Once per full window, not once per refused guess: a flood of them
    // must not flood the log too.
    if (window) {
        char network[NET_ADDRESS_SIZE];
        guard_networkOf(host, network);
        console_print("  server: %d wrong %s passwords from %s within %u s: refused unchecked until that window ends.",
                      g->limit, what, network, (unsigned)(window / 1000));
    }
}

void guard_hostOf(const char *address, char (&host)[NET_ADDRESS_SIZE]) {
    host[0] = 0;
    const char *begin = address, *end = std::strrchr(address, ':');
    if (address[0] == '[') {
        begin = address + 1;
        end = std::strchr(begin, ']');
    }
    size_t n = end ? (size_t)(end - begin) : std::strlen(begin);
    if (n >= sizeof host) n = sizeof host - 1;
    std::memcpy(host, begin, n);
    host[n] = 0;
    // One machine is one host whichever family it came in by: ::1 is
    // 127.0.0.1, an IPv4-mapped address its IPv4.
    in6_addr a6;
    if (std::strchr(host, ':') && inet_pton(AF_INET6, host, &a6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&a6)) {
            misc_copy(host, "127.0.0.1");
        } else if (IN6_IS_ADDR_V4MAPPED(&a6)) {
            char v4[INET_ADDRSTRLEN];
            if (inet_ntop(AF_INET, a6.s6_addr + 12, v4, sizeof v4)) misc_copy(host, v4);
        } else {
            char text[INET6_ADDRSTRLEN];
            if (inet_ntop(AF_INET6, &a6, text, sizeof text)) misc_copy(host, text);
        }
    }
}

void guard_networkOf(const char *host, char (&network)[NET_ADDRESS_SIZE]) {
    in_addr a4;
    in6_addr a6;
    if (inet_pton(AF_INET, host, &a4) == 1) {
        // The /24: one customer's block, one household's router's range.
        unsigned ip = ntohl(a4.s_addr);
        std::snprintf(network, sizeof network, "%u.%u.%u.0/24", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255);
    } else if (inet_pton(AF_INET6, host, &a6) == 1) {
        // The /64: the least one subscriber is given, every address in it his.
        std::memset(a6.s6_addr + 8, 0, 8);
        char text[INET6_ADDRSTRLEN];
        if (!inet_ntop(AF_INET6, &a6, text, sizeof text)) text[0] = 0;
        std::snprintf(network, sizeof network, "%s/64", text);
    } else {
        misc_copy(network, host);
    }
}

void guard_flushRation(LogRation *r, uint32_t now) {
    if (now - r->start < guardLogPeriodMs) return;
    if (r->held)
        console_print("  server: %d more lines like \"%s\" in the last %u s.", r->held, r->kind,
                      (unsigned)((now - r->start) / 1000));
    r->start = now;
    r->written = 0;
    r->held = 0;
}

void guard_noteRepeated(LogRation *r, const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    uint32_t now = server_ticks();
    guard_flushRation(r, now);
    if (r->written < guardLogBurst) {
        r->written++;
        console_print("%s", line);
        return;
    }
    r->held++;
    // The summary names the line without its leading blanks, cut short.
    const char *text = line;
    while (*text == ' ') text++;
    misc_copy(r->kind, text);
}
