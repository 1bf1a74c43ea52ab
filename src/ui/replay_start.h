// Watching a recording: the local feeder (server/replay_feeder.h) started
// on the file and the game client sent to it. Called by the command line
// (tarnwick --replay FILE) and the menus.
#pragma once

// Starts the playback of a recording. 0 when the client runs; 1 when the
// recording cannot be played (damaged file, map not here), with the reason
// printed to the console and kept in *why (for the screen that asked).
int ui_playRecording(const char *path, char (&why)[81]);
