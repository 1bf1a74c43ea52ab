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
#include <cstring>
#include <system_error>

#include "base/timescale.h"
#include "console/console.h"
#include "server/state.h"

// Ends the slot's connection and releases its player record; the socket is
// shut down here and closed once the serving thread has left. With the lock held.
void disconnectClient2(ClientSlot *slot) {
    if (!slot->used || slot->closing) return;
    slot->closing = 1;
    net_shutdown(slot->fd);
    if (slot->host && !svRun.dedicated) server_hostLeft(slot);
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
        console_print("  server: connection from %s closed.", c->address);
        net_close(c->fd);
        freeSlot(c);
        svRun.slotsToReap--;
    }
}

void serveClient(ClientSlot *slot) {
    std::unique_lock<std::mutex> lock(svRun.mut, std::defer_lock);
    for (;;) {
        int r = net_receive(slot->fd, &slot->rd, partialTimeoutMs);
        // Silence between messages is fine; silence inside one is not.
        if (r == NET_TIMEOUT && slot->rd.pos == 0) continue;
        lock.lock();
        slot->argv = slot->rd.argv;
        slot->argc = slot->rd.argc;
        if (slot->closing) break;
        if (r != NET_OK) {
            if (r == NET_TIMEOUT) console_print("  server: %s sent part of a message and then nothing for 30 s.", slot->address);
            // Broken framing is the client's doing, not the network's.
            slot->lost = r == NET_CLOSED || r == NET_TIMEOUT;
            disconnectClient2(slot);
            processDrops();
            break;
        }
        processPacket(slot);
        processDrops();
        if (slot->closing) break;
        lock.unlock();
    }
    // Still under the lock: the accept loop sees the flag only after we left.
    slot->threadDone = 1;
    lock.unlock();
    server_wake();
}

// Connections from host that have not joined yet. Lock held.
static int pendingFrom(const char *host) {
    int n = 0;
    for (int i = 0; i < sv.max_clients; i++) {
        const ClientSlot &c = sv.clients[i];
        if (c.used && !c.closing && c.state < 2 && std::strcmp(c.peerHost, host) == 0) n++;
    }
    return n;
}

// Every slot is taken: the oldest connection that has not joined and has
// been connected for more than a second goes, so idle sockets can never keep
// a player out. When none is that old (an attacker on several addresses
// reopening each socket the moment it closes), the oldest unjoined one of
// the address that holds the most goes instead, if that address holds at
// least two more than the newcomer's (`pending`): a newcomer takes the room
// of a crowd, never of a peer that has no more than it will have. Returns
// the slot freed, or -1. Accept loop, lock held (it is let go while the
// connection's thread is joined).
static int makeRoom(std::unique_lock<std::mutex> &lock, int pending) {
    uint32_t now = server_ticks();
    int victim = -1;
    for (int i = 0; i < sv.max_clients; i++) {
        const ClientSlot &c = sv.clients[i];
        if (!c.used || c.closing || c.state == 2 || (int32_t)(now - c.connectTime) <= (int32_t)makeRoomAfterMs) continue;
        if (victim < 0 || (int32_t)(c.connectTime - sv.clients[victim].connectTime) < 0) victim = i;
    }
    for (int i = 0, most = pending + 1; victim < 0 && i < sv.max_clients; i++) {
        const ClientSlot &c = sv.clients[i];
        if (!c.used || c.closing || c.state == 2) continue;
        int n = pendingFrom(c.peerHost);
        if (n > most) {
            most = n;
            victim = i;
        }
    }
    // Its address's oldest.
    for (int i = 0; victim >= 0 && i < sv.max_clients; i++) {
        const ClientSlot &c = sv.clients[i];
        if (c.used && !c.closing && c.state < 2 && std::strcmp(c.peerHost, sv.clients[victim].peerHost) == 0 &&
            (int32_t)(c.connectTime - sv.clients[victim].connectTime) < 0)
            victim = i;
    }
    if (victim < 0) return -1;
    ClientSlot *c = &sv.clients[victim];
    console_print("  server: connection from %s had not joined after %u ms: closed to make room.", c->address,
                  (unsigned)(now - c->connectTime));
    disconnectClient(c);
    lock.unlock();
    // Woken by the disconnection, its thread leaves at once.
    if (sv.threads[victim].joinable()) sv.threads[victim].join();
    reap();
    lock.lock();
    return sv.clients[victim].used ? -1 : victim;
}

// Takes every connection that is waiting. Accept loop only, without the lock.
void acceptConnection() {
    for (;;) {
        char address[NET_ADDRESS_SIZE];
        int fd = net_accept(sv.listenFd, address);
        if (fd < 0) return;
        std::unique_lock<std::mutex> lock(svRun.mut);
        console_print("  server: connection from %s.", address);
        // One address holds only a few slots before it joins, so idle
        // sockets from one machine can never take the slots players need.
        char host[NET_ADDRESS_SIZE];
        guard_hostOf(address, host);
        int pending = pendingFrom(host);
        if (pending >= sv.cfg.maxPending) {
            console_print("  server: %s already has %d connections that have not joined, closing socket.", host,
                          pending);
            console_print("  server: connection from %s closed.", address);
            net_close(fd);
            continue;
        }
        int index = -1;
        for (int i = 0; i < sv.max_clients && index < 0; i++)
            if (!sv.clients[i].used) index = i;
        if (index < 0) index = makeRoom(lock, pending);
        if (index < 0) {
            console_print("  server: no place for client, closing socket.");
            console_print("  server: connection from %s closed.", address);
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
        net_readerReset(&slot->rd);
        if (!svRun.dedicated && index == 0) slot->host = 1;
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
        }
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
        if (wait > 0) svRun.tickWake.wait_for(lock, std::chrono::milliseconds((wait + factor - 1) / factor));
    }
}
