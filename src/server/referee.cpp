// The server's referee (see referee.h). The world here is the server's own,
// never the host's client's: a hosted game has two, and only this one
// decides what the others see.
//
// Locks: `worldMut` guards the world, the turn's live flag and the taken
// second's replay; it is taken inside `svRun.mut` (never the other way
// round) or alone, by the thread that replays. The fields of the game
// (`active`, `mode`, the turn number) are written with both held.
#include "server/referee.h"

#include <chrono>
#include <mutex>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "console/commands.h"
#include "base/text.h"
#include "console/console.h"
#include "record/apply.h"
#include "record/record.h"
#include "server/results.h"
#include "server/state.h"

namespace {

struct Referee {
    World world;
    unsigned char active = 0;     // a game is followed (sv_referee 1 or 2 at its start)
    int mode = 0;                 // sv_referee of this game
    unsigned char turnLive = 0;   // the turn's replay is running
    int turnPlayer = -1;
    int turnNumber = 0;
    int offences[GAME_PLAYERS] = {};
    unsigned char syncOwed[GAME_PLAYERS] = {};  // the turn ended before its SYNC came
    long long healthAtTurn[GAME_PLAYERS] = {};
    RefereeCounts counts = {};
    double replayUs = 0;  // time spent replaying this game's seconds
    GameResult result;
};

Referee ref;
std::mutex worldMut;

// The second taken from the turn's player and not yet relayed, or relayed
// and not yet finished by his serving thread.
enum { JOB_PENDING, JOB_REPLAYED };
struct Job {
    // With svRun.mut held.
    unsigned char active = 0;
    unsigned char relayed = 0;
    unsigned seq = 0;
    int player = -1;
    const ClientSlot *slot = nullptr;
    int turnNumber = 0;
    NetMessage head;  // "SECOND", the index and the keys as they came
    unsigned char offended = 0;
    // With worldMut held.
    int state = JOB_REPLAYED;
    RecordSecond second;
    TurnRecord snap;
    unsigned char taken = 0;  // the replay reached the second's end
    unsigned char over = 0;   // ... and the turn is over
};
Job job;

bool named(const NetMessage *m, const char *name) {
    size_t n = std::strlen(name);
    return (size_t)m->len >= n + 2 && std::memcmp(m->data, name, n) == 0 && m->data[n] == '\r';
}

long long teamHealth(const World &w, int p) {
    long long sum = 0;
    for (int b = 0; b < GAME_BALLS; b++) sum += w.players[p].balls[b].health;
    return sum;
}

// The teams, names and types as the game starts: the server's records
// (the players' STATE reaches the world the same way below).
void beginGame() {
    const int mode = svRun.practice ? 0 : commands_sv_referee;
    World &w = ref.world;
    // Put back from a blank kept aside: a World is too big for a thread's stack.
    static const World blank;
    w = blank;
    w.gametype = sv.gametype;
    w.timelimit = sv.cfg.timelimit;
    w.fall = sv.cfg.fall;
    w.health = sv.health;
    w.map = sv.map;
    w.gameInProgress = 1;
    for (int p = 0; p < GAME_PLAYERS; p++) {
        Player &pl = w.players[p];
        const ServerPlayer &s = sv.players[p];
        pl.used = s.used;
        pl.inGame = s.inGame;
        pl.ready = s.ready;
        misc_copy(pl.name, s.name);
    }
    ref.active = 1;
    ref.mode = mode;
    ref.turnLive = 0;
    ref.turnPlayer = -1;
    ref.turnNumber = 0;
    for (int p = 0; p < GAME_PLAYERS; p++) ref.offences[p] = ref.syncOwed[p] = 0;
    ref.counts = RefereeCounts{};
    ref.replayUs = 0;
    results_begin(ref.result, w);
}

void applyCoords(const char *const *lines, int count) {
    RecordCoords c;
    if (record_readCoords(lines, count, &c)) return;
    World &w = ref.world;
    long long before[GAME_PLAYERS];
    for (int p = 0; p < GAME_PLAYERS; p++) before[p] = teamHealth(w, p);
    record_applyCoords(w, c);
    if (ref.turnPlayer >= 0) {
        for (int p = 0; p < GAME_PLAYERS; p++) {
            long long lost = before[p] - teamHealth(w, p);
            if (lost <= 0) continue;
            results_damage(ref.result, ref.turnPlayer, p, lost);
        }
    }
    ref.turnLive = 0;
}

void applyTurn(const char *const *lines, int count) {
    World &w = ref.world;
    if (record_applyTurn(w, lines, count)) {
        ref.turnLive = 0;
        return;
    }
    ref.turnPlayer = w.turn;
    ref.turnNumber++;
    results_turn(ref.result);
    // The turn's player's own driver, fed with his keys second by second.
    w.frame = 0;
    w.prepare = 0;
    w.secondsRecieved = 0;
    w.playTheJob = 0;
    w.doTheJob = 1;
    ref.turnLive = 1;
}

}  // namespace

