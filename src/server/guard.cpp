// Counting wrong passwords per address (see guard.h); used by the join
// check of the lobby and by the remote console.
#include "server/guard.h"

#include <cstring>

#include "console/console.h"
#include "game/misc.h"

static GuessWindow *rowOf(GuessGuard *g, const char *host, uint32_t now) {
    GuessWindow *room = nullptr;
    for (GuessWindow &w : g->rows) {
        if (w.used && std::strcmp(w.host, host) == 0) return &w;
        // A free row, else the one seen longest ago.
        if (!room || (room->used && (!w.used || now - w.lastSeen > now - room->lastSeen))) room = &w;
    }
    std::memset(room, 0, sizeof *room);
    misc_copy(room->host, host);
    room->used = 1;
    room->start = now;
    room->length = guardWindowMs;
    return room;
}

static void advance(GuessWindow *w, uint32_t now) {
    w->lastSeen = now;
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

int guard_refused(GuessGuard *g, const char *host, uint32_t now) {
    GuessWindow *w = rowOf(g, host, now);
    advance(w, now);
    return w->full;
}

uint32_t guard_wrong(GuessGuard *g, const char *host, uint32_t now) {
    GuessWindow *w = rowOf(g, host, now);
    advance(w, now);
    if (w->full || ++w->wrong < g->limit) return 0;
    w->full = 1;
    return w->length;
}

void guard_wrongLogged(GuessGuard *g, const char *what, const char *address, const char *host, uint32_t now) {
    console_print("  server: wrong %s password from %s.", what, address);
    uint32_t window = guard_wrong(g, host, now);
    // Once per full window, not once per refused guess: a flood of them
    // must not flood the log too.
    if (window)
        console_print("  server: %d wrong %s passwords from %s within %u s: refused unchecked until that window ends.",
                      g->limit, what, host, (unsigned)(window / 1000));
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
}
