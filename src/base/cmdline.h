// The command line of tarnwick (and of tarnwick-server): what to run, the
// configuration file, the data folder, and the usage text.
#pragma once

#include <cstdio>

enum CmdMode {
    CMD_GAME,       // the window and the menus
    CMD_DEDICATED,  // "dedicated" as the first argument: a server, no window
    CMD_BOT,        // "bot" as the first argument: the rest is the bot's
    CMD_HELP,       // -h, --help
    CMD_VERSION,    // --version
    CMD_BAD,        // an unknown option or word, or an option without its value
};

struct CmdLine {
    CmdMode mode;
    const char *configFile;  // the last "-c FILE", or null
    const char *dataDir;     // "--data DIR", or null
    const char *bad;         // the argument that made CMD_BAD
    const char *replayFile;  // "--replay FILE": watch that recording, or null
    int fullscreen;          // --fullscreen 1, --windowed 0, else -1 (the settings decide)
    const char *why;         // what was wrong with `bad`
};

// Strict, as getopt_long: options may come in any order, "--opt=VALUE" or
// "--opt VALUE" (and "-cFILE"), "--" ends the options; every word that is
// no option or value is a usage error, as is an option without its value.
// The last "-c" wins. serverProgram: tarnwick-server, which is always a
// dedicated server (a first word "dedicated" is allowed, as the game's) and
// knows neither "bot" nor the window's options. After "bot" the rest is the bot's own.
CmdLine cmdline_parse(int argc, char **argv, bool serverProgram);
// The usage: forms, options, where files are looked for and kept.
void cmdline_usage(std::FILE *out, bool serverProgram);
// Answers what ends a program before it starts: help, the version line
// ("<program> <version> (protocol <protocol>)"), a usage error, or a --data
// folder that is none (windowless: one with maps is enough). The exit
// status (0, or 2 after a message on stderr), or -1 when the program goes on.
int cmdline_answer(const CmdLine &cmd, const char *program, const char *version, const char *protocol,
                   bool serverProgram, bool windowless);