void referee_sent(const NetMessage *m) {
    // A relayed SECOND changes nothing here; it is most of what is sent.
    if (named(m, "SECOND")) return;
    std::lock_guard<std::mutex> world(worldMut);
    const bool start = named(m, "GAME START");
    if (start) beginGame();
    if (!ref.active || start) return;
    static char copy[NET_BUFFER_SIZE];
    static const char *lines[NET_MAX_LINES];
    int len = m->len < NET_BUFFER_SIZE ? m->len : NET_BUFFER_SIZE - 1;
    std::memcpy(copy, m->data, (size_t)len);
    copy[len] = 0;
    const int count = record_splitLines(copy, lines, NET_MAX_LINES);
    if (count < 1) return;
    if (!std::strcmp(lines[0], "STATE")) {
        static RecordState state;
        record_readState(lines, count, &state);
        record_applyState(ref.world, state);
    } else if (!std::strcmp(lines[0], "COORDS")) {
        applyCoords(lines, count);
    } else if (!std::strcmp(lines[0], "TURN") && (count == 4 || count == 7)) {
        applyTurn(lines, count);
    } else if (!std::strcmp(lines[0], "GAME END") && count == 2) {
        int winner = -1;
        if (net_readInt(lines[1], &winner)) winner = -1;
        results_end(ref.result, winner, ref.counts.replaced > 0);
        if (ref.mode && ref.counts.secondsReplayed)
            console_print("  server: game refereed: %d seconds replayed (%.0f us each), %d records replaced, %d fields "
                          "drifted",
                          ref.counts.secondsReplayed, ref.replayUs / ref.counts.secondsReplayed, ref.counts.replaced,
                          ref.counts.drift);
        ref.active = 0;
        ref.turnLive = 0;
    }
}

