#include "bot/bot_plan.h"

#include <algorithm>
#include <type_traits>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "bot/bot_world.h"
#include "game/broadphase.h"
#include "game/game.h"
#include "map/map.h"
#include "record/program_world.h"

// Gives -1 for null or unknown text, which bot_parseArgs answers with the usage message.
int bot_parseLevel(const char *text) {
    if (!text) return -1;
    if (!std::strcmp(text, "easy")) return BOT_EASY;
    if (!std::strcmp(text, "normal")) return BOT_NORMAL;
    if (!std::strcmp(text, "hard")) return BOT_HARD;
    if (!std::strcmp(text, "still")) return BOT_STILL;
    return -1;
}

// An unknown level is named normal, in step with levelSpec, which also falls back to normal.
const char *bot_levelName(int level) {
    switch (level) {
    case BOT_STILL: return "still";
    case BOT_EASY: return "easy";
    case BOT_HARD: return "hard";
    default: return "normal";
    }
}

namespace {

// Small deterministic generator (splitmix64): the same seed gives the same
// plans on every machine.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed) {}
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included: range(-2, 2) takes a remainder of 0 to 4 and adds -2. hi must not be
    // below lo.
    int range(int lo, int hi) { return lo + (int)(next() % (uint64_t)(hi - lo + 1)); }
    // chance(85) is true for remainders 0 to 84.
    bool chance(int percent) { return (int)(next() % 100) < percent; }
};

// The search effort of a level. In game type 4 bot_plan tries ten times the candidates and eight
// times the refine steps given here.
struct LevelSpec {
    int candidates;  // random plans tried
    int refineBest;  // best plans refined by local search
    int refineSteps; // tries per refined plan
    int scanStep;    // frames between two fire moments tried
    int fuses[4];    // fuse seconds tried for thrown weapons with a fuse
    int fuseCount;
    double capMs;    // planning time never exceeds this
};

const LevelSpec &levelSpec(int level) {
    static const LevelSpec easy = {40, 0, 0, 6, {3}, 1, 1500};
    static const LevelSpec normal = {150, 2, 10, 3, {2, 3}, 2, 3000};
    static const LevelSpec hard = {400, 6, 40, 3, {2, 3, 4}, 3, 6000};
    if (level == BOT_EASY) return easy;
    if (level == BOT_HARD) return hard;
    return normal;
}

// Where the frames of a plan are.
enum Phase { AIM, JUMP, JUMPWAIT, SHOOT, ROPEFLY, SWING, FLY, IDLE };

// Where a plan stands between two frames. count starts over with each phase; move counts the
// swings let go so far, the scripted ones first and then those of the chain.
struct PolicyState {
    int phase = AIM;
    int count = 0;
    int move = 0;
};

Ball &ownBall(World &world) { return world.players[world.turn].balls[world.turnBall]; }

int fireAllowed(const World &world) {
    return game_mayFire(world);
}

// Keeps out within its 8 bytes, terminator included. out must already hold a terminated string.
void append(char *out, const char *s) { std::strncat(out, s, 7 - std::strlen(out)); }

// One hooked frame of a chain of swings.
void chainKeys(World &world, const BotPlan &plan, PolicyState &ps, char *out) {
    const Ball &b = ownBall(world);
    int c = ps.count++;
    bool done = ps.move - plan.moves >= plan.chainMax || (plan.chain > 0 ? b.x >= plan.chainStop : b.x <= plan.chainStop) ||
                (world.gametype != GAMETYPE_ROPERACE && world.drop == 0);
    if (done) return;
    float along = b.vx * plan.chain;
    float speed = std::sqrt(b.vx * b.vx + b.vy * b.vy);
    if (c >= plan.chainHold && along > 0 && speed >= plan.chainSpeed) {
        float rise = std::atan2(b.vy, along) * 57.29578f;
        if (rise >= -5 && rise <= plan.chainAngle) {
            append(out, "S");
            ps.move++;
            ps.phase = FLY;
            ps.count = 0;
            return;
        }
    }
    // Pump: push the way the ball swings.
    append(out, b.vx > 0 ? "R" : "L");
}

