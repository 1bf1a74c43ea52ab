// turnrun: plays one turn headless, as the playing client would, and then
// replays it as a watching client would, to find desyncs.
//
// Usage:
//   turnrun [-t] [-d DIR] SCENARIO KEYS
//     -t        also trace every frame of the play on standard error (the
//               turn ball, the rope, slot 0, everybody's health)
//     -d DIR    working directory holding maps/<name>.twm (default: the
//               current directory; use data/ for the bundled maps)
//     SCENARIO  the starting state, one setting per line ('#' starts a comment):
//                 map NAME            map to load (maps/NAME.twm)
//                 gametype T          0..4 (default 0)
//                 timelimit S         turn time limit in seconds (default 30)
//                 fall F              falling damage 0/1 (default 1)
//                 wind W              -100..100 (default 0)
//                 turn P B            player and ball whose turn it is (default 0 0)
//                 drop X Y TYPE       crate position and weapon type 0..5
//                 ball P B X Y HEALTH a ball in play (its player takes part)
//     KEYS      one key-state string per frame, as the wire carries them
//               ("." = no key; "UDLR", one digit 1..5, "S", "E" in that
//               order); frames beyond the file get "."; '#' lines are skipped.
//               The keys are held on the keyboard table and read back by the
//               game, so the recorded strings come out in the order above and
//               letters outside the alphabet are dropped.
//
// Output: the messages shown during the turn ("message FRAME TEXT"), every
// SECOND body and the final SYNC body (lines as on the wire, LF only, each
// message followed by an empty line), then for every second of the replay
// "watcher: second N: K mismatching fields" comparing the watcher's world
// right before it adopts the snapshot with the player's snapshot, and a last
// line "watcher: in step" or "watcher: OUT OF STEP (K mismatching fields)".
// Exit status: 0 in step, 2 out of step, 1 on a bad scenario, keys or map.
//
// The golden-run test includes this file with TURNRUN_NO_MAIN defined and
// calls the turnrun_* functions directly.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <SDL/SDL_keysym.h>

#include "client/controls.h"
#include "game/game.h"
#include "game/misc.h"
#include "record/record.h"
#include "map/map.h"

struct TurnScenario {
    char map[81];
    int gametype = 0;
    int timelimit = 30;
    int fall = 1;
    int wind = 0;
    int turn = 0, turnBall = 0;
    int dropX = 0, dropY = 0, dropType = 0;
    int used[GAME_PLAYERS][GAME_BALLS] = {};
    float x[GAME_PLAYERS][GAME_BALLS] = {};
    float y[GAME_PLAYERS][GAME_BALLS] = {};
    int health[GAME_PLAYERS][GAME_BALLS] = {};
};

struct TurnResult {
    std::vector<std::string> seconds; // SECOND messages, CR LF line ends, closing empty line
    std::vector<TurnRecord> snapshots;
    std::string sync;
    std::vector<std::string> messages; // "message FRAME TEXT"
    int frames = 0;
};

// Reads the scenario; returns 0, or 1 with a reason in err.
static int turnrun_loadScenario(const char *path, TurnScenario *s, std::string *err) {
    FILE *f = std::fopen(path, "r");
    if (!f) {
        *err = std::string("cannot open scenario ") + path;
        return 1;
    }
    *s = TurnScenario();
    s->map[0] = 0;
    char line[256];
    int lineNo = 0;
    while (std::fgets(line, sizeof line, f)) {
        lineNo++;
        char *hash = std::strchr(line, '#');
        if (hash) *hash = 0;
        char word[32] = "";
        if (std::sscanf(line, "%31s", word) != 1) continue;
        const char *rest = std::strstr(line, word) + std::strlen(word);
        int ok = 1;
        if (!std::strcmp(word, "map")) {
            char name[81] = "";
            ok = std::sscanf(rest, "%80s", name) == 1;
            misc_copy(s->map, name);
        } else if (!std::strcmp(word, "gametype")) {
            ok = std::sscanf(rest, "%d", &s->gametype) == 1 && s->gametype >= 0 && s->gametype <= 4;
        } else if (!std::strcmp(word, "timelimit")) {
            ok = std::sscanf(rest, "%d", &s->timelimit) == 1 && s->timelimit >= 0;
        } else if (!std::strcmp(word, "fall")) {
            ok = std::sscanf(rest, "%d", &s->fall) == 1;
        } else if (!std::strcmp(word, "wind")) {
            ok = std::sscanf(rest, "%d", &s->wind) == 1;
        } else if (!std::strcmp(word, "turn")) {
            ok = std::sscanf(rest, "%d %d", &s->turn, &s->turnBall) == 2 && s->turn >= 0 &&
                 s->turn < GAME_PLAYERS && s->turnBall >= 0 && s->turnBall < GAME_BALLS;
        } else if (!std::strcmp(word, "drop")) {
            ok = std::sscanf(rest, "%d %d %d", &s->dropX, &s->dropY, &s->dropType) == 3 && s->dropType >= 0 &&
                 s->dropType <= 5;
        } else if (!std::strcmp(word, "ball")) {
            int p, b, h;
            float x, y;
            ok = std::sscanf(rest, "%d %d %f %f %d", &p, &b, &x, &y, &h) == 5 && p >= 0 && p < GAME_PLAYERS &&
                 b >= 0 && b < GAME_BALLS && h >= 0;
            if (ok) {
                s->used[p][b] = 1;
                s->x[p][b] = x;
                s->y[p][b] = y;
                s->health[p][b] = h;
            }
        } else {
            ok = 0;
        }
        if (!ok) {
            std::fclose(f);
            *err = std::string("bad scenario line ") + std::to_string(lineNo) + ": " + word;
            return 1;
        }
    }
    std::fclose(f);
    if (!s->map[0]) {
        *err = "scenario names no map";
        return 1;
    }
    if (!s->used[s->turn][s->turnBall]) {
        *err = "the ball whose turn it is is not placed";
        return 1;
    }
    return 0;
}