namespace {

// Floats within a few units in the last place of each other, or both next
// to nothing: what another rounding of the same arithmetic could give.
bool withinRounding(int a, int b) {
    const float fa = record_bitsFloat(a), fb = record_bitsFloat(b);
    if (!std::isfinite(fa) || !std::isfinite(fb)) return false;
    const float big = std::fabs(fa) > std::fabs(fb) ? std::fabs(fa) : std::fabs(fb);
    if (big < 1e-6f) return true;
    const float ulp = std::nextafter(big, INFINITY) - big;
    return std::fabs(fa - fb) <= 4 * ulp;
}

struct Check {
    int offences = 0;
    int drift = 0;
    RecordDiff first = {};
};

void onDiff(void *context, const RecordDiff &d) {
    Check &c = *static_cast<Check *>(context);
    if (d.isFloat && withinRounding(d.a, d.b)) {
        c.drift++;
        return;
    }
    if (c.offences++ == 0) c.first = d;
}

void wordText(const RecordDiff &d, int word, char (&out)[48]) {
    if (d.isFloat)
        misc_format(out, "%.9g", (double)record_bitsFloat(word));
    else
        misc_format(out, "%d", word);
}

// "ball 1.0 health", "weapon 2 x", "aim".
void fieldText(const RecordDiff &d, char (&out)[48]) {
    if (!std::strcmp(d.group, "ball"))
        misc_format(out, "ball %d.%d %s", d.index1, d.index2, d.label);
    else if (!std::strcmp(d.group, "weapon"))
        misc_format(out, "weapon %d %s", d.index1, d.label);
    else
        misc_format(out, "%s", d.label);
}

void logOffence(int player, int second, const char *field, const char *claimed, const char *replayed) {
    if (second >= 0)
        console_print("referee: %s^0 turn %d second %d: %s %s claimed, %s replayed", sv.players[player].name,
                      ref.turnNumber, second, field, claimed, replayed);
    else
        console_print("referee: %s^0 turn %d end: %s %s claimed, %s replayed", sv.players[player].name,
                      ref.turnNumber, field, claimed, replayed);
}

// After an offence of `player` (counted): under sv_referee 2 the K-th
// removes him. Returns 1 when he was removed.
int offence(int player) {
    if (ref.mode < 2 || ref.offences[player] < refereeOffenceLimit) return 0;
    ClientSlot *c = sv.players[player].client;
    if (!c) return 0;
    // The turn he leaves ends from the server's state.
    referee_endTurnState();
    console_print("referee: %s^0 removed after %d turn records that do not match the keys", sv.players[player].name,
                  ref.offences[player]);
    sendError(c, "Your turn records do not match your keys.");
    disconnectClient(c);
    return 1;
}

void feedKeys(void *context, char (&keys)[8]) {
    const World &w = ref.world;
    misc_copy(keys, static_cast<const RecordSecond *>(context)->keys[w.frame % 50]);
}

// The taken second's 50 frames on the server's world, if nobody has played
// them yet. worldMut held.
void replayJob() {
    if (job.state != JOB_PENDING) return;
    job.state = JOB_REPLAYED;
    job.taken = 0;
    World &w = ref.world;
    GameKeySource source{feedKeys, &job.second};
    const GameTurnHooks hooks{[](void *, const World &at, int) {
                                  record_take(at, &job.snap);
                                  job.taken = 1;
                              },
                              nullptr, nullptr, nullptr};
    GameEvents events;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 50 && w.doTheJob && !job.taken; i++) game_step(w, &source, events, &hooks);
    ref.replayUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    job.over = !w.doTheJob;
    if (!job.taken) ref.turnLive = 0;
}

// The taken second to the others: its keys as they came with the server's
// own snapshot, before anything else is sent. Counts and logs what the
// player's record got wrong. svRun.mut held, worldMut not.
void relayJob() {
    if (!job.active || job.relayed) return;
    job.relayed = 1;
    RecordSecond claimed;
    TurnRecord snap;
    {
        std::lock_guard<std::mutex> world(worldMut);
        replayJob();
        if (!job.taken) return;  // the turn ended before the second did: not a second of it
        snap = job.snap;
        claimed.n = job.second.n;
        claimed.rec = job.second.rec;
    }
    svGame.secondPending++;
    ref.counts.secondsReplayed++;
    Check check;
    record_compare(claimed.rec, snap, onDiff, &check);
    ref.counts.drift += check.drift;
    char text[RECORD_BUFSIZE];
    NetMessage m = job.head;
    int n = record_secondSnapshot(text, &snap);
    if (n > 0 && m.len + n <= NET_BUFFER_SIZE) {
        // The snapshot's lines and its closing empty line complete the message.
        std::memcpy(m.data + m.len, text, (size_t)n);
        m.len += n;
    }
    sendPlayers(&m, job.player, 0);
    if (check.offences) {
        char field[48], a[48], b[48];
        fieldText(check.first, field);
        wordText(check.first, check.first.a, a);
        wordText(check.first, check.first.b, b);
        logOffence(job.player, claimed.n, field, a, b);
        ref.counts.replaced++;
        ref.offences[job.player]++;
        job.offended = 1;
    }
}

}  // namespace

int referee_second(ClientSlot *slot) {
    if (!ref.active || ref.mode == 0) return REFEREE_RELAY;
    // One second at a time: one still waiting goes out first.
    relayJob();
    static RecordSecond s;  // svRun.mut held
    if (record_parseSecond((const char *const *)slot->argv, slot->argc, &s)) return REFEREE_REFUSED;
    std::lock_guard<std::mutex> world(worldMut);
    const World &w = ref.world;
    if (!ref.turnLive || !w.doTheJob || w.frame != 50 * s.n) return REFEREE_REFUSED;
    job.active = 1;
    job.relayed = 0;
    job.offended = 0;
    job.seq++;
    job.player = slot->player;
    job.slot = slot;
    job.turnNumber = ref.turnNumber;
    net_begin(&job.head, "SECOND");
    for (int i = 1; i < 2 + RECORD_KEYS; i++) net_addLine(&job.head, slot->argv[i]);
    job.state = JOB_PENDING;
    job.second = s;
    return REFEREE_TAKEN;
}

