// A dedicated server's results (sv_results FILE): one JSON line per
// finished game, appended with a single write of the whole line, so that a
// crash never leaves half a line and readers never see one.
#pragma once

#include <ctime>

#include "game/game.h"

struct GameResult {
    std::time_t started = 0;
    char map[81] = "";
    int gametype = 0;
    unsigned char team[GAME_PLAYERS] = {};  // the record played in this game
    char names[GAME_PLAYERS][81] = {};
    long long dealt[GAME_PLAYERS] = {};     // health the team's turns took from the others
    long long taken[GAME_PLAYERS] = {};     // health the team lost
    int turns = 0;
};

void results_begin(GameResult &r, const World &world);
void results_turn(GameResult &r);
void results_damage(GameResult &r, int by, int to, long long lost);
// The game is over: the line goes out when sv_results names a file.
void results_end(const GameResult &r, int winner, bool replaced);
// The line itself (without its newline); returns its length.
int results_line(const GameResult &r, int winner, bool replaced, char *out, int size);
