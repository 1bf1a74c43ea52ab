// The status file for outside tools (a web page, a server list): what the
// server runs and who is on it, rewritten when the player list changes and
// replaced by an offline notice at the stop. Only with sv_status on.
#include <cstdio>

#include "console/console.h"
#include "server/state.h"

int saveStatusFile() {
    const ServerSettings &c = sv.cfg;
    if (!c.status) return 0;
    std::FILE *f = std::fopen(c.statusfile, "w");
    if (!f) {
        console_print("  server: failed to save status file.");
        return 1;
    }
    int type = c.gametype >= 0 && c.gametype < 5 ? c.gametype : 0;
    std::fprintf(f, "Server Name:      %s\n", c.name);
    std::fprintf(f, "Address:          %s\n", c.hostname);
    std::fprintf(f, "Port:             %d\n", c.port);
    std::fprintf(f, "Game Type:        %s\n", gametypes[type]);
    std::fprintf(f, "Map:              %s\n", c.map);
    std::fprintf(f, "Server version:   %s\n", NET_PROGRAM_VERSION);
    std::fprintf(f, "Protocol version: %s\n", NET_PROTOCOL_VERSION);
    std::fprintf(f, "Players:          %d/%d\n", sv.count_players, sv.max_players);
    for (int i = 0; i < sv.max_players; i++)
        if (sv.players[i].used) std::fprintf(f, "    %s\n", sv.players[i].name);
    std::fclose(f);
    return 0;
}

int eraseStatusFile() {
    const ServerSettings &c = sv.cfg;
    if (!c.status) return 0;
    std::FILE *f = std::fopen(c.statusfile, "w");
    if (!f) {
        console_print("  server: failed to save status file.");
        return 1;
    }
    std::fprintf(f, "Server Name: %s\n", c.name);
    std::fprintf(f, "Server Offline\n");
    std::fclose(f);
    return 0;
}
