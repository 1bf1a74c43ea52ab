// The flow of a game on the server: the start (spawn places, health, the
// pause before the first turn, the first player), the order of turns and the
// ball that plays, wind and crate drops, the relay of the turn's seconds, the
// end of a turn on SYNC, the cow rule, the teams passed over while their
// dropped players may still rejoin, and the end of the game. Runs with the
// server lock held, on the serving thread of the message that triggers it,
// and on the time-out thread for the first turn of a game.
#include <cstdlib>

#include "console/console.h"
#include "record/record.h"
#include "server/referee.h"
#include "server/state.h"

int playing(int j) { return sv.players[j].used && sv.players[j].inGame; }

static void shuffle(int *values, int n) {
    for (int i = 0; i < n; i++) values[i] = -1;
    for (int i = 0; i < n; i++) {
        int a = server_random(n);
        while (values[a] != -1) a = (a + 1) % n;
        values[a] = i;
    }
}

int alive(int j) {
    for (int b = 0; b < sv.balls; b++)
        if (sv.players[j].balls[b].alive) return 1;
    return 0;
}

static long long teamHealth(int j) {
    long long sum = 0;
    for (int b = 0; b < sv.balls; b++) sum += sv.players[j].balls[b].health;
    return sum;
}

static void randomizeDrop(int *x, int *y, int *kind) {
    const Map *map = sv.map;
    long long w = (long long)map->areaRight - map->areaLeft + 1;
    long long h = (long long)map->areaTop - map->areaBottom + 1;
    if (w < 1 || w > 0x7fffffff) w = 1;
    if (h < 1 || h > 0x7fffffff) h = 1;
    // A map whose no-drop zones cover the whole area must not hang the server.
    for (int tries = 0; tries < 10000; tries++) {
        *x = (int)(map->areaLeft + 1 + server_random((int)w));
        *y = (int)(map->areaBottom + 1 + server_random((int)h));
        int inside = 0;
        for (int i = 0; i < map->elementCount && !inside; i++) {
            const MapElement &e = map->elements[i];
            if (e.kind == MAP_NODROP && e.x1 <= *x && *x <= e.x2 && e.y1 <= *y && *y <= e.y2) inside = 1;
        }
        if (!inside) break;
    }
    *kind = sv.gametype == 3 ? server_random(3) : server_random(6);
}

// Wind and the drop of the turn, then TURN and GO TURN.
static void beginTurn() {
    svGame.secondTime = server_ticks();
    int wind = server_random(201) - 100;
    int x = 0, y = 0, kind = 0;
    if (sv.gametype != 4) randomizeDrop(&x, &y, &kind);
    sendTurn(wind, x, y, kind);
}

// Deals the spawn points, sends GAME START and leaves the rest to the
// time-out thread once the start pause is over (startFirstTurn): nobody
// waits for the pause, and messages are handled meanwhile.
void startGame() {
    svGame.gameInProgress = 1;
    int n = sv.map->spawnCount;
    int *order = (int *)std::malloc(sizeof(int) * (size_t)(n > 0 ? n : 1));
    if (!order) {
        console_print("  server: Could not allocate memory");
        return;
    }
    if (n > 0) shuffle(order, n);
    for (int j = 0; j < GAME_PLAYERS; j++)
        for (int b = 0; b < GAME_BALLS; b++) sv.players[j].balls[b].alive = 0;
    int k = 0;
    for (int j = 0; j < sv.max_players; j++) {
        if (!playing(j)) continue;
        sv.players[j].skipTurn = 0;
        sv.players[j].nextBall = 255;
        for (int b = 0; b < sv.balls; b++) {
            Ball &ball = sv.players[j].balls[b];
            ball.alive = 1;
            ball.health = sv.health;
            if (n > 0) {
                const SpawnPoint &s = sv.map->spawns[order[k % n]];
                ball.x = (float)s.x;
                ball.y = (float)s.y;
            }
            k++;
        }
    }
    std::free(order);
    sendGameStart();
    svGame.startPending = 1;
    svGame.startAt = server_ticks() + startPauseMs;
    svRun.tickWake.notify_all();
}

