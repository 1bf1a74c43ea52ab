// Command-line parsing and the usage text (see cmdline.h).
#include "base/cmdline.h"

#include <cstring>

#include "base/paths.h"

CmdLine cmdline_parse(int argc, char **argv, bool serverProgram) {
    CmdLine c = {serverProgram ? CMD_DEDICATED : CMD_GAME, nullptr, nullptr, nullptr, nullptr};
    int first = 1;
    if (!serverProgram && argc >= 2 && std::strcmp(argv[1], "dedicated") == 0) {
        c.mode = CMD_DEDICATED;
        first = 2;
    } else if (!serverProgram && argc >= 2 && std::strcmp(argv[1], "bot") == 0) {
        c.mode = CMD_BOT;
    }
    // Every position but the last may hold "-c"; the word after it is not
    // skipped here, so the last "-c" wins and a "-c" at the end names nothing.
    for (int i = 1; i < argc - 1; i++)
        if (std::strcmp(argv[i], "-c") == 0) c.configFile = argv[i + 1];
    if (c.mode == CMD_BOT) return c;  // the bot reads its own arguments
    for (int i = first; i < argc; i++) {
        const char *a = argv[i];
        if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            c.mode = CMD_HELP;
            return c;
        }
        if (std::strcmp(a, "--version") == 0) {
            c.mode = CMD_VERSION;
            return c;
        }
        if (std::strcmp(a, "-c") == 0) {
            i++;  // its file name, whatever it looks like
        } else if (std::strcmp(a, "--data") == 0) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                c.mode = CMD_BAD;
                c.bad = a;
                return c;
            }
            c.dataDir = argv[++i];
        } else if (std::strncmp(a, "--data=", 7) == 0 && a[7]) {
            c.dataDir = a + 7;
        } else if (!serverProgram && c.mode == CMD_GAME && std::strcmp(a, "--replay") == 0) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                c.mode = CMD_BAD;
                c.bad = a;
                return c;
            }
            c.replayFile = argv[++i];
        } else if (!serverProgram && c.mode == CMD_GAME && std::strncmp(a, "--replay=", 9) == 0 && a[9]) {
            c.replayFile = a + 9;
        } else if (a[0] == '-' && a[1]) {
            c.mode = CMD_BAD;
            c.bad = a;
            return c;
        }
        // Other words are left alone, as they always were.
    }
    return c;
}

void cmdline_usage(std::FILE *out, bool serverProgram) {
    if (serverProgram)
        std::fprintf(out,
                     "Usage: tarnwick-server [-c FILE] [--data DIR]\n"
                     "       tarnwick-server --help | --version\n\n"
                     "Runs a dedicated Tarnwick server in the foreground until it is stopped.\n\n");
    else
        std::fprintf(out,
                     "Usage: tarnwick [dedicated] [-c FILE] [--data DIR]\n"
                     "       tarnwick --replay FILE [-c FILE] [--data DIR]\n"
                     "       tarnwick bot [options] HOST [PORT]\n"
                     "       tarnwick --help | --version\n\n"
                     "Tarnwick, a turn-based artillery game with ropes. Without arguments it\n"
                     "opens its window with the main menu.\n\n"
                     "  dedicated    as the first argument: run a dedicated server (no window)\n"
                     "  bot          as the first argument: a computer player joins HOST\n"
                     "  --replay FILE  watch a recorded game (see replays/ below)\n");
    std::fprintf(out,
                 "  -c FILE      read the settings from FILE and write them back there\n"
                 "  --data DIR   take maps/, graphics/ and sounds/ from DIR\n"
                 "  -h, --help   print this text and exit\n"
                 "  --version    print the version and exit\n\n"
                 "Data is looked for in: --data DIR or $TARNWICK_DATA; the working directory\n"
                 "when it holds maps/ and graphics/; ../share/tarnwick beside the program;\n"
                 "%s.\n"
                 "Started inside a data directory, the game keeps its files there. Elsewhere\n"
                 "it keeps its settings in $XDG_CONFIG_HOME/tarnwick/config.cfg (default\n"
                 "~/.config/tarnwick/), screenshots in $XDG_DATA_HOME/tarnwick/screenshots/,\n"
                 "recordings of its games in $XDG_DATA_HOME/tarnwick/replays/ and the\n"
                 "player's own maps in $XDG_DATA_HOME/tarnwick/maps/ (default\n"
                 "~/.local/share/tarnwick/). A dedicated server records its games (sv_record)\n"
                 "into replays/ beside its settings.\n",
                 paths_installedDataDir());
}
