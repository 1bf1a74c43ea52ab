// Finding servers as the Join screen does, against real dedicated servers on
// 127.0.0.1: a server answers the discovery question on UDP at its TCP
// port's number with that port, ignores every other datagram and rations
// its answers; the server list's worker finds two servers by the question
// alone and fills their rows from SCAN (name, map, game type, players,
// password lock, round trip); a port that never answers, or is closed, is
// listed as not answering; a refresh gives up the round under way.
//
// Every question goes to 127.0.0.1 only (TARNWICK_DISCOVERY).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/server_list.h"
#include "game/misc.h"
#include "net/datagram.h"
#include "net/socket.h"
#include "support/test_client.h"
#include "support/test_server.h"

namespace {

std::string mapsDir() { return std::string(TARNWICK_FIXTURES) + "/server/maps"; }

// A UDP socket on 127.0.0.1 for the test's own datagrams.
struct Udp {
    int fd = -1;
    // Port 0 lets the kernel pick a free port. When the socket can't be made or bound, fd is -1,
    // so a test checks fd before it uses the object.
    explicit Udp(int port = 0) {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((unsigned short)port);
        // Binding can fail, for instance on a port below 1024 without the rights to it. Setting fd
        // back to -1 tells the caller and keeps the destructor from closing the same descriptor
        // twice.
        if (fd >= 0 && bind(fd, (sockaddr *)&a, sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Udp() {
        if (fd >= 0) ::close(fd);
    }
    void sendTo(int port, const void *data, size_t len) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons((unsigned short)port);
        // A failed ASSERT returns from sendTo alone; the test that called it runs on. A length of
        // 0 is valid and sends an empty datagram, for which sendto returns 0.
        ASSERT_EQ(sendto(fd, data, len, 0, (sockaddr *)&a, sizeof a), (ssize_t)len);
    }
    // The next datagram within ms: its bytes, or "" (with *got false).
    std::string receive(int ms, bool *got) const {
        *got = false;
        if (net_waitReadable(fd, ms) != 1) return "";
        char buf[2048];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0) return "";
        *got = true;
        // An empty datagram also ends up here, as "" with *got true. That flag is what tells it
        // apart from silence, so callers test got and not the string.
        return std::string(buf, (size_t)n);
    }
    // Counts datagrams until ms pass without one, so ms is the longest gap allowed and not the
    // whole time. With three datagrams waiting, receive is called four times and adds 1, 1, 1 and
    // 0.
    int count(int ms) const {
        int n = 0;
        bool got = true;
        while (got) {
            receive(ms, &got);
            n += got;
        }
        return n;
    }
};

// A port on 127.0.0.1 that takes connections and never says a word.
struct SilentPort {
    int fd = -1, port = 0;
    // The kernel completes connections into the listen queue although nothing here calls accept. A
    // client therefore connects, sends its request and waits in vain. The port number stays 0 when
    // any step fails, which the tests check before they use it.
    SilentPort() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd >= 0 && bind(fd, (sockaddr *)&a, sizeof a) == 0 && listen(fd, 4) == 0 &&
            getsockname(fd, (sockaddr *)&a, &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentPort() {
        if (fd >= 0) ::close(fd);
    }
};

// The length is given to the string explicitly because the datagram is binary: built from a C
// string it would end at the first zero byte.
std::string question(unsigned token) {
    unsigned char q[NET_DISCOVERY_SIZE];
    net_discoveryBuild(NetDiscovery{0, 0, token, 0}, q);
    return std::string((const char *)q, sizeof q);
}

// Waits (bounded) until the worker's round has finished; its rows.
std::vector<ServerListRow> finishedRows() {
    // One poll every 50 ms, at most 300 of them, bounds the wait at about 15 s. Since busy starts
    // at 1, the list is read at least once.
    std::vector<ServerListRow> rows(SERVERLIST_ROWS);
    int busy = 1, n = 0;
    for (int i = 0; i < 300 && busy; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        n = serverlist_rows(rows.data(), (int)rows.size(), &busy);
    }
    // EXPECT and not ASSERT: this function returns a value, which a fatal assertion does not
    // allow. After a time-out the caller still gets the rows of the last poll.
    EXPECT_EQ(busy, 0) << "the round did not end";
    rows.resize((size_t)n);
    return rows;
}

// The port is enough to tell rows apart here because the servers under test share one address. The
// pointer leads into the caller's vector, so it is good only while that vector lives unchanged;
// without a match it is null.
const ServerListRow *findRow(const std::vector<ServerListRow> &rows, int port) {
    for (const ServerListRow &r : rows)
        if (r.port == port) return &r;
    return nullptr;
}

// Fixture for the tests that run the list's worker. The addresses to ask are passed in an
// environment variable, which belongs to the whole process, so each test sets its own and TearDown
// puts the usual value back. GoogleTest calls TearDown after a failed ASSERT too, so one test's
// ports don't leak into the next.
class ServerList : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { net_init(); }
    void TearDown() override {
        serverlist_stop();
        setenv("TARNWICK_DISCOVERY", "127.0.0.1", 1);  // as the tests' main set it
    }
    // Questions go to these servers' ports on 127.0.0.1 only.
    static void askOnly(const std::vector<int> &ports) {
        std::string list;
        for (int p : ports) list += (list.empty() ? "" : ",") + std::string("127.0.0.1:") + std::to_string(p);
        setenv("TARNWICK_DISCOVERY", list.c_str(), 1);
    }
};

TEST_F(ServerList, DedicatedServerAnswersTheQuestionWithItsPortAndTheAskersToken) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_balls 1"}, mapsDir())) << s.output();
    // UDP has no retransmission and the test asks just once, so a question sent before the server
    // has opened its socket would be lost. The log line shows that it is listening.
    ASSERT_TRUE(s.waitOutput("  server: answering server lists on UDP port " + std::to_string(s.port) + "."))
        << s.output();
    Udp u;
    ASSERT_GE(u.fd, 0);
    // The temporary string lives until the end of the full expression, so the pointer from data()
    // stays good for the whole sendTo call.
    u.sendTo(s.port, question(0x12345678).data(), NET_DISCOVERY_SIZE);
    bool got = false;
    std::string answer = u.receive(5000, &got);
    ASSERT_TRUE(got) << s.output();
    ASSERT_EQ(answer.size(), (size_t)NET_DISCOVERY_SIZE);  // never more than the question
    NetDiscovery d;
    ASSERT_EQ(net_discoveryParse(answer.data(), (int)answer.size(), &d), 0);
    EXPECT_EQ(d.answer, 1);
    EXPECT_EQ(d.port, s.port);
    // The four bytes of this token all differ, so a token that was cut short or came back with its
    // bytes swapped would not compare equal.
    EXPECT_EQ(d.token, 0x12345678u);
    // The same server id each time: a server heard twice is listed once.
    u.sendTo(s.port, question(7).data(), NET_DISCOVERY_SIZE);
    NetDiscovery again;
    answer = u.receive(5000, &got);
    ASSERT_TRUE(got);
    ASSERT_EQ(net_discoveryParse(answer.data(), (int)answer.size(), &again), 0);
    EXPECT_EQ(again.serverId, d.serverId);
    // A token different from the first shows that this is the answer to the second question and
    // not a repeat of the earlier one.
    EXPECT_EQ(again.token, 7u);
}

TEST_F(ServerList, ServerIgnoresEveryDatagramThatIsNotAQuestionAndStaysReachable) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_balls 1"}, mapsDir())) << s.output();
    ASSERT_TRUE(s.waitOutput("  server: answering server lists")) << s.output();
    const std::string good = question(99);
    // One byte too many and one too few: the size has to match exactly, even when the rest is a
    // good question.
    std::string longer = good + "x", shorter = good.substr(0, good.size() - 1);
    std::string otherMagic = good, otherVersion = good, anAnswer = good, otherKind = good;
    // The four edited copies keep the size of a good question, so a check of the length alone
    // would let them through. They have to be turned away by their contents.
    otherMagic[0] = 'X';
    otherVersion[8] = 2;
    anAnswer[9] = 'A';
    anAnswer[11] = 1;
    otherKind[9] = 'q';
    // Two of these begin with a complete, valid question and carry extra bytes after it, so a
    // server that looked only at the start would answer them. The last two are messages of the TCP
    // protocol, which have no meaning on the UDP port.
    const std::string cases[] = {"",
                                 "x",
                                 shorter,
                                 longer,
                                 std::string(1400, '\xff'),
                                 good + std::string(1000, 'A'),
                                 otherMagic,
                                 otherVersion,
                                 anAnswer,
                                 otherKind,
                                 "SCAN\r\n\r\n",
                                 "HELLO\r\n\r\n"};
    Udp u;
    ASSERT_GE(u.fd, 0);
    // They are all sent before the one wait of 1.5 s, because a single answer to any of them is
    // enough to fail the test.
    for (const std::string &c : cases) u.sendTo(s.port, c.data(), c.size());
    bool got = false;
    std::string answer = u.receive(1500, &got);
    EXPECT_FALSE(got) << "answered a hostile datagram of " << answer.size() << " bytes";
    // A question from a system service's port (an echo port would answer
    // back) gets nothing either; binding one needs the rights to.
    Udp privileged(7);
    // Without the rights to port 7, or with the port in use, fd is -1 and this part is passed over
    // without failing the test.
    if (privileged.fd >= 0) {
        privileged.sendTo(s.port, good.data(), good.size());
        privileged.receive(1000, &got);
        EXPECT_FALSE(got) << "answered a question from port 7";
    }
    // After all that, a real question is answered and the game port serves.
    u.sendTo(s.port, good.data(), good.size());
    // This gives the silence above its meaning: a server that had crashed or stopped listening
    // would have passed those checks as well.
    answer = u.receive(5000, &got);
    EXPECT_TRUE(got) << s.output();
    TestClient c;
    ASSERT_TRUE(c.connect(s.port));
    TestMessage m;
    EXPECT_TRUE(c.hello(&m)) << s.output();
}