// The keys of the next frame of `plan`, advancing the policy.
void policyKeys(World &world, const BotPlan &plan, PolicyState &ps, int frame, char out[8]) {
    out[0] = 0;
    const char *sideKey = plan.side ? "R" : "L";
    switch (ps.phase) {
    case AIM: {
        append(out, sideKey);
        int steps = plan.aim < 0 ? -plan.aim : plan.aim;
        if (ps.count < steps) append(out, plan.aim > 0 ? "U" : "D");
        ps.count++;
        if (ps.count >= std::max(1, steps)) {
            ps.phase = plan.moves == 0 ? IDLE : plan.jump ? JUMP : SHOOT;
            ps.count = 0;
        }
        break;
    }
    case JUMP:
        append(out, plan.jump == 1 ? "L" : "R");
        append(out, "E");
        ps.phase = JUMPWAIT;
        ps.count = 0;
        break;
    case JUMPWAIT:
        if (ps.count == 0 && world.roperep == 0) append(out, sideKey);
        if (++ps.count >= plan.jumpWait) ps.phase = SHOOT;
        break;
    case SHOOT:
        append(out, "S");
        ps.phase = ROPEFLY;
        ps.count = 0;
        break;
    case ROPEFLY:
        if (world.hooked) {
            ps.phase = SWING;
            ps.count = 0;
            policyKeys(world, plan, ps, frame, out);
            return;
        }
        if (!world.rope && ps.count > 0) ps.phase = IDLE;
        ps.count++;
        break;
    case SWING: {
        if (!world.hooked) {
            ps.phase = IDLE;
            break;
        }
        if (plan.chain && ps.move >= plan.moves) {
            chainKeys(world, plan, ps, out);
            break;
        }
        const BotMove &m = plan.mv[ps.move];
        int c = ps.count++;
        if (c >= m.hold && m.release) {
            append(out, "S");
            ps.move++;
            ps.phase = ps.move < plan.moves || plan.chain ? FLY : IDLE;
            ps.count = 0;
            break;
        }
        if (m.length > 0 && c < m.length) append(out, "U");
        if (m.length < 0 && c < -m.length) append(out, "D");
        if (c < m.pushFrames) {
            int dir = m.push;
            if (dir == 0) dir = ownBall(world).vx > 0 ? 1 : -1;
            append(out, dir < 0 ? "L" : "R");
        }
        break;
    }
    case FLY:
        if (++ps.count >= (ps.move < plan.moves ? plan.mv[ps.move].wait : plan.chainWait)) {
            append(out, "S");
            ps.phase = ROPEFLY;
            ps.count = 0;
        }
        break;
    default: break;
    }
    if (frame == plan.fireFrame && fireAllowed(world)) {
        char digit[2] = {(char)('0' + plan.fuse), 0};
        append(out, digit);
        append(out, "E");
    }
    if (!out[0]) append(out, ".");
}

// What a turn is measured against: the world when it began.
struct StartInfo {
    int me;
    int health[GAME_PLAYERS][GAME_BALLS];
    int inPlay[GAME_PLAYERS][GAME_BALLS];
};

StartInfo startInfo(const World &world) {
    StartInfo s;
    s.me = world.turn;
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            const Ball &ball = world.players[p].balls[b];
            s.inPlay[p][b] = world.players[p].used && world.players[p].inGame && ball.alive && ball.health > 0;
            s.health[p][b] = ball.health;
        }
    return s;
}

float finishDistance(const World &world, float x, float y) {
    if (!world.map) return 0;
    float dx = 0, dy = 0;
    if (x < world.map->areaLeft) dx = world.map->areaLeft - x;
    if (x > world.map->areaRight) dx = x - world.map->areaRight;
    if (y < world.map->areaBottom) dy = world.map->areaBottom - y;
    if (y > world.map->areaTop) dy = y - world.map->areaTop;
    return std::sqrt(dx * dx + dy * dy);
}

