// Password guessing costs time: wrong passwords are counted per address
// (the peer's host, whatever its port). After `limit` wrong ones within a
// window (a minute at first) that address's requests are refused without a
// check until the window ends; each window that fills doubles the next one,
// up to an hour, and a window that does not fill starts the count afresh.
// Nobody is disconnected for it. With the server lock held.
#pragma once

#include <cstdint>

#include "net/socket.h"

const uint32_t guardWindowMs = 60000;
const uint32_t guardWindowMaxMs = 3600000;

struct GuessWindow {
    char host[NET_ADDRESS_SIZE];
    uint32_t start, length;
    uint32_t lastSeen;
    int wrong;
    unsigned char used, full;
};

struct GuessGuard {
    int limit;
    GuessWindow rows[64];  // the addresses seen last; the oldest makes room
};

// Is a request from host to be refused without looking at its password?
int guard_refused(GuessGuard *g, const char *host, uint32_t now);
// A wrong password from host. Returns the length (ms) of the window this
// one filled, else 0.
uint32_t guard_wrong(GuessGuard *g, const char *host, uint32_t now);
// The same, logged for the operator with the peer's address (never the
// password): `what` names the password ("join", "remote console").
void guard_wrongLogged(GuessGuard *g, const char *what, const char *address, const char *host, uint32_t now);
// The host part of "1.2.3.4:5" or "[::1]:5".
void guard_hostOf(const char *address, char (&host)[NET_ADDRESS_SIZE]);
