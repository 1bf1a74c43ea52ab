// Sockets through SDL_net for the moment: the network library's start and
// stop, receiving whole messages with the reader of net.h, and sends that
// write every byte. Nothing here prints; results say what went wrong.
#pragma once

#include <SDL/SDL_net.h>

#include "net/net.h"

// 0 when the network library started, 1 when it did not.
int net_init();
void net_cleanup();

// Blocks until the reader holds the next whole message (NET_OK, r->argv and
// r->argc set), or returns NET_CLOSED, NET_TOO_MUCH_DATA, NET_TOO_MANY_LINES.
int net_receive(TCPsocket sock, NetReader *r);

// Sends len bytes, looping until every byte is written. timeoutMs > 0 bounds
// the whole send (a peer that stopped reading); 0 waits as long as the socket
// does. Returns 0 when everything was written, 1 otherwise.
int net_send(TCPsocket sock, const char *data, int len, int timeoutMs = 0);
int net_sendMessage(TCPsocket sock, const NetMessage *m, int timeoutMs = 0);
