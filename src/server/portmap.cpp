// The port mapping thread (see portmap.h). The thread owns the router's
// description and the mappings; the result text is the only thing others
// read, under its own lock.
#include "server/portmap.h"

#include <arpa/inet.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <natpmp.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "base/timescale.h"
#include "console/console.h"

namespace {

const int leaseSeconds = 3600;
const char *const failedText = "The router did not open the port: players outside your network cannot join.";

struct PortMap {
    std::thread thread;
    std::mutex mut;
    std::condition_variable wake;
    bool stop = false;
    std::atomic<bool> stopping{false};  // the same, read without the lock
    int port = 0;
    int tellPlayer = 0;
};
PortMap *current = nullptr;
std::mutex resultMut;
char lastResult[81];

void setResult(const char *text) {
    std::lock_guard<std::mutex> lock(resultMut);
    misc_copy(lastResult, text);
}

// ------------------------------------------------------------ UPnP IGD

struct Upnp {
    bool have = false;
    UPNPUrls urls{};
    IGDdatas data{};
    char lan[64] = "";
    char external[40] = "";
};

bool upnpFind(Upnp &u) {
    int error = 0;
    UPNPDev *devices = upnpDiscover(2000, nullptr, nullptr, 0, 0, 2, &error);
    if (!devices) return false;
#if MINIUPNPC_API_VERSION >= 18
    char wan[64];
    int r = UPNP_GetValidIGD(devices, &u.urls, &u.data, u.lan, sizeof u.lan, wan, sizeof wan);
#else
    int r = UPNP_GetValidIGD(devices, &u.urls, &u.data, u.lan, sizeof u.lan);
#endif
    freeUPNPDevlist(devices);
    if (r != 1) {
        if (r != 0) FreeUPNPUrls(&u.urls);
        return false;
    }
    u.have = true;
    if (UPNP_GetExternalIPAddress(u.urls.controlURL, u.data.first.servicetype, u.external) != 0) u.external[0] = 0;
    return true;
}

bool upnpMap(Upnp &u, int port) {
    char p[16], lease[16];
    std::snprintf(p, sizeof p, "%d", port);
    std::snprintf(lease, sizeof lease, "%d", leaseSeconds);
    bool ok = true;
    for (const char *proto : {"TCP", "UDP"}) {
        int r = UPNP_AddPortMapping(u.urls.controlURL, u.data.first.servicetype, p, p, u.lan, "Tarnwick", proto,
                                    nullptr, lease);
        // A router that takes only permanent mappings (error 725).
        if (r == 725)
            r = UPNP_AddPortMapping(u.urls.controlURL, u.data.first.servicetype, p, p, u.lan, "Tarnwick", proto,
                                    nullptr, "0");
        ok &= r == 0;
    }
    return ok;
}

void upnpUnmap(Upnp &u, int port) {
    char p[16];
    std::snprintf(p, sizeof p, "%d", port);
    for (const char *proto : {"TCP", "UDP"})
        UPNP_DeletePortMapping(u.urls.controlURL, u.data.first.servicetype, p, proto, nullptr);
}

// ------------------------------------------------------------ NAT-PMP

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits for the answer to the request just sent, with the library's
// retries, but 3 s at most (the library alone would go on for minutes) and
// not past a stop: a game that ends does not wait for a silent router.
bool natpmpAnswer(natpmp_t *n, natpmpresp_t *out, const std::atomic<bool> *stop) {
    long long deadline = nowMs() + 3000;
    for (;;) {
        long long left = deadline - nowMs();
        if (left <= 0 || (stop && stop->load())) return false;
        if (left > 200) left = 200;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(n->s, &fds);
        timeval timeout;
        if (getnatpmprequesttimeout(n, &timeout) < 0) return false;
        if (timeout.tv_sec * 1000LL + timeout.tv_usec / 1000 > left) {
            timeout.tv_sec = left / 1000;
            timeout.tv_usec = (left % 1000) * 1000;
        }
        select(n->s + 1, &fds, nullptr, nullptr, &timeout);
        int r = readnatpmpresponseorretry(n, out);
        if (r == 0) return true;
        if (r != NATPMP_TRYAGAIN) return false;
    }
}

bool natpmpMap(int port, int lifetime, char (&external)[40], const std::atomic<bool> *stop) {
    natpmp_t n;
    if (initnatpmp(&n, 0, 0) != 0) return false;
    natpmpresp_t resp;
    bool ok = sendpublicaddressrequest(&n) >= 0 && natpmpAnswer(&n, &resp, stop) &&
              resp.type == NATPMP_RESPTYPE_PUBLICADDRESS;
    if (ok && lifetime > 0) inet_ntop(AF_INET, &resp.pnu.publicaddress.addr, external, sizeof external);
    for (int proto : {NATPMP_PROTOCOL_TCP, NATPMP_PROTOCOL_UDP}) {
        if (!ok) break;
        ok = sendnewportmappingrequest(&n, proto, (uint16_t)port, (uint16_t)port, (uint32_t)lifetime) >= 0 &&
             natpmpAnswer(&n, &resp, stop);
    }
    closenatpmp(&n);
    return ok;
}

void run(PortMap *m) {
    Upnp u;
    bool upnp = false, natpmp = false;
    char external[40] = "";
    if (upnpFind(u) && upnpMap(u, m->port)) {
        upnp = true;
        misc_copy(external, u.external);
    } else if (!m->stopping) {
        if (natpmpMap(m->port, leaseSeconds, external, &m->stopping)) {
            natpmp = true;
        } else if (m->stopping) {
            // Cut short by the stop: whatever the router took goes again.
            char ignored[40];
            natpmpMap(m->port, 0, ignored, nullptr);
        }
    }
    char text[81];
    if (upnp || natpmp)
        misc_format(text, "Others join at %s:%d", external[0] ? external : "the router's address", m->port);
    else
        misc_copy(text, failedText);
    setResult(text);
    // The player who hosts reads it on the screen, among the game's messages.
    if (m->tellPlayer) console_messagePrint("%s", text);
    if (upnp || natpmp)
        console_print("  server: the router forwards port %d (%s): others join at %s:%d.", m->port,
                      upnp ? "UPnP" : "NAT-PMP", external, m->port);
    else
        console_print("  server: %s", failedText);
    // Renewed at half the lease until the stop (a test clock runs faster).
    std::unique_lock<std::mutex> lock(m->mut);
    while ((upnp || natpmp) && !m->stop) {
        int scale = timescale_factor();
        if (m->wake.wait_for(lock, std::chrono::milliseconds(leaseSeconds * 500LL / scale), [&] { return m->stop; }))
            break;
        lock.unlock();
        if (upnp) upnpMap(u, m->port);
        if (natpmp) natpmpMap(m->port, leaseSeconds, external, &m->stopping);
        lock.lock();
    }
    lock.unlock();
    if (upnp) {
        upnpUnmap(u, m->port);
        console_print("  server: the router no longer forwards port %d.", m->port);
    }
    if (natpmp) {
        char ignored[40];
        natpmpMap(m->port, 0, ignored, nullptr);  // lifetime 0 removes the mapping
        console_print("  server: the router no longer forwards port %d.", m->port);
    }
    if (u.have) FreeUPNPUrls(&u.urls);
}

}  // namespace

void portmap_start(int port, int tellPlayer) {
    portmap_stop();
    setResult("");
    // The tests' runs ask no router (TARNWICK_PORTMAP=off): nothing may
    // leave the machine; the router test turns it on in its own namespace.
    const char *env = std::getenv("TARNWICK_PORTMAP");
    if (env && std::strcmp(env, "off") == 0) return;
    PortMap *m = new PortMap;
    m->port = port;
    m->tellPlayer = tellPlayer;
    try {
        m->thread = std::thread(run, m);
    } catch (const std::system_error &) {
        delete m;
        setResult(failedText);
        return;
    }
    current = m;
}

void portmap_stop() {
    PortMap *m = current;
    if (!m) return;
    current = nullptr;
    {
        std::lock_guard<std::mutex> lock(m->mut);
        m->stop = true;
        m->stopping = true;
    }
    m->wake.notify_all();
    m->thread.join();
    delete m;
}

void portmap_result(char (&out)[81]) {
    std::lock_guard<std::mutex> lock(resultMut);
    misc_copy(out, lastResult);
}
