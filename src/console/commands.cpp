// The command table: every console variable with its default and range,
// the command-line processor, Tab completion, and the configuration file
// that stores the variables between runs. Callers: the console's Enter and
// Tab keys, the configuration loader, the menus, the remote console of a
// dedicated server and main (load at start, save at exit).
#include "console/commands.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL/SDL.h>

#include "client/client.h"
#include "console/console.h"
#include "game/misc.h"
#include "shell/video.h"
#include "ui/ui.h"

char commands_configFile[81] = "config.cfg";

// Integer variables: name, default, minimum, maximum.
#define COMMANDS_INT_VARS(X) \
    X(co_blink, 40, 0, 200) \
    X(co_alpha, 200, 0, 255) \
    X(vd_width, 800, 1, 7680) \
    X(vd_height, 600, 1, 4800) \
    X(vd_fullscreen, 0, 0, 1) \
    X(vd_vsync, 0, 0, 1) \
    X(sv_max_clients, 8, 0, 255) \
    X(sv_max_players, 2, 1, 6) \
    X(sv_balls, 4, 1, 4) \
    X(sv_port, 22200, 1, 65535) \
    X(cl_port, 22200, 1, 65535) \
    X(sv_timelimit, 45, 5, 60) \
    X(sv_gametype, 0, 0, 4) \
    X(sv_fall, 1, 0, 1) \
    X(sv_health, 100, 1, 999) \
    X(db_frametime, 0, 0, 1) \
    X(vd_bmpmovie, 0, 0, 1) \
    X(sv_status, 0, 0, 1) \
    X(cl_linewidth, 1, 1, 5) \
    X(cl_water, 1, 0, 1) \
    X(cl_background, 1, 0, 1)

// Text variables other than the player name: name, default.
#define COMMANDS_STR_VARS(X) \
    X(sv_name, "Unnamed Server") \
    X(sv_passwd, "") \
    X(cl_passwd, "") \
    X(sv_map, "varlop1") \
    X(cl_hostname, "localhost") \
    X(sv_hostname, "localhost") \
    X(sv_motd1, "^1F1                 ^0-- ^4Join Game") \
    X(sv_motd2, "^1F2                 ^0-- ^4Join Spectators") \
    X(sv_motd3, "^1F3                 ^0-- ^4Ready") \
    X(sv_motd4, "^1F4                 ^0-- ^4Unready") \
    X(sv_motd5, "^1AWSD ^0or ^1Arrows     ^0-- ^4Movement") \
    X(sv_motd6, "^1Spacebar           ^0-- ^4Rope") \
    X(sv_motd7, "^1Enter              ^0-- ^4Shoot ^0or ^4jump") \
    X(sv_motd8, "^112345              ^0-- ^4Change fuse time") \
    X(sv_motd9, "^1T                  ^0-- ^4Chat") \
    X(sv_statusfile, "status.txt") \
    X(rc_svpasswd, "") \
    X(rc_clpasswd, "")

#define DEFINE_INT(var, def, lo, hi) int commands_##var = def;
#define DEFINE_STR(var, def) char commands_##var[81] = def;
COMMANDS_INT_VARS(DEFINE_INT)
COMMANDS_STR_VARS(DEFINE_STR)
char commands_name[81] = "Player";

static const char *const defaultName = "Player";

void commands_resetDefaults() {
#define RESET_INT(var, def, lo, hi) commands_##var = def;
#define RESET_STR(var, def) misc_copy(commands_##var, def);
    COMMANDS_INT_VARS(RESET_INT)
    COMMANDS_STR_VARS(RESET_STR)
    misc_copy(commands_name, defaultName);
}

// ---- variable handlers ----

// The four passwords are never shown: queries print one star per character.
static int isPassword(const char *variable) {
    return variable == commands_sv_passwd || variable == commands_cl_passwd || variable == commands_rc_svpasswd ||
           variable == commands_rc_clpasswd;
}

static void stars(char (&out)[81], const char *text) {
    int n = 0;
    while (text[n] && n < 80) {
        out[n] = '*';
        n++;
    }
    out[n] = 0;
}

void setIntVar(int *variable, const char *name, const char *argument, int defaultValue, int minimum, int maximum) {
    if (!argument[0]) {
        console_print("%s is %d, default: %d", name, *variable, defaultValue);
        return;
    }
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(argument, &end, 10);
    // No digit at all, or anything after the number (a trailing space too).
    if (end == argument || *end) {
        usage(name);
        return;
    }
    // A number beyond what long holds comes back clamped with ERANGE; it is
    // out of every variable's range either way.
    if (errno == ERANGE || value < minimum || value > maximum) {
        console_print("%s range is %d-%d", name, minimum, maximum);
        return;
    }
    *variable = (int)value;
}

