// The message framing both ends of the wire share: where a message ends,
// how it splits into lines, the limits of 4096 bytes and 499 lines, the
// bounded builder, the "%d" field reader, and a receive over a real
// loopback socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "net/socket.h"
#include "support/test_client.h"
#include "support/test_server.h"

namespace {

struct Framed {
    int result = -1;
    int len = -1;
    size_t consumed = 0;
    std::vector<std::string> lines;
};

// Feeds bytes until a message is complete or the framing fails, then splits it.
Framed frame(const std::string &bytes) {
    static char buf[NET_BUFFER_SIZE];
    Framed f;
    int pos = 0, done = 0;
    for (char byte : bytes) {
        f.consumed++;
        f.result = net_feed(buf, &pos, byte, &f.len, &done);
        if (f.result != NET_OK || done) break;
    }
    if (f.result != NET_OK || !done) {
        if (f.result == NET_OK) f.result = -1; // incomplete
        return f;
    }
    char *argv[NET_MAX_LINES];
    int argc = 0;
    f.result = net_prepare(buf, f.len, argv, &argc);
    if (f.result == NET_OK)
        for (int i = 0; i < argc; i++) f.lines.push_back(argv[i]);
    return f;
}

std::string linesOf(int count) {
    std::string b = "RCON RESTART";
    for (int i = 1; i < count; i++) b += "\r\nx";
    return b + "\r\n\r\n";
}

TEST(NetFraming, MessagesEndAtTheFirstEmptyLineAndSplitAtCrLf) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
        size_t consumed;
    } cases[] = {
        {"HELLO\r\n\r\n", {"HELLO"}, 9},
        {"SAY\r\nhi\r\n\r\n", {"SAY", "hi"}, 11},
        {"\r\n\r\n", {""}, 4},
        // A lone CR or LF is text; only CR LF ends a line.
        {"SAY\r\na\rb\nc\n\r\r\n\r\n", {"SAY", "a\rb\nc\n\r"}, 16},
        // Bytes after the end belong to the next message.
        {"HELLO\r\n\r\nSCAN\r\n\r\n", {"HELLO"}, 9},
        {"A\r\n\r\n\r\n", {"A"}, 5},
    };
    for (const Case &k : cases) {
        Framed f = frame(k.bytes);
        ASSERT_EQ(f.result, NET_OK) << k.bytes;
        EXPECT_EQ(f.lines, k.lines);
        EXPECT_EQ(f.consumed, k.consumed);
    }
    EXPECT_EQ(frame("HELLO\r\n\r").result, -1);
}

TEST(NetFraming, AMessageMayHave4096BytesAnd499Lines) {
    std::string exact = "SAY\r\n" + std::string(4096 - 9, 'a') + "\r\n\r\n";
    ASSERT_EQ(exact.size(), 4096u);
    Framed f = frame(exact);
    ASSERT_EQ(f.result, NET_OK);
    EXPECT_EQ(f.lines.size(), 2u);
    EXPECT_EQ(f.lines[1].size(), 4087u);
    EXPECT_EQ(f.len, 4092);

    // 4096 bytes without a terminator.
    Framed over = frame(std::string(4096, 'a') + "\r\n\r\n");
    EXPECT_EQ(over.result, NET_TOO_MUCH_DATA);
    EXPECT_EQ(over.consumed, 4096u);
    // A terminator that would end at byte 4097.
    EXPECT_EQ(frame("SAY\r\n" + std::string(4088, 'a') + "\r\n\r\n").result, NET_TOO_MUCH_DATA);

    Framed l499 = frame(linesOf(499));
    ASSERT_EQ(l499.result, NET_OK);
    EXPECT_EQ(l499.lines.size(), 499u);
    EXPECT_EQ(l499.lines[498], "x");
    EXPECT_EQ(frame(linesOf(500)).result, NET_TOO_MANY_LINES);
    EXPECT_EQ(frame(linesOf(1300)).result, NET_TOO_MANY_LINES);
}

std::string built(const NetMessage &m) { return std::string(m.data, (size_t)m.len); }

