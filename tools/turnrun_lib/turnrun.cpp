// The turn runner (see turnrun.h and the usage text below).
#include "turnrun_lib/turnrun.h"

#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "client/keys.h"
#include "map/map.h"
#include "record/record.h"
#include "record/program_world.h"

// Plays one turn twice in the global world, first from key strings and then from the SECOND bodies
// the first pass produced, and counts where the two disagree. turnrun_run drives both passes:
// turnrun_play fills a TurnResult, turnrun_watch replays from it, and each begins with
// turnrun_setup so that they start from the same state. The hooks given to game_step run inside
// the step and reach their output through file-level pointers, which a pass sets at its start and
// clears at its end. Two passes therefore can't overlap, and the scenario must have gone through
// the loader's checks first.
const char *const turnrun_usage =
    "usage: turnrun [--trace] [-d DIR] SCENARIO KEYS\n"
    "  Plays one turn headless as the playing client would, then replays it as a\n"
    "  watching client would, to find desyncs.\n"
    "  --trace, -t  print every frame's world after the step (format below)\n"
    "  -d DIR       working directory holding maps/<name>.twm (default: the\n"
    "               current directory; use data/ for the bundled maps)\n"
    "  SCENARIO     the starting state, one setting per line ('#' starts a comment):\n"
    "                 map NAME             map to load (maps/NAME.twm)\n"
    "                 gametype T           0..4 (default 0)\n"
    "                 timelimit S          turn time limit in seconds (default 30)\n"
    "                 fall F               falling damage 0/1 (default 1)\n"
    "                 wind W               -100..100 (default 0)\n"
    "                 turn P B             player and ball whose turn it is (default 0 0)\n"
    "                 drop X Y TYPE        crate position and weapon type 0..5\n"
    "                 ball P B X Y HEALTH  a ball in play (its player takes part)\n"
    "                 spectator P          player P is connected but not in the game:\n"
    "                                      his balls, placed or not, take no part\n"
    "                 hold                 the keys are held as on a keyboard: a key\n"
    "                                      that stays in the next frame's string stays\n"
    "                                      down, so a held S shoots the rope once\n"
    "                                      (without it every frame presses its keys anew)\n"
    "                 console A B          the console is open from frame A to frame B\n"
    "                                      (both included): the game gets \".\"\n"
    "                 watch N              the watcher receives only the first N seconds\n"
    "                                      and reports where its replay begins to wait\n"
    "  KEYS         one key string per frame as the keyboard holds it (\".\" = none;\n"
    "               letters of \"UDLR\", one digit 1..5, \"S\", \"E\"); frames beyond the\n"
    "               file get \".\"; '#' lines are skipped. The keys go through the\n"
    "               client's controls, so the recorded strings come out in the wire's\n"
    "               order and letters outside the alphabet are dropped.\n"
    "Output: the messages shown during the turn (\"message FRAME TEXT\"), every SECOND\n"
    "body and the final SYNC body (lines as on the wire, LF only, each message\n"
    "followed by an empty line), \"frames N\", then for every second of the replay\n"
    "\"watcher: second N: K mismatching fields\" comparing the watcher's world right\n"
    "before it adopts the snapshot with the player's snapshot, with \"watch N\"\n"
    "\"watcher: received N of M seconds, waits at frame F\", and a last line\n"
    "\"watcher: in step\" or \"watcher: OUT OF STEP (K mismatching fields)\".\n"
    "Exit status: 0 in step, 2 out of step, 1 on a bad scenario, keys or map.\n"
    "Trace (--trace), before the report, one record per line, every line\n"
    "\"trace SIDE FRAME WHAT ...\" with SIDE play or watch and FRAME the frame just\n"
    "stepped; floats as %.9g:\n"
    "  ctl keys=K frame=N escape=E preparetoend=P end=X rope=R hooked=H roperep=L\n"
    "      ropeang=A ropelen=L omega=W hook=X,Y drop=D walls2go=W side=S aim=A fuse=T\n"
    "  ball P B alive=A health=H x=X y=Y vx=VX vy=VY       (every ball of a used player)\n"
    "  weap S active=A x=X y=Y vx=VX vy=VY boomTime=B fuse=F facingRight=R spin=S\n"
    "      hopTime=H                                     (active or exploding slots)\n"
    "  message TEXT                                      (a message line shown)\n"
    "  event sound NAME | event camera | event steered | event lag V\n"
    "  second N    SECOND N handed over after this frame (play)\n"
    "  sync        SYNC handed over after this frame (play)\n"
    "  adopt N     snapshot N adopted after this frame (watch)\n";

