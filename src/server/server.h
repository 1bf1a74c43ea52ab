// The game server: dedicated (on the main thread, `tarnwick dedicated` and
// `tarnwick-server`), hosted or practice (on a thread the menus start). It
// listens on TCP, serves every connection on a thread of its own, runs the
// lobby, the turns of a game, the remote console of a dedicated server and
// the status file.
#pragma once

// Called once per start, on the server's thread, when the start has finished
// (successfully or not; server_startFailed tells which). The menus set it
// before they start a hosted or practice server and wait for it; then they
// start their client, unless the start failed.
extern void (*server_started)();
// Set before that call: 1 when the start failed, so the menus do not send
// their client to whatever else may be listening on the port.
extern unsigned char server_startFailed;
// Also set before that post: why the start failed, for the screen the game
// was started from ("Port 22250 is already in use"), and the port the
// server listens on after a successful start.
extern char server_startError[81];
extern int server_listenPort;
// Set by the menus before a hosted start: listen on 127.0.0.1 only, on any
// free port (a practice game with computer players, who join it as players).
extern unsigned char server_loopbackOnly;
// Set by the menus: the port of their own client's end of its connection
// (0 while it has none). The host is that connection from 127.0.0.1, not
// whichever came first: a server list's or a Join screen's SCAN, or a bot,
// may come before it. Unset, the first connection is the host.
extern int (*server_hostPort)();

// mode 0 dedicated (loads and saves the configuration file, port sv_port,
// remote console honoured), 1 hosted (port sv_port), 2 practice (127.0.0.1
// only, on any free port; stop when the host's connection ends). Returns 0 after a normal stop, 1 when the start
// failed.
int server_thread(int mode);
