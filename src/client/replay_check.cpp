// The replay check of a watching client: before the turn driver adopts a
// received snapshot, the world the replay reached is compared with it field
// by field, bit for bit; differences are counted and the first one named.
// The first differing snapshot of a turn also leaves a desync report
// (desync_report.h) whose place the console names.
#include <atomic>
#include <cstring>
#include <ctime>

#include "client/client.h"
#include "client/client_internal.h"
#include "client/desync_report.h"
#include "console/console.h"
#include "game/misc.h"
#include "map/map.h"
#include "record/record.h"
#include "record/program_world.h"

// Remembers the first field that differed, for the report.
static void firstDiff(void *context, const RecordDiff &d) {
    char (&first)[81] = *static_cast<char (*)[81]>(context);
    if (first[0]) return;
    misc_format(first, "%s%s%s %d.%d", d.group, d.group[0] ? " " : "", d.label, d.index1, d.index2);
}

// The turn (client_turnSerial) the last report was written for: one report
// per turn, however many of its seconds differ.
static int reportedSerial = -1;
// Reports of the game that began at gameSerial (DESYNC_PER_GAME at most).
static int gameSerial = -2, gameReports = 0;

std::string client_playbackFile;

void client_replayCheckReset() {
    reportedSerial = -1;
    gameSerial = -2;
    gameReports = 0;
}

static void report(int n, const TurnRecord &now) {
    int serial = client_turnSerial.load(), start = client_gameStartSerial.load();
    if (serial == reportedSerial) return;
    // A client that joined a game in progress got the balls from COORDS but
    // not what COORDS leaves out (the rope's swing): its first watched turn
    // may differ without any machine being wrong.
    if (start < 0 && serial <= 1) return;
    reportedSerial = serial;
    if (start != gameSerial) {
        gameSerial = start;
        gameReports = 0;
    }
    if (gameReports >= DESYNC_PER_GAME) return;
    if (++gameReports == DESYNC_PER_GAME)
        console_print("  client: %d desync reports in this game: no more for it.", DESYNC_PER_GAME);
    DesyncFacts f{};
    f.serverName = client_serverName;
    f.mapFile = conn.mapname;
    f.mapName = world.map ? world.map->name : "";
    f.mapMd5 = world.map ? world.map->fingerprint : "";
    f.turn = start < 0 ? serial : serial - start;
    f.turnFromStart = start >= 0;
    f.player = world.turn;
    f.ball = world.turnBall;
    f.playerName = world.turn >= 0 && world.turn < GAME_PLAYERS ? world.players[world.turn].name : "";
    f.second = n;
    // Played back, the turn is in the recording being played.
    std::string recording = client_playingRecording ? client_playbackFile : client_recordingFile();
    f.replayFile = recording.c_str();
    f.when = std::time(nullptr);
    PathText folder = desync_folder();
    if (!folder.text[0]) return;  // a test or tool that chose no folders
    static char text[DESYNC_REPORT_MAX];
    desync_format(f, now, world.ess[n], &world.keys[n * 50], text);
    PathText path;
    if (desync_write(text, f.when, &path))
        console_print("  client: could not write a desync report into %s.", folder.text);
    else {
        // The console keeps 80 characters of a line.
        char shown[81];
        desync_shortPath(path.text, 80 - 17, shown);
        console_print("  desync report: %s", shown);
    }
}

int client_checkReplay(int n) {
    if (n < 0 || n >= GAME_MAX_SECONDS) return 0;
    TurnRecord now;
    record_take(world, &now);
    char first[81] = "";
    int count = record_compare(now, world.ess[n], firstDiff, &first);
    client_replayChecks++;
    if (count) {
        client_replayMismatches += count;
        console_print("  client: replay out of step in %d fields at second %d (first: %s).", count, n, first);
        report(n, now);
    }
    return count;
}
