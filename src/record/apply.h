// Received messages into the world, written once for every program that
// holds one (the client, the bot, the re-run of a recording). `lines` is a
// whole message as the wire reader leaves it: lines[0] its name, then its
// fields; numbers are read by the one reader of received numbers.
#pragma once

#include "game/game.h"

// TURN and GO TURN: player 0..5, ball 0..3, wind -100..100 and, in a message
// of 7 lines, the crate's x, y and weapon 0..5 (refused in a game type
// without a crate). Sets who plays the turn, the wind and the crate, and
// returns 0; returns 1 and leaves the world as it was when a field is bad
// or the player's team is not in the game.
int record_applyTurn(World &world, const char *const *lines, int count);

// COORDS: team count k 1..6, balls per team b 1..4, then per team its player
// 0..5 and per ball its health and the bit patterns of x and y (finite).
// A player outside 0..5 ends the list early.
struct RecordCoords {
    int teams;
    int balls;
    int player[GAME_PLAYERS];
    int health[GAME_PLAYERS][GAME_BALLS];
    float x[GAME_PLAYERS][GAME_BALLS], y[GAME_PLAYERS][GAME_BALLS];
};
// Returns 0 and fills *out, or 1 when the message is bad.
int record_readCoords(const char *const *lines, int count, RecordCoords *out);
// Puts every listed ball where the message says, alive while it has health.
// Returns how many of them were anywhere else (or had other health).
int record_applyCoords(World &world, const RecordCoords &coords);

// STATE: "IN PROGRESS" or "WAITING FOR PLAYERS", then per present player
// its index 0..5, "READY"/"UNREADY", "INGAME"/"SPECTATOR" and its name. An
// index outside 0..5 ends the table; a record listed twice keeps its last
// entry; a record not listed has left.
struct RecordState {
    int inProgress;  // 1 "IN PROGRESS", 0 "WAITING FOR PLAYERS", -1 neither (the flag stays)
    int count;
    struct Entry {
        int index;
        unsigned char ready, inGame;
        char name[sizeof(Player::name)];  // cut to fit
    } entries[GAME_PLAYERS * 4];
};
// Fills *out from the message's lines (never fails: what cannot be read is
// left out).
void record_readState(const char *const *lines, int count, RecordState *out);
// Every record as the table says: the listed ones present with their flags
// and names, the others cleared.
void record_applyState(World &world, const RecordState &state);

// GAME START: every ball out until the first COORDS places it, facing left
// (the pictures' facing is each client's own to choose), no turn running.
void record_applyGameStart(World &world);
// GAME END: no game, no turn, no wind, every ball without health.
void record_applyGameEnd(World &world);
