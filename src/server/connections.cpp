// The server's connections: taking a new one into a free slot, the serving
// thread of each slot (it waits in poll for the next message and handles it
// with the lock held), disconnection from any thread, the drop of clients
// whose sends failed, the reaping of threads that have left, and the
// time-out thread (join and turn time-outs, the first turn after the start
// pause).
//
// Threads and the lock: a serving thread receives outside the lock and
// handles one message with it held, so messages are handled one at a time
// across all clients. A connection is ended from another thread by marking
// its slot closing and shutting its socket down, which wakes the serving
// thread's wait; the thread then leaves and wakes the accept loop, which
// joins it and frees the slot (nobody ever joins a thread while holding the
// lock).
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/timescale.h"
#include "console/console.h"
#include "server/referee.h"
#include "server/server.h"
#include "server/state.h"

// Whether the slot is the hosted game's host (see server_hostPort). The
// menus' client learns its port when its connect returns, maybe after the
// accept, so a connection is asked again until it ends.
static int isHost(ClientSlot *slot) {
    if (svRun.dedicated) return 0;
    if (slot->host || !server_hostPort) return slot->host;
    int port = server_hostPort();
    const char *colon = std::strrchr(slot->address, ':');
    if (port > 0 && colon && std::atoi(colon + 1) == port && std::strcmp(slot->peerHost, "127.0.0.1") == 0)
        slot->host = 1;
    return slot->host;
}

// Ends the slot's connection and releases its player record; the socket is
// shut down here and closed once the serving thread has left. With the lock held.
void disconnectClient2(ClientSlot *slot) {
    if (!slot->used || slot->closing) return;
    slot->closing = 1;
    net_shutdown(slot->fd);
    if (isHost(slot)) server_hostLeft(slot);
    int p = slot->player;
    if (slot->state == 2 && p >= 0 && p < GAME_PLAYERS && sv.players[p].used && sv.players[p].client == slot) {
        if (svRun.practice) {
            // The one practice client owns every record.
            for (int i = 0; i < GAME_PLAYERS; i++)
                if (sv.players[i].used && sv.players[i].client == slot) {
                    std::memset(&sv.players[i], 0, sizeof sv.players[i]);
                    sv.count_players--;
                }
        } else if (!rejoin_hold(slot)) {
            console_print("  server: %s^0 (%s^0) disconnected", sv.players[p].name, colors[p]);
            sendDisconnected(slot);
            std::memset(&sv.players[p], 0, sizeof sv.players[p]);
            sv.count_players--;
            // During the start pause nobody has the turn yet.
            if (!svGame.gameInProgress)
                sendState(nullptr);
            else if (p == svGame.turn && !svGame.startPending)
                startNextTurn();
        }
        saveStatusFile();
    }
    svRun.slotsToReap++;
    server_wake();
}

// The same from another thread than the slot's own: its serving thread is
// waiting for a message (woken by the shutdown) or for the lock.
void disconnectClient(ClientSlot *slot) { disconnectClient2(slot); }

// Disconnects the clients whose sends failed; their departure may make more
// sends fail, hence the loop.
void processDrops() {
    while (sv.dropsPending) {
        sv.dropsPending = 0;
        for (int i = 0; i < sv.max_clients; i++) {
            ClientSlot *c = &sv.clients[i];
            if (c->used && c->dropPending && !c->closing) {
                c->lost = 1;
                disconnectClient(c);
            }
        }
    }
}

static void freeSlot(ClientSlot *c) {
    std::memset(c, 0, sizeof *c);
    c->fd = -1;
    size_t i = (size_t)(c - sv.clients);
    if (i < sv.backlog.size()) {
        sv.backlog[i].clear();
        sv.backlog[i].shrink_to_fit();
    }
}

static long long realMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int queueSend(ClientSlot *slot, const char *data, int len) {
    size_t i = (size_t)(slot - sv.clients);
    if (i >= sv.backlog.size()) return net_send(slot->fd, data, len, sendTimeoutMs);
    std::string &backlog = sv.backlog[i];
    if (backlog.empty()) {
        int n = net_sendNow(slot->fd, data, len);
        if (n < 0) return 1;
        if (n == len) return 0;
        data += n;
        len -= n;
        sv.backlogSince[i] = realMs();
        // The time-out thread sends the rest as the socket takes it.
        svRun.tickWake.notify_all();
    }
    if (backlog.size() + (size_t)len > sendBacklogMax) return 1;
    backlog.append(data, (size_t)len);
    return 0;
}

