// Whole games between real game clients over the real dedicated server.
// The server is the tarnwick binary started as "dedicated" on a free port of
// 127.0.0.1; every client is a child process of this test that runs the real
// client code (network thread, message handling, turn driver) with a main
// loop of its own: it presses the lobby keys, holds scripted keys in its own
// turns and steps game_do as the game's main loop does, without a window.
// Each watcher counts the snapshot fields in which its replay differed from
// the snapshot it then adopted; in step means that count is 0.
#include <gtest/gtest.h>

#include <SDL.h>
#include "net/socket.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "client/client.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/game.h"
#include "game/misc.h"
#include "shell/input.h"
#include "ui/ui.h"
#include "record/replay_file.h"
#include "support/test_display.h"
#include "support/test_playback.h"
#include "support/test_util.h"
#include "record/program_world.h"

namespace {

// What a client child tells the test when it ends.
struct Report {
    int joined;            // WELCOME arrived
    int sawSpec;           // told to wait for the next turn
    int gameStarted;
    int gameEnded;         // GAME END arrived
    int turnsPlayed;
    int turnsWatched;
    int checks;            // snapshots compared with the replay
    int mismatches;        // fields that differed
    int checksAfterCoords; // compared after the first COORDS this client saw
    int mismatchesAfterFirstSnapshot;  // fields that differed once the first watched second was adopted
    int quit;              // left the game on its own
    char endText[81];      // the GAME END line
    char error[81];        // client_errormsg when the connection ended
    char serverName[81];
    int sawWrongPassword;
    int sawKickNotice;
    int sawGameBeforeItsTurn;  // joined during a turn: its balls and clock shown before the next turn
};

bool portOpen(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    bool ok = connect(fd, (sockaddr *)&a, sizeof a) == 0;
    close(fd);
    return ok;
}

bool waitPort(int port, int ms = 20000) {
    for (int i = 0; i < ms / 20; i++) {
        if (portOpen(port)) return true;
        usleep(20000);
    }
    return false;
}

// A dedicated server in a directory of its own (config, status, log).
struct Server {
    std::string dir;
    int port = 0;
    pid_t pid = -1;