TEST(NetMessageBuilder, BuildsLinesWithCrLfAndNeverAnEmptyLineOrAnOverlongMessage) {
    NetMessage m;
    net_begin(&m, "WELCOME");
    net_addLine(&m, "one");
    net_addLine(&m, "");
    net_addInt(&m, -2147483647 - 1);
    net_end(&m);
    EXPECT_EQ(built(m), "WELCOME\r\none\r\n \r\n-2147483648\r\n\r\n");
    EXPECT_EQ(m.cut, 0);

    // A text holding CR LF is cut there (it would end its line early).
    net_begin(&m, "SAY");
    net_addLine(&m, "a\r\n\r\nb");
    net_end(&m);
    EXPECT_EQ(built(m), "SAY\r\na\r\n\r\n");
    EXPECT_EQ(m.cut, 1);

    // A text that begins with CR LF still makes its line (a blank), so the
    // receiver counts the lines the sender meant.
    net_begin(&m, "JOIN");
    net_addLine(&m, "\r\nname");
    net_addLine(&m, "fp");
    net_end(&m);
    EXPECT_EQ(built(m), "JOIN\r\n \r\nfp\r\n\r\n");
    EXPECT_EQ(m.cut, 1);

    // A lone CR or LF is text and goes out as it is.
    net_begin(&m, "SAY");
    net_addLine(&m, "a\rb\nc\r");
    net_end(&m);
    EXPECT_EQ(built(m), "SAY\r\na\rb\nc\r\r\n\r\n");
    EXPECT_EQ(m.cut, 0);
    EXPECT_EQ(frame(built(m)).lines, (std::vector<std::string>{"SAY", "a\rb\nc\r"}));

    // A text too long for the message is cut so that the whole fits.
    net_begin(&m, "SAY");
    net_addLine(&m, "Name");
    std::string text(5000, 't');
    net_addLine(&m, text.c_str());
    net_addLine(&m, "no room left");
    net_end(&m);
    EXPECT_EQ(m.len, 4096);
    EXPECT_EQ(m.cut, 1);
    Framed f = frame(built(m));
    ASSERT_EQ(f.result, NET_OK);
    ASSERT_EQ(f.lines.size(), 3u);
    EXPECT_EQ(f.lines[1], "Name");
    EXPECT_EQ(f.lines[2], std::string(4096 - 15, 't'));
}

// The reader frames the same messages whatever pieces the bytes come in,
// keeps bytes after a message for the next one, and reports the framing
// errors as the byte-wise feed does.
TEST(NetReader, FramesMessagesFromAnyPiecesOfTheStream) {
    const std::string stream = "HELLO\r\n\r\nSAY\r\nh\ri\r\n\r\n\r\n\r\nJOIN\r\na\r\nb\r\n\r\n";
    const std::vector<std::vector<std::string>> want = {{"HELLO"}, {"SAY", "h\ri"}, {""}, {"JOIN", "a", "b"}};
    static NetReader r;
    for (size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
        net_readerReset(&r);
        std::vector<std::vector<std::string>> got;
        size_t at = 0;
        for (int guard = 0; guard < 10000; guard++) {
            int done = 0;
            ASSERT_EQ(net_readerNext(&r, &done), NET_OK);
            if (done) {
                got.push_back(std::vector<std::string>(r.argv, r.argv + r.argc));
                continue;
            }
            if (at >= stream.size()) break;
            int room = 0;
            char *space = net_readerSpace(&r, &room);
            size_t n = std::min({piece, stream.size() - at, (size_t)room});
            std::memcpy(space, stream.data() + at, n);
            net_readerFilled(&r, (int)n);
            at += n;
        }
        EXPECT_EQ(got, want) << "pieces of " << piece;
        EXPECT_FALSE(net_readerPending(&r));
    }

    struct Case {
        std::string bytes;
        int result;
    } errors[] = {{std::string(4096, 'a'), NET_TOO_MUCH_DATA}, {linesOf(500), NET_TOO_MANY_LINES}};
    for (const Case &k : errors) {
        net_readerReset(&r);
        int result = NET_OK, done = 0;
        for (size_t at = 0; at < k.bytes.size() && result == NET_OK;) {
            int room = 0;
            char *space = net_readerSpace(&r, &room);
            size_t n = std::min(k.bytes.size() - at, (size_t)room);
            std::memcpy(space, k.bytes.data() + at, n);
            net_readerFilled(&r, (int)n);
            at += n;
            while ((result = net_readerNext(&r, &done)) == NET_OK && done) {
            }
        }
        EXPECT_EQ(result, k.result);
    }
}