// Sends on what waits in the backlogs; a backlog that has not emptied in
// sendTimeoutMs drops its client. Returns whether any still waits. Lock held.
static int flushBacklogs() {
    int waiting = 0;
    long long now = realMs();
    for (size_t i = 0; i < sv.backlog.size() && (int)i < sv.max_clients; i++) {
        std::string &backlog = sv.backlog[i];
        if (backlog.empty()) continue;
        ClientSlot *c = &sv.clients[i];
        if (!c->used || c->closing || c->dropPending) {
            backlog.clear();
            continue;
        }
        int n = net_sendNow(c->fd, backlog.data(), (int)backlog.size());
        if (n > 0) backlog.erase(0, (size_t)n);
        if (backlog.empty()) continue;
        if (n < 0 || now - sv.backlogSince[i] > sendTimeoutMs) {
            console_print("  server: %s has not read what it was sent for %d s: dropped.", c->address,
                          sendTimeoutMs / 1000);
            backlog.clear();
            c->dropPending = 1;
            sv.dropsPending = 1;
            net_shutdown(c->fd);
            continue;
        }
        waiting = 1;
    }
    processDrops();
    return waiting;
}

// Joins the serving threads that have left and frees their slots. Accept
// loop only, without the lock.
void reap() {
    if (svRun.slotsToReap.load() == 0) return;
    for (int i = 0; i < sv.max_clients; i++) {
        ClientSlot *c = &sv.clients[i];
        int ready;
        {
            std::lock_guard<std::mutex> lock(svRun.mut);
            ready = c->used && c->closing && c->threadDone;
        }
        if (!ready) continue;
        // The thread has left its loop; nothing else touches a closing slot.
        if (sv.threads[i].joinable()) sv.threads[i].join();
        std::lock_guard<std::mutex> lock(svRun.mut);
        guard_noteRepeated(&svRun.closeLog, "  server: connection from %s closed.", c->address);
        net_close(c->fd);
        freeSlot(c);
        svRun.slotsToReap--;
    }
}

void serveClient(ClientSlot *slot) {
    std::unique_lock<std::mutex> lock(svRun.mut, std::defer_lock);
    uint32_t begunAt = 0;
    int begun = 0;
    for (;;) {
        int done = 0;
        int r = net_readerNext(&slot->rd, &done);
        if (r == NET_OK && !done) {
            if (slot->rd.pos > 0 && !begun) {
                begun = 1;
                begunAt = server_ticks();
                lock.lock();
                slot->begun = 1;
                lock.unlock();
            }
            // Silence between messages is fine; a message must be whole
            // within its time, however its bytes trickle in.
            int wait = -1;
            if (begun) {
                int32_t left = (int32_t)(partialTimeoutMs - (server_ticks() - begunAt));
                int32_t factor = timescale_factor();
                wait = left > 0 ? (left + factor - 1) / factor : 0;
            }
            r = wait == 0 ? NET_TIMEOUT : net_fill(slot->fd, &slot->rd, wait);
            if (r == NET_OK || (r == NET_TIMEOUT && (!begun || server_ticks() - begunAt < partialTimeoutMs)))
                continue;
        }
        lock.lock();
        slot->argv = slot->rd.argv;
        slot->argc = slot->rd.argc;
        if (slot->closing) break;
        if (r != NET_OK) {
            if (r == NET_TIMEOUT)
                console_print("  server: %s did not finish a message within %u s.", slot->address,
                              (unsigned)(partialTimeoutMs / 1000));
            // Broken framing is the client's doing, not the network's.
            slot->lost = r == NET_CLOSED || r == NET_TIMEOUT;
            disconnectClient2(slot);
            processDrops();
            break;
        }
        begun = 0;
        slot->begun = 0;
        processPacket(slot);
        processDrops();
        referee_replay(slot, lock);
        processDrops();
        if (slot->closing) break;
        lock.unlock();
    }
    // Still under the lock: the accept loop sees the flag only after we left.
    slot->threadDone = 1;
    lock.unlock();
    server_wake();
}

// Unjoined connections from one host, or from one network. Lock held.
static int pendingWhere(const char *host, const char *network) {
    int n = 0;
    for (int i = 0; i < sv.max_clients; i++) {
        const ClientSlot &c = sv.clients[i];
        if (!c.used || c.closing || c.state == 2) continue;
        if ((host && std::strcmp(c.peerHost, host) == 0) || (network && std::strcmp(c.peerNet, network) == 0)) n++;
    }
    return n;
}

