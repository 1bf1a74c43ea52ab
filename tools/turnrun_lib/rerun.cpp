// The re-run of recorded turns (see rerun.h). The messages are applied as
// the client's network thread applies them (the same ranges and checks),
// and the watched turns replayed by the turn driver itself, as the client's
// main loop replays them; only the reading is single-threaded here: a turn
// is replayed to its last received second when the next COORDS, TURN or
// GAME END arrives, which is where the client's network thread waits too.
#include "turnrun_lib/rerun.h"

#include <climits>
#include <cstring>

#include "base/number.h"
#include "base/text.h"
#include "game/game.h"
#include "game/snapshot.h"
#include "map/map.h"
#include "net/messages.h"
#include "record/record.h"
#include "record/apply.h"
#include "record/program_world.h"

namespace {

// Reads the numbers of one message in order; the first failure is kept.
struct Lines {
    const char *const *lines;
    int count;
    int next;
    int failed;

    const char *line() {
        if (next >= count || !lines[next]) {
            failed = 1;
            return "";
        }
        return lines[next++];
    }
    int num(long long lo, long long hi) {
        int v = 0;
        if (number_parse(line(), lo, hi, &v)) failed = 1;
        return failed ? 0 : v;
    }
    float flt() {
        float f = record_bitsFloat(num(INT_MIN, INT_MAX));
        if (f != f || f - f != 0.0f) failed = 1;
        return f;
    }
};

Rerun *active;  // the follow onReplayed reports to

bool reported(const Rerun &r, int number) { return r.options.turn == 0 || r.options.turn == number; }

// The turn driver's look at the world right before it adopts snapshot n.
TurnRecord reachedNow;
int reachedPending;

void collectDiff(void *context, const RecordDiff &d) {
    RerunSecond &s = *static_cast<RerunSecond *>(context);
    RecordDiffText t = record_diffText(d);
    s.fields.push_back(RerunField{t.name, t.a, t.b});
}

void onReplayed(int n) {
    Rerun &r = *active;
    record_take(world, &reachedNow);
    reachedPending = !r.options.adopt;
    if (!reported(r, r.current.number) || (r.options.second >= 0 && r.options.second != n)) return;
    RerunSecond s;
    s.n = n;
    s.differ = record_compare(reachedNow, world.ess[n], collectDiff, &s);
    if (s.differ && r.current.firstFrame < 0) r.current.firstFrame = n * 50 + 49;
    r.current.seconds.push_back(s);
}

// Replays the open watched turn up to its last received second, as the
// client's main loop has done by the time COORDS is applied.
void finishTurn(Rerun &r) {
    if (!r.watching) return;
    r.watching = 0;
    active = &r;
    const GameTurnHooks hooks{nullptr, nullptr, [](void *, const World &, int n) { onReplayed(n); }, nullptr};
    int target = world.secondsRecieved.load() * 50;
    for (int guard = 0; world.playTheJob && world.frame.load() < target && guard < GAME_MAX_FRAMES + 10; guard++) {
        reachedPending = 0;
        game_step(world, nullptr, game_events, &hooks);
        // Not adopting: the world goes on from what the re-run reached.
        if (reachedPending) game_applySnapshot(world, reachedNow);
    }
    world.playTheJob = 0;
    r.current.received = world.secondsRecieved.load();
    r.current.frames = world.frame.load();
    if (reported(r, r.current.number)) r.turns.push_back(r.current);
}

void serverState(Rerun &r, Lines &m) {
    m.line();  // server name
    int gametype = m.num(0, 4);
    int timelimit = m.num(5, 60);
    int fall = m.num(0, 1);
    std::string map = m.line();
    m.line();  // SECURED / OPEN
    int balls = m.num(1, GAME_BALLS);
    int health = m.num(INT_MIN, INT_MAX);
    if (m.failed) return;
    world.gametype = gametype;
    world.timelimit = timelimit;
    world.fall = fall;
    world.health = health;
    r.balls = balls;
    if (map == r.mapName && r.map) return;
    if (r.map) {
        world.map = nullptr;
        map_unload(r.map);
    }
    r.mapName = map;
    r.map = r.options.loadMap ? r.options.loadMap(map.c_str()) : map_load(map.c_str(), 1);
    if (!r.map && r.error.empty()) r.error = "cannot load map " + map;
    world.map = r.map;
}

void state(Lines &m) {
    for (int i = 0; i < GAME_PLAYERS; i++) {
        world.players[i].used = world.players[i].ready = world.players[i].inGame = 0;
        std::memset(world.players[i].name, 0, sizeof world.players[i].name);
    }
    m.next = 2;
    while (m.next + 4 <= m.count) {
        int index = m.num(0, GAME_PLAYERS - 1);
        if (m.failed) break;
        Player &p = world.players[index];
        p.used = 1;
        p.ready = std::strcmp(m.line(), "READY") == 0;
        p.inGame = std::strcmp(m.line(), "INGAME") == 0;
        misc_copy(p.name, m.line());
    }
}

void gameStart(Rerun &r) {
    record_applyGameStart(world);
    r.startSerial = r.serial;
}

void gameEnd() {
    record_applyGameEnd(world);
}

void coords(Lines &m) {
    RecordCoords c;
    if (!record_readCoords(m.lines, m.count, &c)) record_applyCoords(world, c);
}

void turn(Rerun &r, Lines &m, int own) {
    if (record_applyTurn(world, m.lines, m.count)) return;
    const int player = world.turn, ball = world.turnBall;
    r.serial++;
    RerunTurn t;
    t.fromStart = r.startSerial >= 0;
    t.number = t.fromStart ? r.serial - r.startSerial : r.serial;
    t.player = player;
    t.ball = ball;
    t.own = own;
    r.current = t;
    world.frame = 0;
    if (own) {
        // Its seconds went out, none came in: nothing to re-run.
        if (reported(r, t.number)) r.turns.push_back(t);
        return;
    }
    if (!r.map) return;  // nothing to replay it in (the error says why)
    world.secondsRecieved = 0;
    world.playTheJob = 1;
    r.watching = 1;
}

void second(Rerun &r, const char *const *lines, int count) {
    if (!r.watching) return;
    static RecordSecond s;
    if (record_parseSecond(lines, count, &s) == 0) record_storeSecond(world, &s);
}

}  // namespace