TEST_F(ServerList, AFloodOfQuestionsGetsOnlyARationOfAnswers) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_balls 1"}, mapsDir())) << s.output();
    ASSERT_TRUE(s.waitOutput("  server: answering server lists")) << s.output();
    Udp u;
    ASSERT_GE(u.fd, 0);
    const int sent = 300;
    const std::string q = question(1);
    for (int i = 0; i < sent; i++) u.sendTo(s.port, q.data(), q.size());
    // Counting ends one second after the last answer. The exact ration is not pinned down: with
    // 300 questions sent, anything from 1 to 149 answers passes.
    int answers = u.count(1000);
    // The lower bound is needed because a server that answered nothing at all would meet the upper
    // one.
    EXPECT_GT(answers, 0);
    EXPECT_LT(answers, sent / 2) << "a forged sender would get an answer per question";
}

TEST_F(ServerList, FindsTwoLocalServersByTheQuestionAndFillsTheirRows) {
    TestServer a, b;
    ASSERT_TRUE(a.start(TARNWICK_BIN, {"sv_map tiny", "sv_balls 1", "sv_name Alpha Arena", "sv_max_players 4"},
                        mapsDir()))
        << a.output();
    // Beta differs from Alpha in name, game type, player limit, password and players present, so a
    // row filled from the wrong server's reply would show.
    ASSERT_TRUE(b.start(TARNWICK_BIN,
                        {"sv_map tiny", "sv_balls 1", "sv_name Beta Base", "sv_max_players 3", "sv_passwd pw",
                         "sv_gametype 3"},
                        mapsDir()))
        << b.output();
    // One player on Beta.
    TestClient player;
    ASSERT_TRUE(player.connect(b.port));
    ASSERT_TRUE(player.hello());
    ASSERT_TRUE(player.join("Bob", test_mapFingerprint(mapsDir() + "/tiny.twm"), "pw")) << b.output();
    // The refresh must not start before the server has taken Bob in, or SCAN could still report 0
    // players where the test wants 1.
    ASSERT_TRUE(b.waitOutput("  server: Bob^0 (^1red^0) connected")) << b.output();

    askOnly({a.port, b.port});
    // No known servers are handed over, so the question is the only way for either server to get
    // into the list.
    serverlist_refresh(nullptr, 0, 0);
    std::vector<ServerListRow> rows = finishedRows();
    ASSERT_EQ(rows.size(), 2u);
    // Either server may answer first, so the rows are looked up by port and not by their place in
    // the list.
    const ServerListRow *ra = findRow(rows, a.port), *rb = findRow(rows, b.port);
    ASSERT_TRUE(ra && rb);
    EXPECT_STREQ(ra->host, "127.0.0.1");
    EXPECT_EQ(ra->sources, SERVERLIST_LAN);
    EXPECT_EQ(ra->state, SERVERLIST_ANSWERED);
    EXPECT_STREQ(ra->name, "Alpha Arena");
    EXPECT_STREQ(ra->map, "tiny");
    EXPECT_EQ(ra->gametype, 0);
    EXPECT_EQ(ra->players, 0);
    EXPECT_EQ(ra->maxPlayers, 4);
    EXPECT_EQ(ra->secured, 0);
    EXPECT_GE(ra->rttMs, 0);
    EXPECT_LT(ra->rttMs, SERVERLIST_QUERY_MS);
    EXPECT_EQ(rb->state, SERVERLIST_ANSWERED);
    EXPECT_STREQ(rb->name, "Beta Base");
    EXPECT_EQ(rb->gametype, 3);
    EXPECT_EQ(rb->players, 1);
    EXPECT_EQ(rb->maxPlayers, 3);
    EXPECT_EQ(rb->secured, 1);
    // SCAN leaves the servers as they were: the player is still there.
    EXPECT_EQ(b.countOutput("Bob^0 (^1red^0) connected"), 1) << b.output();
    EXPECT_EQ(b.countOutput("disconnected"), 0) << b.output();
}

