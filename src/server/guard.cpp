// Counting wrong passwords per address (see guard.h); used by the join
// check of the lobby.
#include "server/guard.h"

#include <cstring>

#include "game/misc.h"

// Without a match, a free row or the one seen longest ago is wiped, so its old count is lost. Both
// callers run advance next, which sets lastSeen.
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
    // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps.
    if (now - w->start < w->length) return;
    // A window that filled up makes the next one twice as long, up to guardWindowMaxMs; one that
    // didn't resets the length.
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
    // Must precede the read of `full`, or a refusal would outlast its window.
    advance(w, now);
    return w->full;
}

void guard_wrong(GuessGuard *g, const char *host, uint32_t now) {
    GuessWindow *w = rowOf(g, host, now);
    advance(w, now);
    // With a limit of 3, the third wrong guess fills the window.
    if (++w->wrong >= g->limit) w->full = 1;
}

// "host:5000" gives "host" and "[a:b]:5000" gives "a:b", so a client's changing port doesn't
// matter.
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
