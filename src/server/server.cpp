// The server's run: server_thread starts it (again after a remote-console
// restart), the accept loop waits in poll for new connections and for the
// wake-up of threads that have left, and the stop tears everything down.
// Also the settings a start takes, the server's random generator, and the
// signals that stop a dedicated server. main calls server_thread for a
// dedicated server; the menus start it on a thread for hosted and practice
// games and wait for server_started.
#include "server/server.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <system_error>

#include "base/i18n.h"
#include "base/signals.h"
#include "base/timescale.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "server/discovery.h"
#include "server/portmap.h"
#include "server/register.h"
#include "server/state.h"

void (*server_started)() = nullptr;
unsigned char server_startFailed;
char server_startError[81];
int server_listenPort;
unsigned char server_loopbackOnly;
int (*server_hostPort)();

ServerRun svRun;
ServerStart sv;
ServerGame svGame;

uint32_t server_ticks() {
    using namespace std::chrono;
    long long ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return (uint32_t)(ms * timescale_factor());
}

int server_random(int n) { return n > 0 ? (int)(sv.rng() % (unsigned)n) : 0; }

void server_wake() {
    if (svRun.wakePipe[1] < 0) return;
    char byte = 1;
    // A full pipe already holds a wake-up.
    if (write(svRun.wakePipe[1], &byte, 1) < 0) {
    }
}

void server_requestEnd() {
    svRun.end = 1;
    server_wake();
}

void server_hostLeft(ClientSlot *host) {
    // Without this the others only learn that the connection closed.
    for (int i = 0; i < sv.max_clients; i++)
        if (&sv.clients[i] != host) sendError(&sv.clients[i], "The host left the game.");
    server_requestEnd();
}

void settings_take(ServerSettings *s) {
    misc_copy(s->name, commands_sv_name);
    misc_copy(s->map, commands_sv_map);
    misc_copy(s->passwd, commands_sv_passwd);
    misc_copy(s->hostname, commands_sv_hostname);
    misc_copy(s->statusfile, commands_sv_statusfile);
    const char *const motd[9] = {commands_sv_motd1, commands_sv_motd2, commands_sv_motd3,
                                 commands_sv_motd4, commands_sv_motd5, commands_sv_motd6,
                                 commands_sv_motd7, commands_sv_motd8, commands_sv_motd9};
    for (int i = 0; i < 9; i++) misc_copy(s->motd[i], motd[i]);
    misc_copy(s->rcPasswd, commands_rc_svpasswd);
    s->timelimit = commands_sv_timelimit;
    s->fall = commands_sv_fall;
    s->gametype = commands_sv_gametype;
    s->port = commands_sv_port;
    s->status = commands_sv_status;
    s->maxPlayers = commands_sv_max_players;
    s->maxClients = commands_sv_max_clients;
    s->maxPending = commands_sv_max_pending;
    s->balls = commands_sv_balls;
    s->health = commands_sv_health;
    s->rejoin = commands_sv_rejoin;
}

static int failed(const char *message) {
    if (message) {
        console_print("%s", message);
        // The menus' screen shows the reason without the module's prefix.
        const char *colon = std::strstr(message, "server: ");
        misc_copy(server_startError, colon ? colon + 8 : message);
    }
    console_print("^1FAILED!!!");
    return 1;
}

