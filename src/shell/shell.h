// The program's top floor: what main() and the tests that drive the whole
// game call.
#pragma once

// Gives the console the shell's commands (vd_reload, quit) and every other
// subsystem's (the client's say and remote console). Before the
// configuration is loaded, in every kind of program (a dedicated server too,
// so that its configuration and remote console read the same).
void shell_registerCommands();

// Connects the window's code (a floor below) to the floors above it: its
// events to the console, the menus, the chat line and the game, its open,
// close and new video mode to the menus' and the console's pictures. Before
// video_init; main() and the tests that feed the window's events call it.
void shell_connect();

// The main loop, until the quit command or the window's close: returns 0.
// A game still running is closed before it returns.
int shell_run();
