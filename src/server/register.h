// Registering a dedicated server with the internet server lists named in
// sv_masters (net/listing.h), when sv_register is on. A thread of its own
// sends a registration to every list every 20 to 30 seconds and at once
// when the server's state changes, echoes the lists' challenges, and says
// in the log what each list made of the server (listed, unreachable,
// refused, silent), so an operator behind a router is not left guessing.
#pragma once

// Starts the thread for the server on TCP `port` (nothing when sv_register
// is off or sv_masters empty); register_stop ends it.
void register_start(int port);
void register_stop();
// The state changed (a player came or went): register again now.
void register_changed();

// Reads sv_masters: up to `max` "host[:port]" words (separated by blanks
// or commas), each into hosts[i] and ports[i] (NET_LISTING_PORT when
// none). Words that are no address are skipped. Returns the count.
int register_parseMasters(const char *text, char (*hosts)[81], int *ports, int max);
