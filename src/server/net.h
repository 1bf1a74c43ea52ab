// The network library's start and stop, and the message framing of the wire
// protocol shared by server and client.
//
// A message is one or more lines, each ended by CR LF, and the whole message
// ends with an empty line, so its bytes end with CR LF CR LF. A whole message,
// terminator included, is at most NET_BUFFER_SIZE (4096) bytes and has at
// most 499 lines (the table of line starts has NET_MAX_LINES = 500 entries;
// reaching the 500th line is an error).
//
// Receiving (both sides):
//     char buf[NET_BUFFER_SIZE]; int len; char *argv[NET_MAX_LINES]; int argc;
//     if (net_receive(sock, buf, &len) != NET_OK) ...;          // closed / too much data
//     if (net_prepare(buf, len, argv, &argc) != NET_OK) ...;    // too many lines
//     // argv[0] is the name line, argv[1..argc-1] the fields, all terminated.
// Sending: build the message with NetMessage (bounded, line by line) and
// hand it to net_sendMessage, or hand raw bytes to net_send; both write every
// byte (looping on short writes) or report failure.
// Reading fields: net_readInt reads a "%d" field the way the protocol wants
// (leading blanks skipped, trailing text ignored, no number = failure and the
// variable unchanged).
#pragma once

#include <SDL/SDL_net.h>

#define NET_BUFFER_SIZE 4096
#define NET_MAX_LINES 500
#define NET_PORT 22200
#define NET_PROTOCOL_VERSION "0.12"
#define NET_PROGRAM_VERSION "0.18"

// Results of net_receive and net_prepare.
enum {
    NET_OK = 0,
    NET_CLOSED = 1,          // the read returned no data: connection closed or failed
    NET_TOO_MUCH_DATA = 2,   // 4096 bytes without CR LF CR LF
    NET_TOO_MANY_LINES = 3   // the 500th line was reached
};

int net_init();
void net_cleanup();

// Reads one message, one byte per read, into buf (NET_BUFFER_SIZE bytes).
// On NET_OK the first byte of the terminator is overwritten with 0 and *len
// holds the number of bytes before the terminator.
int net_receive(TCPsocket sock, char *buf, int *len);

// The same, reading as much as the socket has into `stage` and framing from
// there; bytes after the end of a message stay staged for the next call.
// Fewer reads, the same messages and errors as net_receive.
struct NetStage {
    char data[NET_BUFFER_SIZE];
    int len;
    int pos;
};
int net_receiveStaged(TCPsocket sock, NetStage *stage, char *buf, int *len);

// Framing steps without a socket (the receive loop and the tests use them).
// net_frameEnd: after storing the byte at position p, is the message complete
// (bytes p-3..p are CR LF CR LF)?
int net_frameEnd(const char *buf, int p);
// Feeds one received byte into buf at *pos. Returns NET_OK with *done = 1 and
// *len set when the message is complete, NET_TOO_MUCH_DATA when the buffer is
// full without a terminator, else NET_OK with *done = 0.
int net_feed(char *buf, int *pos, char byte, int *len, int *done);

// Splits the message (len bytes before its terminator) into lines in place:
// argv[i] points at line i, each line is terminated, *argc is the count.
// NET_TOO_MANY_LINES when the count reaches NET_MAX_LINES.
int net_prepare(char *buf, int len, char **argv, int *argc);

// Sends len bytes, looping until every byte is written. timeoutMs > 0 bounds
// the whole send (a peer that stopped reading); 0 waits as long as the socket
// does. Returns 0 when everything was written, 1 otherwise.
int net_send(TCPsocket sock, const char *data, int len, int timeoutMs = 0);

// A message under construction: a zeroed 4096-byte buffer filled line by line.
// A line that does not fit is cut so that the closing empty line still fits;
// `cut` records that it happened.
struct NetMessage {
    char data[NET_BUFFER_SIZE];
    int len;
    int cut;
};
void net_begin(NetMessage *m, const char *name);
void net_addLine(NetMessage *m, const char *text);
void net_addInt(NetMessage *m, int value);
// Appends the closing empty line; the message is then ready to send.
void net_end(NetMessage *m);
int net_sendMessage(TCPsocket sock, const NetMessage *m, int timeoutMs = 0);

// Reads a "%d" field: leading blanks skipped, optional sign, digits, anything
// after them ignored; values beyond the int range are clamped. Returns 0 and
// sets *value, or 1 (and leaves *value alone) when the line holds no number.
int net_readInt(const char *line, int *value);