TEST(NetFields, IntegersAreReadAsEveryReceivedNumberAndBadOnesLeaveTheValue) {
    struct Case {
        const char *text;
        int ok;
        int value;
    } cases[] = {
        {"12", 1, 12},         {"  -7x", 1, -7},          {"+3", 1, 3},
        {"\t5 6", 1, 5},       {"1065353216", 1, 1065353216}, {"-2147483648", 1, INT_MIN},
        // Out of the int range is rejected, as number_parse rejects it, never clamped.
        {"99999999999", 0, 0}, {"-99999999999", 0, 0}, {"2147483648", 0, 0}, {"x", 0, 0},
        {"", 0, 0},            {"- 5", 0, 0},             {"--5", 0, 0},
    };
    for (const Case &k : cases) {
        int v = 4242;
        int r = net_readInt(k.text, &v);
        EXPECT_EQ(r == 0, k.ok == 1) << k.text;
        EXPECT_EQ(v, k.ok ? k.value : 4242) << k.text;
    }
    int v = 1;
    EXPECT_EQ(net_readInt(nullptr, &v), 1);
}

TEST(NetSocket, ReceiveReadsWholeMessagesFromASocketAndReportsTheEnd) {
    net_init();
    int port = test_freePort();
    int dual = 0;
    int server = net_listen(port, &dual);
    ASSERT_GE(server, 0);
    TestClient peer;
    ASSERT_TRUE(peer.connect(port));
    int conn = -1;
    char address[NET_ADDRESS_SIZE];
    for (int i = 0; i < 500 && conn < 0; i++) {
        if (net_waitReadable(server, 20) == 1) conn = net_accept(server, address);
    }
    ASSERT_GE(conn, 0);
    // The peer came from IPv4 loopback, whichever socket took it.
    EXPECT_EQ(std::string(address).rfind("127.0.0.1:", 0), 0u) << address;

    // Written in pieces, read as messages.
    std::thread writer([&peer] {
        peer.sendRaw("SAY\r\nh");
        usleep(20000);
        peer.sendRaw("i\r\n\r\nHELLO\r\n\r\n");
        peer.sendRaw(std::string(4096, 'z'));
    });
    static NetReader reader;
    net_readerReset(&reader);
    ASSERT_EQ(net_receive(conn, &reader), NET_OK);
    ASSERT_EQ(reader.argc, 2);
    EXPECT_STREQ(reader.argv[0], "SAY");
    EXPECT_STREQ(reader.argv[1], "hi");
    EXPECT_EQ(reader.len, 7);
    ASSERT_EQ(net_receive(conn, &reader), NET_OK);
    EXPECT_STREQ(reader.buf, "HELLO");
    EXPECT_EQ(net_receive(conn, &reader), NET_TOO_MUCH_DATA);
    writer.join();

    // Sending writes every byte of a message bigger than one segment.
    NetMessage m;
    net_begin(&m, "SAY");
    net_addLine(&m, std::string(4000, 'q').c_str());
    net_end(&m);
    EXPECT_EQ(net_sendMessage(conn, &m, 2000), 0);
    TestMessage got;
    ASSERT_TRUE(peer.recv(&got));
    ASSERT_EQ(got.count(), 2u);
    EXPECT_EQ(got.lines[1], std::string(4000, 'q'));

    // Several messages in one read, and one cut between two reads.
    net_readerReset(&reader);
    ASSERT_TRUE(peer.sendRaw("SAY\r\nhi\r\n\r\nHELLO\r\n\r\nSC"));
    ASSERT_EQ(net_receive(conn, &reader), NET_OK);
    ASSERT_EQ(reader.argc, 2);
    EXPECT_STREQ(reader.argv[1], "hi");
    ASSERT_EQ(net_receive(conn, &reader), NET_OK);
    EXPECT_STREQ(reader.buf, "HELLO");
    ASSERT_TRUE(peer.sendRaw("AN\r\n\r\n" + std::string(4100, 'z')));
    ASSERT_EQ(net_receive(conn, &reader), NET_OK);
    EXPECT_STREQ(reader.buf, "SCAN");
    EXPECT_EQ(net_receive(conn, &reader), NET_TOO_MUCH_DATA);

    // An accepted connection probes a silent peer: a dead one is noticed
    // within about 15 s (5 s idle, then four probes 2 s apart; 15 s for
    // unacknowledged data).
    int on = 0, idle = 0, interval = 0, count = 0;
    unsigned userTimeout = 0;
    socklen_t len = sizeof on;
    getsockopt(conn, SOL_SOCKET, SO_KEEPALIVE, &on, &len);
    len = sizeof idle;
    getsockopt(conn, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len);
    len = sizeof interval;
    getsockopt(conn, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &len);
    len = sizeof count;
    getsockopt(conn, IPPROTO_TCP, TCP_KEEPCNT, &count, &len);
    len = sizeof userTimeout;
    getsockopt(conn, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &len);
    EXPECT_EQ(on, 1);
    EXPECT_LE(idle + interval * count, 15);
    EXPECT_GT(count, 0);
    EXPECT_LE(userTimeout, 15000u);
    EXPECT_GT(userTimeout, 0u);

    peer.close();
    net_readerReset(&reader);
    EXPECT_EQ(net_receive(conn, &reader), NET_CLOSED);
    net_close(conn);
    net_close(server);
}

} // namespace