// Health lost and balls out, own team and others, compared with the start.
void tally(const World &world, const StartInfo &s, BotOutcome *o, double weight, double *score) {
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            if (!s.inPlay[p][b]) continue;
            const Ball &ball = world.players[p].balls[b];
            int h = ball.y < 0 ? 0 : ball.health;
            int lost = s.health[p][b] - h;
            int out = h <= 0;
            if (p == s.me) {
                *score -= weight * (1.3 * lost + (out ? 120 : 0));
                if (o) {
                    o->damageTaken += lost;
                    o->lost += out;
                }
            } else {
                *score += weight * (lost + (out ? 40 : 0));
                if (o) {
                    o->damageDealt += lost;
                    o->killed += out;
                }
            }
        }
}

// How far the own ball must end from where it began for the turn to count
// as a move (a resting ball on the rope sways a little).
const float MOVED = 6.0f;

// Distance from (x, y) to the nearest ball of another team that was in play
// when the turn began and still is; 1e9 when there is none.
float nearestEnemy(const World &world, const StartInfo &s, float x, float y) {
    float best = 1e9f;
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            const Ball &ball = world.players[p].balls[b];
            if (p == s.me || !s.inPlay[p][b] || ball.y < 0 || ball.health <= 0) continue;
            float dx = ball.x - x, dy = ball.y - y;
            best = std::min(best, std::sqrt(dx * dx + dy * dy));
        }
    return best;
}

// The balls' fate once the next turn starts them from rest: who falls into
// the water within the next second and a half. Changes the world.
void settle(World &world, const StartInfo &s, double *score) {
    int had[GAME_PLAYERS][GAME_BALLS];
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) had[p][b] = world.players[p].balls[b].health;
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &ball = world.players[p].balls[b];
            ball.vx = ball.vy = 0;
            ball.hurtTime = 0;
        }
    world.rope = world.hooked = 0;
    world.roperep = 1;
    world.preparetoend = 1;
    for (int w = 0; w < GAME_WEAPONS; w++) world.weap[w].active = 0;
    int scratch = GAME_MAX_FRAMES - 1;
    misc_copy(world.keys[scratch], ".");
    GameEvents events;
    for (int f = 0; f < 75; f++) {
        doFrame(world, scratch, events);
        game_clearEvents(events);
    }
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            if (!s.inPlay[p][b]) continue;
            const Ball &ball = world.players[p].balls[b];
            if (had[p][b] <= 0 || (ball.y >= 0 && ball.health > 0)) continue;
            // Out in the next turn. Losing the own ball in RopeRace loses the game.
            if (p == s.me)
                *score -= world.gametype == GAMETYPE_ROPERACE ? 50000 : 0.9 * (120 + 1.3 * had[p][b]);
            else
                *score += 0.7 * (40 + had[p][b]);
        }
}

// The time per frame of the last turn planned: the pace to go by until this
// turn's own runs tell theirs (the number of balls, the map, the machine's
// load all change it).
double lastFrameMs = 0.05;

struct Runner {
    World &world;  // the world the runs step: the bot's own, or a worker's copy
    const LevelSpec &spec;
    StartInfo start;
    BotWorld w0;
    double deadline; // ms on the steady clock: the cap
    double capMs;
    bool timeUp = false;
    bool searching = false; // runs may be cut short, scoring as failed
    // This runner's pace in this turn: what it has simulated, and how long
    // that took.
    long long framesDone = 0;
    double msDone = 0;
    double runSince = -1; // start of the run in hand, whose time is not yet in msDone

    Runner(World &w, const LevelSpec &s, const StartInfo &st, const BotWorld &start0, double dl, double cap)
        : world(w), spec(s), start(st), w0(start0), deadline(dl), capMs(cap) {}
    // The same search on another world (a worker's).
    Runner(const Runner &o, World &w)
        : world(w), spec(o.spec), start(o.start), w0(o.w0), deadline(o.deadline), capMs(o.capMs), timeUp(o.timeUp),
          searching(o.searching), framesDone(o.framesDone), msDone(o.msDone) {}

    static double nowMs() {
        using namespace std::chrono;
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    }

    // Whether `runs` whole turns, at this process's own pace of frames (on
    // any map, any machine), still end within the cap.
    bool timeFor(int runs) {
        const double now = nowMs();
        const double ms = msDone + (runSince >= 0 ? now - runSince : 0);
        const double frameMs = framesDone >= 32 ? ms / (double)framesDone : lastFrameMs;
        const int turn = std::min(GAME_MAX_FRAMES, world.timelimit * 50 + 800) + 75;
        return now + 1.5 * runs * turn * frameMs + 0.02 * capMs <= deadline;
    }