// What an unjoined connection has done: 0 nothing yet, 1 greeted or
// sending its first message, 2 in the middle of its JOIN (never closed to
// make room); joined or closing ones are not counted (-1).
static int progressOf(const ClientSlot &c) {
    if (!c.used || c.closing || c.state == 2) return -1;
    if (c.state == 1 && c.begun) return 2;
    return c.state == 1 || c.begun ? 1 : 0;
}

// The unjoined connection that gives way to a newcomer, among those of
// `host` or `network` when given (the newcomer's own, at their limit), else
// among all: the one that has done least, then the one whose network holds
// the most unjoined connections, then the oldest. -1 when every candidate is
// in the middle of a JOIN or greeted within the last second. Lock held.
static int victimFor(const char *host, const char *network) {
    uint32_t now = server_ticks();
    int victim = -1, victimProgress = 0, victimCrowd = 0;
    for (int i = 0; i < sv.max_clients; i++) {
        const ClientSlot &c = sv.clients[i];
        int progress = progressOf(c);
        if (progress < 0 || progress == 2) continue;
        // One that has answered the greeting is given its second to send
        // its JOIN before anybody may take its place.
        if (progress == 1 && (int32_t)(now - c.connectTime) <= (int32_t)greetedKeepMs) continue;
        if (host && std::strcmp(c.peerHost, host) != 0) continue;
        if (network && std::strcmp(c.peerNet, network) != 0) continue;
        int crowd = host || network ? 0 : pendingWhere(nullptr, c.peerNet);
        int better = victim < 0 || progress < victimProgress ||
                     (progress == victimProgress &&
                      (crowd > victimCrowd ||
                       (crowd == victimCrowd && (int32_t)(c.connectTime - sv.clients[victim].connectTime) < 0)));
        if (better) {
            victim = i;
            victimProgress = progress;
            victimCrowd = crowd;
        }
    }
    return victim;
}

// Closes the victim's connection and frees its slot for the newcomer from
// `address`. Returns the slot, or -1. Accept loop, lock held (it is let go
// while the connection's thread is joined).
static int makeRoom(std::unique_lock<std::mutex> &lock, int victim, const char *address) {
    ClientSlot *c = &sv.clients[victim];
    uint32_t age = server_ticks() - c->connectTime;
    guard_noteRepeated(&svRun.roomLog, "  server: connection from %s had not joined after %u ms: closed to make room for %s.",
                       c->address, (unsigned)age, address);
    disconnectClient(c);
    lock.unlock();
    // Woken by the disconnection, its thread leaves at once.
    if (sv.threads[victim].joinable()) sv.threads[victim].join();
    reap();
    lock.lock();
    return sv.clients[victim].used ? -1 : victim;
}

// Unjoined connections one network may hold at once: half the slots, and
// never fewer than one address may.
static int networkPendingLimit() {
    int half = sv.max_clients / 2;
    return half > sv.cfg.maxPending ? half : sv.cfg.maxPending;
}

