// A dedicated server's recordings (sv_record 1): every game, as a watcher
// receives it, into replays/ beside the server's configuration, in the
// client's format (record/replay_file.h). Every message to all players
// passes here (sendPlayers); a recording starts with GAME START, preceded
// by the SERVER STATE, WELCOME and STATE a joining watcher would get, and
// ends with GAME END or the server's stop. Called with the server lock held.
#include <cstring>
#include <ctime>
#include <string>

#include "base/paths.h"
#include "console/commands.h"
#include "console/console.h"
#include "net/messages.h"
#include "record/replay_file.h"
#include "server/state.h"

namespace {

struct ServerRecorder {
    ReplayWriter writer;
    std::string folder;
};
ServerRecorder recorder;

void append(uint32_t ms, const NetMessage *m) {
    if (recorder.writer.appendWire(ms, m->data, (size_t)m->len) || !recorder.writer.failed()) return;
    // Said once: the recording stops here and stays, cut.
    console_print("  server: the recording %s cannot be written (%s): it stops here, cut.",
                  recorder.writer.path().c_str(), recorder.writer.failure().c_str());
    recorder.writer.close();
    replay_prune(recorder.folder.c_str(), commands_cl_replays);
}

void begin() {
    ReplayHeader h;
    h.server = sv.cfg.name;
    h.map = sv.cfg.map;
    h.md5 = sv.map ? sv.map->fingerprint : "";
    h.gametype = sv.gametype;
    for (int i = 0; i < sv.max_players; i++)
        if (sv.players[i].used && sv.players[i].inGame) h.players.push_back(sv.players[i].name);
    recorder.folder = paths_serverReplays(commands_configFile).text;
    std::string error;
    if (!recorder.writer.open(recorder.folder.c_str(), h, std::time(nullptr), &error)) {
        console_print("  server: not recording this game: %s", error.c_str());
        return;
    }
    NetMessage m;
    buildServerState(&m, nullptr);
    append(0, &m);
    buildWelcome(&m);
    append(0, &m);
    buildState(&m);
    append(0, &m);
}

} // namespace

// The name line of a message as it travels.
static bool named(const NetMessage *m, const char *name) {
    size_t n = std::strlen(name);
    return (size_t)m->len >= n + 2 && std::memcmp(m->data, name, n) == 0 && m->data[n] == '\r';
}

void recordSent(const NetMessage *m) {
    if (!svRun.dedicated) return;
    if (!recorder.writer.isOpen()) {
        if (!named(m, net_messageName(NetMsg::GameStart)) || !commands_sv_record) return;
        begin();
        if (!recorder.writer.isOpen()) return;
    }
    append(recorder.writer.sinceOpenMs(), m);
    if (!recorder.writer.isOpen()) return;
    if (named(m, net_messageName(NetMsg::GameEnd))) recordStop();
}

void recordStop() {
    if (!recorder.writer.isOpen()) return;
    if (recorder.writer.close())
        console_print("  server: game recorded in %s", recorder.writer.path().c_str());
    replay_prune(recorder.folder.c_str(), commands_cl_replays);
}
