// Password guessing costs time: wrong passwords are counted per network
// (the peer's /24 or /64, whatever its port and address inside it, so
// rotating addresses buys nothing). After `limit` wrong ones within a window
// (a minute at first) that network's requests are refused without a check
// until the window ends; each window that fills doubles the next one, up to
// an hour, and a window that does not fill starts the count afresh. The
// table grows with the networks seen, up to guardRowsMax rows (about 8 MB
// per kind of password); a row is given up only once it has nothing left to
// remember (its window over and not filled), so guessing from ever new
// networks cannot flush the rows of the guessers. Over all networks at most
// guardChecksPerMinute guesses are checked a minute; beyond that every guess
// is refused unchecked until the minute ends. Nobody is disconnected for it.
// With the server lock held.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "net/socket.h"

const uint32_t guardWindowMs = 60000;
const uint32_t guardWindowMaxMs = 3600000;
const size_t guardRowsMax = 65536;
const int guardChecksPerMinute = 300;

// A log line that an attacker can make the server repeat (a connection, a
// refusal, a wrong password): up to `guardLogBurst` of one kind a minute are
// written, the rest counted and summed up in one line when the minute ends.
const int guardLogBurst = 30;
const uint32_t guardLogPeriodMs = 60000;
struct LogRation {
    uint32_t start;
    int written, held;
    char kind[64];  // the last held line's text, for the summary
};
// Writes the line or counts it (server clock `now` taken inside).
__attribute__((format(printf, 2, 3))) void guard_noteRepeated(LogRation *r, const char *format, ...);
// Writes the summary of a period that has ended. Called once a second.
void guard_flushRation(LogRation *r, uint32_t now);

struct GuessWindow {
    uint32_t start, length;
    int wrong;
    unsigned char full;
};

struct GuessGuard {
    int limit = 1;
    const char *what = "";  // "join", "remote console": for the log
    std::unordered_map<std::string, GuessWindow> rows;  // by network
    // The server-wide ceiling: guesses checked in the minute from ceilingStart,
    // and those refused for it.
    uint32_t ceilingStart = 0;
    int checked = 0, overCeiling = 0;
    uint32_t lastSweep = 0;  // when the full table was last combed for rows to give up
    unsigned char swept = 0;
    LogRation log{};
};

// Is a request from host to be refused without looking at its password?
int guard_refused(GuessGuard *g, const char *host, uint32_t now);
// A wrong password from host. Returns the length (ms) of the window this
// one filled, else 0.
uint32_t guard_wrong(GuessGuard *g, const char *host, uint32_t now);
// The same, logged for the operator with the peer's address (never the
// password): `what` names the password ("join", "remote console").
void guard_wrongLogged(GuessGuard *g, const char *what, const char *address, const char *host, uint32_t now);
// The host part of "1.2.3.4:5" or "[::1]:5", as the limits count hosts:
// ::1 and IPv4-mapped addresses as their IPv4 ("127.0.0.1").
void guard_hostOf(const char *address, char (&host)[NET_ADDRESS_SIZE]);
// The network a host's limits are shared with: its /24 ("10.1.2.0/24") or
// its /64 ("2001:db8:1:2::/64").
void guard_networkOf(const char *host, char (&network)[NET_ADDRESS_SIZE]);
