// The one game of a program that plays or watches a single game: the game
// client and what draws it, the bot, and the single-game tools and tests.
// The simulation itself keeps nothing: it is handed a World and steps it;
// this is only where these programs keep theirs.
#pragma once

#include "game/game.h"

extern World world;
// The events of the last step of `world`.
extern GameEvents game_events;