TEST_F(ServerList, KnownServersAreAskedDirectlyAndSilentOrClosedPortsShowAsNotAnswering) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_balls 1", "sv_name Known"}, mapsDir())) << s.output();
    SilentPort silent;
    ASSERT_GT(silent.port, 0);
    int silentPort = silent.port;
    // Nothing listens here, so the connection is refused, while the silent port accepts it and
    // lets the query run out of time. Both ways have to end in the same state.
    int closedPort = test_freePort();
    askOnly({});  // nothing on the network: only the known ones are listed
    ServerListTarget targets[3] = {};
    misc_copy(targets[0].host, "localhost");  // a name, as the player typed it
    targets[0].port = s.port;
    targets[0].sources = SERVERLIST_RECENT;
    misc_copy(targets[1].host, "127.0.0.1");
    targets[1].port = silentPort;
    targets[1].sources = SERVERLIST_KEPT;
    misc_copy(targets[2].host, "127.0.0.1");
    targets[2].port = closedPort;
    // The sources are bit flags: one server can be in the recent and in the kept list at once and
    // still needs only one target.
    targets[2].sources = SERVERLIST_RECENT | SERVERLIST_KEPT;
    serverlist_refresh(targets, 3, 0);
    // The rows are there at once, still asking; the window never waits.
    ServerListRow early[4];
    int busy = 0;
    // The array has room for four, so a row too many would show as a count of 4 instead of being
    // cut off unseen.
    ASSERT_EQ(serverlist_rows(early, 4, &busy), 3);
    EXPECT_EQ(busy, 1);
    // Only the silent port's row is checked, since it cannot be done this early. The real server
    // may already have answered and the closed port may already have refused.
    EXPECT_EQ(early[1].state, SERVERLIST_ASKING);
    std::vector<ServerListRow> rows = finishedRows();
    ASSERT_EQ(rows.size(), 3u);
    // The known servers' rows keep the order of the targets, so they can be read by index. The
    // host stays as the player wrote it and is not replaced by its address.
    EXPECT_STREQ(rows[0].host, "localhost");
    EXPECT_EQ(rows[0].state, SERVERLIST_ANSWERED);
    EXPECT_STREQ(rows[0].name, "Known");
    EXPECT_EQ(rows[0].sources, SERVERLIST_RECENT);
    EXPECT_EQ(rows[1].state, SERVERLIST_NO_ANSWER);
    EXPECT_EQ(rows[1].sources, SERVERLIST_KEPT);
    EXPECT_EQ(rows[2].state, SERVERLIST_NO_ANSWER);
}

