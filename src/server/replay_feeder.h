// The feeder: a local server of protocol 0.12 that plays a recording
// (record/replay_file.h) to the normal game client, so that a recording is
// watched exactly as the game was: the client takes its watcher path for
// every turn and replays every SECOND it is sent.
//
// It listens on 127.0.0.1 on a free port, takes one connection, does the
// handshake itself (HELLO: the recorded SERVER STATE with a player count the
// client does not refuse as full; JOIN: the client's map fingerprint must be
// the recording's; WELCOME: the recorded one) and then sends the recorded
// messages at their recorded times. The recording never holds GO TURN (the
// recorder keeps the player's own turns as TURN), so the client never takes
// a recorded turn for its own, whatever its name.
//
// Use (main thread; ui/replay_start.h does all of it for a file):
//     std::string error;
//     if (feeder_start(path, &error)) { show error; }       // map missing, bad file
//     client_local = 1; client_localPort = feeder_port();
//     client_localPassword[0] = 0; client_playingRecording = 1;
//     client_init();
//     ... feeder_pause / feeder_setSpeed / feeder_nextTurn / feeder_status ...
//     feeder_stop();  // after the client has left (or at exit)
//
// Speed: the feeder sends at `speed` times the recorded pace; the client's
// frame clock must go as fast (the main loop waits 20 ms / speed a frame,
// see feeder_speed), else its replay falls behind what has arrived.
// Pausing stops the sending; the client still replays what it has been
// sent (up to about a second of the turn), so a screen that must stand
// still at once also stops stepping the client's game while paused.
// Skipping to the next turn sends everything before the next TURN at once;
// the client still replays the skipped seconds frame by frame (COORDS waits
// for that), only faster when the speed is raised.
//
// The end: after the last entry the connection stays open, so the client
// keeps showing the last state until the player leaves. A recording that
// stops before its game ended (cut by a crash or a lost connection) says so
// on the client's message lines when it gets there, and feeder_status
// tells (cut).
//
// The file being played is feeder_status().path (a desync report names it);
// a live game's own recording is client_recordingFile() (client/client.h).
//
// Thread-safe: the controls may be called from any thread while the
// feeder's own thread sends.
#pragma once

#include <cstdint>
#include <string>

#include "record/replay_file.h"

struct FeederStatus {
    bool running = false;    // the feeder's thread runs (until its client leaves or feeder_stop)
    bool connected = false;  // a client has joined; the clock runs from then
    bool paused = false;
    bool ended = false;      // every entry has been sent
    bool cut = false;        // the recording stops before its game ended
    int speed = 1;           // 1, 2, 4 or 8
    uint32_t positionMs = 0; // where the playback is, in recording time
    uint32_t lengthMs = 0;   // time of the last entry
    int turn = 0;            // turns started so far (TURN entries sent)
    int turns = 0;           // TURN entries in the recording
    std::string path;        // the file played
    std::string map;         // its map
    std::string error;       // why the client was refused or the feeder stopped, "" when fine
};

// Checks a recording and starts the feeder's thread on a free loopback
// port. Returns 0, or 1 with a message for the player in *error: the file
// cannot be read or is damaged (its reader's reason), it is of another
// protocol, or its map is not here ("map NAME (md5 ...) is not here"). A
// running feeder is stopped first.
int feeder_start(const char *path, std::string *error);
// The same for a recording already read (tests, tools).
int feeder_startFile(const ReplayFile &file, const char *path, std::string *error);
// The port it listens on (0 when not running).
int feeder_port();
// Ends the thread and closes its connection; safe when not running.
void feeder_stop();

void feeder_pause(bool paused);
void feeder_togglePause();
// 1, 2, 4 or 8; other values are ignored.
void feeder_setSpeed(int speed);
// The speed the client's frame clock should follow: feeder_status().speed
// while a playback runs, else 1.
int feeder_speed();
// Goes on at the next TURN (or to the end when none is left).
void feeder_nextTurn();
FeederStatus feeder_status();

// "map NAME (md5 ...) is not here" when the map of that name and
// fingerprint cannot be loaded, else "".
std::string feeder_checkMap(const ReplayHeader &header);
