// Load and attack checks of the dedicated server, all on 127.0.0.1 and
// bounded in count and time. Built on its own:
//
//     g++ -std=c++17 -O2 -pthread tools/loadtest.cpp -o build/loadtest
//     loadtest <tarnwick binary> <maps folder with tiny.twm> [seconds to relay, default 6]
//     LOADTEST_REFEREE=0|1|2 loadtest ...   the load check with that sv_referee
//     LOADTEST_MAP=NAME loadtest ...        ... on NAME.twm of the maps folder instead of tiny
//     LOADTEST_PROBE=1 loadtest ...         ... and a list query (SCAN) on a new connection right
//                                           after each second: how long the server takes to answer
//                                           it while it relays (the relay's own figures then include
//                                           the wait for the query)
//     loadtest <tarnwick binary> <maps folder> slots [seconds, default 20] [attacker addresses, default 1]
//     loadtest <tarnwick binary> <maps folder> rcon [seconds, default 60]
//
// The load check: a server with 255 client slots and six players in a game;
// every other slot is filled by a connection that has not joined yet, and
// one connection more must be refused. Then the turn's player sends seconds
// and the tool measures how long the server takes to relay each one to
// every watcher, and finally counts the waiting connections that the server
// times out. Only players hold a record and receive relayed seconds, and a
// server has six records: a turn is watched by five clients at most,
// however many are connected.
//
// slots: an attacker on 127.0.0.1 holds ten idle connections to a server of
// eight slots and reopens each one the moment it is closed, while a player
// connecting from 127.0.0.2 (another loopback address: another machine to
// the server) tries to join four times a second. Prints how many attempts
// joined and how long each took. With more attacker addresses, ten
// connections from each of 127.0.0.1, 127.0.0.3, 127.0.0.4, ...
//
// rcon: a joined client sends wrong remote-console passwords as fast as the
// server answers them. Prints the answers per minute and, from the server's
// log, how many of the passwords were actually checked. TARNWICK_TIME_SCALE
// in the environment reaches the server: with 50, a real minute is 50 of
// the server's minutes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

namespace {

const int slots = 255;
const int playerCount = 6;

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Conn {
    int fd = -1;
    std::string in;
    bool closed = false;
};

int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    int port = 0;
    if (bind(fd, (sockaddr *)&sa, sizeof sa) == 0) {
        socklen_t n = sizeof sa;
        getsockname(fd, (sockaddr *)&sa, &n);
        port = ntohs(sa.sin_port);
    }
    close(fd);
    return port;
}