int setStrVar(char *variable, const char *name, const char *argument, const char *defaultValue) {
    if (!argument[0]) {
        if (isPassword(variable)) {
            char value[81], def[81];
            stars(value, variable);
            stars(def, defaultValue);
            console_print("%s is \"%s^0\", default: \"%s^0\"", name, value, def);
        } else {
            console_print("%s is \"%s^0\", default: \"%s^0\"", name, variable, defaultValue);
        }
        return 0;
    }
    misc_copyN(variable, 81, argument);
    return 1;
}

#define HANDLER_INT(var, def, lo, hi) \
    static int var(const char *argument) { \
        setIntVar(&commands_##var, #var, argument, def, lo, hi); \
        return 0; \
    }
#define HANDLER_STR(var, def) \
    static int var(const char *argument) { \
        setStrVar(commands_##var, #var, argument, def); \
        return 0; \
    }
COMMANDS_INT_VARS(HANDLER_INT)
COMMANDS_STR_VARS(HANDLER_STR)

static int name(const char *argument) {
    if (setStrVar(commands_name, "name", argument, defaultName)) client_name(commands_name);
    return 0;
}

// ---- action handlers ----

// Without a window (a dedicated server, or a configuration line read before
// the window opens) there is nothing to re-create; opening one from here
// would start the video system behind the program's back.
static int vd_reload(const char *) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    return video_reload();
}

static int say(const char *argument) {
    if (argument[0]) client_say(argument);
    return 0;
}

static int quit(const char *) {
    ui_quitNow = 1;
    return 0;
}

static int help(const char *argument);

static int rc_cmd(const char *argument) {
    if (!argument[0]) return help("rc_cmd");
    client_rcQueue(argument);
    return 0;
}

static int rc_restart(const char *) {
    client_rcRestart();
    return 0;
}

static int rc_kick(const char *argument) {
    if (!argument[0]) return help("rc_kick");
    client_rcKick(argument);
    return 0;
}

static int echo(const char *argument) {
    console_print("%s", argument);
    return 0;
}

static int clear(const char *) {
    console_preInit();
    return 0;
}

static int version(const char *) {
    console_print("0.18");
    return 0;
}

static int save(const char *) { return commands_saveConfig(); }

static int sv_delpasswd(const char *) {
    commands_sv_passwd[0] = 0;
    return 0;
}
static int cl_delpasswd(const char *) {
    commands_cl_passwd[0] = 0;
    return 0;
}
static int rc_svdelpasswd(const char *) {
    commands_rc_svpasswd[0] = 0;
    return 0;
}
static int rc_cldelpasswd(const char *) {
    commands_rc_clpasswd[0] = 0;
    return 0;
}

// Searched in row order; completion lists matches in the same order.
const Command cmds[] = {
    {vd_reload, "vd_reload", "vd_reload", "Reloads the video settings"},
    {say, "say", "say [text]", "Sends message to other players"},
    {quit, "quit", "quit", "Quits the game"},
    {name, "name", "name [string]", "Sets name of the player"},
    {rc_cmd, "rc_cmd", "rc_cmd [string]", "Queues command to execution with rc_restart"},
    {rc_restart, "rc_restart", "rc_restart", "Execute commands queued by rc_cmd and restart server"},
    {rc_kick, "rc_kick", "rc_kick [red/blue/green/yellow/magenta/cyan]", "Kicks player from the server"},
    {help, "help", "help [command]", "Shows short command's description"},
    {echo, "echo", "echo [text]", "Prints text to console"},
    {clear, "clear", "clear", "Clears ingame console"},
    {version, "version", "version", "Shows version of Tarnwick"},
    {save, "save", "save", "Saves the config"},
    {co_blink, "co_blink", "co_blink [integer]", "No help available yet"},
    {co_alpha, "co_alpha", "co_alpha [integer]", "No help available yet"},
    {vd_width, "vd_width", "vd_width [integer]", "Sets width of the screen"},
    {vd_height, "vd_height", "vd_height [integer]", "Sets height of the screen"},
    {vd_fullscreen, "vd_fullscreen", "vd_fullscreen [integer]", "Sets fullscreen mode"},
    {vd_vsync, "vd_vsync", "vd_vsync [boolean]", "Set to 0 to gain performance, set to 1 to gain better visual effect"},
    {sv_max_clients, "sv_max_clients", "sv_max_clients [integer]", "Sets the maximum number of clients connected to server"},
    {sv_max_players, "sv_max_players", "sv_max_players [integer]", "Sets the maximum number of players"},
    {sv_name, "sv_name", "sv_name [string]", "Sets the server name"},
    {sv_passwd, "sv_passwd", "sv_passwd [string]", "Sets the server password"},
    {sv_delpasswd, "sv_delpasswd", "sv_delpasswd", "Deletes server password"},
    {cl_passwd, "cl_passwd", "cl_passwd [string]", "Sets password which client uses to connect to a server"},
    {cl_delpasswd, "cl_delpasswd", "cl_delpasswd", "Deletes cl_passwd"},
    {sv_map, "sv_map", "sv_map [string]", "Sets map for server"},
    {sv_balls, "sv_balls", "sv_balls [integer]", "Number of balls every player has"},
    {cl_hostname, "cl_hostname", "cl_hostname [string]", "Hostname of server that client will connect to"},
    {sv_hostname, "sv_hostname", "sv_hostname [string]", "Hostname of the server"},
    {sv_port, "sv_port", "sv_port [integer]", "Port which server should listen on"},
    {cl_port, "cl_port", "cl_port [integer]", "Port which client should connect to"},
    {sv_timelimit, "sv_timelimit", "sv_timelimit [integer]", "Sets the timelimit"},
    {sv_gametype, "sv_gametype", "sv_gametype [integer]", "Sets the game type. 0=Varlop 1=FlyVarlop 2=WxW 3=Proper 4=RopeRace"},
    {sv_fall, "sv_fall", "sv_fall [boolean]", "Falling damage"},
    {sv_health, "sv_health", "sv_health [integer]", "Sets default health of each ball"},
    {db_frametime, "db_frametime", "db_frametime [boolean]", "Shows how long does one frame drawing last"},
    {sv_motd1, "sv_motd1", "sv_motd1 [string]", "1st line of 'Message Of The Day'"},
    {sv_motd2, "sv_motd2", "sv_motd2 [string]", "2nd line of 'Message Of The Day'"},
    {sv_motd3, "sv_motd3", "sv_motd3 [string]", "3rd line of 'Message Of The Day'"},
    {sv_motd4, "sv_motd4", "sv_motd4 [string]", "4th line of 'Message Of The Day'"},
    {sv_motd5, "sv_motd5", "sv_motd5 [string]", "5th line of 'Message Of The Day'"},
    {sv_motd6, "sv_motd6", "sv_motd6 [string]", "6th line of 'Message Of The Day'"},
    {sv_motd7, "sv_motd7", "sv_motd7 [string]", "7th line of 'Message Of The Day'"},
    {sv_motd8, "sv_motd8", "sv_motd8 [string]", "8th line of 'Message Of The Day'"},
    {sv_motd9, "sv_motd9", "sv_motd9 [string]", "9th line of 'Message Of The Day'"},
    {vd_bmpmovie, "vd_bmpmovie", "vd_bmpmovie [boolean]", "takes screenshot every 40ms. You need to have much disk space."},
    {sv_statusfile, "sv_statusfile", "sv_statusfile [string]", "Sets filename to save server's status"},
    {sv_status, "sv_status", "sv_status [boolean]", "Sets if server's status should be saved in file"},
    {cl_linewidth, "cl_linewidth", "cl_linewidth [integer]", "Sets width of the lines"},
    {cl_water, "cl_water", "cl_water [integer]", "Switches waving water"},
    {cl_background, "cl_background", "cl_nackground [boolean]", "Switches textured background"},
    {rc_svpasswd, "rc_svpasswd", "rc_svpasswd [string]", "Remote console password on the server's side"},
    {rc_svdelpasswd, "rc_svdelpasswd", "rc_svdelpasswd", "Deletes server's side remote console password"},
    {rc_clpasswd, "rc_clpasswd", "rc_clpasswd [string]", "Remote console password on the client's side"},
    {rc_cldelpasswd, "rc_cldelpasswd", "rc_cldelpasswd", "Deletes client's side remote console password"},
};
const int cmdsCount = sizeof cmds / sizeof cmds[0];
static_assert(sizeof cmds / sizeof cmds[0] == 55, "the command table has 55 rows");

static const Command *findCommand(const char *name) {
    for (int i = 0; i < cmdsCount; i++)
        if (std::strcmp(cmds[i].name, name) == 0) return &cmds[i];
    return nullptr;
}

void usage(const char *name) {
    const Command *c = findCommand(name);
    if (!c) return;
    console_print("Usage: %s", c->usage);
    console_print("%s", c->help);
}

static int help(const char *argument) {
    if (!argument[0]) {
        console_print("Here will be the overall help");
        return 0;
    }
    if (findCommand(argument))
        usage(argument);
    else
        console_print("No such command: %s", argument);
    return 0;
}

// ---- the processor ----

int commands_process(const char *line) {
    const char *space = std::strchr(line, ' ');
    if (space && space - line > 40) {
        console_print("  commands: command is longer than 40 characters.");
        return 1;
    }
    char cmd[81];
    char argument[81];
    if (space) {
        int n = (int)(space - line);
        misc_copyN(cmd, (std::size_t)n + 1, line);
        // Name, space and argument together hold at most 81 characters.
        misc_copyN(argument, (std::size_t)(80 - n) + 1, space + 1);
    } else {
        misc_copy(cmd, line);
        argument[0] = 0;
    }
    const Command *c = findCommand(cmd);
    if (!c) {
        console_print("No such command: %s", cmd);
        return 1;
    }
    return c->handler(argument);
}

void commands_completion(char *input, int *length) {
    int matches = 0;
    const Command *first = nullptr;
    std::size_t inputLength = std::strlen(input);
    for (int i = 0; i < cmdsCount; i++)
        if (std::strncmp(cmds[i].name, input, inputLength) == 0) {
            if (!first) first = &cmds[i];
            matches++;
        }
    if (matches == 0) return;
    if (matches == 1) {
        char completed[81];
        misc_format(completed, "%s ", first->name);
        *length = misc_copyN(input, 81, completed);
        return;
    }
    console_print("^4What do you mean?");
    // The longest beginning shared by every match, at most 80 characters.
    char common[81];
    misc_copy(common, first->name);
    for (int i = 0; i < cmdsCount; i++) {
        if (std::strncmp(cmds[i].name, input, inputLength) != 0) continue;
        console_print("%s", cmds[i].name);
        int k = 0;
        while (common[k] && common[k] == cmds[i].name[k]) k++;
        common[k] = 0;
    }
    *length = misc_copyN(input, 81, common);
}

// A command line made fit for the log: the value of a password variable,
// also inside an rc_cmd line, becomes one star per character. The console
// echoes typed lines through this, so a password never shows on screen or on
// standard output.
void commands_maskPasswords(char (&out)[81], const char *line) {
    misc_copy(out, line);
    char *text = out;
    for (;;) {
        char *space = std::strchr(text, ' ');
        if (!space) return;
        std::size_t n = (std::size_t)(space - text);
        if (n == 6 && std::strncmp(text, "rc_cmd", 6) == 0) {
            text = space + 1;
            continue;
        }
        static const char *const secret[] = {"sv_passwd", "cl_passwd", "rc_svpasswd", "rc_clpasswd"};
        for (const char *name : secret)
            if (std::strlen(name) == n && std::strncmp(text, name, n) == 0)
                for (char *p = space + 1; *p; p++) *p = '*';
        return;
    }
}

// ---- configuration file ----

int commands_loadConfig() {
    console_print("Loading config...");
    FILE *f = std::fopen(commands_configFile, "r");
    if (!f) {
        console_print("  commands: failed to load config file.");
        console_print("^1FAILED!!!");
        return 1;
    }
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        // Only a "#" in the very first column makes a comment.
        if (line[0] == '#') continue;
        std::size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\n') line[--n] = 0;
        // Every carriage return before the line feed belongs to the line end:
        // a value ending in one would not survive the next save and load.
        while (n > 0 && line[n - 1] == '\r') line[--n] = 0;
        commands_process(line);
    }
    std::fclose(f);
    console_print("^2DONE");
    return 0;
}