    explicit Server(const std::string &extraConfig) {
        char tmpl[] = "/tmp/tw_client_it_XXXXXX";
        dir = mkdtemp(tmpl);
        port = test_freePort();
        std::string maps = std::string(TARNWICK_DATA_DIR) + "/maps";
        EXPECT_EQ(0, symlink(maps.c_str(), (dir + "/maps").c_str()));
        std::ofstream cfg(dir + "/server.cfg");
        cfg << "sv_port " << port << "\nsv_name It server\nsv_map varlop1\nsv_gametype 0\nsv_max_players 3\n"
            << "sv_max_clients 6\nsv_balls 2\nsv_timelimit 5\nsv_health 100\n"
            << extraConfig;
        cfg.close();
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            int log = open("server.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            execl(TARNWICK_BIN, "tarnwick", "dedicated", "-c", "server.cfg", (char *)nullptr);
            _exit(127);
        }
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (::testing::Test::HasFailure()) std::fprintf(stderr, "--- server log:\n%s\n", test_readFile(dir + "/server.log").c_str());
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
};

// ---------------------------------------------------------------------------
// Inside a client child.

bool shownNow(const char *text) {
    console_lock();
    bool found = false;
    for (int i = 0; i < messagesCount; i++) found = found || std::strcmp(messages[i], text) == 0;
    console_unlock();
    return found;
}

// The GAME END line, if one is on screen.
bool endShown(char (&out)[81]) {
    console_lock();
    bool found = false;
    for (int i = 0; i < messagesCount; i++)
        if (std::strstr(messages[i], " ^0has won the game!") || std::strcmp(messages[i], "The game was drawn.") == 0) {
            misc_copy(out, messages[i]);
            found = true;
        }
    console_unlock();
    return found;
}

// Call with the client's lock held (lockedOwnIndex takes it).
int ownIndex(const char *name) {
    for (int i = 0; i < GAME_PLAYERS; i++)
        if (world.players[i].used && std::strcmp(world.players[i].name, name) == 0) return i;
    return -1;
}

// A millisecond of the game's main loop while a script waits: what the
// client received is applied (the main thread applies it, never the
// network thread).
void applyAndWait() {
    client_applyReceived();
    SDL_Delay(1);
}

int lockedOwnIndex(const char *name) {
    client_lock();
    int i = ownIndex(name);
    client_unlock();
    return i;
}

// Keys held in frame f of an own turn: a few steps there and back, a jump
// on the spot, the aim raised, a rope shot and a little swing, so that the
// replay has something to follow without sending the ball into the water.
void scriptKeys(int f) {
    std::memset(input_keys, 0, sizeof input_keys);
    if (f < 15) input_keys[KEY_RIGHT] = 1;
    else if (f < 30) input_keys[KEY_LEFT] = 1;
    if (f == 40) input_keys[KEY_RETURN] = 1;
    if (f >= 50 && f < 90) input_keys[KEY_UP] = 1;
    if (f == 100) input_keys[KEY_SPACE] = 1;
    if (f >= 130 && f < 145) input_keys[KEY_RIGHT] = 1;
}

struct Role {
    const char *name;
    int play;          // join the game (F1, F3)
    int quitAtTurn;    // leave when this many turns have begun and it is another's turn (0 = never)
    int eventAtTurn;   // write 'T' to the test when this many turns have begun
    // Remote-console script, run once connected (null = none).
    std::function<void(Report &, int fd)> admin;
    // Record the games into this folder (null = record nothing).
    const char *recordDir = nullptr;
};

// Scans the console log for a line printed since `from`.
bool printedSince(int from, const char *text) {
    console_lock();
    bool found = false;
    for (int i = from; i != console_currentLine(); i = (i + 1) % CONSOLE_LINES)
        found = found || std::strcmp(console_line(i), text) == 0;
    console_unlock();
    return found;
}

void clientMain(const Role &role, int port, int fd) {
    if (chdir(TARNWICK_DATA_DIR) != 0) _exit(127);
    SDL_Init(0);
    net_init();
    console_preInit();
    commands_resetDefaults();
    misc_copy(commands_cl_hostname, "127.0.0.1");
    commands_cl_port = port;
    misc_copy(commands_name, role.name);
    client_local = 0;
    client_setRecordFolder(role.recordDir);

    Report rep;
    std::memset(&rep, 0, sizeof rep);
    if (client_init()) _exit(3);
    unsigned char wasPlaying = 0, wasWatching = 0;
    int sentIngame = 0, sentReady = 0, sawCoordsAt = -1;
    int lastChecks = 0;
    int eventAtTurn = role.eventAtTurn;
    int mismatchesAtFirstSnapshot = -1;
    Uint32 start = SDL_GetTicks();
    bool adminDone = false;
    // Bounded: a client that never sees its game end gives up after 150 s.
    while (SDL_GetTicks() - start < 150000) {
        if (client_isError) break;
        if (client_connected) rep.joined = 1;
        if (shownNow("^1There is a game in progress. Please wait for next turn...")) rep.sawSpec = 1;
        if (client_connected && role.admin && !adminDone) {
            role.admin(rep, fd);
            adminDone = true;
            break;  // a remote-console user leaves when its script is done
        }
        // What the network thread writes is read under the client's lock,
        // as the game's own loop reads it; keys are pressed outside it.
        client_lock();
        int me = ownIndex(role.name);
        bool inGame = me >= 0 && world.players[me].inGame, ready = me >= 0 && world.players[me].ready;
        bool inProgress = world.gameInProgress;
        int aliveFirst = world.players[0].balls[0].alive + world.players[1].balls[0].alive +
                         world.players[2].balls[0].alive;
        bool playing[GAME_PLAYERS], alive[GAME_PLAYERS];
        for (int p = 0; p < GAME_PLAYERS; p++) {
            playing[p] = world.players[p].used && world.players[p].inGame;
            alive[p] = false;
            for (const Ball &b : world.players[p].balls) alive[p] = alive[p] || b.alive;
        }
        unsigned char doTheJob = world.doTheJob, playTheJob = world.playTheJob;
        int checks = client_replayChecks, prepare = world.prepare, frame = world.frame;
        client_unlock();
        if (role.play && me >= 0 && !inProgress) {
            if (!inGame && sentIngame++ % 500 == 0) client_keyDown(KEY_F1);
            if (inGame && !ready && sentReady++ % 500 == 0)
                client_keyDown(KEY_F3);
        }
        if (inProgress && !rep.gameStarted) {
            rep.gameStarted = 1;
            if (write(fd, "G", 1) != 1) break;
        }
        // One that joined during a turn sees the game as it stands from the
        // first relayed second on: every team's balls and the turn's clock.
        bool allShown = true;
        for (int p = 0; p < GAME_PLAYERS; p++) allShown = allShown && (!playing[p] || alive[p]);
        if (inProgress && !doTheJob && !playTheJob && rep.turnsPlayed + rep.turnsWatched == 0 && frame > 0 && allShown)
            rep.sawGameBeforeItsTurn = 1;
        // The first positions this client sees (COORDS, or a relayed second
        // for one that joined during a turn) put it in step: count what it
        // compares from then on.
        if (sawCoordsAt < 0 && inProgress && aliveFirst > 0) {
            sawCoordsAt = 1;
            lastChecks = checks;
        }
        if (doTheJob && !wasPlaying) rep.turnsPlayed++;
        if (playTheJob && !wasWatching) rep.turnsWatched++;
        wasPlaying = doTheJob;
        wasWatching = playTheJob;
        int turns = rep.turnsPlayed + rep.turnsWatched;
        if (eventAtTurn && turns == eventAtTurn) {
            if (write(fd, "T", 1) != 1) break;
            eventAtTurn = 0;
        }
        if (role.quitAtTurn && turns >= role.quitAtTurn && playTheJob) {
            rep.quit = 1;
            client_keyDown(KEY_ESCAPE);
            client_keyDown(KEY_RETURN);  // leaves the game
            break;
        }
        if (endShown(rep.endText)) {
            rep.gameEnded = 1;
            break;
        }
        if (doTheJob) {
            if (prepare > 3) client_keyDown(KEY_x);  // any key ends the countdown
            scriptKeys(frame);
        } else {
            std::memset(input_keys, 0, sizeof input_keys);
        }
        client_lock();
        client_gameFrame(input_keys, console_active || console_chatterActive);
        client_unlock();
        client_lock();
        if (mismatchesAtFirstSnapshot < 0 && client_replayChecks > 0) mismatchesAtFirstSnapshot = client_replayMismatches;
        client_unlock();
        SDL_Delay(1);
    }
    // Let a running turn's last messages go out before leaving. What came
    // before the loop ended is applied first, as the main loop would.
    client_applyReceived();
    client_lock();
    rep.checks = client_replayChecks;
    rep.mismatches = client_replayMismatches;
    rep.checksAfterCoords = sawCoordsAt < 0 ? 0 : client_replayChecks - lastChecks;
    rep.mismatchesAfterFirstSnapshot =
        mismatchesAtFirstSnapshot < 0 ? 0 : client_replayMismatches - mismatchesAtFirstSnapshot;
    if (client_motd[0][0]) rep.joined = 1;  // WELCOME came, even if the connection ended quickly after
    misc_copy(rep.error, client_errormsg);
    misc_copy(rep.serverName, client_serverName);
    client_unlock();
    client_cleanup();
    if (write(fd, "R", 1) != 1 || write(fd, &rep, sizeof rep) != (ssize_t)sizeof rep) _exit(4);
    _exit(0);
}

struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::string log;

