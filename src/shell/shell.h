// The program's top floor: what main() and the tests that drive the whole
// game call.
#pragma once

// Gives the console the shell's commands (vd_reload, quit) and every other
// subsystem's (the client's say and remote console). Before the
// configuration is loaded, in every kind of program (a dedicated server too,
// so that its configuration and remote console read the same).
void shell_registerCommands();

// The main loop, until the quit command or the window's close: returns 0.
// A game still running is closed before it returns.
int shell_run();