    // The search stops in time for the chosen plan to be played in full
    // within the cap.
    bool pastDeadline() {
        if (!timeUp && !timeFor(1)) timeUp = true;
        return timeUp;
    }

    // Value of firing now and letting the weapon finish, from the current
    // frame; the world and policy come back as they were.
    double fireValue(const BotPlan &plan, const PolicyState &ps, int frame, int fuse) {
        std::unique_ptr<World> here(new World(world));
        BotPlan p = plan;
        p.fireFrame = frame;
        p.fuse = fuse;
        PolicyState st = ps;
        double value = 0;
        int f = frame;
        for (int i = 0; i < 330; i++, f++) {
            char keys[8];
            policyKeys(world, p, st, f, keys);
            framesDone++;
            if (botturn_frame(world, keys)) break;
            bool busy = world.dropType == WEAPON_HAMSTERS && world.escape > 0 && world.escape <= 51;
            for (int s = 0; s < GAME_WEAPONS; s++) busy = busy || world.weap[s].active;
            if (i > 2 && !busy) break;
        }
        tally(world, start, nullptr, 1.0, &value);
        world = *here;
        return value;
    }

    // Runs the plan from the turn start to the end of the turn. With scan,
    // also looks for the best moment to fire (into *bestFire/*bestFuse).
    BotOutcome run(const BotPlan &plan, std::vector<std::string> *keys, bool quick, bool scan, int *bestFire,
                   int *bestFuse, double *bestFireValue) {
        struct Clock {
            double &since, &ms;
            ~Clock() {
                ms += nowMs() - since;
                since = -1;
            }
        } clock{runSince = nowMs(), msDone};
        world = w0;
        botturn_begin(world);
        BotOutcome o;
        PolicyState ps;
        float minCrate = 1e9f, minFinish = 1e9f;
        const float startX = ownBall(world).x, startY = ownBall(world).y;
        const float enemyBefore = nearestEnemy(world, start, startX, startY);
        int crateAt = -1, firstAllowed = -1, scans = 0;
        float lastX[GAME_PLAYERS][GAME_BALLS] = {}, lastY[GAME_PLAYERS][GAME_BALLS] = {};
        const int gt = world.gametype;
        const bool fuseType = world.dropType == WEAPON_GRENADE || world.dropType == WEAPON_CLUSTER || world.dropType == WEAPON_BEE;
        if (keys) keys->clear();
        for (int frame = 0; frame < GAME_MAX_FRAMES; frame++) {
            if (scan && fireAllowed(world) && !timeUp) {
                if (firstAllowed < 0) firstAllowed = frame;
                if ((frame - firstAllowed) % spec.scanStep == 0 && scans < 60) {
                    scans++;
                    for (int i = 0; i < (fuseType ? spec.fuseCount : 1); i++) {
                        int fuse = fuseType ? spec.fuses[i] : 3;
                        double v = fireValue(plan, ps, frame, fuse);
                        if (v > *bestFireValue) {
                            *bestFireValue = v;
                            *bestFire = frame;
                            *bestFuse = fuse;
                        }
                    }
                    pastDeadline();
                }
            }
            // Out of time in the search: this plan counts as failed.
            if (searching && frame % 32 == 31 && pastDeadline()) return BotOutcome();
            char k[8];
            policyKeys(world, plan, ps, frame, k);
            if (fireAllowed(world)) o.armed = 1;
            if (frame == plan.fireFrame && std::strchr(k, 'E')) o.fired = 1;
            framesDone++;
            int over = botturn_frame(world, k);
            if (keys) keys->push_back(world.keys[frame]);
            o.frames = frame + 1;
            const Ball &me = ownBall(world);
            if (world.drop == 1) {
                float dx = me.x - world.dropPos[0], dy = me.y - world.dropPos[1];
                minCrate = std::min(minCrate, std::sqrt(dx * dx + dy * dy));
            } else if (crateAt < 0 && gt != GAMETYPE_ROPERACE) {
                crateAt = frame;
            }
            if (gt == GAMETYPE_ROPERACE) minFinish = std::min(minFinish, finishDistance(world, me.x, me.y));
            if (over) break;
            // A plan that has nothing left to do in a world that has come to
            // rest changes nothing more until the time runs out.
            // (Not on the rope: the time limit takes it away and the ball falls.)
            if (quick && ps.phase == IDLE && !world.rope && !world.hooked && frame % 25 == 24) {
                bool still = true;
                for (int p = 0; p < GAME_PLAYERS && still; p++)
                    for (int b = 0; b < GAME_BALLS && still; b++) {
                        const Ball &ball = world.players[p].balls[b];
                        if (!start.inPlay[p][b]) continue;
                        if (std::fabs(ball.x - lastX[p][b]) > 0.5f || std::fabs(ball.y - lastY[p][b]) > 0.5f)
                            still = false;
                        lastX[p][b] = ball.x;
                        lastY[p][b] = ball.y;
                    }
                for (int s = 0; s < GAME_WEAPONS; s++)
                    if (world.weap[s].active) still = false;
                if (still && (world.escape == 0 || world.escape >= 500) && !fireAllowed(world)) break;
            }
        }
        o.crate = crateAt >= 0;
        double score = 0;
        tally(world, start, &o, 1.0, &score);
        const Ball &me = ownBall(world);
        {
            float dx = me.x - startX, dy = me.y - startY;
            o.moved = dx * dx + dy * dy > MOVED * MOVED;
        }
        if (gt == GAMETYPE_ROPERACE) {
            o.finishDist = finishDistance(world, me.x, me.y);
            bool alive = me.y >= 0 && me.health > 0;
            if (!alive) score -= 50000;
            if (o.finishDist <= 0 && alive) score += 2000;
            score -= 2.0 * o.finishDist + 0.5 * minFinish;
        } else {
            // Taking the crate is worth something; a shot that hurts another
            // team is worth more than any move without one.
            if (o.crate) score += 5;
            if (o.fired && o.damageDealt > 0) score += 25;
            if (!o.crate) score += 20.0 * (1.0 - std::min(minCrate, 800.0f) / 800.0);
            if (gt == GAMETYPE_WXW && world.map) score += 3.0 * (world.map->targetCount - world.walls2go);
            if (gt == GAMETYPE_FLYVARLOP && world.flight) score += 5;
            // A turn that does nothing is the last choice: with no shot to
            // take, at least get nearer the crate (above) or an enemy.
            if (!o.fired) {
                if (!o.moved) score -= 4;
                if (enemyBefore < 1e8f) {
                    float closer = enemyBefore - nearestEnemy(world, start, me.x, me.y);
                    score += 6.0 * std::max(-1.0f, std::min(1.0f, closer / 400.0f));
                }
            }
        }
        settle(world, start, &score);
        o.score = score;
        return o;
    }