    void start(const Role &role, int port, const std::string &logPath) {
        int p[2];
        ASSERT_EQ(0, pipe(p));
        log = logPath;
        pid = fork();
        if (pid == 0) {
            close(p[0]);
            int l = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(l, 1);
            dup2(l, 2);
            clientMain(role, port, p[1]);
        }
        close(p[1]);
        fd = p[0];
    }
    // Next event byte ('G', 'T', 'R'), or 0 after ms without one.
    char event(int ms = 150000) {
        for (;;) {
            pollfd pf{fd, POLLIN, 0};
            if (poll(&pf, 1, ms) <= 0) return 0;
            char c;
            if (read(fd, &c, 1) != 1) return 0;
            return c;
        }
    }
    bool waitEvent(char want, int ms = 150000) {
        for (;;) {
            char c = event(ms);
            if (c == want) return true;
            if (c == 0 || c == 'R') return false;
        }
    }
    Report report() {
        Report r;
        std::memset(&r, 0, sizeof r);
        if (!waitEvent('R')) return r;
        size_t got = 0;
        while (got < sizeof r) {
            ssize_t n = read(fd, (char *)&r + got, sizeof r - got);
            if (n <= 0) break;
            got += (size_t)n;
        }
        return r;
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) close(fd);
        if (::testing::Test::HasFailure() && !log.empty()) {
            std::string text = test_readFile(log);
            if (text.size() > 6000) text = text.substr(text.size() - 6000);
            std::fprintf(stderr, "--- %s:\n%s\n", log.c_str(), text.c_str());
        }
    }
};