// Takes every connection that is waiting. Accept loop only, without the lock.
//
// Idle sockets must never keep a player out, whether one machine holds
// them or many: an address holds at most sv_max_pending unjoined
// connections and its network at most networkPendingLimit(); a newcomer
// over either limit takes the place of the oldest idle one of its own
// address or network (two idle sockets behind one router cannot lock the
// household out), and with every slot taken, of the connection that has
// done least (see victimFor). A connection that has answered the greeting
// outranks one that has sent nothing, and one in the middle of its JOIN is
// never closed for a newcomer.
void acceptConnection() {
    for (;;) {
        char address[NET_ADDRESS_SIZE];
        int fd = net_accept(sv.listenFd, address);
        if (fd < 0) return;
        std::unique_lock<std::mutex> lock(svRun.mut);
        guard_noteRepeated(&svRun.connectLog, "  server: connection from %s.", address);
        char host[NET_ADDRESS_SIZE], network[NET_ADDRESS_SIZE];
        guard_hostOf(address, host);
        guard_networkOf(host, network);
        int victim = -1, refused = 0;
        if (pendingWhere(host, nullptr) >= sv.cfg.maxPending) {
            victim = victimFor(host, nullptr);
            refused = victim < 0;
        } else if (pendingWhere(nullptr, network) >= networkPendingLimit()) {
            victim = victimFor(nullptr, network);
            refused = victim < 0;
        }
        int index = -1;
        for (int i = 0; i < sv.max_clients && index < 0 && victim < 0 && !refused; i++)
            if (!sv.clients[i].used) index = i;
        if (index < 0 && victim < 0 && !refused) victim = victimFor(nullptr, nullptr);
        if (victim >= 0) index = makeRoom(lock, victim, address);
        if (index < 0) {
            guard_noteRepeated(&svRun.refuseLog, "  server: no place for client, closing socket.");
            net_close(fd);
            continue;
        }
        ClientSlot *slot = &sv.clients[index];
        freeSlot(slot);
        slot->state = 0;
        slot->connectTime = server_ticks();
        slot->used = 1;
        slot->fd = fd;
        slot->player = -1;
        std::memcpy(slot->address, address, sizeof slot->address);
        std::memcpy(slot->peerHost, host, sizeof slot->peerHost);
        std::memcpy(slot->peerNet, network, sizeof slot->peerNet);
        net_readerReset(&slot->rd);
        slot->host = !svRun.dedicated && !server_hostPort && index == 0;
        try {
            sv.threads[index] = std::thread(serveClient, slot);
        } catch (const std::system_error &) {
            console_print("  server: couldn't create thread for client.");
            disconnectClient(slot);
            slot->threadDone = 1;
        }
        // The time-out thread sleeps while nobody is connected.
        svRun.tickWake.notify_all();
    }
}

static int anySlotUsed() {
    for (int i = 0; i < sv.max_clients; i++)
        if (sv.clients[i].used) return 1;
    return 0;
}

// Once a second while anybody is connected or a team waits for its dropped
// player: a slot that has not joined 10 s after connecting, and a turn's
// player silent for 30 s, get ERROR "Timeout" and are disconnected (a
// practice server has no time-outs); a waiting team whose time is up leaves.
// At the end of the start pause, the first turn.
void tick() {
    std::unique_lock<std::mutex> lock(svRun.mut);
    uint32_t nextScan = server_ticks() + 1000;
    while (!svRun.tickStop.load()) {
        uint32_t now = server_ticks();
        if (svGame.startPending && (int32_t)(now - svGame.startAt) >= 0) {
            startFirstTurn();
            processDrops();
        }
        if ((int32_t)(now - nextScan) >= 0) {
            // The first turn may just have begun: its time is later than `now`.
            now = server_ticks();
            nextScan = now + 1000;
            if (!svRun.practice) {
                for (int i = 0; i < sv.max_clients; i++) {
                    ClientSlot *c = &sv.clients[i];
                    if (!c->used || c->closing || c->dropPending) continue;
                    if (c->state < 2 && (int32_t)(now - c->connectTime) > (int32_t)joinTimeoutMs) {
                        sendTimeout(c);
                        disconnectClient(c);
                    } else if (c->state == 2 && svGame.gameInProgress && !svGame.startPending &&
                               c->player == svGame.turn &&
                               (int32_t)(now - svGame.secondTime) > (int32_t)turnTimeoutMs) {
                        sendTimeout(c);
                        c->lost = 1;  // a silent turn is what a dropped connection looks like
                        disconnectClient(c);
                    }
                }
                rejoin_expire();
                processDrops();
            }
            for (LogRation *r : {&svRun.connectLog, &svRun.closeLog, &svRun.roomLog, &svRun.refuseLog,
                                 &svRun.joinGuesses.log, &svRun.rconGuesses.log})
                guard_flushRation(r, now);
        }
        int backlogged = flushBacklogs();
        if (svRun.tickStop.load()) break;
        if (!anySlotUsed() && !svGame.startPending && !rejoin_anyHeld()) {
            // Nothing can time out: sleep until a connection arrives.
            svRun.tickWake.wait(lock);
            nextScan = server_ticks() + 1000;
            continue;
        }
        uint32_t deadline = nextScan;
        if (svGame.startPending && (int32_t)(svGame.startAt - deadline) < 0) deadline = svGame.startAt;
        int32_t wait = (int32_t)(deadline - server_ticks());
        // In real milliseconds: the server's clock may run faster (tests).
        int32_t factor = timescale_factor();
        int32_t realWait = (wait + factor - 1) / factor;
        // A backlog is sent on every few milliseconds.
        if (backlogged && realWait > 5) realWait = 5;
        if (wait > 0) svRun.tickWake.wait_for(lock, std::chrono::milliseconds(realWait));
    }
}
