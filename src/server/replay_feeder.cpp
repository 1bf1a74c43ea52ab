// The feeder (see replay_feeder.h): one thread that accepts the one local
// client, answers its handshake from the recording and then sends the
// recorded messages on the recording's clock, scaled by the speed and the
// test clock, stopping while paused.
#include "server/replay_feeder.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/text.h"
#include "base/timescale.h"
#include "console/console.h"
#include "map/map.h"
#include "net/messages.h"
#include "net/net.h"
#include "net/socket.h"

namespace {

const int sendTimeoutMs = 5000;

struct Feeder {
    std::thread thread;
    std::atomic<bool> stopping{false};
    int listenFd = -1;
    int port = 0;
    // What is played: a recording in memory (tests, tools), else the file
    // at `path`, read an entry at a time while it plays.
    ReplayFile file;
    bool fromMemory = false;
    std::string path;
    ReplayHeader header;
    uint32_t lengthMs = 0;
    // The messages the handshake answers from (welcome: empty when none).
    std::vector<std::string> serverState, welcome;
    std::mutex mutex;  // the status and the controls
    FeederStatus status;
    bool skipRequested = false;
};

Feeder feeder;

// A recorded message's kind, as the client that receives it finds it.
NetMsg kindOf(const ReplayEntry &e) {
    if (e.lines.empty()) return NetMsg::None;
    return net_messageFind(NET_TO_CLIENT, e.lines[0].c_str(), (int)e.lines.size());
}

// The entries in their order with one looked ahead, from memory or the file.
class Entries {
public:
    bool open() {
        if (feeder.fromMemory) return true;
        if (stream_.open(feeder.path.c_str())) return true;
        error_ = stream_.error();
        return false;
    }
    // The next entry, nullptr at the end (or on an error: error()).
    const ReplayEntry *peek() {
        if (have_) return &ahead_;
        if (feeder.fromMemory) {
            if (index_ < feeder.file.entries.size()) {
                ahead_ = feeder.file.entries[index_++];
                have_ = true;
            }
        } else if (error_.empty()) {
            int r = stream_.next(&ahead_);
            if (r > 0) have_ = true;
            if (r < 0) error_ = stream_.error();
        }
        return have_ ? &ahead_ : nullptr;
    }
    void pop() { have_ = false; }
    const std::string &error() const { return error_; }

private:
    ReplayStream stream_;
    size_t index_ = 0;
    ReplayEntry ahead_;
    bool have_ = false;
    std::string error_;
};

bool endsGame(const ReplayEntry &e) {
    return kindOf(e) == NetMsg::GameEnd || kindOf(e) == NetMsg::Error;
}

int sendLines(int fd, const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &l : lines) out += l + "\r\n";
    out += "\r\n";
    if (out.size() > NET_BUFFER_SIZE) return 1;
    return net_send(fd, out.data(), (int)out.size(), sendTimeoutMs);
}

int sendError(int fd, const char *text) { return sendLines(fd, {"ERROR", text}); }

void setError(const std::string &text) {
    std::lock_guard<std::mutex> guard(feeder.mutex);
    feeder.status.error = text;
}

// Reads what the client sent into the reader, without waiting long. -1
// when the connection has ended, 1 when a message is ready, else 0.
int readClient(int fd, NetReader *r, int waitMs) {
    int done = 0;
    if (net_readerNext(r, &done) != NET_OK) return -1;
    if (done) return 1;
    int e = net_fill(fd, r, waitMs);
    if (e == NET_CLOSED) return -1;
    if (e != NET_OK) return 0;
    if (net_readerNext(r, &done) != NET_OK) return -1;
    return done ? 1 : 0;
}

// HELLO, SERVER STATE, JOIN, WELCOME. 0 when the client has joined.
int handshake(int fd, NetReader *r) {
    const auto start = std::chrono::steady_clock::now();
    // Not on the test clock: the client loads its map meanwhile, and a slow
    // build takes its time over it.
    const int timeoutMs = 30000;
    while (!feeder.stopping) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) {
            sendError(fd, "Timeout");
            setError("the game did not join the playback");
            return 1;
        }
        int got = readClient(fd, r, 20);
        if (got < 0) return 1;
        if (got == 0) continue;
        const NetMsg kind = net_messageFind(NET_TO_SERVER, r->argv[0], r->argc);
        if (kind == NetMsg::Hello) {
            // The recorded state, with nobody present: the client refuses a
            // full server.
            std::vector<std::string> state = feeder.serverState;
            state.resize(11);
            state[10] = "0";
            if (sendLines(fd, state)) return 1;
        } else if (kind == NetMsg::Join) {
            if (std::strcmp(r->argv[4], NET_PROTOCOL_VERSION) != 0) {
                char text[160];
                misc_format(text, "Wrong protocol version, you use %s, server uses %s. Use Tarnwick-%s", r->argv[4],
                            NET_PROTOCOL_VERSION, NET_PROGRAM_VERSION);
                sendError(fd, text);
                setError(text);
                return 1;
            }
            if (feeder.header.md5 != r->argv[2]) {
                sendError(fd, "Wrong md5 (your map differs from server's map)");
                setError("map " + feeder.header.map + " (md5 " + feeder.header.md5 + ") is not here");
                return 1;
            }
            std::vector<std::string> welcome(10, " ");
            welcome[0] = net_messageName(NetMsg::Welcome);
            if (feeder.welcome.size() == 10) welcome = feeder.welcome;
            return sendLines(fd, welcome);
        } else {
            sendError(fd, "Protocol incompatibility");
            return 1;
        }
    }
    return 1;
}