TEST(ClientGame, TwoPlayersPlayAWholeGameAndEveryWatcherStaysInStep) {
    Server server("");
    ASSERT_TRUE(waitPort(server.port));
    Role alice{"Alice", 1, 0, 2, nullptr};
    Role bob{"Bob", 1, 6, 0, nullptr};
    Role carol{"Carol", 0, 0, 0, nullptr};
    Child a, b, c;
    a.start(alice, server.port, server.dir + "/alice.log");
    b.start(bob, server.port, server.dir + "/bob.log");
    ASSERT_TRUE(a.waitEvent('T')) << "the second turn never began";
    // Carol comes in while the game runs.
    c.start(carol, server.port, server.dir + "/carol.log");
    Report ra = a.report(), rb = b.report(), rc = c.report();
    for (const Report *r : {&ra, &rb, &rc})
        std::fprintf(stderr, "played %d watched %d checks %d mismatches %d after coords %d quit %d end '%s' error '%s'\n",
                     r->turnsPlayed, r->turnsWatched, r->checks, r->mismatches, r->checksAfterCoords, r->quit,
                     r->endText, r->error);

    EXPECT_TRUE(ra.joined && rb.joined && rc.joined);
    EXPECT_TRUE(ra.gameStarted && rb.gameStarted);
    EXPECT_TRUE(ra.gameEnded) << ra.error;
    // Unless a ball drowned first, Bob left during Alice's turn and at its
    // end Alice has won.
    if (rb.quit) {
        EXPECT_STREQ("Alice ^0has won the game!", ra.endText);
        EXPECT_GE(ra.turnsPlayed, 2);
        EXPECT_GE(rb.turnsPlayed, 2);
    }
    EXPECT_GT(ra.checks, 0);
    EXPECT_GT(rb.checks, 0);
    EXPECT_EQ(0, ra.mismatches);
    EXPECT_EQ(0, rb.mismatches);
    // The latecomer was told to wait, and replays in step after the next COORDS.
    EXPECT_TRUE(rc.sawSpec);
    EXPECT_TRUE(rc.gameEnded);
    EXPECT_GT(rc.checksAfterCoords, 0);
    EXPECT_EQ(0, rc.mismatchesAfterFirstSnapshot);
    // The swing speed of the rope carries over from turn to turn and is not
    // part of COORDS, so a latecomer may differ in that one field, and only in
    // the first second of its first watched turn (the rope sets it afresh
    // when it catches, so no position depends on it).
    EXPECT_LE(rc.mismatches, 1);
    std::string carolLog = test_readFile(c.log);
    for (size_t p = carolLog.find("out of step in"); p != std::string::npos; p = carolLog.find("out of step in", p + 1))
        EXPECT_EQ(0, carolLog.compare(p, 44, "out of step in 1 fields at second 0 (first: ")) << carolLog.substr(p, 80);
    if (rc.mismatches) {
        EXPECT_NE(std::string::npos, carolLog.find("(first: omega 0.0)"));
    }
    EXPECT_EQ(0, rc.turnsPlayed);
}

