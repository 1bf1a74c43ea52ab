// The internet server list's service, tarnwick-master: one thread, one UDP
// socket for registrations (net/listing.h), non-blocking TCP connections
// that read each registered server's state with SCAN, and the JSON file of
// the servers that answered, which a web server hands out. main.cpp reads
// the command line; this is the service.
#pragma once

#include <string>

struct MasterConfig {
    int port = 0;              // UDP port (NET_LISTING_PORT when 0)
    std::string list;          // the JSON file, written as <list>.tmp and renamed
    int expiry = 60;           // seconds after the last registration an entry goes
    int perAddress = 16;       // servers listed from one IPv4 address
    int perMinute = 60;        // datagrams taken from one address a minute
    int maxServers = 20000;    // entries in all
    int maxScans = 256;        // SCAN connections open at once
    int scanTimeoutMs = 5000;  // real milliseconds a SCAN may take
    int rescan = 15;           // seconds at least between two SCANs of a server
    int writeMs = 1000;        // the file is rewritten at most this often
    int answersPerSecond = 5000;  // datagrams sent a second, to everybody together
    std::string bind;          // IPv4 address to listen on, empty: every address
};

// Runs until SIGINT or SIGTERM: 0, or 1 (reported on stderr) when the
// socket or the file cannot be opened.
int master_run(const MasterConfig &config);

// Appends text as a JSON string's contents: quotes, backslashes and control
// bytes escaped, bytes from 0x80 up read as Latin-1 (the game's names are
// bytes, not UTF-8) so the file is always valid UTF-8.
void master_jsonText(std::string &out, const char *text);