void rerun_begin(Rerun *r, const RerunOptions &options) {
    *r = Rerun();
    r->options = options;
    world = World{};
    game_resetStatics(world);
}

void rerun_message(Rerun *r, const char *const *lines, int count) {
    if (!r || !lines || count < 1 || !lines[0] || rerun_done(*r)) return;
    Lines m{lines, count, 1, 0};
    // A recording holds what a joined client received, its handshake too.
    NetMsg kind = net_messageFind(NET_TO_CLIENT, lines[0], count);
    switch (kind) {
    case NetMsg::ServerState: serverState(*r, m); break;
    case NetMsg::State: state(m); break;
    case NetMsg::GameStart:
        finishTurn(*r);
        gameStart(*r);
        break;
    case NetMsg::GameEnd:
        finishTurn(*r);
        gameEnd();
        break;
    case NetMsg::Coords:
        finishTurn(*r);
        coords(m);
        break;
    case NetMsg::Turn:
    case NetMsg::GoTurn:
        finishTurn(*r);
        turn(*r, m, kind == NetMsg::GoTurn);
        break;
    case NetMsg::Relayed: second(*r, lines, count); break;
    default: break;  // nothing of the world's
    }
}

void rerun_end(Rerun *r) {
    finishTurn(*r);
    world.map = nullptr;
    if (r->map) map_unload(r->map);
    r->map = nullptr;
}

bool rerun_done(const Rerun &r) {
    return r.options.turn > 0 && !r.turns.empty() && r.turns.back().number >= r.options.turn && !r.watching;
}

int rerun_report(const Rerun &r, std::string *out) {
    std::string o;
    int bad = 0;
    for (const RerunTurn &t : r.turns) {
        char head[160];
        misc_format(head, "turn %d%s: player %d ball %d", t.number, t.fromStart ? "" : " (counted from the recording's start)",
                    t.player, t.ball);
        o += head;
        if (t.own) {
            o += ": played by the recording client, nothing to re-run\n";
            continue;
        }
        o += ", " + std::to_string(t.received) + " seconds received, " + std::to_string(t.frames) + " frames re-run\n";
        for (const RerunSecond &s : t.seconds) {
            char line[120];
            if (!s.differ)
                misc_format(line, "  second %d (frames %d-%d): reached\n", s.n, s.n * 50, s.n * 50 + 49);
            else
                misc_format(line, "  second %d (frames %d-%d): NOT REACHED at frame %d, %d fields differ\n", s.n,
                            s.n * 50, s.n * 50 + 49, s.n * 50 + 49, s.differ);
            o += line;
            for (const RerunField &f : s.fields) {
                char row[160];
                misc_format(row, "    %-20s re-run %-28s received %s\n", f.name.c_str(), f.replayed.c_str(),
                            f.received.c_str());
                o += row;
            }
        }
        if (t.firstFrame >= 0) {
            o += "  first frame not reached: " + std::to_string(t.firstFrame) + "\n";
            bad = 1;
        } else if (!t.seconds.empty()) {
            o += "  every snapshot reached\n";
        }
    }
    if (!r.error.empty()) o += "rerun: " + r.error + "\n";
    if (r.turns.empty()) o += r.options.turn ? "no turn " + std::to_string(r.options.turn) + " in the recording\n" : "no turns in the recording\n";
    *out = o;
    return bad ? 2 : 0;
}