// Reads the key strings; returns 0, or 1 with a reason in err.
static int turnrun_loadKeys(const char *path, std::vector<std::string> *keys, std::string *err) {
    FILE *f = std::fopen(path, "r");
    if (!f) {
        *err = std::string("cannot open keys ") + path;
        return 1;
    }
    keys->clear();
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        std::string k(line);
        while (!k.empty() && (k.back() == '\n' || k.back() == '\r' || k.back() == ' ')) k.pop_back();
        if (!k.empty() && k[0] == '#') continue;
        if (k.empty()) k = ".";
        if (k.size() > 7 || (int)keys->size() >= GAME_MAX_FRAMES) {
            std::fclose(f);
            *err = "key line too long or too many frames";
            return 1;
        }
        keys->push_back(k);
    }
    std::fclose(f);
    return 0;
}

// Puts the world into the scenario's turn-start state, as COORDS and the
// turn-start message leave it on every client.
static void turnrun_setup(const TurnScenario &s, Map *map) {
    game_resetWorld();
    game_resetStatics();
    client_map = map;
    client_gametype = s.gametype;
    client_timelimit = s.timelimit;
    client_fall = s.fall;
    client_health = 100;
    client_turn = s.turn;
    client_turnBall = s.turnBall;
    game_wind = s.wind;
    game_dropPos[0] = s.dropX;
    game_dropPos[1] = s.dropY;
    game_dropType = s.dropType;
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            if (!s.used[p][b]) continue;
            client_players[p].used = 1;
            client_players[p].inGame = 1;
            Ball &ball = client_players[p].balls[b];
            ball.alive = 1;
            ball.health = s.health[p][b];
            ball.x = s.x[p][b];
            ball.y = s.y[p][b];
        }
    client_gameInProgress = 1;
    game_frame = 0;
}

// The held keys of one key string, as the keyboard would hold them.
static unsigned char turnrunHeld[CONTROLS_KEYS];
static void turnrun_press(const std::string &k) {
    std::memset(turnrunHeld, 0, sizeof turnrunHeld);
    for (char c : k) {
        switch (c) {
        case 'U': turnrunHeld[SDLK_UP] = 1; break;
        case 'D': turnrunHeld[SDLK_DOWN] = 1; break;
        case 'L': turnrunHeld[SDLK_LEFT] = 1; break;
        case 'R': turnrunHeld[SDLK_RIGHT] = 1; break;
        case 'S': turnrunHeld[SDLK_SPACE] = 1; break;
        case 'E': turnrunHeld[SDLK_RETURN] = 1; break;
        default:
            if (c >= '1' && c <= '5') turnrunHeld[SDLK_1 + (c - '1')] = 1;
        }
    }
}

static void turnrun_readHeld(void *, char (&keys)[8]) {
    controls_keyString(turnrunHeld, false, keys);
}
static const GameKeySource turnrunKeys = {turnrun_readHeld, nullptr};

static TurnResult *turnrunResult;
static int turnrunTrace;

