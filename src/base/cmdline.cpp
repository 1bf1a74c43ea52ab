// Command-line parsing and the usage text (see cmdline.h).
#include "base/cmdline.h"

#include <cstring>

#include "base/paths.h"

namespace {

// Takes c by value, so what was parsed before the error stays in the result. Only the pointers are
// stored: arg must outlive the result, as the words of argv do.
CmdLine bad(CmdLine c, const char *arg, const char *why) {
    c.mode = CMD_BAD;
    c.bad = arg;
    c.why = why;
    return c;
}

// The value of an option that takes one: "--name=VALUE", or the next
// word. Null when there is none (or it is empty).
const char *valueOf(int argc, char **argv, int *i, const char *name) {
    const char *a = argv[*i];
    std::size_t n = std::strlen(name);
    // For the name "--data", "--data=maps" has its '=' at index 6 and gives the text from index 7.
    // "--data=" gives null instead of falling back to the next word.
    if (std::strncmp(a, name, n) == 0 && a[n] == '=') return a[n + 1] ? a + n + 1 : nullptr;
    if (*i + 1 >= argc || !argv[*i + 1][0]) return nullptr;
    // Moves the caller's index onto the value, so the loop's own i++ then steps past it. A leading
    // dash does not matter: "--data --version" names a folder "--version".
    return argv[++*i];
}

// The name must be followed by the end or by '=', so "--database" does not pass for "--data".
bool is(const char *a, const char *name) {
    std::size_t n = std::strlen(name);
    return std::strncmp(a, name, n) == 0 && (a[n] == 0 || a[n] == '=');
}

}  // namespace

