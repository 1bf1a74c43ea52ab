// Fuzz target for the server's message handling: a dedicated server runs on
// a thread of this process (the real server_thread, on a free port of
// 127.0.0.1, with the small test map), and every input is what one
// connection sends it. The first input byte picks the opening: even, the
// bytes come first; odd, the connection has greeted and joined properly
// (HELLO, JOIN) before them, so they reach the handlers of a joined player
// (chat, names, ready marks, turn records, the remote console). After each
// input the connection closes; the server must have freed its place (a
// SCAN shows no players left) and still answer. It never gets a remote
// console password, so no input can restart it on other settings.
// Built with clang's libFuzzer by tools/fuzz.sh; tests/hostile_test.cpp
// replays the saved inputs.
#include <SDL.h>
#include "net/socket.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "support/test_util.h"
#include "console/commands.h"
#include "game/misc.h"
#include "map/map.h"
#include "server/server.h"

namespace serverfuzz {

std::atomic<int> serverEnded{0};
int port = 0;
std::string fingerprint;

int runServer(void *) {
    server_thread(0);
    serverEnded = 1;
    return 0;
}

int connectTo() {
    for (int tries = 0; tries < 500; tries++) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((uint16_t)port);
        if (::connect(fd, (sockaddr *)&a, sizeof a) == 0) return fd;
        ::close(fd);
        SDL_Delay(10);
    }
    return -1;
}

// Reads what arrives until `needle` shows up, the server closes, or ms pass.
std::string readUntil(int fd, const char *needle, int ms, bool *closed) {
    std::string got;
    *closed = false;
    for (int waited = 0; waited < ms; waited += 5) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0) continue;
        char tmp[8192];
        ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
        if (n <= 0) {
            *closed = true;
            break;
        }
        got.append(tmp, (size_t)n);
        if (needle && got.find(needle) != std::string::npos) break;
    }
    return got;
}

void sendAll(int fd, const char *data, size_t size) {
    size_t off = 0;
    while (off < size) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 2000) <= 0) return;
        ssize_t n = ::send(fd, data + off, size - off, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) return;
        off += (size_t)n;
        bool closed;
        readUntil(fd, nullptr, 0, &closed);  // the server answers while we send
        if (closed) return;
    }
}

// A working directory of its own, with the test maps.
const char *workDir() {
    static std::string dir;
    if (dir.empty()) {
        char tmpl[] = "/tmp/tw-serverfuzz-XXXXXX";
        const char *d = mkdtemp(tmpl);
        FUZZ_CHECK(d != nullptr);
        dir = d;
        FUZZ_CHECK(symlink(TARNWICK_FIXTURES "/server/maps", (dir + "/maps").c_str()) == 0);
    }
    return dir.c_str();
}

// At the end of a fuzzing run the server stops as a dedicated server does
// on SIGTERM, so that its threads have been joined before the process's
// statics go (a joinable thread there ends the process with a fault).
void stopServer() {
    raise(SIGTERM);
    for (int i = 0; i < 1000 && !serverEnded; i++) SDL_Delay(10);
}

void start() {
    if (port) return;
    SDL_Init(0);
    net_init();
    FUZZ_CHECK(chdir(workDir()) == 0);
    port = test_freePort();
    FILE *f = std::fopen("config.cfg", "w");
    FUZZ_CHECK(f != nullptr);
    // Every connection comes from 127.0.0.1, and the last input's may not
    // have been seen closed yet: one address may hold every slot.
    std::fprintf(f, "sv_map tiny\nsv_max_players 3\nsv_max_clients 8\nsv_max_pending 8\nsv_status 1\nsv_port %d\n",
                 port);
    std::fclose(f);
    misc_copy(commands_configFile, "config.cfg");
    FUZZ_CHECK(SDL_CreateThread(runServer, "server", nullptr) != nullptr);
    std::atexit(stopServer);
    // The fingerprint a joining client sends, from the same map file.
    Map *map = map_load("tiny", 1);
    FUZZ_CHECK(map != nullptr);
    fingerprint = map->fingerprint;
    map_unload(map);
}

// SCAN answers SERVER STATE; line 10 is the player count.
int playersPresent() {
    int fd = connectTo();
    if (fd < 0) return -1;
    sendAll(fd, "SCAN\r\n\r\n", 8);
    bool closed;
    std::string s = readUntil(fd, "\r\n\r\n", 3000, &closed);
    ::close(fd);
    int line = 0;
    size_t pos = 0;
    while (line < 10 && pos != std::string::npos) {
        pos = s.find("\r\n", pos);
        if (pos != std::string::npos) pos += 2;
        line++;
    }
    if (pos == std::string::npos || s.compare(0, 12, "SERVER STATE") != 0) return -1;
    return std::atoi(s.c_str() + pos);
}

// Once the server has handled everything sent so far (the echo of a chat
// line sent last shows it), the status file holds its eight lines and one
// line per player, each a name behind four blanks.
void checkStatusFile(int fd) {
    static const char marker[] = "SAY\r\nstatus check\r\n\r\n";
    sendAll(fd, marker, sizeof marker - 1);
    bool closed;
    std::string got = readUntil(fd, "status check", 3000, &closed);
    if (got.find("status check") == std::string::npos) return;  // the input ended the connection
    FILE *f = std::fopen("status.txt", "r");
    FUZZ_CHECK(f != nullptr);
    char line[512];
    int count = 0, players = -1, maximum = -1, names = 0;
    while (std::fgets(line, sizeof line, f)) {
        count++;
        if (count == 8) FUZZ_CHECK(std::sscanf(line, "Players: %d/%d", &players, &maximum) == 2);
        if (count > 8) {
            FUZZ_CHECK(std::strncmp(line, "    ", 4) == 0);
            names++;
        }
    }
    std::fclose(f);
    FUZZ_CHECK(count >= 8 && names == players);
}

void run(const uint8_t *data, size_t size) {
    start();
    FUZZ_CHECK(!serverEnded);
    bool joined = size > 0 && (data[0] & 1);
    if (size > 0) {
        data++;
        size--;
    }
    int fd = connectTo();
    FUZZ_CHECK(fd >= 0);
    bool closed = false;
    if (joined) {
        sendAll(fd, "HELLO\r\n\r\n", 9);
        readUntil(fd, "\r\n\r\n", 3000, &closed);
        std::string join = "JOIN\r\nFuzzer\r\n" + fingerprint + "\r\n0.18\r\n0.12\r\n\r\n";
        sendAll(fd, join.data(), join.size());
        readUntil(fd, "WELCOME", 3000, &closed);
    }
    if (!closed) sendAll(fd, (const char *)data, size);
    // A player name must never add lines to the status file.
    if (joined && !closed) checkStatusFile(fd);
    shutdown(fd, SHUT_WR);
    readUntil(fd, nullptr, 300, &closed);
    ::close(fd);
    FUZZ_CHECK(!serverEnded);
    // Its place is free again (the server may take a moment to notice).
    int present = -1;
    for (int i = 0; i < 300 && present != 0; i++) {
        present = playersPresent();
        if (present != 0) SDL_Delay(10);
    }
    FUZZ_CHECK(present == 0);
}

} // namespace serverfuzz

int fuzz_server(const uint8_t *data, size_t size) {
    serverfuzz::run(data, size);
    return 0;
}