// A player whose game is killed in the middle of a game starts it again and
// joins with the same name: his team waited for him, he sees the game as it
// stands while the turn he came back in runs, and he plays its next turn in
// step with the other player, who has watched nothing go wrong.
TEST(ClientGame, AKilledPlayerStartsAgainGetsHisTeamBackAndPlaysItsTurn) {
    Server server("sv_rejoin 60\n");
    ASSERT_TRUE(waitPort(server.port));
    Role alice{"Alice", 1, 0, 0, nullptr};
    Role bob{"Bob", 1, 0, 2, nullptr};
    Child a, b;
    a.start(alice, server.port, server.dir + "/alice.log");
    b.start(bob, server.port, server.dir + "/bob.log");
    ASSERT_TRUE(b.waitEvent('T')) << "the second turn never began";
    kill(b.pid, SIGKILL);
    waitpid(b.pid, nullptr, 0);
    b.pid = -1;
    std::string log = server.dir + "/server.log";
    for (int i = 0; i < 1000 && test_readFile(log).find("lost the connection") == std::string::npos; i++) usleep(10000);
    // Back again: it watches a turn, plays one, and leaves on purpose while
    // watching the next, which ends the game.
    std::string replays = server.dir + "/bob2-replays";
    Role bobAgain{"Bob", 1, 3, 0, nullptr, replays.c_str()};
    Child b2;
    b2.start(bobAgain, server.port, server.dir + "/bob2.log");
    Report rb = b2.report(), ra = a.report();
    std::fprintf(stderr, "Bob again: played %d watched %d checks %d mismatches %d after first %d quit %d error '%s'\n",
                 rb.turnsPlayed, rb.turnsWatched, rb.checks, rb.mismatches, rb.mismatchesAfterFirstSnapshot, rb.quit,
                 rb.error);
    // He has the same colour as before.
    std::string text = test_readFile(log), was, now;
    for (const char *colour : {"^1red", "^3blue"}) {
        if (text.find(std::string("  server: Bob^0 (") + colour + "^0) connected") != std::string::npos) was = colour;
        if (text.find(std::string("  server: Bob^0 (") + colour + "^0) rejoined") != std::string::npos) now = colour;
    }
    EXPECT_FALSE(was.empty()) << text;
    EXPECT_EQ(was, now) << text;
    EXPECT_TRUE(rb.joined);
    EXPECT_TRUE(rb.sawSpec);
    // His recording holds what he received from the rejoin on. Unless he
    // came back in the moment between a turn's last second and its end, a
    // second came before the turn's COORDS, and it showed him the game.
    bool secondBeforeCoords = false;
    std::vector<ReplaySummary> kept = replay_list(replays.c_str());
    ASSERT_EQ(1u, kept.size());
    ReplayFile f = replay_read(kept[0].path.c_str());
    ASSERT_TRUE(f.ok()) << f.error;
    for (const ReplayEntry &e : f.entries) {
        if (e.lines[0] == "COORDS" || e.lines[0] == "TURN") break;
        secondBeforeCoords = secondBeforeCoords || e.lines[0] == "SECOND";
    }
    std::fprintf(stderr, "Bob again: a second before the first COORDS %d, the game shown before his turn %d\n",
                 secondBeforeCoords, rb.sawGameBeforeItsTurn);
    if (secondBeforeCoords) {
        EXPECT_TRUE(rb.sawGameBeforeItsTurn) << "the rejoiner saw no balls or no clock until the next turn";
    }
    EXPECT_GE(rb.turnsPlayed, 1);
    EXPECT_GT(rb.checksAfterCoords, 0);
    EXPECT_EQ(0, rb.mismatchesAfterFirstSnapshot);
    // Like a latecomer's, his rope's swing speed starts afresh (it is not
    // part of COORDS): if he plays before he has watched a turn, Alice's
    // replay may differ in that one field in the first second of his turn.
    EXPECT_LE(ra.mismatches, 1);
    if (ra.mismatches) {
        EXPECT_NE(std::string::npos, test_readFile(a.log).find("out of step in 1 fields at second 0 (first: omega"));
    }
    EXPECT_TRUE(ra.gameEnded) << ra.error;
    // Unless a ball drowned first, Bob left during Alice's turn: she has won.
    if (rb.quit) {
        EXPECT_STREQ("Alice ^0has won the game!", ra.endText);
    }
}

// Each player's recording of the game, watched again in the real game: the
// player's own turns (received as GO TURN, played and sent) were kept as the
// others saw them, so the watcher path replays every second of every turn
// in step and the game ends as it did. Bob left before the end: his
// recording stops there and says it was cut.
TEST(ClientGame, EachPlayersRecordingPlaysBackInStepOwnTurnsIncluded) {
    if (!test_haveXvfb()) GTEST_SKIP() << "needs Xvfb and xdotool";
    Server server("");
    ASSERT_TRUE(waitPort(server.port));
    std::string dirA = server.dir + "/alice-replays", dirB = server.dir + "/bob-replays";
    Role alice{"Alice", 1, 0, 0, nullptr, dirA.c_str()};
    Role bob{"Bob", 1, 6, 0, nullptr, dirB.c_str()};
    Child a, b;
    a.start(alice, server.port, server.dir + "/alice.log");
    b.start(bob, server.port, server.dir + "/bob.log");
    Report ra = a.report(), rb = b.report();
    ASSERT_TRUE(ra.gameEnded) << ra.error;
    ASSERT_GE(ra.turnsPlayed, 2);
    std::vector<ReplaySummary> fa = replay_list(dirA.c_str()), fb = replay_list(dirB.c_str());
    ASSERT_EQ(1u, fa.size());
    ASSERT_EQ(1u, fb.size());
    EXPECT_FALSE(fa[0].truncated);
    std::vector<std::string> players = fa[0].header.players;
    std::sort(players.begin(), players.end());  // in the order of their records
    EXPECT_EQ((std::vector<std::string>{"Alice", "Bob"}), players);

    ReplayFile f = replay_read(fa[0].path.c_str());
    ASSERT_TRUE(f.ok()) << f.error;
    int seconds = 0, turns = 0;
    for (const ReplayEntry &e : f.entries) {
        EXPECT_NE("GO TURN", e.lines[0]);
        EXPECT_NE("SYNC", e.lines[0]);
        seconds += e.lines[0] == "SECOND";
        turns += e.lines[0] == "TURN";
    }
    EXPECT_EQ(ra.turnsPlayed + ra.turnsWatched, turns);
    EXPECT_EQ("GAME END", f.entries.back().lines[0]);
    TestPlayback p;
    ASSERT_TRUE(test_playRecording(fa[0].path, &p)) << p.log;
    EXPECT_EQ(ra.endText, p.endLine);
    // Every second she kept was one the server took, and came before the
    // answer to it (her turn's end, the game's end when Bob has left).
    EXPECT_EQ(seconds, p.replayed) << p.log;
    EXPECT_EQ(0, p.outOfStep) << p.log;
    EXPECT_FALSE(p.cut);

    if (rb.quit) {
        TestPlayback q;
        ASSERT_TRUE(test_playRecording(fb[0].path, &q)) << q.log;
        EXPECT_TRUE(q.cut) << q.log;
        EXPECT_EQ("", q.endLine);
        EXPECT_GT(q.replayed, 0);
        EXPECT_EQ(0, q.outOfStep) << q.log;
    }
}