// The end of the start pause: COORDS, STATE and the first turn.
void startFirstTurn() {
    svGame.startPending = 0;
    if (!svGame.gameInProgress) return;
    sendCoords();
    sendState(nullptr);
    for (int j = 0; j < GAME_PLAYERS; j++) svGame.cowTeams[j] = 0;
    for (int j = 0; j < sv.max_players; j++)
        if (playing(j)) svGame.cowTeams[j] = (long long)sv.balls * sv.health;
    int first = -1;
    for (int tries = 0; tries < 1000 && first < 0; tries++) {
        int j = server_random(GAME_PLAYERS);
        if (playing(j) && !sv.players[j].held) first = j;
    }
    for (int j = 0; j < GAME_PLAYERS && first < 0; j++)
        if (playing(j) && !sv.players[j].held) first = j;
    if (first < 0) {
        for (int j = GAME_PLAYERS - 1; j >= 0; j--)
            if (playing(j)) first = j;
        if (first >= 0) {
            // Every team's player dropped during the pause: wait for one.
            svGame.turn = first;
            svGame.turnWaiting = 1;
            return;
        }
        // Everybody left during the pause: the game is over before it began.
        startNextTurn();
        return;
    }
    svGame.turn = first;
    sv.players[first].nextBall = (unsigned char)(sv.players[first].nextBall + 1);
    svGame.turnBall = 0;
    svGame.secondPending = 0;
    beginTurn();
}

// Did the player whose turn just ended hurt the uniquely weakest of three or
// more teams, and no other team? Then COW, and he loses his next turn.
static int cow() {
    long long now[GAME_PLAYERS] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < sv.max_players; i++)
        if (playing(i) && sv.players[i].ready && alive(i)) now[i] = teamHealth(i);
    const long long *was = svGame.cowTeams;
    int n = 0, weakest = -1, tie = 0;
    for (int i = 0; i < sv.max_players; i++) {
        if (was[i] == 0) continue;
        n++;
        if (was[i] >= 1000) continue;
        if (weakest < 0 || was[i] < was[weakest]) {
            weakest = i;
            tie = 0;
        } else if (was[i] == was[weakest]) {
            tie = 1;
        }
    }
    int turn = svGame.turn;
    int result = 0;
    if (n > 2 && !tie && weakest >= 0 && weakest != turn && now[weakest] < was[weakest]) {
        int other = 0;
        for (int i = 0; i < sv.max_players; i++)
            if (i != weakest && i != turn && was[i] != 0 && now[i] < was[i]) other = 1;
        // A player who has left is not told anything and loses nothing.
        if (!other && sv.players[turn].used && sv.players[turn].client) {
            sendCow(turn);
            result = 1;
        }
    }
    for (int i = 0; i < GAME_PLAYERS; i++) svGame.cowTeams[i] = now[i];
    return result;
}

