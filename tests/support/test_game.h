// Helpers for scripted games against a real server: players join in order
// (player i = client i, since records are taken from index 0 up), enter the
// game, declare ready, and read each turn's TURN / GO TURN.
//
//     TestClient c[3]; TestClient *p[3] = {&c[0], &c[1], &c[2]};
//     ASSERT_TRUE(test_joinPlayers(p, 3, port, fingerprint));
//     TestTurn t;
//     ASSERT_TRUE(test_startGame(p, 3, &t));     // INGAME, READY ... first turn
//     p[t.player]->send(test_syncLines(balls));  // end the turn
//     ASSERT_TRUE(test_readTurn(p, 3, &t));      // the next one (or false at GAME END)
#pragma once

#include <string>
#include <vector>

#include "support/test_client.h"

struct TestTurn {
    int player = -1; // whose turn: the player index the message names
    int client = -1; // which of the given clients got GO TURN (= player when client i is player i)
    int ball = -1;
    int wind = 0;
    int x = 0, y = 0, kind = -1; // the drop; kind -1 when the turn has no drop lines
    size_t lines = 0;            // line count of TURN / GO TURN
};

// Every one of the n clients receives a message named `name` (others before
// it are skipped and kept in skipped[i] when given).
bool test_allExpect(TestClient *const *c, int n, const std::string &name,
                    std::vector<TestMessage> *got = nullptr, std::vector<std::vector<TestMessage>> *skipped = nullptr,
                    int timeoutMs = TEST_WAIT_MS);

// One of the messages is named `name`.
bool test_hasMessage(const std::vector<TestMessage> &msgs, const std::string &name);

// Connects, greets and joins n players named P0..P(n-1), reading what each
// join sends to everybody (WELCOME / CONNECTED and STATE).
bool test_joinPlayers(TestClient *const *c, int n, int port, const std::string &fingerprint,
                      const char *password = nullptr);

// INGAME and READY for every player, then GAME START, COORDS, STATE and the
// first turn. `coords` receives the first COORDS when given.
bool test_startGame(TestClient *const *c, int n, TestTurn *turn, TestMessage *coords = nullptr);

// Reads the next turn on every client: GO TURN on the turn's player, TURN on
// the others, with the same fields. What came before (COORDS, STATE, COW ...)
// goes to skipped[i]. False when a client gets GAME END or nothing in time.
bool test_readTurn(TestClient *const *c, int n, TestTurn *turn,
                   std::vector<std::vector<TestMessage>> *skipped = nullptr, int timeoutMs = TEST_WAIT_MS);