void referee_flush() { relayJob(); }

void referee_replay(ClientSlot *slot, std::unique_lock<std::mutex> &lock) {
    if (!job.active || job.slot != slot) return;
    const unsigned seq = job.seq;
    // Everybody else goes on meanwhile; whoever needs the world first
    // (another thread about to send) plays the second itself.
    lock.unlock();
    {
        std::lock_guard<std::mutex> world(worldMut);
        replayJob();
    }
    lock.lock();
    if (!job.active || job.seq != seq) return;
    relayJob();
    job.active = 0;
    const int player = job.player;
    // The turn may have ended meanwhile (its player left, the game ended).
    if (!ref.active || job.turnNumber != ref.turnNumber || !svGame.gameInProgress || svGame.turn != player) return;
    if (job.offended && offence(player)) return;
    bool over, live;
    {
        std::lock_guard<std::mutex> world(worldMut);
        over = job.taken && job.over;
        live = ref.turnLive;
    }
    if (!over || !live) return;
    // The end sequence ran out (or the frame limit came): the turn is over
    // now, whatever the player sends after it.
    ref.syncOwed[player] = 1;
    referee_endTurnState();
    startNextTurn();
}

void referee_endTurnState() {
    std::lock_guard<std::mutex> world(worldMut);
    const World &w = ref.world;
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &ball = sv.players[p].balls[b];
            const Ball &mine = w.players[p].balls[b];
            ball.health = mine.health;
            ball.alive = ball.health != 0;
            ball.x = mine.x;
            ball.y = mine.y;
        }
    ref.turnLive = 0;
}

int referee_sync(ClientSlot *slot) {
    if (!ref.active || ref.mode == 0) return 0;
    const int player = slot->player;
    if (player < 0 || player >= GAME_PLAYERS) return 1;
    if (ref.syncOwed[player]) {
        // The turn it ends has ended already, from the replay.
        ref.syncOwed[player] = 0;
        return 1;
    }
    relayJob();
    std::unique_lock<std::mutex> world(worldMut);
    if (player != svGame.turn || !ref.turnLive) return 1;
    static RecordSync s;  // svRun.mut held
    if (record_parseSync((const char *const *)slot->argv, slot->argc, &s)) return 1;
    // A SYNC before the replay saw the turn end: the turn ends here all the
    // same (its player stops playing it), from the server's state.
    const World &w = ref.world;
    int wrong = 0;
    for (int p = 0; p < GAME_PLAYERS && !wrong; p++)
        for (int b = 0; b < GAME_BALLS && !wrong; b++) {
            const Ball &mine = w.players[p].balls[b];
            char field[48], a[48], r[48];
            if (s.health[p][b] != mine.health) {
                misc_format(field, "ball %d.%d health", p, b);
                misc_format(a, "%d", s.health[p][b]);
                misc_format(r, "%d", mine.health);
            } else if (record_floatBits(s.x[p][b]) != record_floatBits(mine.x) &&
                       !withinRounding(record_floatBits(s.x[p][b]), record_floatBits(mine.x))) {
                misc_format(field, "ball %d.%d x", p, b);
                misc_format(a, "%.9g", (double)s.x[p][b]);
                misc_format(r, "%.9g", (double)mine.x);
            } else if (record_floatBits(s.y[p][b]) != record_floatBits(mine.y) &&
                       !withinRounding(record_floatBits(s.y[p][b]), record_floatBits(mine.y))) {
                misc_format(field, "ball %d.%d y", p, b);
                misc_format(a, "%.9g", (double)s.y[p][b]);
                misc_format(r, "%.9g", (double)mine.y);
            } else {
                continue;
            }
            wrong = 1;
            logOffence(player, -1, field, a, r);
        }
    world.unlock();
    if (wrong) {
        ref.counts.replaced++;
        ref.offences[player]++;
    }
    referee_endTurnState();
    if (wrong && offence(player)) return 1;
    startNextTurn();
    return 1;
}

RefereeCounts referee_counts() { return ref.counts; }