TEST_F(ServerList, AKeptServerThatAnswersOnTheNetworkIsListedOnceAsKept) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_balls 1", "sv_name Twice"}, mapsDir())) << s.output();
    ASSERT_TRUE(s.waitOutput("  server: answering server lists")) << s.output();
    askOnly({s.port});
    // Written as a name and as the address the answer comes from.
    for (const char *written : {"localhost", "127.0.0.1"}) {
        ServerListTarget kept{};
        misc_copy(kept.host, written);
        kept.port = s.port;
        kept.sources = SERVERLIST_KEPT;
        serverlist_refresh(&kept, 1, 0);
        std::vector<ServerListRow> rows = finishedRows();
        ASSERT_EQ(rows.size(), 1u) << written;
        EXPECT_STREQ(rows[0].host, written);
        // Both flags on one row show that the network's answer was merged into the kept entry. Two
        // separate rows would have failed the size check above.
        EXPECT_EQ(rows[0].sources, SERVERLIST_KEPT | SERVERLIST_LAN) << written;
        EXPECT_EQ(rows[0].state, SERVERLIST_ANSWERED) << written;
        EXPECT_STREQ(rows[0].name, "Twice") << written;
    }
}

// A name other than "localhost" that this machine's hosts file gives a
// loopback address (its own host name, say): resolving it asks no one else.
std::string loopbackNameFromHostsFile() {
    // If the file can't be opened, the first getline fails and the result is "", on which the test
    // that needs a name skips itself.
    std::ifstream hosts("/etc/hosts");
    std::string line;
    while (std::getline(hosts, line)) {
        // Without a '#' find returns npos, and substr then keeps the whole line.
        std::istringstream in(line.substr(0, line.find('#')));
        std::string address, name;
        // Blank lines give no address, and rfind from position 0 is a test for the prefix "127.",
        // so IPv6 entries such as ::1 are passed over as well.
        if (!(in >> address) || address.rfind("127.", 0) != 0) continue;
        while (in >> name)
            if (strcasecmp(name.c_str(), "localhost") != 0 && name.find('.') == std::string::npos) return name;
    }
    return "";
}