    // A plan and its score, firing at the best moment found if that is better.
    BotOutcome evaluate(BotPlan &plan) {
        plan.fireFrame = -1;
        int bestFire = -1, bestFuse = 3;
        double bestValue = 0.5;
        BotOutcome base = run(plan, nullptr, true, true, &bestFire, &bestFuse, &bestValue);
        if (bestFire < 0) return base;
        base.shot = 1;
        BotPlan withFire = plan;
        withFire.fireFrame = bestFire;
        withFire.fuse = bestFuse;
        BotOutcome fired = run(withFire, nullptr, true, false, nullptr, nullptr, nullptr);
        fired.shot = 1;
        if (fired.score > base.score) {
            plan = withFire;
            return fired;
        }
        return base;
    }
};

// Passed between processes as raw bytes, so it may hold no pointers, strings or vectors.
struct Scored {
    BotPlan plan;
    BotOutcome out;
    int tried;
};

// Runs job(runner, 0..n-1) and returns the results in index order. With
// more than one worker the jobs are shared out round robin among threads,
// each with its own copy of the world and of the runner; jobs a worker
// could not take (no thread could be started) run here.
template <class Job>
std::vector<Scored> shareOut(int n, int workers, Runner &r, Job job) {
    std::vector<Scored> out(n, Scored{BotPlan{}, BotOutcome{}, 0});
    if (workers > n) workers = n;
    if (workers <= 1) {
        for (int i = 0; i < n; i++) out[i] = job(r, i);
        return out;
    }
    std::vector<std::unique_ptr<World>> worlds;
    std::vector<std::unique_ptr<Runner>> runners;
    for (int w = 0; w < workers; w++) {
        worlds.emplace_back(new World(r.world));
        runners.emplace_back(new Runner(r, *worlds.back()));
    }
    std::vector<char> done(n, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; w++) {
        try {
            threads.emplace_back([&, w] {
                for (int i = w; i < n; i += workers) {
                    out[i] = job(*runners[w], i);
                    done[i] = 1;
                }
            });
        } catch (const std::system_error &) {
            break;
        }
    }
    for (std::thread &t : threads) t.join();
    for (int i = 0; i < n; i++)
        if (!done[i]) out[i] = job(r, i);
    r.pastDeadline();
    return out;
}

