// The real dedicated server against mutated protocol traffic on 127.0.0.1:
// a bounded number of connections send mutations of the messages real
// clients send (HELLO, JOIN, SAY, NAME, READY, SECOND, SYNC, RCON ...),
// with lines flipped, dropped, doubled, replaced by boundary numbers or by
// huge text, messages of 499, 500 and 501 lines and of about 4096 bytes,
// binary junk, and half messages followed by a close; and the player whose
// turn it is sends mutated SECOND and SYNC bodies in a running game.
// Afterwards the process must still run, print no sanitizer report, and
// take a normal client through the whole handshake. Every random choice
// comes from a fixed seed, so a failure repeats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "support/test_client.h"
#include "support/test_game.h"
#include "support/test_server.h"

namespace {

using Lines = std::vector<std::string>;

std::string mapsDir() { return std::string(TARNWICK_FIXTURES) + "/server/maps"; }
std::string fingerprint() { return test_mapFingerprint(mapsDir() + "/tiny.twm"); }

struct Mutator {
    std::mt19937 rng;
    explicit Mutator(unsigned seed) : rng(seed) {}

    size_t pick(size_t n) { return n ? (size_t)(rng() % n) : 0; }

    std::string junk(size_t n) {
        std::string b(n, 0);
        for (char &c : b) c = (char)(rng() & 0xff);
        return b;
    }

    // Lines a real client would send, one message per entry.
    std::vector<Lines> templates(const std::string &fp) {
        TestBalls balls;
        for (int p = 0; p < 6; p++)
            for (int b = 0; b < 4; b++) {
                balls.health[p][b] = 100;
                balls.x[p][b] = 10.0f * p;
                balls.y[p][b] = 50.0f;
            }
        return {
            {"HELLO"},
            {"SCAN"},
            {"JOIN", "Mallory", fp, "0.18", "0.12"},
            {"JOIN", "Mallory", fp, "0.18", "0.12", "secret"},
            {"SAY", "hello there"},
            {"NAME", "Eve"},
            {"INGAME"},
            {"SPECTATOR"},
            {"READY"},
            {"UNREADY"},
            test_secondLines(0),
            test_secondLines(1, {"UR5SE", "L", "."}),
            test_syncLines(balls),
            {"RCON RESTART", "pw", "sv_map tiny", "echo %s%n"},
            {"RCON RESTART", "wrong"},
            {"RCON KICK", "pw", "1"},
            {"RCON KICK", "wrong", "0"},
        };
    }

    std::string boundary() {
        static const char *const values[] = {"-1", "0", "1", "5", "6", "79", "80", "255", "256",
                                             "2147483647", "-2147483648", "2147483648", "99999999999999999999",
                                             "", " ", "%n%s%x", "nan", "+", "-", "0x10", "1e9", "\t7"};
        return values[pick(sizeof values / sizeof values[0])];
    }

    void mutateOnce(Lines &l) {
        if (l.empty()) l.push_back("X");
        size_t i = pick(l.size());
        switch (pick(9)) {
        case 0: // a flipped byte
            if (!l[i].empty()) l[i][pick(l[i].size())] ^= (char)(1u << pick(8));
            break;
        case 1: // a line less
            if (l.size() > 1) l.erase(l.begin() + (long)i);
            break;
        case 2: // a line twice
            l.insert(l.begin() + (long)i, l[i]);
            break;
        case 3: // a boundary number or odd text (the name line stays, mostly)
            l[i == 0 && pick(4) ? (l.size() > 1 ? 1 : 0) : i] = boundary();
            break;
        case 4: { // a long line: at, around and beyond every limit
            static const size_t sizes[] = {80, 81, 255, 256, 4000, 4085, 4086, 4087, 5000};
            l[i] = std::string(sizes[pick(9)], (char)('a' + pick(26)));
            break;
        }
        case 5: { // CR, LF or NUL inside a line
            static const char odd[] = {'\r', '\n', '\0'};
            l[i].insert(pick(l[i].size() + 1), 1, odd[pick(3)]);
            break;
        }
        case 6: { // 499, 500 or 501 lines in all
            size_t want = 499 + pick(3);
            while (l.size() < want) l.push_back(pick(2) ? "0" : "e");
            break;
        }
        case 7: // binary junk as a line
            l[i] = junk(1 + pick(64));
            break;
        default: // a name of another message
            l[0] = Lines{"HELLO", "JOIN", "SAY", "SECOND", "SYNC", "GO TURN", "RCON KICK", "STATE"}[pick(8)];
            break;
        }
    }

    Lines mutate(Lines l) {
        size_t n = 1 + pick(3);
        for (size_t k = 0; k < n; k++) mutateOnce(l);
        return l;
    }