// The end of a turn (turnPlayed) or the wait for a held team: the end of the
// game, or COORDS and the next team's turn.
static void changeTurn(int turnPlayed) {
    int t = 0, a = 0;
    for (int j = 0; j < GAME_PLAYERS; j++)
        if (playing(j) && sv.players[j].ready) {
            t++;
            if (alive(j)) a++;
        }
    int winner = -1, finished = 0;
    if (sv.gametype == 4) {
        const Map *map = sv.map;
        for (int j = 0; j < GAME_PLAYERS; j++) {
            if (!sv.players[j].used) continue;
            for (int b = 0; b < GAME_BALLS; b++) {
                const Ball &ball = sv.players[j].balls[b];
                if (ball.alive && map->areaLeft <= ball.x && ball.x <= map->areaRight && map->areaBottom <= ball.y &&
                    ball.y <= map->areaTop) {
                    winner = j;
                    finished = 1;
                }
            }
        }
    }
    if (a < 2 || finished) {
        if (a == 0) winner = -1;
        if (a == 1)
            for (int j = 0; j < GAME_PLAYERS; j++)
                if (playing(j) && sv.players[j].ready && alive(j)) winner = j;
        for (int j = 0; j < GAME_PLAYERS; j++) sv.players[j].ready = 0;
        svGame.gameInProgress = 0;
        svGame.startPending = 0;
        svGame.turnWaiting = 0;
        sendState(nullptr);
        sendGameEnd(winner);
        // Teams still waiting for their players have nothing left to wait for.
        rejoin_releaseAll();
        return;
    }
    sendCoords();
    sendState(nullptr);
    if (turnPlayed && sv.gametype != 4) sv.players[svGame.turn].skipTurn = (unsigned char)cow();
    // Next player: the first living team after `turn`; a team marked by the
    // cow rule, or held for its dropped player, is passed over.
    int j = svGame.turn, found = -1;
    for (int steps = 0; steps < 3 * GAME_PLAYERS && found < 0; steps++) {
        j = (j + 1) % GAME_PLAYERS;
        if (!playing(j) || !alive(j) || sv.players[j].held) continue;
        if (sv.players[j].skipTurn) {
            sv.players[j].skipTurn = 0;
            continue;
        }
        found = j;
    }
    if (found < 0) {
        console_print("  server: every team's player has lost the connection; waiting for a rejoin.");
        svGame.turnWaiting = 1;
        return;
    }
    svGame.turn = j;
    // Next ball of that team, passing over dead ones.
    ServerPlayer &p = sv.players[j];
    p.nextBall = (unsigned char)(p.nextBall + 1);
    if (p.nextBall > sv.balls) p.nextBall = 0;
    for (int steps = 0; steps <= 2 * GAME_BALLS; steps++) {
        if (p.nextBall == sv.balls) p.nextBall = 0;
        if (p.balls[p.nextBall].alive) break;
        p.nextBall = (unsigned char)(p.nextBall + 1);
    }
    svGame.turnBall = p.nextBall;
    svGame.secondPending = 0;
    beginTurn();
}

void startNextTurn() { changeTurn(1); }

void resumeTurns() {
    if (!svGame.turnWaiting || !svGame.gameInProgress) return;
    svGame.turnWaiting = 0;
    // No turn was played while everybody was away: nobody earned a cow.
    changeTurn(0);
}

// SECOND: second index, 50 key lines, the snapshot. Relayed unchanged when
// it comes from the turn's player and is the one expected next.
void handleSecond(ClientSlot *slot) {
    if (!svGame.gameInProgress || svGame.startPending || svGame.turnWaiting) return;
    int n = -1;
    if (net_readInt(slot->argv[1], &n)) return;
    // No turn lasts more than 80 seconds.
    if (n < 0 || n >= GAME_MAX_SECONDS) return;
    if (slot->player != svGame.turn || n != svGame.secondPending) return;
    svGame.secondTime = server_ticks();
    // A refereed second is counted as it is relayed (referee_replay).
    if (referee_second(slot) != REFEREE_RELAY) return;
    sendSecond(slot);
    svGame.secondPending++;
}

// SYNC: for player 0..5, ball 0..3: health, x bits, y bits. Ends the turn.
void handleSync(ClientSlot *slot) {
    if (!svGame.gameInProgress || svGame.startPending || svGame.turnWaiting) return;
    if (referee_sync(slot)) return;
    if (slot->player != svGame.turn && !svRun.practice) return;
    RecordSync s;
    if (record_parseSync((const char *const *)slot->argv, slot->argc, &s)) {
        console_print("  server: bad SYNC from %s^0 ignored.", sv.players[slot->player].name);
        return;
    }
    for (int p = 0; p < GAME_PLAYERS; p++)
        for (int b = 0; b < GAME_BALLS; b++) {
            Ball &ball = sv.players[p].balls[b];
            ball.health = s.health[p][b];
            ball.alive = ball.health != 0;
            ball.x = s.x[p][b];
            ball.y = s.y[p][b];
        }
    startNextTurn();
}
