// The bot's connection to a server: one TCP stream, messages framed as the
// wire protocol frames them (lines ended by CR LF, an empty line ending the
// message, at most 4096 bytes and 499 lines).
#pragma once

#include "net/net.h"

struct BotConn {
    int fd = -1;
    char stage[NET_BUFFER_SIZE];
    int stageLen = 0, stagePos = 0;
    int msgPos = 0; // bytes of the message being read so far
    char buf[NET_BUFFER_SIZE];
    int len = 0;
    char *argv[NET_MAX_LINES];
    int argc = 0;
};

enum { BOTCONN_TIMEOUT = 10 };

// Connects to host:port (name or address). Returns 0, or 1 with a reason in err.
int botconn_open(BotConn *c, const char *host, int port, char (&err)[128]);
void botconn_close(BotConn *c);
// Reads one message into c->argv / c->argc. timeoutMs < 0 waits as long as it
// takes. Returns NET_OK, NET_CLOSED, NET_TOO_MUCH_DATA, NET_TOO_MANY_LINES or
// BOTCONN_TIMEOUT.
int botconn_receive(BotConn *c, int timeoutMs);
// Writes every byte; 0 on success.
int botconn_send(BotConn *c, const char *data, int len);
int botconn_sendMessage(BotConn *c, const NetMessage &m);