// The recorded stream, on the recording's clock.
void play(int fd, NetReader *r) {
    Entries entries;
    if (!entries.open()) {
        setError("the recording cannot be read any more: " + entries.error());
        return;
    }
    const uint32_t lengthMs = feeder.lengthMs;
    double position = 0;  // ms of recording time
    auto last = std::chrono::steady_clock::now();
    bool saidEnd = false;
    auto send = [&](const ReplayEntry &e, int *turns) {
        // The handshake's messages were answered already.
        const NetMsg kind = kindOf(e);
        if (kind == NetMsg::ServerState || kind == NetMsg::Welcome) return true;
        if (kind == NetMsg::Turn) (*turns)++;
        if (!sendLines(fd, e.lines)) return true;
        setError("the game left the playback");
        return false;
    };
    while (!feeder.stopping) {
        auto now = std::chrono::steady_clock::now();
        double wall = std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
        bool skip;
        {
            std::lock_guard<std::mutex> guard(feeder.mutex);
            if (!feeder.status.paused) position += wall * feeder.status.speed * timescale_factor();
            skip = feeder.skipRequested;
            feeder.skipRequested = false;
        }
        int turns = 0;
        if (skip) {
            // Everything up to the next turn's start goes now.
            const ReplayEntry *e;
            while ((e = entries.peek()) && kindOf(*e) != NetMsg::Turn) {
                if (!send(*e, &turns)) return;
                entries.pop();
            }
            e = entries.peek();
            position = e ? e->ms : lengthMs;
        }
        const ReplayEntry *e;
        while ((e = entries.peek()) && e->ms <= position) {
            if (!send(*e, &turns)) return;
            entries.pop();
        }
        if (!entries.error().empty()) {
            setError("the recording cannot be read any more: " + entries.error());
            return;
        }
        bool ended = entries.peek() == nullptr;
        bool cut;
        {
            std::lock_guard<std::mutex> guard(feeder.mutex);
            FeederStatus &s = feeder.status;
            s.turn += turns;
            s.ended = ended;
            cut = s.cut;
            double p = position < lengthMs ? position : lengthMs;
            s.positionMs = (uint32_t)p;
        }
        if (ended && !saidEnd) {
            saidEnd = true;
            if (cut) {
                console_print("  replay: the recording ends here: it was cut before its game ended.");
                console_messagePrint("^1The recording ends here: it was cut before its game ended.");
            } else {
                console_print("  replay: the recording has been played to its end.");
            }
        }
        // What the client says is read and dropped; its leaving ends the playback.
        int got = readClient(fd, r, 5);
        while (got > 0) got = readClient(fd, r, 0);
        if (got < 0) return;
    }
}

void feederThread() {
    int fd = -1;
    while (!feeder.stopping && fd < 0) {
        if (net_waitReadable(feeder.listenFd, 20) == 1) {
            char peer[NET_ADDRESS_SIZE];
            fd = net_accept(feeder.listenFd, peer);
        }
    }
    // One client only.
    net_close(feeder.listenFd);
    feeder.listenFd = -1;
    if (fd >= 0) {
        static NetReader reader;
        net_readerReset(&reader);
        if (!handshake(fd, &reader)) {
            {
                std::lock_guard<std::mutex> guard(feeder.mutex);
                feeder.status.connected = true;
            }
            play(fd, &reader);
        }
        net_close(fd);
    }
    std::lock_guard<std::mutex> guard(feeder.mutex);
    feeder.status.running = false;
}

} // namespace

std::string feeder_checkMap(const ReplayHeader &header) {
    std::string missing = "map " + header.map + " (md5 " + header.md5 + ") is not here";
    Map *map = map_load(header.map.c_str(), 1);
    if (!map) return missing;
    bool same = header.md5 == map->fingerprint;
    map_unload(map);
    return same ? "" : missing;
}