static void turnrun_traceFrame(int f) {
    const Ball &b = client_players[client_turn].balls[client_turnBall];
    const Weapon &w = game_weap[0];
    std::fprintf(stderr, "%4d %-7s ball %8.2f %8.2f v %8.2f %8.2f rope %d%d%d ang %7.2f len %6.2f om %7.3f | w %d %8.2f %8.2f f%3d b%2d | pte %3d esc %3d | hp",
                 f, game_keys[f], b.x, b.y, b.vx, b.vy, game_rope, game_hooked, game_roperep, game_ropeang,
                 game_ropelen, game_omega, w.active, w.x, w.y, w.fuse, w.boomTime, game_preparetoend, game_escape);
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int q = 0; q < GAME_BALLS; q++)
            if (client_players[p].used && client_players[p].balls[q].alive)
                std::fprintf(stderr, " %d", client_players[p].balls[q].health);
    std::fprintf(stderr, "\n");
}

static void turnrunSecond(int n) {
    char head[RECORD_BUFSIZE], snap[RECORD_BUFSIZE];
    TurnRecord rec;
    record_take(&rec);
    if (record_secondHead(head, n) < 0 || record_secondSnapshot(snap, &rec) < 0) return;
    turnrunResult->seconds.push_back(std::string(head) + snap);
    turnrunResult->snapshots.push_back(rec);
}

static void turnrunSync() {
    char buf[RECORD_BUFSIZE];
    if (record_sync(buf) >= 0) turnrunResult->sync = buf;
}

// Collects the message lines the frame reported.
static void turnrun_messages(int *seen, int frame, std::vector<std::string> *out) {
    for (int i = 0; i < game_events.count && i < GAME_EVENTS_MAX; i++) {
        char text[81];
        if (game_events.list[i].kind != GAME_EVENT_MESSAGE || game_messageText(game_events.list[i], text) <= 0)
            continue;
        out->push_back("message " + std::to_string(frame) + " " + text);
    }
    *seen += 1;
}

// The playing client's side: game_do from the keyboard until the turn is over.
static int turnrun_play(const TurnScenario &s, Map *map, const std::vector<std::string> &keys, TurnResult *out) {
    *out = TurnResult();
    turnrun_setup(s, map);
    turnrunResult = out;
    game_onSecond = turnrunSecond;
    game_onSync = turnrunSync;
    client_doTheJob = 1;
    int seen = 0;
    for (int guard = 0; client_doTheJob && guard < GAME_MAX_FRAMES + 10; guard++) {
        int f = game_frame;
        turnrun_press(f < (int)keys.size() ? keys[f] : std::string("."));
        game_do(&turnrunKeys);
        if (turnrunTrace) turnrun_traceFrame(f);
        turnrun_messages(&seen, f, &out->messages);
    }
    out->frames = game_frame;
    game_onSecond = nullptr;
    game_onSync = nullptr;
    turnrunResult = nullptr;
    return client_doTheJob ? 1 : 0;
}

// Names a differing field as "ball[P][B].x", "weap[W].fuse" or "hookPos[0]".
static void turnrun_nameDiff(void *context, const RecordDiff &d) {
    std::vector<std::string> *names = static_cast<std::vector<std::string> *>(context);
    std::string n;
    if (!std::strcmp(d.group, "ball"))
        n = "ball[" + std::to_string(d.index1) + "][" + std::to_string(d.index2) + "].";
    else if (!std::strcmp(d.group, "weapon"))
        n = "weap[" + std::to_string(d.index1) + "].";
    names->push_back(n + d.field);
}

// Compares the world with a snapshot, field by field (floats by their bits).
static int turnrun_compare(const TurnRecord &mine, const TurnRecord &theirs, std::vector<std::string> *names) {
    return record_compare(mine, theirs, names ? turnrun_nameDiff : nullptr, names);
}

struct TurnrunWatch {
    std::vector<int> mismatches; // per second
    std::vector<std::string> fields;
    std::vector<std::string> messages;
    int decodeErrors = 0;
    int frames = 0;
};
static TurnrunWatch *turnrunWatch;

static void turnrunReplayed(int n) {
    TurnRecord mine;
    record_take(&mine);
    std::vector<std::string> names;
    int bad = turnrun_compare(mine, client_ess[n], &names);
    turnrunWatch->mismatches.push_back(bad);
    for (auto &x : names) turnrunWatch->fields.push_back("second " + std::to_string(n) + ": " + x);
}

