// What the client sends: the handshake, the lobby and chat messages, the
// turn records of its own turns (SECOND, SYNC) and the remote-console
// requests, and the console commands that send them. Every sender only
// queues its message; one writer thread per connection hands the queue to
// the socket in order, so no caller ever waits on the network (the turn
// driver sends while holding the state lock).
#include <condition_variable>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "client/client.h"
#include "client/client_internal.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "record/record.h"
#include "map/map.h"
#include "net/messages.h"
#include "record/program_world.h"

// ---------------------------------------------------------------------------
// The outgoing queue and its writer.

// A server that stopped reading must not freeze the writer for good: each
// write gives up after this long.
static const int sendTimeoutMs = 5000;
// More than this waiting means the server has long stopped reading: further
// messages are dropped, as a timed-out write would have dropped them.
static const std::size_t queueLimit = 1 << 20;

static struct Outbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::string pending;
    bool open;     // a writer runs and takes messages
    bool closing;  // the writer sends what is left and ends
    std::thread writer;
} outbox;

// With `record`, the message also goes into the game's recording, before
// the writer can take it: the server's answer to it (the game's end, the
// next turn) is received after it has gone out, so it is recorded after it.
static void queue(const char *data, int length, bool record) {
    if (length <= 0) return;
    std::lock_guard<std::mutex> guard(outbox.mutex);
    if (!outbox.open || outbox.pending.size() + (std::size_t)length > queueLimit) return;
    if (record) client_recordSent(data, length);
    outbox.pending.append(data, (std::size_t)length);
    outbox.wake.notify_one();
}

void client_queueSend(const char *data, int length) { queue(data, length, false); }

static void writerLoop() {
    std::string chunk;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(outbox.mutex);
            outbox.wake.wait(lock, [] { return !outbox.pending.empty() || outbox.closing; });
            if (outbox.pending.empty()) return;  // closing, and nothing left
            chunk.swap(outbox.pending);
            outbox.pending.clear();
        }
        std::lock_guard<std::mutex> guard(client_socketMutex);
        if (conn.fd >= 0) net_send(conn.fd, chunk.data(), (int)chunk.size(), sendTimeoutMs);
        chunk.clear();
    }
}

void client_writerStart() {
    std::lock_guard<std::mutex> guard(outbox.mutex);
    outbox.pending.clear();
    outbox.closing = false;
    outbox.open = true;
    try {
        outbox.writer = std::thread(writerLoop);
    } catch (const std::system_error &) {
        outbox.open = false;  // no writer: nothing can be sent on this connection
    }
}

void client_writerStop() {
    {
        std::lock_guard<std::mutex> guard(outbox.mutex);
        if (!outbox.open) return;
        outbox.open = false;
        outbox.closing = true;
        outbox.wake.notify_one();
    }
    if (outbox.writer.joinable()) outbox.writer.join();
    std::lock_guard<std::mutex> guard(outbox.mutex);
    outbox.pending.clear();
}

// ---------------------------------------------------------------------------
// Sending. Every message is built with the wire module's builder: an empty
// text travels as a blank and the message never outgrows 4096 bytes. What
// the player typed is one line: CR and LF inside it travel as blanks.

typedef NetMessage Message;

static void msgLine(Message &m, const char *text) {
    static thread_local char line[NET_BUFFER_SIZE];
    misc_copy(line, text ? text : "");
    for (char *c = line; *c; c++)
        if (*c == '\r' || *c == '\n') *c = ' ';
    net_addLine(&m, line);
}
static void msgInt(Message &m, int value) { net_addInt(&m, value); }
// A message begins with its kind's name.
static void msgStart(Message &m, NetMsg kind) {
    net_clear(&m);
    msgLine(m, net_messageName(kind));
}

static void msgSend(Message &m) {
    net_end(&m);
    client_queueSend(m.data, m.len);
}

static int canSend() { return client_connected && !client_isError; }

static void sendSimple(NetMsg kind) {
    if (!canSend()) return;
    Message m;
    msgStart(m, kind);
    msgSend(m);
}

static void sendWithText(NetMsg kind, const char *text) {
    if (!canSend()) return;
    char line[81];
    misc_copy(line, text);  // one line of at most 80 characters
    Message m;
    msgStart(m, kind);
    msgLine(m, line);
    msgSend(m);
}

void client_sendHello() {
    if (client_isError) return;
    Message m;
    msgStart(m, NetMsg::Hello);
    msgSend(m);
}

