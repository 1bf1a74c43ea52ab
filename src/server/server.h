// The game server: dedicated (on the main thread, `tarnwick dedicated`),
// hosted or practice (on a thread the menus start). It listens on TCP,
// serves every connection on a thread of its own, runs the lobby, the turns
// of a game, the remote console of a dedicated server and the status file.
#pragma once

#include <SDL/SDL.h>

// Created by the menus with count 0 before they start a hosted or practice
// server; the server posts it once per start, when the start has finished
// (successfully or not). The menus then destroy it and start the client.
extern SDL_sem *server_semUI;
// Set before that post: 1 when the start failed, so the menus do not send
// their client to whatever else may be listening on the port.
extern unsigned char server_startFailed;

// mode 0 dedicated (loads and saves the configuration file, port sv_port,
// remote console honoured), 1 hosted, 2 practice (port 22200; stop when the
// host's connection ends). Returns 0 after a normal stop, 1 when the start
// failed.
int server_thread(int mode);
