// Fuzz target for the game client's message handling: a fake server on
// 127.0.0.1 inside this process greets the real client (its network thread,
// as client_init starts it) and then sends it the input bytes; meanwhile
// this thread plays the main loop's part and steps the game, so turns,
// replays and the COORDS wait all run against what arrived. The first input
// byte picks the phase: odd, the bytes are the answer to HELLO itself; even,
// they follow a normal SERVER STATE and WELCOME. Whatever arrives, the
// client must end cleanly (an error on screen, or still connected) and never
// crash or hang. Built with clang's libFuzzer by tools/fuzz.sh;
// tests/hostile_test.cpp replays the saved inputs.
#include <SDL.h>
#include "net/socket.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "client/client.h"
#include "console/commands.h"
#include "game/game.h"
#include "game/misc.h"
#include "record/program_world.h"
#include "client/game_events.h"

namespace clientfuzz {

int listenFd = -1, port = 0;

// A working directory with only the game's maps: no pictures or sounds to
// load at every start, so each run is quick.
const char *workDir() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/tw-clientfuzz-XXXXXX";
        const char *d = mkdtemp(tmpl);
        FUZZ_CHECK(d != nullptr);
        dir = d;
        FUZZ_CHECK(symlink(TARNWICK_DATA_DIR "/maps", (dir + "/maps").c_str()) == 0);
    }
    return dir.c_str();
}

void startListening() {
    if (listenFd >= 0) return;
    SDL_Init(0);
    net_init();
    listenFd = socket(AF_INET, SOCK_STREAM, 0);
    FUZZ_CHECK(listenFd >= 0);
    int one = 1;
    setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(bind(listenFd, (sockaddr *)&a, sizeof a) == 0);
    FUZZ_CHECK(listen(listenFd, 4) == 0);
    socklen_t l = sizeof a;
    getsockname(listenFd, (sockaddr *)&a, &l);
    port = ntohs(a.sin_port);
}

// Everything the client has sent so far is read and dropped; returns the
// bytes read (to look for the end of a message).
// poll() that goes on through a signal (libFuzzer's timer interrupts
// waits now and then) until its time is up.
int pollFor(pollfd *p, int ms) {
    long long end = (long long)SDL_GetTicks() + ms;
    for (;;) {
        int r = poll(p, 1, ms);
        if (r >= 0 || errno != EINTR) return r;
        long long left = end - (long long)SDL_GetTicks();
        if (left <= 0) return 0;
        ms = (int)left;
    }
}

std::string drain(int fd, int ms) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (pollFor(&p, ms) > 0) {
        char tmp[8192];
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) break;
        got.append(tmp, (size_t)n);
        ms = 0;
    }
    return got;
}

// Reads until the client has sent a whole message (or gave up).
bool readMessage(int fd, int ms) {
    std::string got;
    for (int waited = 0; waited < ms; waited += 10) {
        got += drain(fd, 10);
        if (got.find("\r\n\r\n") != std::string::npos) return true;
        if (client_isError) return false;
    }
    return false;
}