    static std::string wire(const Lines &l) {
        std::string b;
        for (const std::string &s : l) b += s + "\r\n";
        return b + "\r\n";
    }
};

// Everything that arrived for an honest client, read and dropped, so that
// the server never takes it for a client that stopped reading.
void drain(TestClient &c) {
    TestMessage m;
    while (c.connected() && c.recv(&m, 1)) {
    }
}

bool sanitizerQuiet(const TestServer &s) {
    std::string out = s.output();
    return out.find("runtime error") == std::string::npos && out.find("AddressSanitizer") == std::string::npos &&
           out.find("LeakSanitizer") == std::string::npos;
}

std::string tail(const TestServer &s) {
    std::string out = s.output();
    return out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
}

// Waits until the server has seen every earlier connection close: a HELLO
// counts no player. Up to 20 s, for a sanitizer build on a busy machine.
bool waitNoPlayers(int port) {
    for (int i = 0; i < 200; i++) {
        TestClient c;
        TestMessage m;
        if (c.connect(port) && c.hello(&m) && m.count() > 10 && m.num(10) == 0) return true;
        usleep(100 * 1000);
    }
    return false;
}

// A normal client completes the handshake.
void expectServed(TestServer &s, const std::string &fp) {
    TestClient fresh;
    ASSERT_TRUE(fresh.connect(s.port));
    TestMessage m;
    ASSERT_TRUE(fresh.hello(&m)) << tail(s);
    ASSERT_EQ("SERVER STATE", m.name());
    ASSERT_TRUE(fresh.join("Fresh", fp, nullptr, &m)) << tail(s);
    EXPECT_EQ(10u, m.count());
}

TEST(HostileServer, MutatedMessagesOnManyConnectionsLeaveTheServerServing) {
    TestServer s;
    // Every connection comes from 127.0.0.1, and the server may not have
    // seen the last ones close yet: one address may hold every slot.
    ASSERT_TRUE(s.start(TARNWICK_BIN,
                        {"sv_map tiny", "sv_max_players 3", "sv_max_clients 16", "sv_max_pending 16", "rc_svpasswd pw"},
                        mapsDir()));
    const std::string fp = fingerprint();
    Mutator mut(20261218);
    const std::vector<Lines> templates = mut.templates(fp);
    const Lines join = {"JOIN", "H", fp, "0.18", "0.12"};

    const int connections = 60;
    for (int c = 0; c < connections; c++) {
        TestClient h;
        ASSERT_TRUE(h.connect(s.port)) << "connection " << c << "\n" << tail(s);
        std::string bytes;
        // Most come in properly first, so their later messages reach the
        // handlers of a joined slot; the rest are hostile from the start.
        if (mut.pick(10) < 7) {
            Lines j = join;
            j[1] = "H" + std::to_string(c);
            bytes += Mutator::wire({"HELLO"}) + Mutator::wire(j);
        }
        size_t messages = 1 + mut.pick(10);
        for (size_t k = 0; k < messages; k++) {
            switch (mut.pick(12)) {
            case 0:
                bytes += mut.junk(1 + mut.pick(6000));
                break;
            case 1: // 4095, 4096 or 4097 bytes in one message, terminator included
                bytes += "SAY\r\n" + std::string(4086 + mut.pick(3), 's') + "\r\n\r\n";
                break;
            default:
                bytes += Mutator::wire(mut.mutate(templates[mut.pick(templates.size())]));
                break;
            }
        }
        switch (mut.pick(4)) {
        case 0: // half a message, then close
            bytes += "SAY\r\nhal";
            h.sendRaw(bytes);
            break;
        case 1: // in pieces
            for (size_t off = 0; off < bytes.size(); off += 700) h.sendRaw(bytes.substr(off, 700));
            h.waitClosed(200);
            break;
        default:
            h.sendRaw(bytes);
            h.waitClosed(100);
            break;
        }
        h.close();
        ASSERT_TRUE(s.running()) << "after connection " << c << "\n" << tail(s);
    }
    EXPECT_TRUE(s.running());
    EXPECT_TRUE(sanitizerQuiet(s)) << tail(s);
    // The traffic reached the handlers of joined players, not only the framing.
    EXPECT_GE(s.countOutput(") connected"), connections / 4) << tail(s);
    // The hostile joiners are gone once the server has seen every close.
    ASSERT_TRUE(waitNoPlayers(s.port)) << tail(s);
    expectServed(s, fp);
    EXPECT_TRUE(s.running());
}

TEST(HostileServer, TheTurnPlayersMutatedSecondsAndSyncsLeaveTheServerServing) {
    TestServer s;
    ASSERT_TRUE(s.start(TARNWICK_BIN, {"sv_map tiny", "sv_max_players 2", "sv_max_clients 8"}, mapsDir()));
    const std::string fp = fingerprint();
    Mutator mut(4096499);
    const std::vector<Lines> templates = mut.templates(fp);

    const int games = 5;
    for (int g = 0; g < games; g++) {
        TestClient c[2];
        TestClient *p[2] = {&c[0], &c[1]};
        ASSERT_TRUE(test_joinPlayers(p, 2, s.port, fp)) << "game " << g << "\n" << tail(s);
        TestTurn turn;
        ASSERT_TRUE(test_startGame(p, 2, &turn)) << "game " << g << "\n" << tail(s);
        TestClient &player = *p[turn.client];
        TestClient &other = *p[1 - turn.client];
        // Seconds in order with mutated values (the line count kept, so the
        // bodies reach the relay and the readers), then mutated SYNCs.
        for (int k = 0; k < 12 && player.connected(); k++) {
            Lines l;
            if (k < 8) {
                l = test_secondLines(k);
                for (int v = 0; v < 3; v++) l[2 + mut.pick(l.size() - 2)] = mut.boundary();
            } else {
                l = templates[12];  // SYNC
                for (int v = 0; v < 4; v++) l[1 + mut.pick(l.size() - 1)] = mut.boundary();
            }
            if (mut.pick(4) == 0) l = mut.mutate(l);
            player.sendRaw(Mutator::wire(l));
            drain(other);
            drain(player);
            ASSERT_TRUE(s.running()) << "game " << g << " message " << k << "\n" << tail(s);
        }
        c[0].close();
        c[1].close();
        // The next game's players need both records free again.
        ASSERT_TRUE(waitNoPlayers(s.port)) << "game " << g << "\n" << tail(s);
    }
    EXPECT_TRUE(s.running());
    EXPECT_TRUE(sanitizerQuiet(s)) << tail(s);
    expectServed(s, fp);
}

} // namespace