void client_sendJoin() {
    if (client_isError) return;
    Message m;
    msgStart(m, NetMsg::Join);
    msgLine(m, conn.target.name);
    msgLine(m, conn.fingerprint[0] ? conn.fingerprint : " ");
    msgLine(m, NET_PROGRAM_VERSION);
    msgLine(m, NET_PROTOCOL_VERSION);
    if (conn.target.password[0]) msgLine(m, conn.target.password);
    msgSend(m);
}

void client_say(const char *text) {
    if (!text || !text[0]) return;
    sendWithText(NetMsg::Say, text);
}

void client_name(const char *text) {
    if (!text || !text[0]) return;
    sendWithText(NetMsg::Name, text);
}

void client_ingame() { sendSimple(NetMsg::Ingame); }
void client_spectator() { sendSimple(NetMsg::Spectator); }
void client_ready() { sendSimple(NetMsg::Ready); }
void client_unready() { sendSimple(NetMsg::Unready); }

// SECOND is built in two parts: "SECOND", n and the 50 key lines, then the
// snapshot of the world after the second's last frame and the empty line;
// they are queued together, so nothing comes between them.
void client_second(int n) {
    if (!canSend()) return;
    static char head[RECORD_BUFSIZE], body[RECORD_BUFSIZE];
    int a = record_secondHead(world, head, n);
    if (a < 0) return;
    TurnRecord rec;
    record_take(world, &rec);
    int b = record_secondSnapshot(body, &rec);
    if (b < 0) return;
    static std::string both;
    both.assign(head, (std::size_t)a);
    both.append(body, (std::size_t)b);
    queue(both.data(), (int)both.size(), true);
}

void client_sync() {
    if (!canSend()) return;
    static char body[RECORD_BUFSIZE];
    int a = record_sync(world, body);
    if (a > 0) client_queueSend(body, a);
}

// ---------------------------------------------------------------------------
// Remote console.

static int rcAllowed() {
    if (client_connected && !client_isError && !client_local) return 1;
    console_print("You must be connected to dedicated server to use remote console");
    return 0;
}

void client_rcQueue(const char *line) {
    if (!rcAllowed()) return;
    if (client_rcCount >= CLIENT_RC_QUEUE) {
        console_print("You can queue only 20 commands.");
        return;
    }
    misc_copy(client_rcBuf[client_rcCount], line);
    client_rcCount++;
    console_print("Job %d queued. Use rc_restart to apply changes.", client_rcCount);
}

void client_rcRestart() {
    if (!rcAllowed()) return;
    if (!commands_rc_clpasswd[0]) {
        console_print("Set your remote console password with rc_clpasswd");
        return;
    }
    Message m;
    msgStart(m, NetMsg::RconRestart);
    msgLine(m, commands_rc_clpasswd);
    for (int i = 0; i < client_rcCount; i++)
        if (client_rcBuf[i][0]) msgLine(m, client_rcBuf[i]);
    msgSend(m);
    client_rcCount = 0;
}

static const char *const rcColors[GAME_PLAYERS] = {"red", "blue", "green", "yellow", "magenta", "cyan"};

void client_rcKick(const char *color) {
    if (!rcAllowed()) return;
    if (!commands_rc_clpasswd[0]) {
        console_print("Set your remote console password with rc_clpasswd");
        return;
    }
    int index = -1;
    for (int i = 0; i < GAME_PLAYERS; i++)
        if (color && std::strcmp(color, rcColors[i]) == 0) index = i;
    if (index < 0) {
        console_print("No such color!");
        return;
    }
    Message m;
    msgStart(m, NetMsg::RconKick);
    msgLine(m, commands_rc_clpasswd);
    msgInt(m, index);
    msgSend(m);
}

// ---------------------------------------------------------------------------
// Console commands.

static int commandSay(const char *argument) {
    if (argument[0]) client_say(argument);
    return 0;
}

// A command that needs its argument shows its usage without one.
static int withArgument(const char *name, const char *argument, void (*run)(const char *)) {
    if (argument[0])
        run(argument);
    else
        usage(name);
    return 0;
}

static int commandRcCmd(const char *argument) { return withArgument("rc_cmd", argument, client_rcQueue); }

static int commandRcRestart(const char *) {
    client_rcRestart();
    return 0;
}

static int commandRcKick(const char *argument) { return withArgument("rc_kick", argument, client_rcKick); }

// A new name goes to the server at once.
static void nameChanged(const char *value) { client_name(value); }

void client_registerCommands() {
    commands_register("say", commandSay);
    commands_register("rc_cmd", commandRcCmd);
    commands_register("rc_restart", commandRcRestart);
    commands_register("rc_kick", commandRcKick);
    commands_watch("name", nameChanged);
    client_registerBindCommands();
}
