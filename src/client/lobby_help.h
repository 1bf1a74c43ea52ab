// The key help under the lobby's score table. A server sends nine lines of
// its own; while they are the lines every server starts with, the client
// shows its own help in their place, made from the key bindings as they are
// now (rebound keys show as bound). A server whose operator wrote other
// lines keeps them: they are his message. Main thread only.
#pragma once

#define LOBBY_HELP_LINES 9

// Writes the nine lines to show for the nine the server sent.
// Returns 1 when they are the client's own help, 0 when the server's.
int lobby_help(const char motd[LOBBY_HELP_LINES][81], char out[LOBBY_HELP_LINES][81]);
// Whether the lines are the ones a server sends when nobody changed them.
int lobby_helpIsServerDefault(const char motd[LOBBY_HELP_LINES][81]);
