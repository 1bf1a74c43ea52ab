// The server and the game client on both address families: the real game
// client (in this process, without a window) joins a real dedicated server
// over ::1, over 127.0.0.1 and by the name localhost; a name that resolves to
// nothing gives the client's connection error; and a server in a network
// namespace whose kernel has IPv6 switched off still starts and serves IPv4.
// The peer's address appears in the server's log when it connects and leaves.
#include <gtest/gtest.h>

#include <SDL.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "client/client.h"
#include "console/commands.h"
#include "game/misc.h"
#include "net/socket.h"
#include "support/test_client.h"
#include "support/test_server.h"

namespace {

std::string dataMaps() { return std::string(TARNWICK_DATA_DIR) + "/maps"; }

// The test is the client's main thread: it applies what was received.
bool waitFor(const std::function<bool()> &cond, int ms = TEST_WAIT_MS) {
    for (int i = 0; i < ms / 5; i++) {
        client_applyReceived();
        if (cond()) return true;
        usleep(5000);
    }
    return cond();
}

// Can this machine's loopback take IPv6 at all?
bool ipv6Loopback() {
    int fd = socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bool ok = bind(fd, (sockaddr *)&a, sizeof a) == 0;
    close(fd);
    return ok;
}

// Only loopback in this network namespace: a name lookup cannot leave the machine.
bool onlyLoopback() {
    std::ifstream dev("/proc/net/dev");
    std::string line;
    int interfaces = 0, loopback = 0;
    while (std::getline(dev, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        interfaces++;
        if (name == "lo") loopback++;
    }
    return interfaces == 1 && loopback == 1;
}

class ServerNet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(0, chdir(TARNWICK_DATA_DIR));
        SDL_Init(0);
        net_init();
    }
    void SetUp() override {
        commands_resetDefaults();
        misc_copy(commands_name, "Tester");
    }
    void TearDown() override { client_cleanup(); }

    // The game client joins host:port; true once it has been welcomed.
    bool join(const char *host, int port) {
        misc_copy(commands_cl_hostname, host);
        commands_cl_port = port;
        if (client_init() != 0) return false;
        return waitFor([] { return client_connected.load() != 0 || client_isError.load() != 0; }) &&
               client_connected.load() != 0;
    }
};

TEST_F(ServerNet, TheGameClientJoinsOverIpv6AndIpv4AndTheLogNamesThePeer) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map varlop1"}, dataMaps()));
    struct Case {
        const char *host;
        const char *logged;  // how the server names the peer
        bool needsIpv6;
    } cases[] = {
        {"127.0.0.1", "  server: connection from 127.0.0.1:", false},
        {"::1", "  server: connection from [::1]:", true},
        {"localhost", "  server: connection from ", false},
    };
    for (const Case &k : cases) {
        if (k.needsIpv6 && !ipv6Loopback()) {
            std::printf("[  SKIPPED ] %s: no IPv6 on this machine's loopback\n", k.host);
            continue;
        }
        size_t mark = s.output().size();
        ASSERT_TRUE(join(k.host, s.port)) << k.host << ": " << client_errormsg;
        EXPECT_TRUE(s.waitOutput(k.logged, TEST_WAIT_MS, mark)) << k.host;
        EXPECT_TRUE(s.waitOutput("  server: Tester^0 (^1red^0) connected", TEST_WAIT_MS, mark)) << k.host;
        client_cleanup();
        // The departure, with the same address.
        EXPECT_TRUE(s.waitOutput(" closed.", TEST_WAIT_MS, mark)) << k.host;
        EXPECT_TRUE(s.waitOutput("  server: Tester^0 (^1red^0) disconnected", TEST_WAIT_MS, mark)) << k.host;
    }
}

TEST_F(ServerNet, ANameThatResolvesToNothingGivesTheConnectionError) {
    // A lookup of an unknown name asks the name server: only where that
    // cannot leave the machine.
    if (!onlyLoopback()) GTEST_SKIP() << "not in a loopback-only network namespace; a lookup could leave the machine";
    misc_copy(commands_cl_hostname, "no-such-host.invalid");
    commands_cl_port = 22200;
    ASSERT_EQ(0, client_init());
    ASSERT_TRUE(waitFor([] { return client_isError.load() != 0; }));
    EXPECT_STREQ(client_errormsg, "couldn't resolve hostname.");
    EXPECT_EQ(0, client_connected.load());
}

// In a child process: a network namespace of its own with loopback up and
// IPv6 switched off, a dedicated server in it, and a client over IPv4.
// Exit 0 served, 1 failed, 77 when the namespace cannot be made here.
int serveWithoutIpv6() {
    if (unshare(CLONE_NEWNET) != 0) return 77;
    if (std::system("ip link set lo up") != 0) return 77;
    for (const char *p : {"/proc/sys/net/ipv6/conf/all/disable_ipv6", "/proc/sys/net/ipv6/conf/default/disable_ipv6",
                          "/proc/sys/net/ipv6/conf/lo/disable_ipv6"}) {
        std::ofstream f(p);
        if (!f) return 77;
        f << "1\n";
        if (!f.flush()) return 77;
    }
    if (ipv6Loopback()) return 77;  // the switch did not take
    TestServer s;
    if (!s.start(TARNWICK_BIN, {"sv_map varlop1"}, dataMaps())) return 1;
    TestClient c;
    TestMessage state;
    if (!c.connect(s.port) || !c.hello(&state) || state.name() != "SERVER STATE") return 1;
    if (!s.waitOutput("  server: connection from 127.0.0.1:")) return 1;
    return 0;
}

TEST(ServerNoIpv6, AServerWhoseKernelHasNoIpv6StillStartsOnIpv4) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(serveWithoutIpv6());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot make a network namespace without IPv6 here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
