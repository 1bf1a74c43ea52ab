// A computer player: a normal client of the wire protocol that joins a
// server, goes in game, declares itself ready, watches the other players'
// turns by replaying their seconds, and plays its own turns from plans it
// tries on the real simulation. No window, no sound.
//
//   tarnwick bot [--level easy|normal|hard] [--name NAME] [--seed N]
//                [--workers N] [--verbose] [--fast] HOST [PORT]
//
// It leaves when the game it played ends or its server goes away. Every
// line it prints begins with "bot: "; the last one names the result:
//   bot: game over: winner W me M turns T dealt D mismatches X
// Exit status: 0 after a finished game, 2 for a bad command line, 3 when
// the server went away or refused the bot, 1 for anything else. Stopped by
// SIGINT, SIGTERM or SIGHUP it leaves as the game's client leaves (SPECTATOR
// during a game, then close) and ends by that signal.
#pragma once

#include <cstdint>

struct BotOptions {
    int level;           // BotLevel
    char name[81];
    uint64_t seed;
    int verbose;
    int fast;            // send the seconds as soon as they are played
    int workers;         // plans tried side by side
    char host[256];
    int port;
};

// Reads the arguments after the word "bot". Returns 0, or 1 with a usage
// message printed.
int bot_parseArgs(int argc, char **argv, BotOptions *o);
// Plays one game on the server; returns the exit status above.
int bot_run(const BotOptions &o);
// Both of the above: `tarnwick bot ...`.
int bot_main(int argc, char **argv);
