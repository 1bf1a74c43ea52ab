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
    char *end = nullptr;
    long v = text ? std::strtol(text, &end, 10) : 0;
    if (!text || !*text || *end || v < lo || v > hi) {
        std::fprintf(stderr, "tarnwick-master: %s needs a number from %d to %d\n", option, lo, hi);
        std::exit(2);
    }
    return (int)v;
}

int main(int argc, char **argv) {
    MasterConfig c;
    c.port = NET_LISTING_PORT;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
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
            if (net_parseIPv4(v, &ip)) {
                std::fprintf(stderr, "tarnwick-master: --bind needs an IPv4 address\n");
                return 2;
            }
            c.bind = v;
        } else if (!std::strcmp(a, "--port")) {
            c.port = number(a, v, 1, 65535);
        } else if (!std::strcmp(a, "--expiry")) {
            c.expiry = number(a, v, 1, 86400);
        } else if (!std::strcmp(a, "--per-address")) {
            c.perAddress = number(a, v, 1, 100000);
        } else if (!std::strcmp(a, "--per-minute")) {
            c.perMinute = number(a, v, 1, 1000000);
        } else if (!std::strcmp(a, "--max-servers")) {
            c.maxServers = number(a, v, 1, 1000000);
        } else if (!std::strcmp(a, "--max-scans")) {
            c.maxScans = number(a, v, 1, 10000);
        } else if (!std::strcmp(a, "--scan-timeout")) {
            c.scanTimeoutMs = number(a, v, 100, 60000);
        } else if (!std::strcmp(a, "--rescan")) {
            c.rescan = number(a, v, 0, 3600);
        } else if (!std::strcmp(a, "--write-interval")) {
            c.writeMs = number(a, v, 0, 60000);
        } else if (!std::strcmp(a, "--answers")) {
            c.answersPerSecond = number(a, v, 1, 1000000);
        } else {
            std::fprintf(stderr, "tarnwick-master: bad option: %s\n", a);
            usage(stderr);
            return 2;
        }
        if (v && std::strcmp(a, "--help") && std::strcmp(a, "-h") && std::strcmp(a, "--version")) i++;
    }
    if (c.list.empty()) {
        std::fprintf(stderr, "tarnwick-master: --list FILE is needed\n");
        usage(stderr);
        return 2;
    }
    net_init();
    return master_run(c);
}