namespace {

// What a whole pass over the recording finds: the handshake's messages,
// the turns, its length and whether it was cut.
struct Scan {
    std::vector<std::string> serverState, welcome;
    int turns = 0;
    uint32_t lengthMs = 0;
    bool cut = false;
    bool any = false;
    void see(const ReplayEntry &e) {
        const NetMsg kind = kindOf(e);
        if (serverState.empty() && kind == NetMsg::ServerState) serverState = e.lines;
        if (welcome.empty() && kind == NetMsg::Welcome) welcome = e.lines;
        if (kind == NetMsg::Turn) turns++;
        lengthMs = e.ms;
        cut = !endsGame(e);
        any = true;
    }
};

int startWith(const ReplayHeader &header, const Scan &scan, const char *path, std::string *error) {
    if (header.protocol != NET_PROTOCOL_VERSION) {
        *error = "recorded with protocol " + header.protocol + "; this game speaks " NET_PROTOCOL_VERSION;
        return 1;
    }
    if (scan.serverState.empty()) {
        *error = "the recording holds no server state to start from";
        return 1;
    }
    std::string map = feeder_checkMap(header);
    if (!map.empty()) {
        *error = map;
        return 1;
    }
    int port = 0;
    int fd = net_listenLoopback(&port);
    if (fd < 0) {
        *error = "no local port for the playback";
        return 1;
    }
    feeder.header = header;
    feeder.lengthMs = scan.lengthMs;
    feeder.serverState = scan.serverState;
    feeder.welcome = scan.welcome;
    feeder.listenFd = fd;
    feeder.port = port;
    feeder.stopping = false;
    feeder.skipRequested = false;
    {
        std::lock_guard<std::mutex> guard(feeder.mutex);
        FeederStatus s;
        s.running = true;
        s.lengthMs = scan.lengthMs;
        s.turns = scan.turns;
        s.cut = scan.cut || !scan.any;
        s.path = path ? path : "";
        s.map = header.map;
        feeder.status = s;
    }
    try {
        feeder.thread = std::thread(feederThread);
    } catch (const std::exception &) {
        net_close(fd);
        feeder.listenFd = -1;
        feeder.port = 0;
        std::lock_guard<std::mutex> guard(feeder.mutex);
        feeder.status.running = false;
        *error = "the playback could not start";
        return 1;
    }
    return 0;
}

} // namespace

int feeder_startFile(const ReplayFile &file, const char *path, std::string *error) {
    feeder_stop();
    if (!file.ok()) {
        *error = file.error;
        return 1;
    }
    Scan scan;
    for (const ReplayEntry &e : file.entries) scan.see(e);
    if (file.truncated) scan.cut = true;
    feeder.file = file;
    feeder.fromMemory = true;
    feeder.path.clear();
    return startWith(file.header, scan, path, error);
}

int feeder_start(const char *path, std::string *error) {
    feeder_stop();
    // A pass over the whole file first: it is checked before anything is
    // played, and only one entry is ever held.
    ReplayStream stream;
    if (!stream.open(path)) {
        *error = stream.error();
        return 1;
    }
    Scan scan;
    ReplayEntry e;
    int r;
    while ((r = stream.next(&e)) > 0) scan.see(e);
    if (r < 0) {
        *error = stream.error();
        return 1;
    }
    if (stream.truncated()) scan.cut = true;
    feeder.file = ReplayFile();
    feeder.fromMemory = false;
    feeder.path = path;
    return startWith(stream.header(), scan, path, error);
}

int feeder_port() {
    std::lock_guard<std::mutex> guard(feeder.mutex);
    return feeder.status.running ? feeder.port : 0;
}

void feeder_stop() {
    feeder.stopping = true;
    if (feeder.thread.joinable()) feeder.thread.join();
    if (feeder.listenFd >= 0) net_close(feeder.listenFd);
    feeder.listenFd = -1;
    feeder.port = 0;
    std::lock_guard<std::mutex> guard(feeder.mutex);
    feeder.status.running = false;
}

void feeder_pause(bool paused) {
    std::lock_guard<std::mutex> guard(feeder.mutex);
    feeder.status.paused = paused;
}

void feeder_togglePause() {
    std::lock_guard<std::mutex> guard(feeder.mutex);
    feeder.status.paused = !feeder.status.paused;
}

void feeder_setSpeed(int speed) {
    if (speed != 1 && speed != 2 && speed != 4 && speed != 8) return;
    std::lock_guard<std::mutex> guard(feeder.mutex);
    feeder.status.speed = speed;
}

int feeder_speed() {
    std::lock_guard<std::mutex> guard(feeder.mutex);
    return feeder.status.running ? feeder.status.speed : 1;
}

void feeder_nextTurn() {
    std::lock_guard<std::mutex> guard(feeder.mutex);
    feeder.skipRequested = true;
}

FeederStatus feeder_status() {
    std::lock_guard<std::mutex> guard(feeder.mutex);
    return feeder.status;
}