#include "server/guard.h"

namespace {

// Wrong passwords per network: the limit within a window, the refusal for
// the rest of it, the doubling of each window that fills, the fresh count
// after one that does not, and networks kept apart.
TEST(ServerGuard, GuessesAreRefusedForTheRestOfAFullWindowAndWindowsDouble) {
    static GuessGuard g;
    g = GuessGuard();
    g.limit = 3;
    const char *a = "192.0.2.1";
    uint32_t t = 1000;
    EXPECT_FALSE(guard_refused(&g, a, t));
    guard_wrong(&g, a, t);
    guard_wrong(&g, a, t + 10);
    EXPECT_FALSE(guard_refused(&g, a, t + 20));
    guard_wrong(&g, a, t + 30);
    EXPECT_TRUE(guard_refused(&g, a, t + 40));
    EXPECT_FALSE(guard_refused(&g, "198.51.100.1", t + 40));
    // Another address of the same /24 is the same guesser.
    EXPECT_TRUE(guard_refused(&g, "192.0.2.77", t + 40));
    EXPECT_TRUE(guard_refused(&g, a, t + guardWindowMs - 1));
    // The next window is twice as long: three more fill it until its end.
    uint32_t w2 = t + guardWindowMs;
    EXPECT_FALSE(guard_refused(&g, a, w2));
    for (int i = 0; i < 3; i++) guard_wrong(&g, a, w2 + 1 + i);
    EXPECT_TRUE(guard_refused(&g, a, w2 + 2 * guardWindowMs - 1));
    uint32_t w3 = w2 + 2 * guardWindowMs;
    EXPECT_FALSE(guard_refused(&g, a, w3));
    for (int i = 0; i < 3; i++) guard_wrong(&g, a, w3 + 1 + i);
    EXPECT_TRUE(guard_refused(&g, a, w3 + 4 * guardWindowMs - 1));
    // A window that does not fill: back to a minute.
    uint32_t w4 = w3 + 4 * guardWindowMs;
    guard_wrong(&g, a, w4);
    uint32_t w5 = w4 + 8 * guardWindowMs;
    for (int i = 0; i < 3; i++) guard_wrong(&g, a, w5 + i);
    EXPECT_TRUE(guard_refused(&g, a, w5 + guardWindowMs - 1));
    EXPECT_FALSE(guard_refused(&g, a, w5 + guardWindowMs));

    // Never longer than an hour.
    g = GuessGuard();
    g.limit = 1;
    uint32_t now = 5;
    for (int round = 0; round < 12; round++) {
        EXPECT_FALSE(guard_refused(&g, a, now));
        guard_wrong(&g, a, now);
        EXPECT_TRUE(guard_refused(&g, a, now + 1));
        uint32_t length = guardWindowMs << (round < 6 ? round : 6);
        if (length > guardWindowMaxMs) length = guardWindowMaxMs;
        EXPECT_TRUE(guard_refused(&g, a, now + length - 1)) << round;
        now += length;
    }

}

// Hosts and the networks their limits are shared with: ::1 is 127.0.0.1,
// an IPv4-mapped address its IPv4, an IPv4 address shares its /24 and an
// IPv6 one its /64.
TEST(ServerGuard, HostsAndNetworksAsTheLimitsCountThem) {
    struct Case {
        const char *address, *host, *network;
    } cases[] = {
        {"127.0.0.1:50000", "127.0.0.1", "127.0.0.0/24"},
        {"[::1]:50000", "127.0.0.1", "127.0.0.0/24"},
        {"[::ffff:192.0.2.9]:1", "192.0.2.9", "192.0.2.0/24"},
        {"10.1.2.250:7", "10.1.2.250", "10.1.2.0/24"},
        {"[2001:db8:1:2:aaaa::5]:9", "2001:db8:1:2:aaaa::5", "2001:db8:1:2::/64"},
        {"[2001:DB8:1:2:0:0:0:6]:9", "2001:db8:1:2::6", "2001:db8:1:2::/64"},
        {"[fd00::3]:9", "fd00::3", "fd00::/64"},
    };
    for (const Case &c : cases) {
        char host[NET_ADDRESS_SIZE], network[NET_ADDRESS_SIZE];
        guard_hostOf(c.address, host);
        guard_networkOf(host, network);
        EXPECT_STREQ(host, c.host) << c.address;
        EXPECT_STREQ(network, c.network) << c.address;
    }
}

// Guessing from ever new networks neither flushes the rows of the networks
// that filled their windows (the table grows, up to its stated bound) nor
// gets more than the server-wide ceiling of guesses checked a minute.
TEST(ServerGuard, NewNetworksCannotFlushTheTableAndTheCeilingHoldsForAll) {
    static GuessGuard g;
    g = GuessGuard();
    g.limit = 3;
    uint32_t t = 1000;
    for (int i = 0; i < 3; i++) guard_wrong(&g, "192.0.2.1", t);
    EXPECT_TRUE(guard_refused(&g, "192.0.2.1", t));
    // Five thousand other networks guess once each, within the minute.
    int checked = 0;
    char host[NET_ADDRESS_SIZE];
    for (int i = 0; i < 5000; i++) {
        std::snprintf(host, sizeof host, "10.%d.%d.1", i / 256, i % 256);
        if (!guard_refused(&g, host, t + 1 + i % 1000)) {
            checked++;
            guard_wrong(&g, host, t + 1 + i % 1000);
        }
    }
    EXPECT_EQ(checked, guardChecksPerMinute);
    EXPECT_TRUE(guard_refused(&g, "192.0.2.1", t + 2000));
    EXPECT_LE(g.rows.size(), guardRowsMax);
    // A new minute: guesses are checked again, the guesser's window still
    // runs (the first of its kind, one minute long).
    EXPECT_FALSE(guard_refused(&g, "203.0.113.5", t + guardWindowMs + 1));
    EXPECT_TRUE(guard_refused(&g, "192.0.2.1", t + guardWindowMs - 1));
    // Past the table's bound a row that remembers a full window stays.
    static GuessGuard h;
    h = GuessGuard();
    h.limit = 1;
    guard_wrong(&h, "192.0.2.1", t);
    for (size_t i = 0; i < guardRowsMax + 10; i++) {
        std::snprintf(host, sizeof host, "%zu.%zu.%zu.1", 1 + i / 65536, (i / 256) % 256, i % 256);
        guard_refused(&h, host, t + 1);
    }
    EXPECT_LE(h.rows.size(), guardRowsMax);
    EXPECT_TRUE(guard_refused(&h, "192.0.2.1", t + 2));
}

} // namespace
