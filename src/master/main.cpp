// Entry point of tarnwick-master, the internet server list's service. It
// links the wire's framing and sockets and nothing of the game's window,
// sound or server.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "master/master.h"
#include "net/listing.h"
#include "net/net.h"
#include "net/socket.h"

// Turns the command line into a MasterConfig and hands it to master_run, which does not return
// until the service stops. Options are taken from left to right, so a repeated one keeps its last
// value, and --help or --version ends the program before later arguments are looked at. Number
// options go through one table that ties a name to a config field and its range. A bad command
// line ends with status 2 before net_init is called or a socket opened.
static void usage(std::FILE *f) {
    std::fprintf(f,
                 "usage: tarnwick-master --list FILE [--port N] [--bind ADDRESS] [--expiry S]\n"
                 "                       [--per-address N] [--per-minute N] [--max-servers N]\n"
                 "                       [--max-scans N] [--scan-timeout MS] [--rescan S] [--write-interval MS]\n"
                 "                       [--answers N]\n"
                 "Takes registrations of game servers on UDP port N (default %d), reads each\n"
                 "server's state over its TCP port and writes the list to FILE as JSON.\n",
                 NET_LISTING_PORT);
}

// A whole number in lo..hi, or a message and exit.
static int number(const char *option, const char *text, int lo, int hi) {
    // The end pointer exposes trailing characters, so "80x" is refused. A number too big for long
    // comes back clamped to the limit of long and then fails the range check.
    char *end = nullptr;
    long v = text ? std::strtol(text, &end, 10) : 0;
    if (!text || !*text || *end || v < lo || v > hi) {
        std::fprintf(stderr, "tarnwick-master: %s needs a number from %d to %d\n", option, lo, hi);
        std::exit(2);
    }
    return (int)v;
}

// The options that take a whole number, and its range.
struct NumberOption {
    const char *name;
    int MasterConfig::*field;
    int lo, hi;
};
// Both limits are accepted values. Zero for --rescan makes an entry due for a SCAN at each
// accepted registration, unless one is already queued or running.
static const NumberOption numberOptions[] = {
    {"--port", &MasterConfig::port, 1, 65535},
    {"--expiry", &MasterConfig::expiry, 1, 86400},
    {"--per-address", &MasterConfig::perAddress, 1, 100000},
    {"--per-minute", &MasterConfig::perMinute, 1, 1000000},
    {"--max-servers", &MasterConfig::maxServers, 1, 1000000},
    {"--max-scans", &MasterConfig::maxScans, 1, 10000},
    {"--scan-timeout", &MasterConfig::scanTimeoutMs, 100, 60000},
    {"--rescan", &MasterConfig::rescan, 0, 3600},
    {"--write-interval", &MasterConfig::writeMs, 0, 60000},
    {"--answers", &MasterConfig::answersPerSecond, 1, 1000000},
};

static const NumberOption *numberOption(const char *name) {
    for (const NumberOption &o : numberOptions)
        if (!std::strcmp(name, o.name)) return &o;
    return nullptr;
}

int main(int argc, char **argv) {
    MasterConfig c;
    c.port = NET_LISTING_PORT;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // Null after the last argument: a number option then fails inside number(), while --list
        // or --bind falls through to the bad option message.
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            usage(stdout);
            return 0;
        } else if (!std::strcmp(a, "--version")) {
            std::printf("tarnwick-master %s (protocol %s)\n", NET_PROGRAM_VERSION, NET_PROTOCOL_VERSION);
            return 0;
        } else if (!std::strcmp(a, "--list") && v) {
            c.list = v;
        } else if (!std::strcmp(a, "--bind") && v) {
            unsigned ip;
            // Parsed only to check it, nonzero meaning failure; the config keeps the text, and
            // Service::run parses it again.
            if (net_parseIPv4(v, &ip)) {
                std::fprintf(stderr, "tarnwick-master: --bind needs an IPv4 address\n");
                return 2;
            }
            c.bind = v;
        } else if (const NumberOption *o = numberOption(a)) {
            c.*(o->field) = number(a, v, o->lo, o->hi);
        } else {
            std::fprintf(stderr, "tarnwick-master: bad option: %s\n", a);
            usage(stderr);
            return 2;
        }
        if (v && std::strcmp(a, "--help") && std::strcmp(a, "-h") && std::strcmp(a, "--version")) i++;
    }
    // Checked after the loop so that --list may stand anywhere; an empty FILE ends here too.
    if (c.list.empty()) {
        std::fprintf(stderr, "tarnwick-master: --list FILE is needed\n");
        usage(stderr);
        return 2;
    }
    net_init();
    return master_run(c);
}
