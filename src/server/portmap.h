// Asking the home router to forward the game's ports, so that players
// outside the network can join a server behind it: UPnP IGD first, NAT-PMP
// when no UPnP router answers. Both the TCP port and the discovery's UDP
// port (the same number) are mapped, with a lease of an hour renewed every
// half hour, and removed again when the server stops. A hosted game does
// it always, a dedicated server with sv_upnp 1. It runs on a thread of its
// own: a router that is slow to answer never holds up the start.
#pragma once

// Starts asking for `port` (portmap_stop first ends a mapping under way);
// tellPlayer: the result also goes to the message lines (a hosted game).
void portmap_start(int port, int tellPlayer);
// Removes the mappings made and ends the thread.
void portmap_stop();
// What came of it, for the Host screen and the log: "" while asking, else
// "Others join at 203.0.113.5:22200" or "The router did not open the port:
// players outside your network cannot join."
void portmap_result(char (&out)[81]);
