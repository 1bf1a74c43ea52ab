// The message framing of the wire, the same on both ends: the one builder
// of outgoing messages and the one reader of incoming ones. Nothing here
// touches a socket or prints; every failure is a result code.
//
// On the wire a message is one or more lines, each ended by CR LF, and the
// message ends with an empty line, so its bytes end with CR LF CR LF:
//
//     NAME CR LF  field CR LF  ...  field CR LF  CR LF
//
// The first line names the message ("HELLO", "GO TURN"); the fields follow
// in the order each message defines. A whole message, terminator included,
// is at most NET_BUFFER_SIZE (4096) bytes and has at most 499 lines (the
// table of line starts has NET_MAX_LINES = 500 entries; reaching the 500th
// line is an error). A lone CR or a lone LF is part of a line's text.
//
// Building (every sender):
//     NetMessage m;
//     net_begin(&m, "SAY");          // the name line
//     net_addLine(&m, name);         // text fields
//     net_addInt(&m, index);         // "%d" fields
//     net_end(&m);                   // the closing empty line
//     ... send m.data, m.len bytes ...
// The builder never writes an empty line and never a message over 4096
// bytes: a text that is empty travels as one blank, a text holding CR LF is
// cut there (the rest would end its line, or the message, early), and a line
// that does not fit is cut so that the closing empty line still fits. `cut`
// tells that something was cut; the message goes out all the same.
//
// Reading (every receiver):
//     NetReader r; net_readerReset(&r);
//     for (;;) {
//         int done = 0;
//         int e = net_readerNext(&r, &done);
//         if (e != NET_OK) ...;               // too much data / too many lines
//         if (done) { handle(r.argv, r.argc); continue; }
//         int room; char *space = net_readerSpace(&r, &room);
//         ... receive up to `room` bytes into space, n of them ...
//         net_readerFilled(&r, n);
//     }
// argv[0] is the name line and argv[1..argc-1] the fields, each terminated;
// they point into the reader and stay valid until the next net_readerNext.
// Fields that are numbers are read with net_readInt.
#pragma once

#define NET_BUFFER_SIZE 4096
#define NET_MAX_LINES 500
#define NET_PORT 22200
#define NET_PROTOCOL_VERSION "0.12"
#define NET_PROGRAM_VERSION "0.18"

// Results of the reader (and of the socket layer's receive).
enum {
    NET_OK = 0,
    NET_CLOSED = 1,          // the connection was closed or failed
    NET_TOO_MUCH_DATA = 2,   // 4096 bytes without CR LF CR LF
    NET_TOO_MANY_LINES = 3,  // the 500th line was reached
    NET_TIMEOUT = 4          // nothing (more) arrived in the time given
};

// ------------------------------------------------------------ building

// A message under construction: a zeroed 4096-byte buffer filled line by line.
struct NetMessage {
    char data[NET_BUFFER_SIZE];
    int len;
    int cut;
};
// Empties m; net_begin is net_clear followed by the name line.
void net_clear(NetMessage *m);
void net_begin(NetMessage *m, const char *name);
void net_addLine(NetMessage *m, const char *text);
void net_addInt(NetMessage *m, int value);
// Appends the closing empty line; the message is then ready to send.
void net_end(NetMessage *m);

// ------------------------------------------------------------ reading

// Received bytes not yet used (`stage`) and the message being framed (`buf`).
struct NetReader {
    char stage[NET_BUFFER_SIZE];
    int stageLen, stagePos;
    char buf[NET_BUFFER_SIZE];
    int pos;       // bytes of the current message stored in buf
    int complete;  // buf holds a whole message, handed out last time
    int len;       // length of that message before its terminator
    char *argv[NET_MAX_LINES];
    int argc;
};
void net_readerReset(NetReader *r);
// Frames the next message from the staged bytes: NET_OK with *done = 1 when
// one is complete (argv, argc, len set), NET_OK with *done = 0 when every
// staged byte is used and the message needs more, else NET_TOO_MUCH_DATA or
// NET_TOO_MANY_LINES (the connection cannot go on).
int net_readerNext(NetReader *r, int *done);
// Is anything staged that net_readerNext has not looked at yet?
int net_readerPending(const NetReader *r);
// Where received bytes go once the stage is used up, and how many fit.
char *net_readerSpace(NetReader *r, int *room);
void net_readerFilled(NetReader *r, int n);

// The steps of the reader, for tests and fuzzers that frame bytes directly.
// net_frameEnd: after storing the byte at position p, is the message
// complete (bytes p-3..p are CR LF CR LF)?
int net_frameEnd(const char *buf, int p);
// Feeds one received byte into buf at *pos. Returns NET_OK with *done = 1 and
// *len set when the message is complete (its terminator's first byte is then
// overwritten with 0), NET_TOO_MUCH_DATA when the buffer is full without a
// terminator, else NET_OK with *done = 0.
int net_feed(char *buf, int *pos, char byte, int *len, int *done);
// Splits the message (len bytes before its terminator) into lines in place:
// argv[i] points at line i, each line is terminated, *argc is the count.
// NET_TOO_MANY_LINES when the count reaches NET_MAX_LINES.
int net_prepare(char *buf, int len, char **argv, int *argc);

// Reads a number field with the rules of every received number
// (number_parse): leading blanks skipped, optional sign, digits, anything
// after them ignored; a value beyond the int range is no number. Returns 0
// and sets *value, or 1 (and leaves *value alone) when the line holds none.
int net_readInt(const char *line, int *value);