BotPlan randomPlan(Rng &r) {
    BotPlan p{};
    p.side = r.range(0, 1);
    p.aim = r.chance(85) ? r.range(4, 30) : r.range(-8, 3);
    p.jump = r.chance(30) ? r.range(1, 2) : 0;
    p.jumpWait = r.range(3, 25);
    p.moves = r.chance(40) ? 1 : r.chance(60) ? 2 : 3;
    for (int m = 0; m < BOT_MOVES; m++) {
        BotMove &mv = p.mv[m];
        mv.push = r.range(-1, 1);
        mv.pushFrames = r.range(0, 90);
        mv.length = r.chance(50) ? 0 : r.range(-25, 35);
        mv.hold = r.range(8, 160);
        mv.wait = r.range(1, 30);
        mv.release = m < p.moves - 1 ? 1 : (int)r.chance(50);
    }
    p.fireFrame = -1;
    p.fuse = 3;
    p.chain = 0;
    int chainChance = world.gametype == GAMETYPE_ROPERACE ? 80 : 45;
    if (r.chance(chainChance)) {
        const Ball &b = ownBall(world);
        float tx = world.gametype == GAMETYPE_ROPERACE && world.map ? 0.5f * (world.map->areaLeft + world.map->areaRight)
                                                       : (float)world.dropPos[0];
        p.chain = r.chance(85) ? (tx >= b.x ? 1 : -1) : (r.chance(50) ? 1 : -1);
        p.moves = 1;
        p.mv[0].release = 1;
        p.chainHold = r.range(5, 60);
        p.chainAngle = r.range(10, 70);
        p.chainSpeed = r.range(50, 450);
        p.chainWait = r.range(1, 20);
        p.chainMax = r.range(1, 16);
        if (world.gametype == GAMETYPE_ROPERACE && world.map) {
            // Stop anywhere on the way: hanging above land there, the ball
            // comes down on it when the time is up.
            int lo = (int)b.x + 100, hi = world.map->areaRight;
            if (p.chain < 0) {
                lo = world.map->areaLeft;
                hi = (int)b.x - 100;
            }
            if (hi < lo) std::swap(lo, hi);
            p.chainStop = r.range(lo, hi);
        } else {
            p.chainStop = p.chain > 0 ? 1000000 : -1000000;
        }
    }
    return p;
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

BotPlan mutate(const BotPlan &base, Rng &r) {
    BotPlan p = base;
    // A plan without a rope has nothing to tune: try a real one instead.
    if (p.moves == 0) return randomPlan(r);
    int changes = r.range(1, 2);
    for (int c = 0; c < changes; c++) {
        int m = r.range(0, p.moves - 1);
        BotMove &mv = p.mv[m];
        if (p.chain && r.chance(50)) {
            switch (r.range(0, 5)) {
            case 0: p.chainHold = clampi(p.chainHold + r.range(-5, 5), 0, 120); break;
            case 1: p.chainAngle = clampi(p.chainAngle + r.range(-6, 6), 0, 85); break;
            case 2: p.chainSpeed = clampi(p.chainSpeed + r.range(-40, 40), 0, 800); break;
            case 3: p.chainWait = clampi(p.chainWait + r.range(-3, 3), 1, 40); break;
            case 4: p.chainMax = clampi(p.chainMax + r.range(-2, 2), 1, 30); break;
            default: if (world.gametype == GAMETYPE_ROPERACE) p.chainStop += r.range(-60, 60); break;
            }
            continue;
        }
        switch (r.range(0, 6)) {
        case 0: p.aim = clampi(p.aim + r.range(-2, 2), -10, 30); break;
        case 1: mv.hold = clampi(mv.hold + r.range(-6, 6), 1, 250); break;
        case 2: mv.pushFrames = clampi(mv.pushFrames + r.range(-8, 8), 0, 200); break;
        case 3: mv.length = clampi(mv.length + r.range(-5, 5), -60, 60); break;
        case 4: mv.wait = clampi(mv.wait + r.range(-4, 4), 1, 60); break;
        case 5: p.jumpWait = clampi(p.jumpWait + r.range(-3, 3), 1, 40); break;
        default: mv.hold = clampi(mv.hold + r.range(-2, 2), 1, 250); break;
        }
    }
    return p;
}

} // namespace

