// The menus: main menu, practice, host, join and options screens.
#pragma once

extern unsigned char ui_clientRunning;  // a game client runs: the main loop draws the game
extern unsigned char ui_quitNow;        // end the main loop at its next pass
extern int ui_place;                    // menu screen shown
