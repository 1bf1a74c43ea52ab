// The client's recorder: every game the client plays or watches goes into
// a recording in the replays folder, as a watcher would have received it.
//
// The network thread hands over every message it reads (client_recordReceived);
// the turn driver hands over the SECONDs of the client's own turns as it
// sends them (client_recordSent). A recording starts at GAME START, or at
// the first STATE "IN PROGRESS" of a client that joined a running game, and
// begins with the connection's SERVER STATE, WELCOME and last STATE (the
// lobby's chatter before the game is left out). It ends with GAME END or an
// ERROR (a practice game ends with "Game has ended"), or when the
// connection ends, whichever comes first.
//
// The client's own turns arrive as GO TURN: they are kept as the TURN the
// others received (same fields), followed by the SECONDs it sent, so the
// recording plays back entirely on a watcher's path. SYNC is not kept: the
// server answers it with COORDS, which is.
//
// Times are the game's clock (ReplayWriter::sinceOpenMs).
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "client/client.h"
#include "client/client_internal.h"
#include "console/commands.h"
#include "console/console.h"
#include "map/map.h"
#include "net/messages.h"
#include "record/replay_file.h"
#include "record/program_world.h"

unsigned char client_playingRecording;

namespace {

// One recorder per connection; both threads come here, hence the lock.
struct Recorder {
    std::vector<std::string> serverState, welcome, state;
    // The client's own turn is the server's current one: from its GO TURN
    // until the turn's end (COORDS) or the game's (STATE "WAITING FOR
    // PLAYERS", GAME END). A second sent after it is one the server no
    // longer takes, and no watcher ever sees it: it is not kept either.
    bool ownTurn = false;
    ReplayWriter writer;
    std::string folder;
};

std::mutex recorderMutex;
Recorder recorder;
char folderOverride[4096];

// Tests and tools that never chose their folders (their working directory
// may be the source tree's data folder) record nothing unless told where.
std::string folder() {
    if (folderOverride[0]) return folderOverride;
    if (paths_source() == PATHS_NONE) return "";
    return paths_replays().text;
}


// After an append: a recording that cannot be written says so once and
// stops, kept as a cut recording.
void checkWritten() {
    if (!recorder.writer.isOpen() || !recorder.writer.failed()) return;
    console_print("  client: the recording %s cannot be written (%s): it stops here, cut.",
                  recorder.writer.path().c_str(), recorder.writer.failure().c_str());
    recorder.writer.close();
    replay_prune(recorder.folder.c_str(), commands_cl_replays);
}

// Opens the recording with what a watcher joining now would have been sent.
void begin(bool withState) {
    if (!commands_cl_record || client_playingRecording || recorder.serverState.size() < 11) return;
    ReplayHeader h;
    h.server = recorder.serverState[1];
    h.gametype = std::atoi(recorder.serverState[2].c_str());
    h.map = recorder.serverState[5];
    h.md5 = conn.fingerprint;
    // The players of the game: the last table's in-game entries.
    for (size_t i = 2; i + 4 <= recorder.state.size(); i += 4)
        if (recorder.state[i + 2] == "INGAME") h.players.push_back(recorder.state[i + 3]);
    recorder.folder = folder();
    if (recorder.folder.empty()) return;
    std::string error;
    if (!recorder.writer.open(recorder.folder.c_str(), h, std::time(nullptr), &error)) {
        console_print("  client: not recording this game: %s", error.c_str());
        return;
    }
    recorder.writer.append(0, recorder.serverState);
    if (!recorder.welcome.empty()) recorder.writer.append(0, recorder.welcome);
    if (withState && !recorder.state.empty()) recorder.writer.append(0, recorder.state);
    checkWritten();
}

void finish() {
    if (!recorder.writer.isOpen()) return;
    if (!recorder.writer.close())
        console_print("  client: the recording %s could not be finished", recorder.writer.path().c_str());
    replay_prune(recorder.folder.c_str(), commands_cl_replays);
}

} // namespace

void client_setRecordFolder(const char *path) { misc_copy(folderOverride, path ? path : ""); }

std::string client_recordingFile() {
    std::lock_guard<std::mutex> guard(recorderMutex);
    return recorder.writer.isOpen() ? recorder.writer.path() : "";
}

void client_recordReset() {
    std::lock_guard<std::mutex> guard(recorderMutex);
    finish();
    recorder.serverState.clear();
    recorder.welcome.clear();
    recorder.state.clear();
    recorder.ownTurn = false;
}

void client_recordReceived(char *const *argv, int argc) {
    if (argc <= 0) return;
    std::lock_guard<std::mutex> guard(recorderMutex);
    std::vector<std::string> m(argv, argv + argc);
    bool open = recorder.writer.isOpen();
    const NetMsg kind = net_messageFind(NET_TO_CLIENT, argv[0], argc);
    switch (kind) {
    case NetMsg::ServerState: recorder.serverState = m; return;
    case NetMsg::Welcome:
        if (open) break;
        recorder.welcome = m;
        return;
    case NetMsg::State:
        recorder.state = m;
        // A client that joined a running game watches it from here.
        if (!open && m[1] == "IN PROGRESS") begin(false);
        break;
    case NetMsg::GameStart:
        if (!open) begin(true);
        break;
    default: break;
    }
    if (kind == NetMsg::GoTurn) recorder.ownTurn = true;
    if (kind == NetMsg::Coords || kind == NetMsg::GameEnd || (kind == NetMsg::State && m[1] != "IN PROGRESS"))
        recorder.ownTurn = false;
    if (!recorder.writer.isOpen()) return;
    if (kind == NetMsg::GoTurn) m[0] = net_messageName(NetMsg::Turn);
    recorder.writer.append(recorder.writer.sinceOpenMs(), m);
    checkWritten();
    if (kind == NetMsg::GameEnd || kind == NetMsg::Error) finish();
}

void client_recordSent(const char *data, int length) {
    std::lock_guard<std::mutex> guard(recorderMutex);
    if (recorder.writer.isOpen() && recorder.ownTurn && length > 0) {
        recorder.writer.appendWire(recorder.writer.sinceOpenMs(), data, (size_t)length);
        checkWritten();
    }
}
