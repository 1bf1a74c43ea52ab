// The server's side of the server list: a UDP socket on the TCP port's
// number that answers the Join screen's discovery question (net/datagram.h)
// with the TCP port. Dedicated and hosted servers open it at start; a
// practice server or one on 127.0.0.1 alone does not (nobody else could
// join it). The accept loop polls the socket along with the listening one.
#pragma once

#include "net/socket.h"

// Opens the socket on UDP `port` and announces it; a taken port is reported
// and the server runs on without being found.
void discovery_open(int port);
void discovery_close();
// The socket to poll, -1 when there is none.
int discovery_fd();
// Answers the questions waiting on the socket and drops everything else.
void discovery_answer();

// May a question from `ip` be answered? Only a unicast sender: never 0.0.0.0,
// a multicast or reserved (240/4) address, 255.255.255.255, 127.255.255.255,
// nor the network or broadcast address of any of `nets` (the server's own).
int discovery_unicastSource(unsigned ip, const NetIpv4Net *nets, int count);
