// The status file for outside tools (a web page, a server list): what the
// server runs and who is on it, rewritten when the player list changes and
// replaced by an offline notice at the stop. Only with sv_status on. Each
// version is written to a file beside it and renamed over it, so a reader
// sees the old file or the new one, never a part.
#include <cstdio>
#include <string>

#include "base/files.h"
#include "base/paths.h"
#include "console/commands.h"
#include "console/console.h"
#include "server/register.h"
#include "server/state.h"

// Writes the lines to the file by way of <file>.tmp; 1 (reported) on failure.
static int writeWhole(const char *name, const std::string &text) {
    // A relative name in the player's folders lies beside the configuration.
    PathText file = paths_status(commands_configFile, name);
    if (files_writeWhole(file.text, text)) {
        console_print("  server: failed to save status file.");
        return 1;
    }
    return 0;
}

static void addLine(std::string &text, const char *label, const char *value) {
    text += label;
    text += value;
    text += '\n';
}

int saveStatusFile() {
    const ServerSettings &c = sv.cfg;
    // The same changes are news for the internet lists.
    register_changed();
    if (!c.status) return 0;
    int type = c.gametype >= 0 && c.gametype < 5 ? c.gametype : 0;
    std::string text;
    char number[32];
    addLine(text, "Server Name:      ", c.name);
    addLine(text, "Address:          ", c.hostname);
    std::snprintf(number, sizeof number, "%d", c.port);
    addLine(text, "Port:             ", number);
    addLine(text, "Game Type:        ", gametypes[type]);
    addLine(text, "Map:              ", c.map);
    addLine(text, "Server version:   ", NET_PROGRAM_VERSION);
    addLine(text, "Protocol version: ", NET_PROTOCOL_VERSION);
    std::snprintf(number, sizeof number, "%d/%d", sv.count_players, sv.max_players);
    addLine(text, "Players:          ", number);
    for (int i = 0; i < sv.max_players; i++)
        if (sv.players[i].used) addLine(text, "    ", sv.players[i].name);
    return writeWhole(c.statusfile, text);
}

int eraseStatusFile() {
    const ServerSettings &c = sv.cfg;
    if (!c.status) return 0;
    std::string text;
    addLine(text, "Server Name: ", c.name);
    text += "Server Offline\n";
    return writeWhole(c.statusfile, text);
}