// The remote console against a dedicated server: a wrong password is
// refused, a kick removes the player of that colour, and a restart applies
// the queued commands.
TEST(ClientGame, RemoteConsoleKicksAndRestartsADedicatedServer) {
    Server server("rc_svpasswd rcpw\n");
    ASSERT_TRUE(waitPort(server.port));
    Child victim;
    Role victimRole{"Victim", 0, 0, 0, nullptr};
    Role adminRole{"Admin", 0, 0, 0, [](Report &rep, int) {
                       // Wait until the victim is on the server too.
                       for (int i = 0; i < 20000 && lockedOwnIndex("Victim") < 0 && !client_isError; i++) applyAndWait();
                       int v = lockedOwnIndex("Victim");
                       const char *words[GAME_PLAYERS] = {"red", "blue", "green", "yellow", "magenta", "cyan"};
                       if (v < 0) return;
                       int from = console_currentLine();
                       misc_copy(commands_rc_clpasswd, "wrong");
                       client_rcKick(words[v]);
                       for (int i = 0; i < 20000 && !printedSince(from, "Remote console password is incorrect!"); i++)
                           applyAndWait();
                       rep.sawWrongPassword = printedSince(from, "Remote console password is incorrect!");
                       misc_copy(commands_rc_clpasswd, "rcpw");
                       client_rcKick(words[v]);
                       for (int i = 0; i < 20000 && !printedSince(from, "Victim^0 disconnected"); i++) applyAndWait();
                       rep.sawKickNotice = printedSince(from, "Victim^0 disconnected");
                       client_rcQueue("sv_name Renamed");
                       client_rcRestart();
                       for (int i = 0; i < 20000 && !client_isError; i++) applyAndWait();
                   }};
    Child admin;
    admin.start(adminRole, server.port, server.dir + "/admin.log");
    SDL_Delay(300);
    victim.start(victimRole, server.port, server.dir + "/victim.log");
    Report ra = admin.report();
    Report rv = victim.report();
    EXPECT_TRUE(ra.joined && rv.joined);
    EXPECT_TRUE(ra.sawWrongPassword);
    EXPECT_TRUE(ra.sawKickNotice);
    EXPECT_STREQ("server closed connection.", rv.error);
    EXPECT_STREQ("server closed connection.", ra.error);  // the restart drops everybody

    // After the restart the server carries the queued setting. The old
    // server may still be closing when the first try comes: try again.
    Role checkerRole{"Checker", 0, 0, 0, [](Report &, int) {}};
    Report rc;
    std::memset(&rc, 0, sizeof rc);
    for (int attempt = 0; attempt < 20 && !rc.joined; attempt++) {
        ASSERT_TRUE(waitPort(server.port));
        Child checker;
        checker.start(checkerRole, server.port, server.dir + "/checker" + std::to_string(attempt) + ".log");
        rc = checker.report();
        if (!rc.joined) usleep(200000);
    }
    EXPECT_TRUE(rc.joined);
    EXPECT_STREQ("Renamed", rc.serverName);
}

}  // namespace
