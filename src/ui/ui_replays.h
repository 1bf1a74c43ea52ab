// The Replays screen and the keys of a playback. The screen lists the
// recordings of the replays folder (date, map, players, length; newest
// first; it scrolls) and plays the chosen one through the local feeder with
// the normal game client. While a recording plays, Space pauses, Right skips
// to the next turn, 1-4 set the speed x1/x2/x4/x8 and Escape comes back to
// this screen; a line on the game screen shows the playback's state.
// ui.cpp routes the screen's clicks and keys here, the input routing the
// game screen's keys while a playback runs, and the main loop draws both.
#pragma once

#include <string>
#include <vector>

#include "record/replay_file.h"

// One row of the list as the screen shows it.
struct UiReplayRow {
    char date[24];     // "2027-01-02 07:40"
    char map[81];
    char players[81];  // names without colour codes, ", " between them
    char length[16];   // "m:ss", "h:mm:ss"; "cut" added for a cut recording
    bool bad;          // the recording does not read: its reason shows instead
};
UiReplayRow ui_replaysRow(const ReplaySummary &summary);
// The players as the column shows them in `glyphs` letters: as many whole
// names as fit, then how many more ("Tester, Bot 2 +3").
void ui_replaysFitPlayers(const ReplaySummary &summary, int glyphs, char (&out)[81]);
// Whether the list holds another recording that would look the same (a
// copy of one file): same date, map, players and length.
bool ui_replaysLooksLikeAnother(int index);
// The first column of row `index` in `glyphs` letters: the date, or for
// copies that look alike the end of the file's name, which differs.
void ui_replaysDateCell(int index, int glyphs, char (&out)[81]);

// The main menu's button: reads the folder and shows the screen.
void buttonReplays();
// The screen's tables and state, for the drawing and the tests.
extern std::vector<ReplaySummary> ui_replaysList;
extern int ui_replaysSelected;  // -1 when none
extern int ui_replaysTop;       // index of the first row shown
extern char ui_replaysMessage[161];  // what the screen says under the list ("" for nothing)
// Reads the list again from `folder` ("" for the replays folder).
void ui_replaysRefresh(const char *folder = "");

void ui_replaysDraw();
void ui_replaysClick(float x, float y);
// A key on the screen: the arrows, Page Up/Down, Home/End move the choice,
// Enter plays it. 1 when taken (Escape is left to the menus).
int ui_replaysKey(int key);
// The mouse wheel over the screen: +1 up, -1 down.
void ui_replaysWheel(int direction);

// Plays the chosen recording (Play, Enter, a click on the chosen row).
void ui_replaysPlay();

// A playback runs (from this screen or `tarnwick --replay`).
bool ui_replaysPlaying();
// The game client of a playback has ended (Escape, the connection, the
// exit question): the feeder stops and the Replays screen comes back.
void ui_replaysLeft();
// A playback runs and is paused: the game screen stands still.
bool ui_replaysPaused();
// Game frames the main loop runs in its next pass: 1; 0 while a playback is
// paused; more while it skips to the next turn (the rest of the turn is
// replayed quickly, every frame of it).
int ui_replaysFramesPerPass();
// A key on the game screen: 1 when the playback took it.
int ui_replaysGameKey(int key);
// The playback's line on the game screen ("Replay x4", "paused", "cut").
void ui_replaysDrawOverlay();
// The text of that line, for the drawing and the tests.
void ui_replaysOverlayText(char (&out)[81]);