// Kept under such a name, the server is still one row: its SCAN reached the
// address the network's answer came from (this machine either way).
TEST_F(ServerList, AKeptServerWrittenAsAnotherNameOfThisMachineIsListedOnce) {
    std::string name = loopbackNameFromHostsFile();
    if (name.empty()) GTEST_SKIP() << "no other name for a loopback address in /etc/hosts";
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_balls 1", "sv_name Named"}, mapsDir())) << s.output();
    ASSERT_TRUE(s.waitOutput("  server: answering server lists")) << s.output();
    askOnly({s.port});
    ServerListTarget kept{};
    misc_copy(kept.host, name.c_str());
    kept.port = s.port;
    kept.sources = SERVERLIST_KEPT;
    // The answer on the network and the SCAN to the name race each other:
    // whichever comes first, one row stays. Several rounds try both orders.
    for (int round = 0; round < 5; round++) {
        serverlist_refresh(&kept, 1, 0);
        std::vector<ServerListRow> rows = finishedRows();
        ASSERT_EQ(rows.size(), 1u) << name << " round " << round << ": " << (rows.size() > 1 ? rows[1].host : "");
        EXPECT_STREQ(rows[0].host, name.c_str());
        EXPECT_EQ(rows[0].sources, SERVERLIST_KEPT | SERVERLIST_LAN);
        EXPECT_EQ(rows[0].state, SERVERLIST_ANSWERED);
        EXPECT_STREQ(rows[0].name, "Named");
        EXPECT_EQ(rows[0].reachedHere, 1);
    }
}