static void closeWakePipe() {
    for (int &fd : svRun.wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

static void releaseStart() {
    register_stop();
    portmap_stop();
    discovery_close();
    net_close(sv.listenFd);
    delete[] sv.clients;
    delete[] sv.threads;
    map_unload(sv.map);
    sv = ServerStart();
    closeWakePipe();
}

static int server_init() {
    console_print("Initializing server...");
    // A stop signal that came before this start still stops it.
    svRun.end = svRun.stopSignal.load();
    svRun.tickStop = 0;
    svRun.slotsToReap = 0;
    sv = ServerStart();
    svGame = ServerGame();
    settings_take(&sv.cfg);
    if (pipe2(svRun.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return failed("  server: Couldn't create mutex!");
    const ServerSettings &c = sv.cfg;
    sv.max_players = c.maxPlayers;
    if (sv.max_players < 1) sv.max_players = 1;
    if (sv.max_players > GAME_PLAYERS) sv.max_players = GAME_PLAYERS;
    sv.count_players = 0;
    sv.health = c.health;
    sv.balls = c.balls;
    if (sv.balls < 1) sv.balls = 1;
    if (sv.balls > GAME_BALLS) sv.balls = GAME_BALLS;
    sv.map = map_load(c.map, 0);
    if (!sv.map) {
        char text[81];
        char part[81];
        misc_format(part, tr("couldn't load map: %s."), c.map);
        misc_format(text, "  server: %s", part);
        releaseStart();
        return failed(text);
    }
    if (sv.map->spawnCount < sv.max_players * sv.balls) {
        releaseStart();
        char text[81];
        misc_format(text, "  server: %s", tr("There are too less spawnpoints!"));
        return failed(text);
    }
    sv.gametype = c.gametype;
    if (sv.gametype < 0 || sv.gametype > 4 || !sv.map->gameTypes[sv.gametype]) {
        releaseStart();
        char text[81];
        misc_format(text, "  server: %s", tr("you can't play this game on this map!"));
        return failed(text);
    }
    // Dedicated and hosted servers listen on the chosen port; a practice
    // server on 127.0.0.1 only, on any free port: nobody else joins it, and
    // it never collides with another game.
    int port = c.port & 0xffff;
    int dualStack = 1;
    errno = 0;
    sv.listenFd = svRun.loopback ? net_listenLoopback(&port) : net_listen(port, &dualStack);
    if (sv.listenFd < 0) {
        int why = errno;
        releaseStart();
        console_print("  server: couldn't open socket.");
        // The system's own reason, for the operator's log.
        if (svRun.loopback)
            console_print("  server: TCP on 127.0.0.1: %s.", std::strerror(why ? why : EIO));
        else
            console_print("  server: TCP port %d: %s.", port, std::strerror(why ? why : EIO));
        // What the Host and Practice screens show, in the player's language
        // (a dedicated server has none: English).
        char part[81], text[81];
        if (svRun.loopback)
            misc_copy(part, tr("couldn't open a socket on 127.0.0.1."));
        else if (why == EADDRINUSE)
            misc_format(part, tr("Port %d is already in use"), port);
        else if (why == EACCES)
            misc_format(part, tr("Port %d may not be used by this program"), port);
        else
            misc_format(part, tr("Port %d could not be opened"), port);
        misc_format(text, "  server: %s", part);
        return failed(text);
    }
    server_listenPort = port;
    console_print("  server: listening.");
    if (!dualStack) console_print("  server: IPv6 is not available, listening on IPv4 only.");
    // Server lists of the network find a server others can join.
    if (!svRun.loopback) discovery_open(port);
    // The internet lists hear of a server only when its operator asks
    // (sv_register: a hosted game's "List on the internet" tick).
    if (!svRun.loopback) register_start(port);
    // Players outside a home network reach a hosted game only through the
    // router; a dedicated server's operator decides for it.
    if (!svRun.loopback && (svRun.dedicated ? commands_sv_upnp : 1)) portmap_start(port, !svRun.dedicated);
    sv.max_clients = svRun.practice ? 1 : c.maxClients;
    if (sv.max_clients < 0) sv.max_clients = 0;
    if (sv.gametype == 3 || sv.gametype == 4) sv.balls = 1;
    int slots = sv.max_clients > 0 ? sv.max_clients : 1;
    sv.clients = new (std::nothrow) ClientSlot[slots];
    sv.threads = new (std::nothrow) std::thread[slots];
    if (!sv.clients || !sv.threads) {
        releaseStart();
        return failed("  server: couldn't alloc memory.");
    }
    std::memset(sv.clients, 0, sizeof(ClientSlot) * (size_t)slots);
    sv.backlog.assign((size_t)slots, std::string());
    sv.backlogSince.assign((size_t)slots, 0);
    for (int i = 0; i < slots; i++) sv.clients[i].fd = -1;
    // Once per start: nobody can reset the draws by connecting at a known second.
    std::random_device entropy;
    sv.rng.seed(entropy() ^ (unsigned)std::time(nullptr) ^ ((unsigned)getpid() << 16) ^ server_ticks());
    try {
        sv.tickThread = std::thread(tick);
    } catch (const std::system_error &) {
        releaseStart();
        return failed("  server: couldn't create thread for tick.");
    }
    console_print("^2DONE");
    std::lock_guard<std::mutex> lock(svRun.mut);
    saveStatusFile();
    return 0;
}

// Until the server is asked to stop: new connections, and threads that left.
static void server_run() {
    while (!svRun.end.load()) {
        reap();
        int r = net_waitReadable(sv.listenFd, -1, svRun.wakePipe[0], discovery_fd());
        if (r == 3) {
            discovery_answer();
            continue;
        }
        if (r == 2) {
            char drain[64];
            while (read(svRun.wakePipe[0], drain, sizeof drain) > 0) {
            }
            continue;
        }
        if (r == 1) acceptConnection();
    }
}

static void server_cleanup() {
    console_print("Cleaning server...");
    {
        std::lock_guard<std::mutex> lock(svRun.mut);
        svRun.tickStop = 1;
        svRun.tickWake.notify_all();
    }
    if (sv.tickThread.joinable()) sv.tickThread.join();
    {
        std::lock_guard<std::mutex> lock(svRun.mut);
        for (int i = 0; i < sv.max_clients; i++)
            if (sv.clients[i].used && !sv.clients[i].closing) disconnectClient(&sv.clients[i]);
        processDrops();
        recordStop();  // a game cut short by the stop is kept as far as it went
    }
    // Every serving thread has been woken; wait for all of them.
    for (;;) {
        reap();
        int left = 0;
        {
            std::lock_guard<std::mutex> lock(svRun.mut);
            for (int i = 0; i < sv.max_clients; i++)
                if (sv.clients[i].used) left++;
        }
        if (!left) break;
        if (net_waitReadable(svRun.wakePipe[0], 100) == 1) {
            char drain[64];
            while (read(svRun.wakePipe[0], drain, sizeof drain) > 0) {
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(svRun.mut);
        eraseStatusFile();
    }
    releaseStart();
    console_print("^2DONE");
}

// Ctrl-C, a service manager's SIGTERM or SIGHUP stops a dedicated server the normal
// way: players are told, the status file goes offline, the config is saved.
static void onStopSignal(int) {
    svRun.stopSignal = 1;
    svRun.end = 1;
    int fd = svRun.wakePipe[1];
    char byte = 1;
    if (fd >= 0 && write(fd, &byte, 1) < 0) {
    }
}

static void announceStart(int failedStart) {
    server_startFailed = (unsigned char)failedStart;
    if (!svRun.dedicated && server_started) server_started();
}

int server_thread(int mode) {
    svRun.joinGuesses.limit = joinGuessLimit;
    svRun.rconGuesses.limit = rconGuessLimit;
    svRun.joinGuesses.what = "join";
    svRun.rconGuesses.what = "remote console";
    svRun.dedicated = mode == 0;
    svRun.practice = mode == 2;
    svRun.loopback = mode == 2 || (mode == 1 && server_loopbackOnly);
    if (svRun.dedicated) {
        svRun.stopSignal = 0;
        // A closed terminal or a service manager's reload: the same clean stop.
        signals_catch(onStopSignal, {SIGINT, SIGTERM, SIGHUP});
        // Past a file-size limit a write fails and is reported, instead of
        // the process being killed half-way through saving.
        std::signal(SIGXFSZ, SIG_IGN);
        // A file that could not be read is written anew at the end.
        if (commands_loadConfig() == 0) commands_noteServerConfig();
    }
    do {
        svRun.rcRestart = 0;
        server_startError[0] = 0;
        if (server_init()) {
            announceStart(1);
            return 1;
        }
        announceStart(0);
        server_run();
        server_cleanup();
        if (svRun.dedicated) commands_saveServerConfig();
    } while (svRun.rcRestart.load() && !svRun.stopSignal.load());
    return 0;
}