// Values are written as held; a line feed inside one (only possible from a
// caller that builds command lines itself) is cut off there, so a value can
// never add a line of its own to the file.
static void writeText(FILE *f, const char *key, const char *value) {
    int n = 0;
    while (value[n] && value[n] != '\n') n++;
    std::fprintf(f, "%s %.*s\n", key, n, value);
}

static void writeConfig(FILE *f) {
    std::fprintf(f, "# Generated by tarnwick. Do not modify unless you know what you're doing.\n");
    writeText(f, "name", commands_name);
    std::fprintf(f, "co_blink %d\n", commands_co_blink);
    std::fprintf(f, "co_alpha %d\n", commands_co_alpha);
    std::fprintf(f, "vd_width %d\n", commands_vd_width);
    std::fprintf(f, "vd_height %d\n", commands_vd_height);
    std::fprintf(f, "vd_fullscreen %d\n", commands_vd_fullscreen);
    std::fprintf(f, "vd_vsync %d\n", commands_vd_vsync);
    std::fprintf(f, "sv_max_clients %d\n", commands_sv_max_clients);
    std::fprintf(f, "sv_max_players %d\n", commands_sv_max_players);
    writeText(f, "sv_name", commands_sv_name);
    if (commands_sv_passwd[0]) writeText(f, "sv_passwd", commands_sv_passwd);
    if (commands_cl_passwd[0]) writeText(f, "cl_passwd", commands_cl_passwd);
    writeText(f, "sv_map", commands_sv_map);
    std::fprintf(f, "sv_balls %d\n", commands_sv_balls);
    writeText(f, "cl_hostname", commands_cl_hostname);
    writeText(f, "sv_hostname", commands_sv_hostname);
    std::fprintf(f, "sv_port %d\n", commands_sv_port);
    std::fprintf(f, "cl_port %d\n", commands_cl_port);
    std::fprintf(f, "sv_timelimit %d\n", commands_sv_timelimit);
    std::fprintf(f, "sv_gametype %d\n", commands_sv_gametype);
    std::fprintf(f, "sv_fall %d\n", commands_sv_fall);
    std::fprintf(f, "sv_health %d\n", commands_sv_health);
    std::fprintf(f, "db_frametime %d\n", commands_db_frametime);
    writeText(f, "sv_motd1", commands_sv_motd1);
    writeText(f, "sv_motd2", commands_sv_motd2);
    writeText(f, "sv_motd3", commands_sv_motd3);
    writeText(f, "sv_motd4", commands_sv_motd4);
    writeText(f, "sv_motd5", commands_sv_motd5);
    writeText(f, "sv_motd6", commands_sv_motd6);
    writeText(f, "sv_motd7", commands_sv_motd7);
    writeText(f, "sv_motd8", commands_sv_motd8);
    writeText(f, "sv_motd9", commands_sv_motd9);
    writeText(f, "sv_statusfile", commands_sv_statusfile);
    std::fprintf(f, "sv_status %d\n", commands_sv_status);
    std::fprintf(f, "cl_linewidth %d\n", commands_cl_linewidth);
    std::fprintf(f, "cl_water %d\n", commands_cl_water);
    std::fprintf(f, "cl_background %d\n", commands_cl_background);
    if (commands_rc_svpasswd[0]) writeText(f, "rc_svpasswd", commands_rc_svpasswd);
    if (commands_rc_clpasswd[0]) writeText(f, "rc_clpasswd", commands_rc_clpasswd);
    // vd_bmpmovie is never saved: movie recording is off at every start.
}