std::string bot_describe(const BotPlan &p) {
    // An aim of 10 is shown as 30.
    std::string s = std::string("look ") + (p.side ? "right" : "left") + " aim " + std::to_string(p.aim * 3);
    if (p.jump) s += p.jump == 1 ? " jump-left" : " jump-right";
    if (p.jump) s += " shoot after " + std::to_string(p.jumpWait);
    if (p.moves == 0) s += " | no rope";
    for (int m = 0; m < p.moves; m++) {
        const BotMove &mv = p.mv[m];
        s += " | ";
        if (m) s += "fly " + std::to_string(mv.wait) + " then ";
        s += "rope: ";
        s += mv.push < 0 ? "push-left " : mv.push > 0 ? "push-right " : "pump ";
        s += std::to_string(mv.pushFrames);
        if (mv.length) s += (mv.length > 0 ? ", climb " : ", let-out ") + std::to_string(std::abs(mv.length));
        s += mv.release ? ", let go after " : ", hang on after ";
        s += std::to_string(mv.hold);
    }
    if (p.chain)
        s += std::string(" | chain ") + (p.chain > 0 ? "right" : "left") + ": hold " + std::to_string(p.chainHold) +
             ", let go rising <= " + std::to_string(p.chainAngle) + " deg at >= " + std::to_string(p.chainSpeed) +
             ", shoot after " + std::to_string(p.chainWait) + ", stop at x " + std::to_string(p.chainStop) +
             ", at most " + std::to_string(p.chainMax);
    if (p.fireFrame >= 0) s += " | fire at frame " + std::to_string(p.fireFrame) + " fuse " + std::to_string(p.fuse);
    return s;
}

