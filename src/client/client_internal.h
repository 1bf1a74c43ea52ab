// What the client's own files share: the connection of one client_init, the
// two locks, the outgoing queue and the error reporting. Not for other
// folders: they use client/client.h.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "net/socket.h"

struct Mix_Chunk;

// Where this connection goes, taken when it starts (the console may change
// the settings meanwhile).
struct ClientTarget {
    char name[81];
    char host[81];
    int port;
    char password[81];
};

// Connection state, one set per client_init. The network thread owns the
// reading side (the message, the map's name and fingerprint, the counts);
// the socket handle is guarded by socketMutex; oneandonly is the main
// thread's (it applies the turns).
struct Connection {
    std::thread thread;  // the network thread
    int fd = -1;  // the connection, -1 when none
    // Written by client_cleanup to wake the network thread out of a connect
    // still waiting for its handshake; -1 when there is none.
    int cancel[2] = {-1, -1};
    ClientTarget target;
    // The current message; argv points into the reader until the next one is read.
    NetReader rd;
    char **argv;
    int argc;
    char mapname[81];
    char fingerprint[33];  // of the map it loaded, for JOIN and the recorder
    int max_players, count_players;
    unsigned char oneandonly;
    unsigned char running;  // between client_init and client_cleanup
};
extern Connection conn;

extern std::atomic<int> client_stopping;  // client_cleanup asks the network thread to end
extern std::mutex client_socketMutex;     // the socket handle: the writer's sends, and closing it

// Network thread: ends the connection with a message on screen (ours, or
// the server's ERROR), shown when the main thread reaches it in the queue.
void client_error(const char *text);
void client_errorServer(const char *text);
// Network thread: hands the map it loaded to the main thread's World.
struct Map;
void client_queueMap(Map *map);
// Forgets what the main thread has not applied yet (a connection's end).
void client_dropReceived();

// Key repeat on or off through the hook the window's floor gave.
void client_keyRepeat(int on);
// Plays a sound through the hook the audio floor gave.
void client_playSound(Mix_Chunk *sound);
// The client's own sounds (the rest are the game's).
extern Mix_Chunk *client_sndChat, *client_sndCow, *client_sndOneAndOnly;

// Outgoing bytes. Senders only queue (never waiting on the network, so never
// while holding the state lock); one writer thread sends them in order.
void client_queueSend(const char *data, int length);
// Starts the writer for a new connection / sends what is queued (bounded by
// the send time-out) and ends it.
void client_writerStart();
void client_writerStop();

// The network thread: connects, greets, joins and handles every message.
void client_connectAndServe();
// Reading one message into conn.argv/argc. 1 when the connection has ended
// (error already reported) or the client is closing. A positive time-out
// (ms) ends the wait with "server did not answer."
int client_receiveOne(int timeoutMs);
// Each takes the current message in its state of the connection and queues
// it for the main thread: 0 to go on, 1 when the connection ends.
int client_processServerState();
int client_processWelcome();
int client_processPacket();
// Sends of the handshake (network thread).
void client_sendHello();
void client_sendJoin();
// The recorder (recorder.cpp): every message as the network thread read it,
// the SECONDs of the client's own turns as queued, and the end of the
// connection (which closes an unfinished recording).
void client_recordReceived(char *const *argv, int argc);
void client_recordSent(const char *data, int length);
void client_recordReset();

// Forgets which turn the last desync report was written for (a new connection).
void client_replayCheckReset();
