// Scripted game helpers for the server tests (see test_game.h).
#include "support/test_game.h"

// Clients are read one after another, each with its own timeoutMs, so a call can last longer than
// that. A failure returns at once, with the messages of earlier clients already consumed. got is
// appended to, so got[i] belongs to client i only if it came in empty.
bool test_allExpect(TestClient *const *c, int n, const std::string &name, std::vector<TestMessage> *got,
                    std::vector<std::vector<TestMessage>> *skipped, int timeoutMs) {
    if (skipped) skipped->resize((size_t)n);
    for (int i = 0; i < n; i++) {
        TestMessage m;
        if (!c[i]->expect(name, &m, timeoutMs, skipped ? &(*skipped)[(size_t)i] : nullptr)) return false;
        if (got) got->push_back(m);
    }
    return true;
}

bool test_hasMessage(const std::vector<TestMessage> &msgs, const std::string &name) {
    for (const TestMessage &m : msgs)
        if (m.name() == name) return true;
    return false;
}

bool test_joinPlayers(TestClient *const *c, int n, int port, const std::string &fingerprint, const char *password) {
    for (int i = 0; i < n; i++) {
        if (!c[i]->connect(port)) return false;
        if (!c[i]->hello()) return false;
        if (!c[i]->join("P" + std::to_string(i), fingerprint, password)) return false;
        // Players already in read CONNECTED for the newcomer, then everybody reads STATE: for i =
        // 2, clients 0 and 1, then 0 to 2. Left unread, that STATE would satisfy a later
        // expect("STATE") too early.
        for (int j = 0; j < i; j++)
            if (!c[j]->expect("CONNECTED")) return false;
        if (!test_allExpect(c, i + 1, "STATE")) return false;
    }
    return true;
}

bool test_startGame(TestClient *const *c, int n, TestTurn *turn, TestMessage *coords) {
    for (int i = 0; i < n; i++) {
        // One player sends at a time, and all clients read the result before the next one does,
        // which keeps their streams at the same point.
        if (!c[i]->send({"INGAME"})) return false;
        if (!test_allExpect(c, n, "INGAME") || !test_allExpect(c, n, "STATE")) return false;
    }
    for (int i = 0; i < n; i++) {
        if (!c[i]->send({"READY"})) return false;
        if (!test_allExpect(c, n, "READY") || !test_allExpect(c, n, "STATE")) return false;
    }
    if (!test_allExpect(c, n, "GAME START", nullptr, nullptr, TEST_WAIT_MS)) return false;
    std::vector<TestMessage> got;
    if (!test_allExpect(c, n, "COORDS", &got, nullptr, TEST_WAIT_MS)) return false;
    // Client 0's copy stands for all, so n must be at least 1.
    if (coords) *coords = got[0];
    if (!test_allExpect(c, n, "STATE")) return false;
    return test_readTurn(c, n, turn);
}

// *turn is written only on success, whereas skipped is cleared first and keeps what was read
// before a failure. The time-out applies to each message, not to the whole wait.
bool test_readTurn(TestClient *const *c, int n, TestTurn *turn, std::vector<std::vector<TestMessage>> *skipped,
                   int timeoutMs) {
    if (skipped) {
        skipped->clear();
        skipped->resize((size_t)n);
    }
    TestTurn t;
    std::vector<TestMessage> msgs((size_t)n);
    for (int i = 0; i < n; i++) {
        TestMessage m;
        for (;;) {
            if (!c[i]->recv(&m, timeoutMs)) return false;
            if (m.name() == "TURN" || m.name() == "GO TURN") break;
            if (m.name() == "GAME END") {
                // Kept so that the caller can tell the game's end from a time-out. Clients after
                // this one have not been read yet.
                if (skipped) (*skipped)[(size_t)i].push_back(m);
                return false;
            }
            if (skipped) (*skipped)[(size_t)i].push_back(m);
        }
        if (m.name() == "GO TURN") {
            if (t.client >= 0) return false; // two players told to play
            t.client = i;
        }
        msgs[(size_t)i] = m;
    }
    if (t.client < 0) return false;
    const TestMessage &go = msgs[(size_t)t.client];
    t.lines = go.count();
    t.player = go.num(1);
    t.ball = go.num(2);
    t.wind = go.num(3);
    // Seven lines are the name, player, ball and wind plus three for the drop; with fewer, kind
    // stays -1.
    if (go.count() == 7) {
        t.x = go.num(4);
        t.y = go.num(5);
        t.kind = go.num(6);
    }
    for (int i = 0; i < n; i++) {
        const TestMessage &m = msgs[(size_t)i];
        if (m.count() != go.count()) return false;
        for (size_t l = 1; l < m.count(); l++)
            if (m.lines[l] != go.lines[l]) return false;
    }
    *turn = t;
    return true;
}