BotChoice bot_plan(const BotPlannerConfig &cfg, int turnIndex) {
    const double t0 = Runner::nowMs();
    BotChoice choice;
    // The map's wall grid goes into the world every run starts from: built
    // in a run, it would be lost when the next one puts that world back.
    broad_prepare(world.broad, world.map);
    BotWorld w0;
    botworld_take(&w0);
    if (cfg.level == BOT_STILL) {
        BotPlan p{};
        p.moves = 0;
        p.fireFrame = -1;
        choice.plan = p;
        choice.outcome.score = 0;
        // Plays "." in every frame until the turn is over.
        botturn_begin(world);
        for (int f = 0; f < GAME_MAX_FRAMES; f++) {
            int over = botturn_frame(world, ".");
            choice.keys.push_back(world.keys[f]);
            if (over) break;
        }
        botworld_put(w0);
        choice.ms = Runner::nowMs() - t0;
        return choice;
    }
    const LevelSpec &spec = levelSpec(cfg.level);
    const double cap = cfg.budgetMs > 0 ? cfg.budgetMs : spec.capMs;
    Runner r(world, spec, startInfo(world), w0, t0 + cap, cap);
    r.searching = true;
    Rng rng(cfg.seed * 0x100000001B3ull + (uint64_t)turnIndex * 7919 + (uint64_t)cfg.level);

    // Every plan is drawn before any is tried, and each refinement has
    // draws of its own: the choice does not depend on how the work is shared.
    const int candidates = world.gametype == GAMETYPE_ROPERACE ? spec.candidates * 10 : spec.candidates;
    std::vector<BotPlan> plans;
    {
        // Doing nothing is always a candidate.
        BotPlan idle{};
        idle.moves = 0;
        idle.fireFrame = -1;
        idle.fuse = 3;
        plans.push_back(idle);
    }
    for (int i = 0; i < candidates; i++) plans.push_back(randomPlan(rng));
    // Once the time is up the plans not yet tried are left out (scoring as
    // failed): the best of those tried is played.
    std::vector<Scored> pool = shareOut((int)plans.size(), cfg.workers, r, [&](Runner &rr, int i) {
        Scored sc{plans[i], {}, 0};
        if (rr.pastDeadline()) return sc;
        sc.out = rr.evaluate(sc.plan);
        sc.tried = 1;
        return sc;
    });
    int tried = 0;
    for (const Scored &sc : pool) {
        tried += sc.tried;
        choice.reach |= sc.out.shot;
    }
    auto better = [](const Scored &a, const Scored &b) { return a.out.score > b.out.score; };
    std::stable_sort(pool.begin(), pool.end(), better);
    const int refine = std::min(spec.refineBest, (int)pool.size());
    const int steps = world.gametype == GAMETYPE_ROPERACE ? spec.refineSteps * 8 : spec.refineSteps;
    std::vector<Scored> refined = shareOut(refine, cfg.workers, r, [&](Runner &rr, int b) {
        Rng local(cfg.seed * 0x9E3779B1ull + (uint64_t)turnIndex * 104729 + (uint64_t)b * 31 + 17);
        Scored best = pool[b];
        best.tried = 0;
        for (int s = 0; s < steps && !rr.pastDeadline(); s++) {
            BotPlan p = mutate(best.plan, local);
            BotOutcome o = rr.evaluate(p);
            best.tried++;
            if (o.score > best.out.score) {
                best.plan = p;
                best.out = o;
            }
        }
        return best;
    });
    for (int b = 0; b < refine; b++) {
        tried += refined[b].tried;
        choice.reach |= refined[b].out.shot;
        pool[b] = refined[b];
    }
    std::stable_sort(pool.begin(), pool.end(), better);
    r.searching = false;
    // No plan finished in time (not even doing nothing): do nothing.
    if (pool[0].tried == 0 || pool[0].out.score <= BotOutcome().score) pool[0] = Scored{plans[0], BotOutcome(), 0};
    BotPlan chosen = pool[0].plan;
    if (cfg.level == BOT_EASY) {
        // An easy bot's hand shakes: its aim and timing are a little off,
        // though not so far that it throws its own ball away.
        const BotOutcome clean = pool[0].out;
        for (int attempt = 0; attempt < 4 && r.timeFor(2); attempt++) {
            BotPlan shaky = pool[0].plan;
            shaky.aim = clampi(shaky.aim + rng.range(-2, 2), -30, 30);
            for (int m = 0; m < shaky.moves; m++) shaky.mv[m].hold = std::max(1, shaky.mv[m].hold + rng.range(-4, 4));
            if (shaky.fireFrame >= 0) shaky.fireFrame += rng.range(-3, 3);
            BotOutcome o = r.run(shaky, nullptr, true, false, nullptr, nullptr, nullptr);
            if (o.lost <= clean.lost && o.damageTaken <= clean.damageTaken + 10 && o.fired >= clean.fired &&
                o.moved >= clean.moved) {
                chosen = shaky;
                break;
            }
        }
    }
    // The plan that is sent: run in full to the end of the turn.
    choice.plan = chosen;
    choice.outcome = r.run(chosen, &choice.keys, false, false, nullptr, nullptr, nullptr);
    choice.candidates = tried;
    if (r.framesDone >= 32) lastFrameMs = r.msDone / (double)r.framesDone;
    botworld_put(w0);
    choice.ms = Runner::nowMs() - t0;
    return choice;
}