// From `from` (a loopback address) when given, else from 127.0.0.1.
bool connectTo(Conn *c, int port, const char *from = nullptr) {
    c->fd = socket(AF_INET, SOCK_STREAM, 0);
    if (c->fd < 0) return false;
    if (from) {
        sockaddr_in local;
        std::memset(&local, 0, sizeof local);
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, from, &local.sin_addr) != 1 || (ntohl(local.sin_addr.s_addr) >> 24) != 127 ||
            bind(c->fd, (sockaddr *)&local, sizeof local) != 0)
            return false;
    }
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons((uint16_t)port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(c->fd, (sockaddr *)&sa, sizeof sa) != 0) return false;
    int one = 1;
    setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool sendAll(Conn *c, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(c->fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

std::string message(const std::vector<std::string> &lines) {
    std::string b;
    for (const std::string &l : lines) b += l + "\r\n";
    return b + "\r\n";
}

// Reads what is there within timeoutMs; false when nothing came.
bool pump(Conn *c, int timeoutMs) {
    if (c->closed) return false;
    pollfd p = {c->fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[65536];
    ssize_t n = recv(c->fd, buf, sizeof buf, 0);
    if (n <= 0) {
        c->closed = true;
        return false;
    }
    c->in.append(buf, (size_t)n);
    return true;
}

// The next message's lines, or false after timeoutMs.
bool next(Conn *c, std::vector<std::string> *lines, int timeoutMs) {
    double deadline = nowMs() + timeoutMs;
    for (;;) {
        size_t end = c->in.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string body = c->in.substr(0, end);
            c->in.erase(0, end + 4);
            lines->clear();
            size_t start = 0;
            for (;;) {
                size_t e = body.find("\r\n", start);
                lines->push_back(body.substr(start, e == std::string::npos ? std::string::npos : e - start));
                if (e == std::string::npos) break;
                start = e + 2;
            }
            return true;
        }
        double left = deadline - nowMs();
        if (left <= 0 || c->closed) return false;
        pump(c, (int)left + 1);
    }
}

bool expect(Conn *c, const std::string &name, std::vector<std::string> *lines, int timeoutMs = 8000) {
    std::vector<std::string> l;
    double deadline = nowMs() + timeoutMs;
    while (nowMs() < deadline) {
        if (!next(c, &l, (int)(deadline - nowMs()) + 1)) return false;
        if (!l.empty() && l[0] == name) {
            if (lines) *lines = l;
            return true;
        }
    }
    return false;
}

std::string md5Of(const std::string &path) {
    // The server checks the fingerprint; ask the system's md5sum for it.
    std::string cmd = "md5sum '" + path + "'";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char buf[64] = {0};
    if (!std::fgets(buf, sizeof buf, p)) buf[0] = 0;
    pclose(p);
    return std::string(buf).substr(0, 32);
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(q * (double)(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

pid_t server = -1;
std::string dir;

void stopServer() {
    if (server > 0) {
        kill(server, SIGTERM);
        for (int i = 0; i < 100; i++) {
            if (waitpid(server, nullptr, WNOHANG) == server) {
                server = -1;
                break;
            }
            usleep(20000);
        }
        if (server > 0) {
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
            server = -1;
        }
    }
}

int fail(const char *what) {
    std::fprintf(stderr, "loadtest: %s\n", what);
    stopServer();
    if (!dir.empty()) std::fprintf(stderr, "loadtest: server output in %s/server.log\n", dir.c_str());
    return 1;
}

// A dedicated server in a temporary folder of its own with these
// configuration lines (and its port); its output goes to server.log there.
int startServer(const std::string &bin, const std::string &maps, const std::string &config, int *port) {
    char tmpl[] = "/tmp/tw_loadtest_XXXXXX";
    if (!mkdtemp(tmpl)) return fail("no temporary folder");
    dir = tmpl;
    if (symlink(maps.c_str(), (dir + "/maps").c_str()) != 0) return fail("cannot link the maps");
    *port = freePort();
    {
        std::ofstream cfg(dir + "/server.cfg");
        cfg << config << "sv_port " << *port << "\n";
    }
    server = fork();
    if (server == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int fd = open("server.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 1);
        dup2(fd, 2);
        execl(bin.c_str(), bin.c_str(), "dedicated", "-c", "server.cfg", (char *)nullptr);
        _exit(127);
    }
    return 0;
}

// Connects, HELLO, JOIN; false when any step fails (within timeoutMs).
bool joinAs(Conn *c, int port, const std::string &name, const std::string &fp, const char *from, int timeoutMs) {
    std::vector<std::string> l;
    double deadline = nowMs() + timeoutMs;
    if (!connectTo(c, port, from)) return false;
    sendAll(c, message({"HELLO"}));
    if (!expect(c, "SERVER STATE", &l, timeoutMs)) return false;
    sendAll(c, message({"JOIN", name, fp, "0.18", "0.12"}));
    double left = deadline - nowMs();
    return left > 0 && expect(c, "WELCOME", &l, (int)left + 1);
}

// Waits until the server takes connections: a SCAN is answered.
bool serverUp(int port) {
    for (int tries = 0; tries < 400; tries++) {
        Conn c;
        std::vector<std::string> l;
        bool ok = connectTo(&c, port) && sendAll(&c, message({"SCAN"})) && expect(&c, "SERVER STATE", &l, 1000);
        if (c.fd >= 0) close(c.fd);
        if (ok) return true;
        usleep(25000);
    }
    return false;
}

std::string serverLog() {
    std::ifstream f(dir + "/server.log");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int countIn(const std::string &text, const std::string &needle) {
    int n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) n++;
    return n;
}

void removeDir() {
    std::string rm = "rm -rf '" + dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "loadtest: could not remove %s\n", dir.c_str());
}

int slotAttack(const std::string &bin, const std::string &maps, int seconds, int addresses) {
    int port = 0;
    if (startServer(bin, maps, "sv_map tiny\n", &port)) return 1;
    if (!serverUp(port)) return fail("the server does not answer");
    const std::string fp = md5Of(maps + "/tiny.twm");
    std::atomic<int> stop{0}, opened{0};
    std::thread attacker([&] {
        std::vector<Conn> idle(10 * addresses);
        std::vector<std::string> from;
        for (int a = 0; a < addresses; a++) from.push_back(a == 0 ? "127.0.0.1" : "127.0.0." + std::to_string(a + 2));
        while (!stop.load()) {
            for (size_t i = 0; i < idle.size(); i++) {
                Conn &c = idle[i];
                if (c.fd >= 0) {
                    while (pump(&c, 0)) c.in.clear();
                    if (!c.closed) continue;
                    close(c.fd);
                    c = Conn();
                }
                if (connectTo(&c, port, from[i / 10].c_str())) opened++;
                else if (c.fd >= 0) {
                    close(c.fd);
                    c = Conn();
                }
            }
            usleep(2000);
        }
        for (Conn &c : idle)
            if (c.fd >= 0) close(c.fd);
    });
    usleep(1500 * 1000);  // the attack is in place
    std::vector<double> joined;
    int attempts = 0, within2s = 0;
    double worst = 0, end = nowMs() + seconds * 1000.0;
    while (nowMs() < end) {
        attempts++;
        Conn p;
        double start = nowMs();
        bool ok = joinAs(&p, port, "Player", fp, "127.0.0.2", 5000);
        double took = nowMs() - start;
        if (p.fd >= 0) close(p.fd);
        if (ok) {
            joined.push_back(took);
            if (took <= 2000) within2s++;
            worst = std::max(worst, took);
        }
        usleep(250 * 1000);
    }
    stop = 1;
    attacker.join();
    std::string log = serverLog();
    stopServer();
    std::printf("slot-holding attack for %d s from %d address(es): the attacker opened %d connections; a player from "
                "another address tried %d times: %d joined (%d within 2 s); join time median %.1f ms, p90 %.1f ms, "
                "max %.1f ms\n",
                seconds, addresses, opened.load(), attempts, (int)joined.size(), within2s, percentile(joined, 0.5),
                percentile(joined, 0.9), worst);
    std::printf("server log: %d x \"no place for client\", %d x \"closed to make room.\", %d x \"connections that "
                "have not joined, closing socket.\"\n",
                countIn(log, "  server: no place for client, closing socket."), countIn(log, "closed to make room."),
                countIn(log, "connections that have not joined, closing socket."));
    removeDir();
    return within2s == attempts ? 0 : 1;
}

int rconGuessing(const std::string &bin, const std::string &maps, int seconds) {
    int port = 0;
    if (startServer(bin, maps, "sv_map tiny\nrc_svpasswd Right-one\n", &port)) return 1;
    if (!serverUp(port)) return fail("the server does not answer");
    const std::string fp = md5Of(maps + "/tiny.twm");
    Conn c;
    std::vector<std::string> state;
    if (!joinAs(&c, port, "Guesser", fp, nullptr, 8000) || !expect(&c, "STATE", &state))
        return fail("the guesser cannot join");
    // A hundred guesses in flight at a time, each answered.
    std::string batch;
    for (int i = 0; i < 100; i++) batch += message({"RCON KICK", "guess" + std::to_string(i), "5"});
    long long answered = 0;
    double start = nowMs(), end = start + seconds * 1000.0;
    while (nowMs() < end) {
        if (!sendAll(&c, batch)) return fail("the guesser was disconnected");
        std::vector<std::string> l;
        for (int i = 0; i < 100; i++) {
            if (!next(&c, &l, 8000)) return fail("an answer did not come");
            if (l.size() == 1 && l[0] == "RCON WRONG PASSWORD") answered++;
        }
    }
    double took = (nowMs() - start) / 60000.0;
    close(c.fd);
    usleep(200 * 1000);
    std::string log = serverLog();
    stopServer();
    int checked = countIn(log, "  server: wrong remote console password from ");
    const char *scale = getenv("TARNWICK_TIME_SCALE");
    double factor = scale && std::atoi(scale) > 0 ? std::atoi(scale) : 1;
    std::printf("remote-console guessing for %d s (%.1f minutes of the server's clock): %lld wrong passwords "
                "answered (%.0f a real minute), %d of them checked; the guesser stayed connected\n",
                seconds, took * factor, answered, (double)answered / took, checked);
    removeDir();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: loadtest <tarnwick binary> <maps folder> [seconds | slots [seconds] | rcon [seconds]]\n");
        return 2;
    }
    std::string bin = argv[1], maps = argv[2];
    // The server runs in its own folder: both paths must not depend on ours.
    char full[PATH_MAX];
    if (realpath(bin.c_str(), full)) bin = full;
    if (realpath(maps.c_str(), full)) maps = full;
    std::string mode = argc > 3 ? argv[3] : "";
    if (mode == "slots" || mode == "rcon") {
        int seconds = argc > 4 ? std::atoi(argv[4]) : (mode == "slots" ? 20 : 60);
        if (seconds < 1 || seconds > 600) return fail("seconds: 1 to 600");
        int addresses = argc > 5 ? std::atoi(argv[5]) : 1;
        if (addresses < 1 || addresses > 20) return fail("attacker addresses: 1 to 20");
        return mode == "slots" ? slotAttack(bin, maps, seconds, addresses) : rconGuessing(bin, maps, seconds);
    }
    int seconds = argc > 3 ? std::atoi(argv[3]) : 6;
    if (seconds < 1 || seconds > 7) seconds = 6; // the waiting connections time out after 10 s

    // 255 server connections, 256 here, and the server's own: mind the descriptor limit.
    rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < 2048) {
        rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 2048);
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    // Every waiting connection comes from 127.0.0.1: let one address hold them all.
    int port = 0;
    std::ostringstream config;
    const char *mapEnv = getenv("LOADTEST_MAP");
    const std::string mapName = mapEnv && *mapEnv ? mapEnv : "tiny";
    config << "sv_map " << mapName << "\nsv_max_clients " << slots << "\nsv_max_players " << playerCount
           << "\nsv_balls 1\nsv_max_pending " << slots << "\n";
    // The relay with and without the server's replay of every second. The
    // seconds sent hold no keys: without falling damage the replayed turn
    // lasts its whole time limit (45 s), so every second sent is relayed.
    if (const char *referee = getenv("LOADTEST_REFEREE"))
        config << "sv_referee " << std::atoi(referee) << "\nsv_fall 0\n";
    if (startServer(bin, maps, config.str(), &port)) return 1;
    const std::string fp = md5Of(maps + "/" + mapName + ".twm");
    if (fp.size() != 32) return fail("no fingerprint for the map");

    // Six players join, enter the game and declare ready.
    std::vector<Conn> players(playerCount);
    std::vector<std::string> l;
    double t0 = nowMs();
    for (int i = 0; i < playerCount; i++) {
        bool ok = false;
        for (int tries = 0; tries < 200 && !ok; tries++) {
            if (players[i].fd >= 0) close(players[i].fd);
            players[i] = Conn();
            ok = connectTo(&players[i], port);
            if (!ok) usleep(25000);
        }
        if (!ok) return fail("cannot connect a player");
        sendAll(&players[i], message({"HELLO"}));
        if (!expect(&players[i], "SERVER STATE", &l)) return fail("no SERVER STATE");
        sendAll(&players[i], message({"JOIN", "Load" + std::to_string(i), fp, "0.18", "0.12"}));
        if (!expect(&players[i], "WELCOME", &l)) return fail("join refused");
    }
    for (int i = 0; i < playerCount; i++) sendAll(&players[i], message({"INGAME"}));
    for (int i = 0; i < playerCount; i++) sendAll(&players[i], message({"READY"}));
    for (int i = 0; i < playerCount; i++)
        if (!expect(&players[i], "GAME START", &l)) return fail("no GAME START");
    int turn = -1;
    for (int i = 0; i < playerCount; i++) {
        std::vector<std::string> m;
        for (;;) {
            if (!next(&players[i], &m, 8000)) return fail("no turn");
            if (m[0] == "GO TURN") turn = i;
            if (m[0] == "TURN" || m[0] == "GO TURN") break;
        }
    }
    if (turn < 0) return fail("nobody got GO TURN");
    std::printf("six players joined and in a game after %.0f ms\n", nowMs() - t0);

    // Every other slot taken by a connection that has not joined; then one more.
    std::vector<Conn> idle(slots - playerCount);
    t0 = nowMs();
    for (Conn &c : idle)
        if (!connectTo(&c, port)) return fail("cannot open a waiting connection");
    Conn extra;
    if (!connectTo(&extra, port)) return fail("cannot open the extra connection");
    double fillMs = nowMs() - t0;
    double deadline = nowMs() + 3000;
    while (!extra.closed && nowMs() < deadline) pump(&extra, 50);
    int idleOpen = 0;
    for (Conn &c : idle) {
        pump(&c, 0);
        if (!c.closed) idleOpen++;
    }
    std::printf("%d connections opened in %.0f ms; %d of the %d waiting ones still open; the one beyond: %s\n",
                slots + 1, fillMs, idleOpen, (int)idle.size(), extra.closed ? "closed by the server" : "NOT closed");

    // Relay: the turn's player sends one second every 100 ms; the server's
    // processor time over the relay (its own and its threads') per second.
    auto serverCpuMs = [] {
        std::ifstream f("/proc/" + std::to_string(server) + "/stat");
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');
        if (close == std::string::npos) return -1.0;
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; i++) {
            if (i == 14) utime = std::atoll(field.c_str());
            if (i == 15) stime = std::atoll(field.c_str());
        }
        return (double)(utime + stime) * 1000.0 / (double)sysconf(_SC_CLK_TCK);
    };
    const double cpu0 = serverCpuMs();
    std::vector<double> last, each, scans;
    const char *probeEnv = getenv("LOADTEST_PROBE");
    const bool probe = probeEnv && std::atoi(probeEnv) != 0;
    size_t secondBytes = 0;
    int count = seconds * 10;
    for (int n = 0; n < count && n < 80; n++) {
        std::vector<std::string> lines = {"SECOND", std::to_string(n)};
        for (int k = 0; k < 50; k++) lines.push_back(".");
        for (int k = 0; k < 172; k++) lines.push_back("0");
        std::string bytes = message(lines);
        secondBytes = bytes.size();
        double start = nowMs();
        sendAll(&players[turn], bytes);
        if (probe) {
            Conn q;
            const double q0 = nowMs();
            std::vector<std::string> ql;
            if (connectTo(&q, port)) {
                sendAll(&q, message({"SCAN"}));
                if (expect(&q, "SERVER STATE", &ql, 3000)) scans.push_back(nowMs() - q0);
            }
            if (q.fd >= 0) close(q.fd);
        }
        double worst = 0;
        for (int i = 0; i < playerCount; i++) {
            if (i == turn) continue;
            std::vector<std::string> m;
            if (!expect(&players[i], "SECOND", &m, 3000)) return fail("a watcher missed a second");
            double took = nowMs() - start;
            each.push_back(took);
            worst = std::max(worst, took);
        }
        last.push_back(worst);
        double wait = start + 100 - nowMs();
        if (wait > 0) usleep((useconds_t)(wait * 1000));
    }
    std::printf("relay of one SECOND (%zu bytes) to %d watchers, %zu seconds sent: until the last watcher has it: "
                "median %.3f ms, p90 %.3f ms, max %.3f ms; per watcher: median %.3f ms\n",
                secondBytes, playerCount - 1, last.size(), percentile(last, 0.5),
                percentile(last, 0.9), percentile(last, 1.0), percentile(each, 0.5));
    if (probe)
        std::printf("a list query (SCAN) sent with each second, on a new connection: answered in median %.3f ms, "
                    "p90 %.3f ms, max %.3f ms (%zu of %zu answered)\n",
                    percentile(scans, 0.5), percentile(scans, 0.9), percentile(scans, 1.0), scans.size(), last.size());
    const double cpu1 = serverCpuMs();
    if (cpu0 >= 0 && cpu1 >= 0 && !last.empty())
        std::printf("server processor time over the relay: %.0f ms, %.3f ms per relayed second\n", cpu1 - cpu0,
                    (cpu1 - cpu0) / (double)last.size());

    // The waiting connections are timed out by the server, each with ERROR Timeout.
    int timedOut = 0;
    deadline = nowMs() + 15000;
    for (Conn &c : idle) {
        std::vector<std::string> m;
        double left = deadline - nowMs();
        if (left > 0 && next(&c, &m, (int)left) && m.size() == 2 && m[0] == "ERROR" && m[1] == "Timeout") timedOut++;
    }
    std::printf("%d of %d waiting connections got ERROR Timeout\n", timedOut, (int)idle.size());

    int refused = countIn(serverLog(), "  server: no place for client, closing socket.");
    std::printf("server log: %d x \"  server: no place for client, closing socket.\"\n", refused);

    for (Conn &c : players) close(c.fd);
    for (Conn &c : idle) close(c.fd);
    close(extra.fd);
    stopServer();
    removeDir();
    bool ok = extra.closed && idleOpen == (int)idle.size() && refused == 1 && timedOut == (int)idle.size();
    std::printf("%s\n", ok ? "loadtest: OK" : "loadtest: FAILED");
    return ok ? 0 : 1;
}
