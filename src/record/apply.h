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