// Null switches the trace off: traceFrame then returns at once, and the passes run the same
// without it.
std::FILE *turnrunTrace = nullptr;
// Indexed by key symbol, 1 for a key that is down. turnrun_press or turnrun_hold fills it before a
// step, and readHeld hands it to the client's controls during the step.
unsigned char turnrunHeld[CONTROLS_KEYS];
bool turnrunTyping = false;

// The frame's key string is built here by the client's own controls from the held table, not
// copied from the KEYS file. That is why a recorded string can differ from the line that was read,
// for instance in the order of its letters.
static void readHeld(void *, char (&keys)[8]) {
    controls_keyString(turnrunHeld, turnrunTyping, world.fuseTime, keys);
}
// Given to game_step by the play pass; the watch pass hands over a null key source instead.
const GameKeySource turnrunKeys = {readHeld, nullptr};

// The held-key symbol of one letter of a key string, 0 for none.
static int keyOf(char c) {
    // Digits are mapped by offset, '3' giving KEY_1 + 2, which relies on the symbols KEY_1 to
    // KEY_5 being consecutive. The 0 for an unknown letter is also a valid index into turnrunHeld,
    // so a caller with unchecked letters has to test for it.
    switch (c) {
    case 'U': return KEY_UP;
    case 'D': return KEY_DOWN;
    case 'L': return KEY_LEFT;
    case 'R': return KEY_RIGHT;
    case 'S': return KEY_SPACE;
    case 'E': return KEY_RETURN;
    default: return c >= '1' && c <= '5' ? KEY_1 + (c - '1') : 0;
    }
}

// Rebuilds the whole table from this frame's string, so a key whose entry was cleared during the
// last step is down again if its letter is still there. Letters without a symbol, "." among them,
// are passed over.
void turnrun_press(const std::string &k) {
    std::memset(turnrunHeld, 0, sizeof turnrunHeld);
    for (char c : k)
        if (keyOf(c)) turnrunHeld[keyOf(c)] = 1;
}

static std::string heldString;  // the key string held in the previous frame

// Changes an entry only when its letter appears or disappears between two frames. The strings "S",
// "SL", "L" press S, then press L, then release S. An entry cleared in the meantime stays cleared
// until the letter has gone away and come back, which is the difference from turnrun_press.
void turnrun_hold(const std::string &k) {
    // All of these letters are known to keyOf, so its result can be used as an index below without
    // a test for 0. A new key has to be added in both places.
    static const char letters[] = "UDLR12345SE";
    for (const char *c = letters; *c; c++) {
        bool now = k.find(*c) != std::string::npos, before = heldString.find(*c) != std::string::npos;
        if (now && !before) turnrunHeld[keyOf(*c)] = 1;  // key down
        if (!now && before) turnrunHeld[keyOf(*c)] = 0;  // key up
    }
    heldString = k;
}

