// The message table: every kind is found again by its name and line count,
// the same name travelling the other way or with another count is another
// kind or none, and the server's dispatcher takes each kind a client sends
// in its states only, reaching the handler of that kind (seen by what the
// server answers), in-process on socket pairs.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "net/messages.h"
#include "net/net.h"
#include "net/socket.h"
#include "server/state.h"

namespace {

std::vector<NetMsg> allKinds() {
    std::vector<NetMsg> out;
    for (int i = 0; i < NET_MESSAGE_COUNT; i++) out.push_back((NetMsg)i);
    return out;
}

// The line counts a kind's rule takes, the smallest first.
std::vector<int> fittingCounts(const NetMessageKind &k) {
    switch (k.rule) {
    case NET_LINES_FIXED: return {k.a};
    case NET_LINES_EITHER: return {k.a, k.b};
    case NET_LINES_AT_LEAST:
    case NET_LINES_FIELDS: return {k.a, k.a + 1, NET_MAX_LINES - 1};
    case NET_LINES_GROUPS: return {k.a, k.a + k.b, k.a + 3 * k.b};
    }
    return {};
}

TEST(NetMessageTable, EveryKindIsFoundByItsNameAndEachLineCountItTakes) {
    for (NetMsg kind : allKinds()) {
        const NetMessageKind &k = net_messageKind(kind);
        SCOPED_TRACE(k.name);
        EXPECT_EQ(kind, k.kind);
        EXPECT_STREQ(k.name, net_messageName(kind));
        // Upper-case words, one space between two of them.
        const std::string name = k.name;
        ASSERT_FALSE(name.empty());
        for (char c : name) EXPECT_TRUE(c == ' ' || std::isupper((unsigned char)c)) << c;
        EXPECT_NE(' ', name.front());
        EXPECT_NE(' ', name.back());
        EXPECT_EQ(std::string::npos, name.find("  "));
        EXPECT_NE(0, k.states);
        for (int lines : fittingCounts(k)) EXPECT_EQ(kind, net_messageFind(k.direction, k.name, lines)) << lines;
        // One line short is never the same message.
        EXPECT_NE(kind, net_messageFind(k.direction, k.name, k.a - 1));
    }
    EXPECT_EQ(NET_MESSAGE_COUNT, net_messageCount(NET_TO_SERVER) + net_messageCount(NET_TO_CLIENT));
    EXPECT_STREQ("", net_messageName(NetMsg::None));
    EXPECT_FALSE(net_messageValidIn(NetMsg::None, NET_CLIENT_ANY));
}

TEST(NetMessageTable, NameDirectionAndLineCountTogetherMakeTheKind) {
    const struct {
        NetDirection direction;
        const char *name;
        int lines;
        NetMsg kind;
    } cases[] = {
        {NET_TO_SERVER, "SAY", 2, NetMsg::Say},
        {NET_TO_CLIENT, "SAY", 3, NetMsg::Said},
        {NET_TO_CLIENT, "SAY", 2, NetMsg::None},
        {NET_TO_SERVER, "SAY", 3, NetMsg::None},
        {NET_TO_SERVER, "INGAME", 1, NetMsg::Ingame},
        {NET_TO_CLIENT, "INGAME", 2, NetMsg::WentIngame},
        {NET_TO_SERVER, "JOIN", 5, NetMsg::Join},
        {NET_TO_SERVER, "JOIN", 6, NetMsg::Join},
        {NET_TO_SERVER, "JOIN", 4, NetMsg::None},
        {NET_TO_SERVER, "JOIN", 7, NetMsg::None},
        {NET_TO_SERVER, "SECOND", 224, NetMsg::Second},
        {NET_TO_CLIENT, "SECOND", 224, NetMsg::Relayed},
        {NET_TO_SERVER, "SECOND", 223, NetMsg::None},
        {NET_TO_SERVER, "SYNC", 73, NetMsg::Sync},
        {NET_TO_SERVER, "SYNC", 72, NetMsg::None},
        {NET_TO_SERVER, "RCON RESTART", 2, NetMsg::RconRestart},
        {NET_TO_SERVER, "RCON RESTART", 9, NetMsg::RconRestart},
        {NET_TO_SERVER, "RCON RESTART", 1, NetMsg::None},
        {NET_TO_SERVER, "RCON KICK", 2, NetMsg::None},
        {NET_TO_CLIENT, "TURN", 4, NetMsg::Turn},
        {NET_TO_CLIENT, "TURN", 7, NetMsg::Turn},
        {NET_TO_CLIENT, "TURN", 5, NetMsg::None},
        {NET_TO_CLIENT, "GO TURN", 7, NetMsg::GoTurn},
        {NET_TO_CLIENT, "STATE", 2, NetMsg::State},
        {NET_TO_CLIENT, "STATE", 10, NetMsg::State},
        {NET_TO_CLIENT, "STATE", 3, NetMsg::None},
        {NET_TO_CLIENT, "STATE", 1, NetMsg::None},
        // COORDS counts its lines from its fields: its reader refuses a bad count.
        {NET_TO_CLIENT, "COORDS", 2, NetMsg::Coords},
        {NET_TO_CLIENT, "SERVER STATE", 10, NetMsg::None},
        {NET_TO_CLIENT, "SERVER STATE", 17, NetMsg::ServerState},
        {NET_TO_CLIENT, "WELCOME", 9, NetMsg::None},
        {NET_TO_CLIENT, "WELCOME", 11, NetMsg::None},
        {NET_TO_CLIENT, "HELLO", 1, NetMsg::None},
        {NET_TO_SERVER, "hello", 1, NetMsg::None},
        {NET_TO_SERVER, "HELLO ", 1, NetMsg::None},
        {NET_TO_SERVER, "", 1, NetMsg::None},
        {NET_TO_SERVER, nullptr, 1, NetMsg::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " / " + std::to_string(c.lines));
        EXPECT_EQ(c.kind, net_messageFind(c.direction, c.name, c.lines));
    }
}

TEST(NetMessageTable, EachKindIsTakenInItsStatesOnly) {
    const struct {
        NetMsg kind;
        int states;
    } cases[] = {
        {NetMsg::Hello, NET_SLOT_CONNECTED},
        {NetMsg::Scan, NET_SLOT_CONNECTED},
        {NetMsg::Join, NET_SLOT_GREETED},
        {NetMsg::Say, NET_SLOT_JOINED},
        {NetMsg::Sync, NET_SLOT_JOINED},
        {NetMsg::RconKick, NET_SLOT_JOINED},
        {NetMsg::ServerState, NET_CLIENT_GREETING},
        {NetMsg::Welcome, NET_CLIENT_JOINING},
        {NetMsg::Error, NET_CLIENT_GREETING | NET_CLIENT_JOINING | NET_CLIENT_JOINED},
        {NetMsg::Coords, NET_CLIENT_JOINED},
        {NetMsg::GameEnd, NET_CLIENT_JOINED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(net_messageName(c.kind));
        for (int bit = 0; bit < 3; bit++) EXPECT_EQ((c.states >> bit) & 1, net_messageValidIn(c.kind, 1 << bit)) << bit;
    }
}

// ---------------------------------------------------------------------------
// The server's dispatcher, in-process: the handler fuzz target's dedicated
// server on the small test map, connections on socket pairs, each message
// handed to processPacket as the serving thread would with the lock held.

class ServerDispatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { handlerfuzz::start(); }
    void TearDown() override { handlerfuzz::closeAll(); }

    // Hands one message to the dispatcher; returns the names of what the
    // connection received in answer.
    std::vector<std::string> send(int i, const std::vector<std::string> &lines) {
        ClientSlot *c = &sv.clients[i];
        std::string bytes;
        for (const std::string &l : lines) bytes += l + "\r\n";
        bytes += "\r\n";
        int room = 0;
        char *space = net_readerSpace(&c->rd, &room);
        EXPECT_LE(bytes.size(), (size_t)room);
        std::memcpy(space, bytes.data(), bytes.size());
        net_readerFilled(&c->rd, (int)bytes.size());
        int done = 0;
        EXPECT_EQ(NET_OK, net_readerNext(&c->rd, &done));
        EXPECT_EQ(1, done);
        {
            std::lock_guard<std::mutex> lock(svRun.mut);
            c->argv = c->rd.argv;
            c->argc = c->rd.argc;
            c->begun = 0;
            processPacket(c);
            processDrops();
        }
        return received(i);
    }

    std::vector<std::string> received(int i) {
        NetReader r;
        net_readerReset(&r);
        std::vector<std::string> names;
        for (;;) {
            int done = 0;
            if (net_readerNext(&r, &done) != NET_OK) break;
            if (done) {
                std::string name = r.argv[0];
                if (r.argc > 1 && name == "ERROR") name += std::string(": ") + r.argv[1];
                names.push_back(name);
                continue;
            }
            int room = 0;
            char *space = net_readerSpace(&r, &room);
            ssize_t n = recv(handlerfuzz::peer(i), space, (size_t)room, MSG_DONTWAIT);
            if (n <= 0) break;
            net_readerFilled(&r, (int)n);
        }
        return names;
    }

    std::vector<std::string> join(int i, const char *name) {
        return send(i, {"JOIN", name, sv.map->fingerprint, "0.18", "0.12"});
    }

    // A connection in slot state `state` (0 connected, 1 greeted, 2 joined).
    void reach(int i, int state) {
        handlerfuzz::open(i);
        if (state >= 1) send(i, {"HELLO"});
        if (state >= 2) join(i, "Tester");
        ASSERT_EQ(state, sv.clients[i].state);
    }
};

const std::string refused = "ERROR: Protocol incompatibility";

// One message of every kind a client sends, with the first answer its
// handler gives (a joined second player sees the broadcasts too).
struct Case {
    NetMsg kind;
    std::vector<std::string> lines;
    std::vector<std::string> answer;
};

std::vector<Case> clientMessages() {
    std::vector<std::string> second{"SECOND", "0"}, sync{"SYNC"};
    while ((int)second.size() < 224) second.push_back(".");
    while ((int)sync.size() < 73) sync.push_back("0");
    return {
        {NetMsg::Hello, {"HELLO"}, {"SERVER STATE"}},
        {NetMsg::Scan, {"SCAN"}, {"SERVER STATE"}},
        {NetMsg::Join, {"JOIN", "Joiner", "?", "0.18", "0.12"}, {}},  // fields filled in by the test
        {NetMsg::Say, {"SAY", "hello"}, {"SAY"}},
        {NetMsg::Name, {"NAME", "Renamed"}, {"NAME", "STATE"}},
        {NetMsg::Ingame, {"INGAME"}, {"INGAME", "STATE"}},
        {NetMsg::Spectator, {"SPECTATOR"}, {}},  // a spectator already: ignored
        {NetMsg::Ready, {"READY"}, {}},          // not in game: ignored
        {NetMsg::Unready, {"UNREADY"}, {}},
        {NetMsg::Second, second, {}},            // not this player's turn: dropped
        {NetMsg::Sync, sync, {}},
        {NetMsg::RconRestart, {"RCON RESTART", "wrong"}, {"RCON WRONG PASSWORD"}},
        {NetMsg::RconKick, {"RCON KICK", "wrong", "0"}, {"RCON WRONG PASSWORD"}},
    };
}

TEST_F(ServerDispatch, EveryKindReachesItsHandlerInItsStateAndIsRefusedInTheOthers) {
    std::vector<Case> cases = clientMessages();
    ASSERT_EQ((size_t)net_messageCount(NET_TO_SERVER), cases.size());
    for (Case &c : cases) {
        const NetMessageKind &k = net_messageKind(c.kind);
        ASSERT_EQ(NET_TO_SERVER, k.direction);
        if (c.kind == NetMsg::Join) c.lines[2] = sv.map->fingerprint;
        for (int state = 0; state < 3; state++) {
            SCOPED_TRACE(std::string(k.name) + " in slot state " + std::to_string(state));
            reach(0, state);
            std::vector<std::string> got = send(0, c.lines);
            if (net_messageValidIn(c.kind, 1 << state)) {
                std::vector<std::string> want = c.answer;
                if (c.kind == NetMsg::Join) want = {"WELCOME", "STATE"};
                EXPECT_EQ(want, got);
            } else {
                EXPECT_EQ(std::vector<std::string>{refused}, got);
                EXPECT_TRUE(sv.clients[0].closing);
            }
            TearDown();
        }
    }
}

TEST_F(ServerDispatch, AMessageWithAnotherLineCountIsNoKindAndIsRefused) {
    const std::vector<std::string> cases[] = {
        {"HELLO", "x"}, {"SAY"}, {"SAY", "a", "b"}, {"RCON KICK", "pw"}, {"SYNC", "0"}, {"DANCE"}, {""},
    };
    for (const auto &lines : cases) {
        SCOPED_TRACE(lines[0] + " of " + std::to_string(lines.size()) + " lines");
        reach(0, lines[0] == "HELLO" ? 0 : 2);
        EXPECT_EQ(std::vector<std::string>{refused}, send(0, lines));
        TearDown();
    }
}

}  // namespace
