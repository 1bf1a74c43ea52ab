// The desync report: when a watcher's replay reaches a snapshot that differs
// from the one the playing client sent, the client writes what it knows of
// the moment into desync-YYYYMMDD-HHMMSS.txt beside the replays, so that the
// turn can be found again and re-run (tools/rerun). replay_check.cpp decides
// when; this file formats and writes. No window, no network.
#pragma once

#include <ctime>

#include "base/paths.h"
#include "game/game.h"

// Everything a report says besides the two snapshots. Texts may come from
// the server (names): the report copies them bounded and printable.
struct DesyncFacts {
    const char *serverName;
    const char *mapFile;   // the name SERVER STATE gave (maps/<name>.twm)
    const char *mapName;   // the name the map gives itself
    const char *mapMd5;
    int turn;              // turn of the game, from 1
    int turnFromStart;     // 0: counted from joining a game in progress
    int player, ball;      // whose turn it is
    const char *playerName;
    int second;            // index of the snapshot within the turn
    const char *replayFile;  // the recording holding the turn; null: none
    std::time_t when;
};

// Longest report: the facts, the keys of the second and all 172 fields.
#define DESYNC_REPORT_MAX 32768

// The report as text into out (always terminated, cut to fit). keys are
// the second's 50 key strings (null: not shown). Returns the number of
// differing fields.
int desync_format(const DesyncFacts &facts, const TurnRecord &replayed, const TurnRecord &received,
                  const char (*keys)[8], char (&out)[DESYNC_REPORT_MAX]);

// The folder reports go to: the replays folder (made on demand when
// written); "" before the program has chosen its folders (paths_init), so
// that tests and tools write nothing unless they ask. desync_setFolder
// points it elsewhere; "" goes back to the default.
PathText desync_folder();
void desync_setFolder(const char *folder);

// Writes text as a new desync-YYYYMMDD-HHMMSS.txt (then -2, -3 ... while
// taken) for the moment `when`. 0 with the file's path in *path, or 1 (also
// when there is no folder for reports).
// The file is the player's alone (0600); afterwards the folder keeps only
// the DESYNC_KEEP newest reports.
int desync_write(const char *text, std::time_t when, PathText *path);

// Reports a folder keeps, and a game may write: a server that sends a wrong
// snapshot every turn cannot fill the disk.
#define DESYNC_KEEP 50
#define DESYNC_PER_GAME 5
// Removes all but the `keep` newest desync-*.txt of folder; how many went.
int desync_prune(const char *folder, int keep);

// A path as the console shows it in `room` characters (at most 80): the home
// folder as "~", and when still too long, "..." and the end, so that the
// file's name stays visible.
void desync_shortPath(const char *path, int room, char (&out)[81]);
