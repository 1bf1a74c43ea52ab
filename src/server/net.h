// The network library's start and stop, and the message framing of the wire
// protocol shared by server and client.
#pragma once

int net_init();
void net_cleanup();