TEST_F(ServerList, RefreshGivesUpTheRoundUnderWayAndItsLateAnswersStayOut) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_balls 1", "sv_name Second"}, mapsDir())) << s.output();
    SilentPort silent;
    ASSERT_GT(silent.port, 0);
    setenv("TARNWICK_DISCOVERY", "", 1);
    ServerListTarget first{};
    misc_copy(first.host, "127.0.0.1");
    first.port = silent.port;
    first.sources = SERVERLIST_KEPT;
    // The silent port keeps this round busy until its query times out, so the second refresh is
    // sure to come while it is still under way.
    serverlist_refresh(&first, 1, 0);
    ServerListTarget second{};
    misc_copy(second.host, "127.0.0.1");
    second.port = s.port;
    second.sources = SERVERLIST_RECENT;
    serverlist_refresh(&second, 1, 0);
    std::vector<ServerListRow> rows = finishedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].port, s.port);
    EXPECT_EQ(rows[0].state, SERVERLIST_ANSWERED);
    EXPECT_STREQ(rows[0].name, "Second");
    // Past the first round's 2 s nothing of it has come back.
    std::this_thread::sleep_for(std::chrono::milliseconds(SERVERLIST_QUERY_MS + 300));
    // No refresh was asked for in between, so this reads the list as it stands; a late result of
    // the first round would show as a second row or another port.
    rows = finishedRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].port, s.port);
}

TEST(ServerListDiscovery, AsksTheDefaultTypedAndKnownPortsEachOnceAndBoundedly) {
    auto target = [](int port) {
        ServerListTarget t{};
        misc_copy(t.host, "127.0.0.1");
        t.port = port;
        return t;
    };
    std::vector<ServerListTarget> many;
    // Twenty valid ports, more than one round may ask, to reach the limit in the last case.
    for (int p = 30000; p < 30020; p++) many.push_back(target(p));
    // The expected order is the default port, the typed one, then the known servers' ports as they
    // come, without repeats or numbers outside the valid range. In the fourth case 22200 and 43000
    // come first; of the known 41000, 22200, 41000 and 42000 only the first 41000 and 42000 are
    // new. In the last, six known ports fill the eight places.
    struct Case {
        std::vector<ServerListTarget> known;
        int typed;
        std::vector<int> want;
    } cases[] = {
        {{}, 0, {22200}},
        {{}, 22200, {22200}},
        {{}, 41000, {22200, 41000}},
        {{target(41000), target(22200), target(41000), target(42000)}, 43000, {22200, 43000, 41000, 42000}},
        {{target(0), target(70000), target(-1)}, 99999, {22200}},
        {many, 41000, {22200, 41000, 30000, 30001, 30002, 30003, 30004, 30005}},
    };
    for (const Case &c : cases) {
        // The four spare places lie beyond the limit passed to the function, so a count slightly
        // too high can still be compared and reported without reading past the array.
        int out[SERVERLIST_DISCOVERY_PORTS + 4];
        int n = serverlist_discoveryPorts(c.known.data(), (int)c.known.size(), c.typed, out,
                                          SERVERLIST_DISCOVERY_PORTS);
        EXPECT_EQ(std::vector<int>(out, out + n), c.want) << "typed " << c.typed;
    }
}

