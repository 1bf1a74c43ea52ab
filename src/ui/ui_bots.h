// The "Bots" and "Bot level" fields of the Practice and Host screens, and
// the computer players they start: child processes of the game (`tarnwick
// bot`) that join the local server once the player's own client is in.
// Practice with bots runs as a hosted game on this machine with one player
// record for the player and one per bot; the player is put in the game and
// declared ready once every bot is.
#pragma once

#include "ui/ui.h"

#define UI_BOT_FIELDS 2
#define UI_MAX_BOTS 5

extern EditField ui_editsBots[UI_BOT_FIELDS];  // shared by both screens
extern int ui_activeEditBots;                 // -1 when none
extern int ui_bots;                           // 0..5
extern char ui_botLevel[81];                  // easy, normal or hard

// Fills the fields from the values (when a screen opens).
void ui_botsCheckout();
// A click: commits the field being edited; activates a bot field hit by
// the click and returns 1, else 0.
int ui_botsClick(float x, float y);
// Takes the key when a bot field is being edited (returns 1).
int ui_botsKey(int key);
// Typed text for an active bot field; 1 when one took it.
int ui_botsText(const char *typed);
// Draws the two fields on the current screen (the picture holds their captions).
void ui_botsDraw(int blinkOn);
// What the practice screen says about who plays which team, in out.
const char *ui_botsPracticeNote(char (&out)[81]);
// Before a local server starts: the mode it should run in (practice with
// bots becomes a hosted game with a record for every bot).
int ui_botsBeforeStart(int mode);
// After the local client started: starts the bots on a helper thread.
void ui_botsAfterStart();
