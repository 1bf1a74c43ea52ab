// The remote console of a dedicated server: RCON RESTART (run the given
// console lines, then stop and start again) and RCON KICK (disconnect a
// player). Both carry the password that must equal rc_svpasswd. Called by
// the dispatcher with the server lock held.
#include <cstring>

#include "console/commands.h"
#include "console/console.h"
#include "server/state.h"

static int remoteConsoleAllowed(ClientSlot *slot) {
    if (!svRun.dedicated) {
        sendRCWrongPass(slot);
        return 0;
    }
    uint32_t now = server_ticks();
    // Too many wrong ones from this address lately: not even checked, and
    // the answer is the same, so a guesser learns nothing from it.
    if (guard_refused(&svRun.rconGuesses, slot->peerHost, now)) {
        sendRCWrongPass(slot);
        return 0;
    }
    if (!sv.cfg.rcPasswd[0] || !passwordsEqual(slot->argv[1], sv.cfg.rcPasswd)) {
        // Operators see who is guessing (never what).
        guard_wrongLogged(&svRun.rconGuesses, "remote console", slot->address, slot->peerHost, now);
        sendRCWrongPass(slot);
        return 0;
    }
    return 1;
}

static int hasPathEscape(const char *text) {
    return std::strchr(text, '/') || std::strchr(text, '\\') || std::strstr(text, "..");
}

// One remote-console line, run like a console line, except what a remote
// user must not do: point a file name outside the working directory, or use
// the window a dedicated server does not have.
static void runRemoteCommand(const char *line) {
    char name[41];
    size_t n = 0;
    while (line[n] && line[n] != ' ' && n < sizeof name - 1) {
        name[n] = line[n];
        n++;
    }
    name[n] = 0;
    const char *argument = line[n] == ' ' ? line + n + 1 : "";
    // The window, the console panel and the program's main loop belong to a
    // game with a window; a dedicated server has none of them.
    if (std::strcmp(name, "vd_reload") == 0 || std::strcmp(name, "quit") == 0 || std::strcmp(name, "clear") == 0) {
        console_print("  server: %s is not available on a dedicated server.", name);
        return;
    }
    if ((std::strcmp(name, "sv_statusfile") == 0 || std::strcmp(name, "sv_map") == 0) && hasPathEscape(argument)) {
        console_print("  server: remote console: %s must name a file in the server's directory.", name);
        return;
    }
    // The status file is rewritten on every join: it must not replace the configuration.
    if (std::strcmp(name, "sv_statusfile") == 0) {
        const char *slash = std::strrchr(commands_configFile, '/');
        if (std::strcmp(argument, slash ? slash + 1 : commands_configFile) == 0) {
            console_print("  server: remote console: sv_statusfile may not name the configuration file.");
            return;
        }
    }
    commands_process(line);
}

// RCON RESTART: password, then zero or more console lines.
void handleRconRestart(ClientSlot *slot) {
    if (!remoteConsoleAllowed(slot)) return;
    // The lines themselves are not logged: they may hold passwords.
    for (int i = 2; i < slot->argc; i++) runRemoteCommand(slot->argv[i]);
    // What is written until the restart (the status file at the stop) uses
    // the settings just changed, as the restart will.
    settings_take(&sv.cfg);
    svRun.rcRestart = 1;
    server_requestEnd();
    console_print("Restarting server...");
}

// RCON KICK: password, player index.
void handleRconKick(ClientSlot *slot) {
    if (!remoteConsoleAllowed(slot)) return;
    int index = -1;
    if (net_readInt(slot->argv[2], &index)) return;
    if (index < 0 || index >= GAME_PLAYERS || !sv.players[index].used || index == slot->player) return;
    ClientSlot *c = sv.players[index].client;
    if (c)
        disconnectClient(c);
    else if (sv.players[index].held)
        rejoin_release(index);  // a team waiting for its dropped player goes at once
}