CmdLine cmdline_parse(int argc, char **argv, bool serverProgram) {
    // The values follow the order of CmdLine's fields; the -1 is fullscreen, meaning that neither
    // window option was given.
    CmdLine c = {serverProgram ? CMD_DEDICATED : CMD_GAME, nullptr, nullptr, nullptr, nullptr, -1, nullptr};
    int first = 1;
    // tarnwick-server takes the game's dedicated command line as it is.
    if (argc >= 2 && std::strcmp(argv[1], "dedicated") == 0) {
        c.mode = CMD_DEDICATED;
        first = 2;
    } else if (!serverProgram && argc >= 2 && std::strcmp(argv[1], "bot") == 0) {
        // For the server program "bot" is not caught here and ends in the loop as an unexpected
        // argument.
        c.mode = CMD_BOT;
        return c;  // the bot reads its own arguments
    }
    // False after the word "dedicated" too, so the window's options and --replay then end as
    // unknown options.
    bool game = !serverProgram && c.mode == CMD_GAME;
    for (int i = first; i < argc; i++) {
        const char *a = argv[i];
        // Returns at once, so whatever follows is not checked. An error further left still wins:
        // "--bogus --help" gives CMD_BAD.
        if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            c.mode = CMD_HELP;
            return c;
        }
        if (std::strcmp(a, "--version") == 0) {
            c.mode = CMD_VERSION;
            return c;
        }
        if (std::strcmp(a, "--") == 0) {
            // No plain words are accepted, so anything after "--" is an error; a "--" at the very
            // end is allowed.
            if (i + 1 < argc) return bad(c, argv[i + 1], "unexpected argument");
            break;
        }
        // Must stay ahead of the "-c" prefix test below, which would also match a bare "-c" and
        // take an empty file name.
        if (std::strcmp(a, "-c") == 0 || is(a, "--config")) {
            // The file name is taken whatever it looks like ("-odd.cfg").
            const char *v = valueOf(argc, argv, &i, a[1] == 'c' ? "-c" : "--config");
            if (!v) return bad(c, a, "needs a file");
            c.configFile = v;
        } else if (std::strncmp(a, "-c", 2) == 0) {
            // The rest of the same word is the name: "-cgame.cfg" gives "game.cfg".
            c.configFile = a + 2;
        } else if (is(a, "--data")) {
            // The pointer a still names the option after valueOf has moved i, so the message shows
            // "--data" and not its value.
            if (!(c.dataDir = valueOf(argc, argv, &i, "--data"))) return bad(c, a, "needs a folder");
        } else if (game && is(a, "--replay")) {
            if (!(c.replayFile = valueOf(argc, argv, &i, "--replay"))) return bad(c, a, "needs a file");
        } else if (game && std::strcmp(a, "--fullscreen") == 0) {
            c.fullscreen = 1;
        } else if (game && std::strcmp(a, "--windowed") == 0) {
            c.fullscreen = 0;
        } else if (a[0] == '-' && a[1]) {
            // A lone "-" fails the a[1] test and is reported as a plain word instead.
            return bad(c, a, "unknown option");
        } else {
            return bad(c, a, "unexpected argument");
        }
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
                     "       tarnwick [-c FILE] [--data DIR] [--fullscreen | --windowed]\n"
                     "       tarnwick --replay FILE [-c FILE] [--data DIR]\n"
                     "       tarnwick bot [options] HOST [PORT]\n"
                     "       tarnwick --help | --version\n\n"
                     "Tarnwick, a turn-based artillery game with ropes. Without arguments it\n"
                     "opens its window with the main menu.\n\n"
                     "  dedicated    as the first argument: run a dedicated server (no window)\n"
                     "  bot          as the first argument: a computer player joins HOST\n"
                     "  --replay FILE  watch a recorded game (see replays/ below)\n"
                     "  --fullscreen, --windowed  this time in full screen or in a window\n");
    // Both programs share this part; its %s is the installed data folder from
    // paths_installedDataDir.
    std::fprintf(out,
                 "  -c, --config FILE  read the settings from FILE (and write them back there)\n"
                 "  --data DIR   take maps/, graphics/ and sounds/ from DIR\n"
                 "  -h, --help   print this text and exit\n"
                 "  --version    print the version and exit\n\n"
                 "Data is looked for in: --data DIR or $TARNWICK_DATA; the working directory\n"
                 "when it holds the game's maps/ and graphics/ (a server: maps/);\n"
                 "../share/tarnwick beside the program;\n"
                 "%s.\n"
                 "Started inside a data directory, the game keeps its files there. Elsewhere\n"
                 "it keeps its settings in $XDG_CONFIG_HOME/tarnwick/config.cfg (default\n"
                 "~/.config/tarnwick/), screenshots in $XDG_DATA_HOME/tarnwick/screenshots/,\n"
                 "recordings of its games in $XDG_DATA_HOME/tarnwick/replays/ and the\n"
                 "player's own maps in $XDG_DATA_HOME/tarnwick/maps/ (default\n"
                 "~/.local/share/tarnwick/). A dedicated server records its games (sv_record)\n"
                 "into replays/ beside its settings; run by systemd, in $STATE_DIRECTORY,\n"
                 "whose maps/ it looks in after the bundled maps.\n",
                 paths_installedDataDir());
}

int cmdline_answer(const CmdLine &cmd, const char *program, const char *version, const char *protocol,
                   bool serverProgram, bool windowless) {
    // Help and errors are answered before the folder check, so "--data nowhere --help" still
    // prints the usage.
    if (cmd.mode == CMD_HELP || cmd.mode == CMD_BAD) {
        if (cmd.mode == CMD_BAD) std::fprintf(stderr, "%s: %s: %s\n", program, cmd.bad, cmd.why);
        // Usage that was asked for goes to stdout with status 0; after an error it follows the
        // message on stderr with status 2.
        cmdline_usage(cmd.mode == CMD_BAD ? stderr : stdout, serverProgram);
        return cmd.mode == CMD_BAD ? 2 : 0;
    }
    if (cmd.mode == CMD_VERSION) {
        std::printf("%s %s (protocol %s)\n", program, version, protocol);
        return 0;
    }
    // cmdline_parse stores the folder without looking at the disk; it is checked here. In bot mode
    // dataDir is null, so the check is skipped.
    if (cmd.dataDir && !paths_isDataDir(cmd.dataDir, windowless)) {
        std::fprintf(stderr, "%s: --data %s: %s\n", program, cmd.dataDir, paths_notDataWhy(windowless));
        return 2;
    }
    return -1;
}
