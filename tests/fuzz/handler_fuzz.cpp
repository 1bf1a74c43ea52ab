// Fuzz target for the server's message handler, in-process and fast: the
// dedicated server's state is set up once (the small test map, three
// players), and every input is what one connection sends, fed straight to
// the dispatcher (processPacket) message by message, as the serving thread
// would with the lock held, with no thread, no listening socket and no
// wait. The connections' sends go into socket pairs drained after each
// message. The first input byte picks the opening as in the server target:
// odd, the connection has greeted and joined first; a second player is
// joined throughout, so broadcasts and turns have somebody to reach. After
// each input every connection ends and the records must all be free again.
// (tests/fuzz/server_fuzz.cpp drives a whole server over real sockets.)
// Built with clang's libFuzzer by tools/fuzz.sh; tests/hostile_test.cpp
// replays the saved inputs.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/commands.h"
#include "fuzz/fuzz_targets.h"
#include "game/misc.h"
#include "map/map.h"
#include "net/net.h"
#include "net/socket.h"
#include "server/state.h"

namespace handlerfuzz {

const int slots = 4;
int peers[slots];  // our ends of the slots' socket pairs

int peer(int i) { return i >= 0 && i < slots ? peers[i] : -1; }

const char *workDir() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/tw-handlerfuzz-XXXXXX";
        const char *d = mkdtemp(tmpl);
        FUZZ_CHECK(d != nullptr);
        dir = d;
        FUZZ_CHECK(symlink(TARNWICK_FIXTURES "/server/maps", (dir + "/maps").c_str()) == 0);
    }
    return dir.c_str();
}

void start() {
    static bool started = false;
    if (started) return;
    started = true;
    net_init();
    FUZZ_CHECK(chdir(workDir()) == 0);
    commands_resetDefaults();
    misc_copy(commands_sv_map, "tiny");
    commands_sv_max_players = 3;
    commands_sv_max_clients = slots;
    commands_sv_status = 0;
    commands_sv_rejoin = 0;
    svRun.dedicated = 1;
    svRun.joinGuesses.limit = joinGuessLimit;
    svRun.rconGuesses.limit = rconGuessLimit;
    sv = ServerStart();
    settings_take(&sv.cfg);
    sv.max_players = 3;
    sv.max_clients = slots;
    sv.balls = sv.cfg.balls;
    sv.health = sv.cfg.health;
    sv.gametype = sv.cfg.gametype;
    sv.map = map_load("tiny", 0);
    FUZZ_CHECK(sv.map != nullptr);
    sv.clients = new ClientSlot[slots];
    sv.threads = new std::thread[slots];
    sv.backlog.assign(slots, std::string());
    sv.backlogSince.assign(slots, 0);
    for (int i = 0; i < slots; i++) {
        std::memset(&sv.clients[i], 0, sizeof sv.clients[i]);
        sv.clients[i].fd = peers[i] = -1;
    }
}

void drain() {
    char buf[65536];
    for (int i = 0; i < slots; i++)
        while (peers[i] >= 0 && recv(peers[i], buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
}

ClientSlot *open(int i) {
    int pair[2];
    FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) == 0);
    int big = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    ClientSlot *c = &sv.clients[i];
    std::memset(c, 0, sizeof *c);
    c->used = 1;
    c->fd = pair[0];
    c->player = -1;
    c->connectTime = server_ticks();
    misc_copy(c->address, "127.0.0.1:50000");
    misc_copy(c->peerHost, "127.0.0.1");
    misc_copy(c->peerNet, "127.0.0.0/24");
    net_readerReset(&c->rd);
    peers[i] = pair[1];
    return c;
}

// Frames the bytes into messages and hands each to the dispatcher, as the
// serving thread does, until the connection ends.
void feed(ClientSlot *c, const uint8_t *data, size_t size) {
    size_t off = 0;
    for (;;) {
        int done = 0;
        int r = net_readerNext(&c->rd, &done);
        std::lock_guard<std::mutex> lock(svRun.mut);
        if (c->closing) return;
        if (r != NET_OK) {
            disconnectClient2(c);
            processDrops();
            return;
        }
        if (!done) {
            if (off >= size) return;
            int room = 0;
            char *space = net_readerSpace(&c->rd, &room);
            size_t n = size - off < (size_t)room ? size - off : (size_t)room;
            std::memcpy(space, data + off, n);
            net_readerFilled(&c->rd, (int)n);
            off += n;
            continue;
        }
        c->argv = c->rd.argv;
        c->argc = c->rd.argc;
        c->begun = 0;
        processPacket(c);
        processDrops();
        drain();
        if (c->closing) return;
    }
}

void feedText(ClientSlot *c, const std::string &text) { feed(c, (const uint8_t *)text.data(), text.size()); }

void run(const uint8_t *data, size_t size) {
    start();
    bool joined = size > 0 && (data[0] & 1);
    if (size > 0) {
        data++;
        size--;
    }
    ClientSlot *other = open(1);
    feedText(other, "HELLO\r\n\r\nJOIN\r\nOther\r\n" + std::string(sv.map->fingerprint) + "\r\n0.18\r\n0.12\r\n\r\n");
    FUZZ_CHECK(other->state == 2);
    ClientSlot *c = open(0);
    if (joined) feedText(c, "HELLO\r\n\r\nJOIN\r\nFuzzer\r\n" + std::string(sv.map->fingerprint) + "\r\n0.18\r\n0.12\r\n\r\n");
    feed(c, data, size);
    drain();
    closeAll();
}

// Every connection ends; the records must all be free.
void closeAll() {
    {
        std::lock_guard<std::mutex> lock(svRun.mut);
        for (int i = 0; i < slots; i++) {
            ClientSlot *s = &sv.clients[i];
            if (s->used && !s->closing) {
                s->lost = 1;
                disconnectClient2(s);
            }
        }
        processDrops();
        rejoin_releaseAll();
        for (int i = 0; i < GAME_PLAYERS; i++) FUZZ_CHECK(!sv.players[i].used);
        FUZZ_CHECK(sv.count_players == 0);
        for (int i = 0; i < slots; i++) {
            if (sv.clients[i].fd >= 0) close(sv.clients[i].fd);
            std::memset(&sv.clients[i], 0, sizeof sv.clients[i]);
            sv.clients[i].fd = -1;
            if (peers[i] >= 0) close(peers[i]);
            peers[i] = -1;
            sv.backlog[i].clear();
        }
        svGame = ServerGame();
        svRun.slotsToReap = 0;
        sv.dropsPending = 0;
    }
}

} // namespace handlerfuzz

int fuzz_handler(const uint8_t *data, size_t size) {
    handlerfuzz::run(data, size);
    return 0;
}