void sendAll(int fd, const char *data, size_t size, bool drainReplies) {
    size_t off = 0;
    while (off < size) {
        pollfd p{fd, POLLOUT, 0};
        if (pollFor(&p, 2000) <= 0) return;
        ssize_t n = ::send(fd, data + off, size - off, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;
        off += (size_t)n;
        // A client that is playing a turn sends while it reads.
        if (drainReplies) drain(fd, 0);
    }
}

// One main-loop pass: what was received is applied, then a game step,
// under the client's lock.
void step() {
    client_lock();
    client_applyReceived();
    client_stepGame(nullptr);
    client_unlock();
}

#define TRACE(what) \
    if (std::getenv("FUZZ_TRACE")) std::fprintf(stderr, "%u %s err=%d conn=%d seconds=%d frame=%d watch=%d\n", SDL_GetTicks(), what, client_isError.load(), client_connected.load(), world.secondsRecieved.load(), world.frame.load(), (int)world.playTheJob.load())
void run(const uint8_t *data, size_t size) {
    startListening();
    // The client looks for the map in maps/ of the working directory.
    char old[4096];
    FUZZ_CHECK(getcwd(old, sizeof old) != nullptr);
    FUZZ_CHECK(chdir(workDir()) == 0);
    commands_resetDefaults();
    misc_copy(commands_cl_hostname, "127.0.0.1");
    commands_cl_port = port;
    client_local = 0;
    TRACE("init");
    FUZZ_CHECK(client_init() == 0);
    TRACE("inited");

    pollfd p{listenFd, POLLIN, 0};
    // The client gives a connect up after 10 s: by then it says why.
    if (pollFor(&p, 15000) <= 0)
        std::fprintf(stderr, "the client did not connect (error %d: %.80s)\n", client_isError.load(), client_errormsg);
    FUZZ_CHECK(p.revents & POLLIN);
    int fd = ::accept(listenFd, nullptr, nullptr);
    FUZZ_CHECK(fd >= 0);
    bool raw = size > 0 && (data[0] & 1);
    if (size > 0) {
        data++;
        size--;
    }
    bool greeted = readMessage(fd, 5000);
    TRACE(greeted ? "hello" : "NO HELLO");
    if (greeted) {
        if (!raw) {
            static const char state[] =
                "SERVER STATE\r\nFuzz server\r\n0\r\n45\r\n1\r\nvarlop1\r\nOPEN\r\n4\r\n100\r\n6\r\n1\r\nSomebody\r\n\r\n";
            sendAll(fd, state, sizeof state - 1, false);
            bool joined = readMessage(fd, 5000);
            TRACE(joined ? "join" : "NO JOIN");
            if (joined) {
                std::string w = "WELCOME\r\n";
                for (int i = 1; i <= 9; i++) w += "motd " + std::to_string(i) + "\r\n";
                w += "\r\n";
                sendAll(fd, w.data(), w.size(), false);
                for (int i = 0; i < 5000 && !client_connected && !client_isError; i++) {
                    client_applyReceived();
                    SDL_Delay(1);
                }
            }
        }
        // Sent in pieces, with main-loop passes between them, as a slow
        // network would deliver them.
        size_t off = 0;
        while (off < size && !client_isError) {
            size_t n = size - off < 512 ? size - off : 512;
            sendAll(fd, (const char *)data + off, n, true);
            off += n;
            for (int i = 0; i < 4; i++) step();
        }
    }
    // The main loop replays every second that has arrived, as it would
    // before the player sees the connection end.
    for (int i = 0; i < GAME_MAX_FRAMES + 10 && world.playTheJob && world.frame < world.secondsRecieved * 50; i++)
        step();
    TRACE("sent");
    shutdown(fd, SHUT_WR);
    // The client notices the end of the stream; keep stepping so that a
    // client waiting for its replay can get there.
    int passes = 0;
    // The game screen goes on replaying what arrived even after an error.
    auto busy = [] { return !client_isError || (world.playTheJob && world.frame < world.secondsRecieved * 50); };
    for (; passes < 30000 && busy(); passes++) {
        step();
        drain(fd, 0);
        if (passes % 10 == 9) SDL_Delay(1);
    }
    TRACE(passes >= 30000 ? "STILL RUNNING" : "noticed");
    FUZZ_CHECK(std::memchr(client_errormsg, 0, sizeof client_errormsg) != nullptr);
    for (int i = 0; i < CLIENT_MOTD_LINES; i++) FUZZ_CHECK(std::memchr(client_motd[i], 0, 81) != nullptr);
    FUZZ_CHECK(world.secondsRecieved >= 0 && world.secondsRecieved <= GAME_MAX_SECONDS);
    FUZZ_CHECK(world.frame >= 0 && world.frame <= GAME_MAX_FRAMES);
    TRACE("ended");
    client_cleanup();
    TRACE("cleaned");
    ::close(fd);
    FUZZ_CHECK(chdir(old) == 0);
}

} // namespace clientfuzz

int fuzz_client(const uint8_t *data, size_t size) {
    clientfuzz::run(data, size);
    return 0;
}