// A watching client's side: decode the bodies, store them, replay with
// game_do and compare before every snapshot. Returns the total mismatches.
static int turnrun_watch(const TurnScenario &s, Map *map, const TurnResult &played, TurnrunWatch *out) {
    *out = TurnrunWatch();
    turnrun_setup(s, map);
    turnrunWatch = out;
    game_onReplayed = turnrunReplayed;
    client_playTheJob = 1;
    client_secondsRecieved = 0;
    for (const std::string &msg : played.seconds) {
        std::vector<char> text(msg.begin(), msg.end());
        text.push_back(0);
        const char *lines[RECORD_SECOND_LINES + 1];
        int count = record_splitLines(text.data(), lines, RECORD_SECOND_LINES + 1);
        RecordSecond sec;
        if (record_parseSecond(lines, count, &sec) || record_storeSecond(&sec)) out->decodeErrors++;
    }
    int seen = 0;
    int target = client_secondsRecieved * 50;
    for (int guard = 0; game_frame < target && guard < GAME_MAX_FRAMES + 10; guard++) {
        int f = game_frame;
        game_do();
        turnrun_messages(&seen, f, &out->messages);
    }
    out->frames = game_frame;
    game_onReplayed = nullptr;
    turnrunWatch = nullptr;
    client_playTheJob = 0;
    int total = out->decodeErrors;
    for (int m : out->mismatches) total += m;
    if (out->messages != played.messages) total++;
    return total;
}

static std::string turnrun_unwire(const std::string &msg) {
    std::string o;
    for (std::size_t i = 0; i < msg.size(); i++)
        if (!(msg[i] == '\r' && i + 1 < msg.size() && msg[i + 1] == '\n')) o += msg[i];
    return o;
}

// Plays and watches; the whole report as text. Returns 0 in step, 2 out of
// step, 1 when the turn did not finish.
static int turnrun_run(const TurnScenario &s, Map *map, const std::vector<std::string> &keys, std::string *report) {
    TurnResult played;
    int unfinished = turnrun_play(s, map, keys, &played);
    std::string o;
    for (auto &m : played.messages) o += m + "\n";
    for (auto &m : played.seconds) o += turnrun_unwire(m);
    o += turnrun_unwire(played.sync);
    o += "frames " + std::to_string(played.frames) + "\n";
    TurnrunWatch w;
    int total = turnrun_watch(s, map, played, &w);
    for (std::size_t i = 0; i < w.mismatches.size(); i++)
        o += "watcher: second " + std::to_string(i) + ": " + std::to_string(w.mismatches[i]) + " mismatching fields\n";
    for (std::size_t i = 0; i < w.fields.size() && i < 20; i++) o += "watcher: differs " + w.fields[i] + "\n";
    if (w.decodeErrors) o += "watcher: " + std::to_string(w.decodeErrors) + " records refused\n";
    if (w.messages != played.messages) o += "watcher: the messages differ\n";
    if (w.frames != (int)played.seconds.size() * 50) o += "watcher: replayed " + std::to_string(w.frames) + " frames\n";
    if (total == 0)
        o += "watcher: in step\n";
    else
        o += "watcher: OUT OF STEP (" + std::to_string(total) + " mismatching fields)\n";
    *report = o;
    if (unfinished) return 1;
    return total ? 2 : 0;
}

#ifndef TURNRUN_NO_MAIN
int main(int argc, char **argv) {
    const char *dir = nullptr;
    int a = 1;
    if (a < argc && !std::strcmp(argv[a], "-t")) {
        turnrunTrace = 1;
        a++;
    }
    if (a + 1 < argc && !std::strcmp(argv[a], "-d")) {
        dir = argv[a + 1];
        a += 2;
    }
    if (argc - a != 2) {
        std::fprintf(stderr, "usage: turnrun [-t] [-d DIR] SCENARIO KEYS\n");
        return 1;
    }
    std::string err;
    TurnScenario s;
    std::vector<std::string> keys;
    if (turnrun_loadScenario(argv[a], &s, &err) || turnrun_loadKeys(argv[a + 1], &keys, &err)) {
        std::fprintf(stderr, "turnrun: %s\n", err.c_str());
        return 1;
    }
    if (dir && chdir(dir) != 0) {
        std::fprintf(stderr, "turnrun: cannot enter %s\n", dir);
        return 1;
    }
    Map *map = map_load(s.map, 1);
    if (!map) {
        std::fprintf(stderr, "turnrun: cannot load maps/%s.twm\n", s.map);
        return 1;
    }
    std::string report;
    int rc = turnrun_run(s, map, keys, &report);
    std::fputs(report.c_str(), stdout);
    client_map = nullptr;
    map_unload(map);
    return rc;
}
#endif