// The file is never rewritten in place: the new settings go to a file
// beside it, which replaces the old one only once it is completely on disk.
// A full disk or any failed write leaves the previous settings untouched.
static int writeAtomically(const char *path) {
    char target[4096];
    misc_copy(target, path);
    // Keep a symbolic link working: replace the file it points to, not the link.
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char *real = realpath(path, nullptr);
        if (real) {
            misc_copy(target, real);
            std::free(real);
        }
    }
    // A file its owner made read-only stays as it is, as it would if it
    // were opened for writing in place.
    if (access(target, F_OK) == 0 && access(target, W_OK) != 0) return 1;
    char temporary[4096 + 8];
    misc_format(temporary, "%s.tmp", target);
    unlink(temporary);  // a stale file from an earlier crash
    // Owner only from the first byte: the file can hold passwords.
    int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 1;
    if (fchmod(fd, 0600) != 0) {
        close(fd);
        unlink(temporary);
        return 1;
    }
    FILE *f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(temporary);
        return 1;
    }
    writeConfig(f);
    int failed = std::fflush(f) != 0 || std::ferror(f);
    if (!failed && fsync(fd) != 0) failed = 1;
    if (std::fclose(f) != 0) failed = 1;
    if (!failed && std::rename(temporary, target) != 0) failed = 1;
    if (failed) {
        unlink(temporary);
        return 1;
    }
    // Make the rename itself durable.
    char directory[4096];
    misc_copy(directory, target);
    int dfd = open(dirname(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return 0;
}

int commands_saveConfig() {
    console_print("Saving config...");
    if (writeAtomically(commands_configFile)) {
        console_print("  commands: failed to save config file.");
        console_print("^1FAILED!!!");
        return 1;
    }
    console_print("^2DONE");
    return 0;
}
