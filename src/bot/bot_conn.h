// The bot's connection to a server: one TCP stream, messages framed as the
// wire protocol frames them (lines ended by CR LF, an empty line ending the
// message, at most 4096 bytes and 499 lines).
#pragma once

#include <csignal>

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
    // Set (by a signal handler) when the bot is asked to stop: a receive
    // then gives up within a quarter of a second.
    const volatile std::sig_atomic_t *stop = nullptr;
};

enum { BOTCONN_TIMEOUT = 10, BOTCONN_STOPPED = 11 };

// Connects to host:port (name or address). Returns 0, or 1 with a reason in err.
int botconn_open(BotConn *c, const char *host, int port, char (&err)[128]);
void botconn_close(BotConn *c);
// Reads one message into c->argv / c->argc. timeoutMs < 0 waits as long as it
// takes. Returns NET_OK, NET_CLOSED, NET_TOO_MUCH_DATA, NET_TOO_MANY_LINES,
// BOTCONN_TIMEOUT or BOTCONN_STOPPED.
int botconn_receive(BotConn *c, int timeoutMs);
// Writes every byte; 0 on success.
int botconn_send(BotConn *c, const char *data, int len);
int botconn_sendMessage(BotConn *c, const NetMessage &m);
// Ends the stream in order: no more sending, then what the server still
// sends is read and dropped until it closes too (at most waitMs), so that
// the last message sent is read before the connection goes.
void botconn_finish(BotConn *c, int waitMs);