// Returns 0, or 1 with the reason in *err; after a failure *s may be partly filled and must not be
// used. Settings may come in any order and a later line replaces an earlier one, except that
// console ranges add up. Conditions that involve several settings are therefore checked after the
// loop.
int turnrun_loadScenario(const char *path, TurnScenario *s, std::string *err) {
    FILE *f = std::fopen(path, "r");
    if (!f) {
        *err = std::string("cannot open scenario ") + path;
        return 1;
    }
    *s = TurnScenario();
    // An empty name stands for "no map line seen" and is tested after the loop.
    s->map[0] = 0;
    char line[256];
    int lineNo = 0;
    while (std::fgets(line, sizeof line, f)) {
        lineNo++;
        // The comment is cut off before the line is parsed, so it may follow a setting. A line
        // holding nothing else has no word left and is skipped.
        char *hash = std::strchr(line, '#');
        if (hash) *hash = 0;
        char word[32] = "";
        if (std::sscanf(line, "%31s", word) != 1) continue;
        // Only white space can precede the first word, so the first match is the word itself: for
        // "  turn 0 1" rest becomes " 0 1".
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
            // The ranges have to be enforced here, because the checks after the loop index used
            // and spectator with these two numbers.
            ok = std::sscanf(rest, "%d %d", &s->turn, &s->turnBall) == 2 && s->turn >= 0 &&
                 s->turn < GAME_PLAYERS && s->turnBall >= 0 && s->turnBall < GAME_BALLS;
        } else if (!std::strcmp(word, "drop")) {
            ok = std::sscanf(rest, "%d %d %d", &s->dropX, &s->dropY, &s->dropType) == 3 && s->dropType >= 0 &&
                 s->dropType <= 5;
        } else if (!std::strcmp(word, "ball")) {
            // Read into locals first, so that a bad player or ball number is refused before it can
            // index the arrays.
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
        } else if (!std::strcmp(word, "spectator")) {
            int p;
            ok = std::sscanf(rest, "%d", &p) == 1 && p >= 0 && p < GAME_PLAYERS;
            // Just a flag: turnrun_setup combines it with the placed balls, so it makes no
            // difference whether the ball lines come before or after it.
            if (ok) s->spectator[p] = 1;
        } else if (!std::strcmp(word, "hold")) {
            s->hold = 1;
        } else if (!std::strcmp(word, "console")) {
            int a, b;
            // Equal ends are allowed and cover one frame; "console 10 12" covers frames 10, 11 and
            // 12.
            ok = std::sscanf(rest, "%d %d", &a, &b) == 2 && a >= 0 && b >= a;
            if (ok) s->console.push_back({a, b});
        } else if (!std::strcmp(word, "watch")) {
            // 0 is a valid choice and means that the watcher gets nothing at all. Negative numbers
            // are refused because the later code takes any value from 0 up as a request to stop
            // short.
            ok = std::sscanf(rest, "%d", &s->watchSeconds) == 1 && s->watchSeconds >= 0 &&
                 s->watchSeconds <= GAME_MAX_SECONDS;
        } else {
            // An unknown word is an error and not skipped, so a misspelt setting can't silently
            // leave a default in force.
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
    // Without this the turn could go to a ball that turnrun_setup never makes alive. A scenario
    // that relies on the default turn still has to place ball 0 of player 0.
    if (!s->used[s->turn][s->turnBall]) {
        *err = "the ball whose turn it is is not placed";
        return 1;
    }
    // A spectator's balls may be placed, so the check above doesn't catch this case; turnrun_setup
    // would leave the player whose turn it is out of the game.
    if (s->spectator[s->turn]) {
        *err = "the player whose turn it is is a spectator";
        return 1;
    }
    return 0;
}

// The position in *keys is the frame number. Lines starting with '#' use up no frame but empty
// lines do: the lines "R", "# note", "", "S" give frame 0 "R", frame 1 "." and frame 2 "S".
// Returns 1 with *err set on failure, when *keys may hold the lines read so far.
int turnrun_loadKeys(const char *path, std::vector<std::string> *keys, std::string *err) {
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
        // Seven letters and the terminator fill the char[8] that readHeld writes to. Comment lines
        // have been skipped by now, so this limit doesn't apply to them.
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

// Resets the world and fills in the scenario. Whatever the play pass left there, its keys and
// snapshots included, is gone before the watch pass starts, so the watcher can only work from what
// it is given. The map is borrowed, not owned. A caller sets doTheJob or playTheJob after this
// call, as the reset would wipe an earlier setting.
void turnrun_setup(const TurnScenario &s, Map *map) {
    // The wall tests' mode, counts and grid are the caller's setting, not
    // the turn's: they go on into the new world.
    BroadState broad = world.broad;
    world = World{};
    world.broad = broad;
    // The input state lies outside the world and needs its own reset. A leftover "S" in
    // heldString, for example, would make turnrun_hold miss the key press of a turn that begins
    // with "S".
    std::memset(turnrunHeld, 0, sizeof turnrunHeld);
    heldString.clear();
    turnrunTyping = false;
    world.map = map;
    world.gametype = s.gametype;
    world.timelimit = s.timelimit;
    world.fall = s.fall;
    world.health = 100;
    world.turn = s.turn;
    world.turnBall = s.turnBall;
    world.wind = s.wind;
    world.dropPos[0] = s.dropX;
    world.dropPos[1] = s.dropY;
    world.dropType = s.dropType;
    for (int p = 0; p < GAME_PLAYERS; p++) {
        // A spectator counts as connected even without a ball. With one, the ball is placed like
        // any other, but inGame stays 0 in the loop below.
        if (s.spectator[p]) world.players[p].used = 1;
        for (int b = 0; b < GAME_BALLS; b++) {
            if (!s.used[p][b]) continue;
            world.players[p].used = 1;
            world.players[p].inGame = s.spectator[p] ? 0 : 1;
            Ball &ball = world.players[p].balls[b];
            ball.alive = 1;
            ball.health = s.health[p][b];
            ball.x = s.x[p][b];
            ball.y = s.y[p][b];
        }
    }
    world.gameInProgress = 1;
    world.frame = 0;
}

// ---------------------------------------------------------------------------
// Trace

static const char *const soundNames[GAME_SOUNDS] = {"rope_bump", "ball_bounce", "shot_bounce", "rope_shot", "rope_hook",
                                                    "squeak",    "boom",        "jump",        "throw",     "water"};

// What the hooks handed over during the frame being traced.
static std::vector<std::string> handedOver;

// Must run after the step, with f the frame number read before it: the line is labelled with the
// frame just stepped, while the values, the frame= field included, are those after it.
static void traceFrame(const char *side, int f) {
    std::FILE *o = turnrunTrace;
    if (!o) return;
    // f is checked before it indexes the key table; outside the table the field is printed empty.
    const char *keys = f >= 0 && f < GAME_MAX_FRAMES ? world.keys[f] : "";
    std::fprintf(o,
                 "trace %s %d ctl keys=%s frame=%d escape=%d preparetoend=%d end=%d rope=%d hooked=%d roperep=%d "
                 "ropeang=%.9g ropelen=%.9g omega=%.9g hook=%.9g,%.9g drop=%d walls2go=%d side=%d aim=%.9g fuse=%d\n",
                 side, f, keys, world.frame.load(), world.escape, world.preparetoend, world.end, world.rope,
                 world.hooked, world.roperep, world.ropeang, world.ropelen, world.omega, world.hookPos[0], world.hookPos[1],
                 world.drop, world.walls2go, world.side, world.aim, world.fuseTime);
    for (int p = 0; p < GAME_PLAYERS; p++) {
        if (!world.players[p].used) continue;
        for (int b = 0; b < GAME_BALLS; b++) {
            const Ball &x = world.players[p].balls[b];
            std::fprintf(o, "trace %s %d ball %d %d alive=%d health=%d x=%.9g y=%.9g vx=%.9g vy=%.9g\n", side, f, p, b,
                         x.alive, x.health, x.x, x.y, x.vx, x.vy);
        }
    }
    for (int s = 0; s < GAME_WEAPONS; s++) {
        const Weapon &w = world.weap[s];
        // An inactive slot is still printed while its boomTime is not 0, so an explosion can be
        // followed to its end.
        if (!w.active && !w.boomTime) continue;
        std::fprintf(o,
                     "trace %s %d weap %d active=%d x=%.9g y=%.9g vx=%.9g vy=%.9g boomTime=%d fuse=%d facingRight=%d "
                     "spin=%.9g hopTime=%d\n",
                     side, f, s, w.active, w.x, w.y, w.vx, w.vy, w.boomTime, w.fuse, w.facingRight, w.spin, w.hopTime);
    }
    // Bounded by the list's size as well as by count, so a count larger than the list can't lead
    // past its end. The other loops over the events do the same.
    for (int i = 0; i < game_events.count && i < GAME_EVENTS_MAX; i++) {
        const GameEvent &e = game_events.list[i];
        char text[81];
        switch (e.kind) {
        case GAME_EVENT_MESSAGE:
            game_messageText(e, text);
            std::fprintf(o, "trace %s %d message %s\n", side, f, text);
            break;
        case GAME_EVENT_SOUND:
            std::fprintf(o, "trace %s %d event sound %s\n", side, f, e.what < GAME_SOUNDS ? soundNames[e.what] : "?");
            break;
        case GAME_EVENT_CAMERA: std::fprintf(o, "trace %s %d event camera\n", side, f); break;
        case GAME_EVENT_STEERED: std::fprintf(o, "trace %s %d event steered\n", side, f); break;
        case GAME_EVENT_LAG: std::fprintf(o, "trace %s %d event lag %d\n", side, f, e.value); break;
        default: break;
        }
    }
    // The hooks ran during the step but are printed last, after the state they belong to. Clearing
    // the list keeps them from showing up again under the next frame.
    for (const std::string &h : handedOver) std::fprintf(o, "trace %s %d %s\n", side, f, h.c_str());
    handedOver.clear();
}

// ---------------------------------------------------------------------------
// Playing and watching

static TurnResult *turnrunResult;

// Runs as a hook inside game_step and needs turnrunResult to be set. Body and snapshot are taken
// from the same world state and stored together, so the two lists keep the same length; if either
// text can't be built, nothing is stored for this second.
static void turnrunSecond(int n) {
    char head[RECORD_BUFSIZE], snap[RECORD_BUFSIZE];
    TurnRecord rec;
    record_take(world, &rec);
    if (record_secondHead(world, head, n) < 0 || record_secondSnapshot(snap, &rec) < 0) return;
    turnrunResult->seconds.push_back(std::string(head) + snap);
    turnrunResult->snapshots.push_back(rec);
    handedOver.push_back("second " + std::to_string(n));
}

static void turnrunSync() {
    char buf[RECORD_BUFSIZE];
    if (record_sync(world, buf) >= 0) turnrunResult->sync = buf;
    handedOver.push_back("sync");
}

// Collects the message lines the frame reported.
static void collectMessages(int frame, std::vector<std::string> *out) {
    for (int i = 0; i < game_events.count && i < GAME_EVENTS_MAX; i++) {
        char text[81];
        // An event that isn't a message, or whose text comes out empty, adds no line.
        if (game_events.list[i].kind != GAME_EVENT_MESSAGE || game_messageText(game_events.list[i], text) <= 0)
            continue;
        // messagesBefore reads the frame number back from this line, so the fixed "message "
        // prefix of 8 characters must stay in step with it.
        out->push_back("message " + std::to_string(frame) + " " + text);
    }
}

static bool consoleOpen(const TurnScenario &s, int frame) {
    for (auto &r : s.console)
        if (frame >= r.first && frame <= r.second) return true;
    return false;
}

// Steps the world until the turn ends. Returns 0 if it did and 1 if doTheJob was still set when
// the guard ran out; *out is filled in both cases.
int turnrun_play(const TurnScenario &s, Map *map, const std::vector<std::string> &keys, TurnResult *out) {
    *out = TurnResult();
    turnrun_setup(s, map);
    turnrunResult = out;
    handedOver.clear();
    const GameTurnHooks hooks{[](void *, const World &, int n) { turnrunSecond(n); },
                              [](void *, const World &) { turnrunSync(); }, nullptr, nullptr};
    world.doTheJob = 1;
    // The guard allows a few steps more than the longest turn, so a turn that never ends can't
    // hang the tool.
    for (int guard = 0; world.doTheJob && guard < GAME_MAX_FRAMES + 10; guard++) {
        // Read before the step, which moves world.frame on. The same number selects the key string
        // and labels the messages and the trace.
        int f = world.frame;
        std::string k = f < (int)keys.size() ? keys[f] : std::string(".");
        if (s.hold)
            turnrun_hold(k);
        else
            turnrun_press(k);
        // Has to be set before the step, since readHeld looks at it from inside. The key table is
        // kept up to date while the console is open, so with "hold" a key released meanwhile is
        // not still down afterwards.
        turnrunTyping = consoleOpen(s, f);
        game_step(world, &turnrunKeys, game_events, &hooks);
        traceFrame("play", f);
        collectMessages(f, &out->messages);
    }
    out->frames = world.frame;
    // The result belongs to the caller, so the pointer is dropped as soon as no hook can run.
    turnrunResult = nullptr;
    turnrunTyping = false;
    return world.doTheJob ? 1 : 0;
}

// Names a differing field as "ball[P][B].x", "weap[W].fuse" or "hookPos[0]".
static void nameDiff(void *context, const RecordDiff &d) {
    std::vector<std::string> *names = static_cast<std::vector<std::string> *>(context);
    char n[48];
    record_diffName(d, n);
    names->push_back(n);
}

// Returns the number of differing fields, 0 for equal records. With null names they are counted
// without being named.
int turnrun_compare(const TurnRecord &mine, const TurnRecord &theirs, std::vector<std::string> *names) {
    return record_compare(mine, theirs, names ? nameDiff : nullptr, names);
}

static TurnrunWatch *turnrunWatch;

// Called before snapshot n is adopted, while the world still holds what the replay reached by
// itself; afterwards the difference would be gone. A count is added for matching seconds too, as
// 0, because turnrun_run takes the position in the list as the second's number.
static void turnrunReplayed(int n) {
    TurnRecord mine;
    record_take(world, &mine);
    std::vector<std::string> names;
    int bad = turnrun_compare(mine, world.ess[n], &names);
    turnrunWatch->mismatches.push_back(bad);
    for (auto &x : names) turnrunWatch->fields.push_back("second " + std::to_string(n) + ": " + x);
    handedOver.push_back("adopt " + std::to_string(n));
}

// The messages of the first `frames` frames.
static std::vector<std::string> messagesBefore(const std::vector<std::string> &all, int frames) {
    std::vector<std::string> out;
    // Skips the 8 characters of "message " to reach the frame number. "message 73 ..." is kept for
    // 100 frames and dropped for 50.
    for (const std::string &m : all)
        if (std::atoi(m.c_str() + 8) < frames) out.push_back(m);
    return out;
}

// Replays the played turn as a watcher and returns the number of disagreements, 0 meaning in step.
// All the seconds on offer are stored before the first step, so nothing here depends on when they
// arrive.
int turnrun_watch(const TurnScenario &s, Map *map, const TurnResult &played, TurnrunWatch *out) {
    *out = TurnrunWatch();
    turnrun_setup(s, map);
    turnrunWatch = out;
    handedOver.clear();
    const GameTurnHooks hooks{nullptr, nullptr, [](void *, const World &, int n) { turnrunReplayed(n); }, nullptr};
    world.playTheJob = 1;
    world.secondsRecieved = 0;
    int offered = (int)played.seconds.size();
    // "watch N" can shorten what is offered but never lengthen it: with 4 seconds played, N = 2
    // offers 2 and N = 9 offers 4.
    if (s.watchSeconds >= 0 && s.watchSeconds < offered) offered = s.watchSeconds;
    for (int i = 0; i < offered; i++) {
        const std::string &msg = played.seconds[i];
        // A null-terminated copy is split, so the played result stays intact whatever the splitter
        // does to its buffer.
        std::vector<char> text(msg.begin(), msg.end());
        text.push_back(0);
        const char *lines[RECORD_SECOND_LINES + 1];
        int count = record_splitLines(text.data(), lines, RECORD_SECOND_LINES + 1);
        RecordSecond sec;
        if (record_parseSecond(lines, count, &sec) || record_storeSecond(world, &sec)) out->decodeErrors++;
    }
    // Taken from the world and not from offered, so that the target below rests on the seconds
    // that were really stored. At 50 frames a second, 3 of them give frame 150.
    out->received = world.secondsRecieved;
    int target = world.secondsRecieved * 50;
    // A watcher told to stop short goes on asking until it shows the wait.
    bool untilLag = s.watchSeconds >= 0;
    // Normally stops at the last received frame. With "watch N" it steps on past that frame until
    // the first lag event sets lagFrame. The guard is needed because a waiting world may not
    // advance its frame at all.
    for (int guard = 0; (world.frame < target || (untilLag && out->lagFrame < 0)) && guard < GAME_MAX_FRAMES + 10;
         guard++) {
        int f = world.frame;
        game_step(world, nullptr, game_events, &hooks);
        for (int i = 0; i < game_events.count && i < GAME_EVENTS_MAX; i++)
            if (game_events.list[i].kind == GAME_EVENT_LAG && game_events.list[i].value && out->lagFrame < 0)
                out->lagFrame = world.frame;
        traceFrame("watch", f);
        collectMessages(f, &out->messages);
    }
    out->frames = world.frame;
    turnrunWatch = nullptr;
    world.playTheJob = 0;
    // The total mixes three kinds of trouble: refused records, differing fields, and 1 if the
    // messages differ. One refused record, mismatches of 0 and 3 and different messages make 5.
    int total = out->decodeErrors;
    for (int m : out->mismatches) total += m;
    // The watcher can only have shown messages from the frames it received, so the player's list
    // is cut to those: with 2 seconds received, frames 0 to 99.
    if (out->messages != messagesBefore(played.messages, out->received * 50)) total++;
    return total;
}

// Drops a '\r' only where a '\n' follows, so "a\r\nb\rc" becomes "a\nb\rc".
std::string turnrun_unwire(const std::string &msg) {
    std::string o;
    for (std::size_t i = 0; i < msg.size(); i++)
        if (!(msg[i] == '\r' && i + 1 < msg.size() && msg[i + 1] == '\n')) o += msg[i];
    return o;
}

// Writes *report in every case: an unfinished turn is still watched and reported, which helps to
// see where it got stuck. Both passes use the global world, so the order matters: the watch pass
// needs the finished result of the first.
int turnrun_run(const TurnScenario &s, Map *map, const std::vector<std::string> &keys, std::string *report) {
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
    // Only the first 20 names are listed; the counts above and the total still cover all of them.
    for (std::size_t i = 0; i < w.fields.size() && i < 20; i++) o += "watcher: differs " + w.fields[i] + "\n";
    if (w.decodeErrors) o += "watcher: " + std::to_string(w.decodeErrors) + " records refused\n";
    // Compared once more just to name the cause, since turnrun_watch adds this case to its total
    // as a bare 1.
    if (w.messages != messagesBefore(played.messages, w.received * 50)) o += "watcher: the messages differ\n";
    if (s.watchSeconds >= 0)
        o += "watcher: received " + std::to_string(w.received) + " of " + std::to_string(played.seconds.size()) +
             " seconds, waits at frame " + std::to_string(w.lagFrame) + "\n";
    else if (w.frames != (int)played.seconds.size() * 50)
        o += "watcher: replayed " + std::to_string(w.frames) + " frames\n";
    if (total == 0)
        o += "watcher: in step\n";
    else
        o += "watcher: OUT OF STEP (" + std::to_string(total) + " mismatching fields)\n";
    *report = o;
    // An unfinished turn takes precedence over the comparison, so status 1 can come with a report
    // whose last line says "in step".
    if (unfinished) return 1;
    return total ? 2 : 0;
}