TEST(ServerListDiscovery, AKnownServerIsTheAnswerersWhenWrittenAsItsAddress) {
    // The addresses are plain numbers with the first octet in the highest byte: 0x7f000001 is
    // 127.0.0.1.
    const unsigned loopback = 0x7f000001u, other = 0xc0a80105u;  // 192.168.1.5
    struct Case {
        const char *host;
        int port;
        unsigned ip;
        int answered;
        bool same;
    } cases[] = {
        {"127.0.0.1", 22200, loopback, 22200, true},   {"localhost", 22200, loopback, 22200, true},
        {"LocalHost", 41000, loopback, 41000, true},   {"localhost", 22200, loopback, 41000, false},
        {"192.168.1.5", 22200, other, 22200, true},    {"192.168.1.5", 22200, loopback, 22200, false},
        {"example.org", 22200, loopback, 22200, false}, {"", 22200, loopback, 22200, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(serverlist_sameServer(c.host, c.port, c.ip, c.answered), c.same) << c.host << " " << c.port;
}

TEST(ServerListDiscovery, ANamedServerIsTheAnswerersWhenItsScanReachedThatAddress) {
    const unsigned loopback = 0x7f000001u, otherLoopback = 0x7f000101u, lan = 0xc0a80105u, far = 0x5db8d822u;
    // The ports must be equal, and then one of two things must hold: the SCAN reached the very
    // address that answered, or both addresses belong to this machine. One of them being local is
    // not enough, as the last two cases show. A reached address of 0 means that no connection was
    // made, and it matches nothing.
    struct Case {
        const char *what;
        unsigned reached;
        int here, port;
        unsigned ip;
        int ipHere, answered;
        bool same;
    } cases[] = {
        {"reached the answerer", lan, 0, 22200, lan, 0, 22200, true},
        {"another port", lan, 0, 22200, lan, 0, 41000, false},
        {"another computer", far, 0, 22200, lan, 0, 22200, false},
        {"not reached", 0, 0, 22200, lan, 0, 22200, false},
        {"127.0.1.1 and 127.0.0.1", otherLoopback, 1, 22200, loopback, 1, 22200, true},
        {"this machine's own address and 127.0.0.1", lan, 1, 22200, loopback, 1, 22200, true},
        {"127.0.1.1 and this machine's own address", otherLoopback, 1, 22200, lan, 1, 22200, true},
        {"this machine, and another on the network", lan, 1, 22200, far, 0, 22200, false},
        {"another on the network, and this machine", far, 0, 22200, loopback, 1, 22200, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(serverlist_sameReached(c.reached, c.here, c.port, c.ip, c.ipHere, c.answered), c.same) << c.what;
}

TEST(ServerListAnswer, OnlyAServerStateThatMakesSenseFillsARow) {
    struct Case {
        std::vector<std::string> lines;
        int ok;
    } cases[] = {
        {{"SERVER STATE", "Name", "2", "45", "1", "wxw1", "OPEN", "4", "100", "6", "2", "a", "b"}, 1},
        {{"SERVER STATE", "Name", "0", "45", "1", "m", "SECURED", "4", "100", "2", "0"}, 1},
        {{"SERVER STATE", "Name", "5", "45", "1", "m", "OPEN", "4", "100", "6", "2"}, 0},   // game type
        {{"SERVER STATE", "Name", "0", "45", "1", "m", "OPEN", "4", "100", "7", "2"}, 0},   // maximum
        {{"SERVER STATE", "Name", "0", "45", "1", "m", "OPEN", "4", "100", "2", "3"}, 0},   // count
        {{"SERVER STATE", "Name", "0", "45", "1", "m", "maybe", "4", "100", "2", "0"}, 0},  // lock
        {{"SERVER STATE", "Name", "x", "45", "1", "m", "OPEN", "4", "100", "2", "0"}, 0},   // no number
        {{"SERVER STATE", "Name", "0", "45", "1", "m", "OPEN", "4", "100", "2"}, 0},        // short
        {{"WELCOME", "Name", "0", "45", "1", "m", "OPEN", "4", "100", "2", "0"}, 0},
    };
    for (const Case &c : cases) {
        // The parser takes an array of writable char pointers, so it gets a copy of the constant
        // case. The pointers lead into the copy's strings, which must neither go away nor change
        // size before the call is over.
        std::vector<std::string> copy = c.lines;
        std::vector<char *> argv;
        for (std::string &l : copy) argv.push_back(&l[0]);
        ServerListRow row{};
        // The parser returns 0 for success. The row is looked at only in that case, as nothing is
        // asked of its contents after a refusal.
        EXPECT_EQ(serverlist_parseState(argv.data(), (int)argv.size(), &row) == 0, c.ok == 1) << c.lines[2];
        if (c.ok) {
            EXPECT_STREQ(row.name, "Name");
        }
    }
}

}  // namespace
