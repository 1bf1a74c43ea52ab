// The command table: every console variable with its default and range and
// every command, in one table that drives the processor, help, Tab
// completion, password masking and the configuration file's lines. Commands
// that act on a subsystem are registered by their owners at start.
#include "console/commands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/i18n.h"
#include "base/utf8.h"
#include "console/console.h"
#include "game/misc.h"
#include "net/socket.h"

// Expands one macro table several times into the variables, the row numbers and three constant
// arrays (vars, builtins, cmds) that share one index. commands_process splits a typed line at its
// first space, finds the row by name and calls that row's handler, which leads to runRow; there
// the row's kind decides whether a function runs or a variable is read, set or cleared. Owners add
// their handlers, watchers and kept-line writers to arrays under the same index, and until they
// do, their action rows do nothing. The server lists keep normalised addresses, newest first,
// without duplicates. Completion and password masking read the same rows, so a new row reaches
// them without further code.
char commands_configFile[81] = "config.cfg";

// Short names for the table's flags column. P includes COMMAND_SAVED, so a password is both saved
// and masked; N leaves a variable settable from the console but out of the configuration file.
enum { S = COMMAND_SAVED, P = COMMAND_SAVED | COMMAND_PASSWORD, L = COMMAND_SAVED | COMMAND_SPARSE, N = 0 };

// Every row in table order:
//   OWNED(id, usage, help)           an action its owner registers
//   KEPT(id, usage, help)            the same, whose lines the configuration
//                                    file keeps (its owner writes them anew)
//   BUILTIN(id, usage, help)         an action of the console itself
//   INT(id, default, min, max, flags, usage, help)
//   TEXT(id, default, flags, usage, help)
//   CLEAR(id, variable, usage, help) empties a text variable
//   LIST(id, capacity, flags, usage, help)  a list of server addresses
// The variables' row order is also the order of the configuration file.
#define COMMANDS_TABLE(OWNED, KEPT, BUILTIN, INT, TEXT, CLEAR, LIST) \
    OWNED(vd_reload, "vd_reload", "Reloads the video settings") \
    OWNED(say, "say [text]", "Sends message to other players") \
    OWNED(quit, "quit", "Quits the game") \
    TEXT(name, "Player", S, "name [string]", "Sets name of the player") \
    OWNED(rc_cmd, "rc_cmd [string]", "Queues command to execution with rc_restart") \
    OWNED(rc_restart, "rc_restart", "Execute commands queued by rc_cmd and restart server") \
    OWNED(rc_kick, "rc_kick [red/blue/green/yellow/magenta/cyan]", "Kicks player from the server") \
    BUILTIN(help, "help [command]", "Shows short command's description") \
    BUILTIN(echo, "echo [text]", "Prints text to console") \
    BUILTIN(clear, "clear", "Clears ingame console") \
    BUILTIN(version, "version", "Shows version of Tarnwick") \
    BUILTIN(save, "save", "Saves the config") \
    INT(co_blink, 40, 0, 200, S, "co_blink [integer]", "No help available yet") \
    INT(co_alpha, 200, 0, 255, S, "co_alpha [integer]", "No help available yet") \
    INT(vd_width, 800, 1, 7680, S, "vd_width [integer]", "Sets width of the screen") \
    INT(vd_height, 600, 1, 4800, S, "vd_height [integer]", "Sets height of the screen") \
    INT(vd_fullscreen, 0, 0, 1, S, "vd_fullscreen [integer]", "Sets fullscreen mode") \
    INT(vd_vsync, 0, 0, 1, S, "vd_vsync [boolean]", \
        "Set to 0 to gain performance, set to 1 to gain better visual effect") \
    INT(sv_max_clients, 8, 0, 255, S, "sv_max_clients [integer]", \
        "Sets the maximum number of clients connected to server") \
    INT(sv_max_players, 2, 1, 6, S, "sv_max_players [integer]", "Sets the maximum number of players") \
    TEXT(sv_name, "Unnamed Server", S, "sv_name [string]", "Sets the server name") \
    TEXT(sv_passwd, "", P, "sv_passwd [string]", "Sets the server password") \
    CLEAR(sv_delpasswd, sv_passwd, "sv_delpasswd", "Deletes server password") \
    TEXT(cl_passwd, "", P, "cl_passwd [string]", "Sets password which client uses to connect to a server") \
    CLEAR(cl_delpasswd, cl_passwd, "cl_delpasswd", "Deletes cl_passwd") \
    TEXT(sv_map, "varlop1", S, "sv_map [string]", "Sets map for server") \
    INT(sv_balls, 4, 1, 4, S, "sv_balls [integer]", "Number of balls every player has") \
    TEXT(cl_hostname, "localhost", S, "cl_hostname [string]", "Hostname of server that client will connect to") \
    TEXT(sv_hostname, "localhost", S, "sv_hostname [string]", "Hostname of the server") \
    INT(sv_port, 22200, 1, 65535, S, "sv_port [integer]", "Port which server should listen on") \
    INT(cl_port, 22200, 1, 65535, S, "cl_port [integer]", "Port which client should connect to") \
    INT(sv_timelimit, 45, 5, 60, S, "sv_timelimit [integer]", "Sets the timelimit") \
    INT(sv_gametype, 0, 0, 4, S, "sv_gametype [integer]", \
        "Sets the game type. 0=Varlop 1=FlyVarlop 2=WxW 3=Proper 4=RopeRace") \
    INT(sv_fall, 1, 0, 1, S, "sv_fall [boolean]", "Falling damage") \
    INT(sv_health, 100, 1, 999, S, "sv_health [integer]", "Sets default health of each ball") \
    INT(db_frametime, 0, 0, 1, S, "db_frametime [boolean]", "Shows how long does one frame drawing last") \
    TEXT(sv_motd1, "^1F1                 ^0-- ^4Join Game", S, "sv_motd1 [string]", \
         "1st line of 'Message Of The Day'") \
    TEXT(sv_motd2, "^1F2                 ^0-- ^4Join Spectators", S, "sv_motd2 [string]", \
         "2nd line of 'Message Of The Day'") \
    TEXT(sv_motd3, "^1F3                 ^0-- ^4Ready", S, "sv_motd3 [string]", "3rd line of 'Message Of The Day'") \
    TEXT(sv_motd4, "^1F4                 ^0-- ^4Unready", S, "sv_motd4 [string]", \
         "4th line of 'Message Of The Day'") \
    TEXT(sv_motd5, "^1AWSD ^0or ^1Arrows     ^0-- ^4Movement", S, "sv_motd5 [string]", \
         "5th line of 'Message Of The Day'") \
    TEXT(sv_motd6, "^1Spacebar           ^0-- ^4Rope", S, "sv_motd6 [string]", "6th line of 'Message Of The Day'") \
    TEXT(sv_motd7, "^1Enter              ^0-- ^4Shoot ^0or ^4jump", S, "sv_motd7 [string]", \
         "7th line of 'Message Of The Day'") \
    TEXT(sv_motd8, "^112345              ^0-- ^4Change fuse time", S, "sv_motd8 [string]", \
         "8th line of 'Message Of The Day'") \
    TEXT(sv_motd9, "^1T                  ^0-- ^4Chat", S, "sv_motd9 [string]", "9th line of 'Message Of The Day'") \
    /* Movie recording is off at every start: never saved. */ \
    INT(vd_bmpmovie, 0, 0, 1, N, "vd_bmpmovie [boolean]", \
        "takes screenshot every 40ms. You need to have much disk space.") \
    TEXT(sv_statusfile, "status.txt", S, "sv_statusfile [string]", "Sets filename to save server's status") \
    INT(sv_status, 0, 0, 1, S, "sv_status [boolean]", "Sets if server's status should be saved in file") \
    INT(cl_linewidth, 1, 1, 5, S, "cl_linewidth [integer]", "Sets width of the lines") \
    INT(cl_water, 1, 0, 1, S, "cl_water [integer]", "Switches waving water") \
    INT(cl_background, 1, 0, 1, S, "cl_nackground [boolean]", "Switches textured background") \
    INT(snd_volume, 80, 0, 100, S, "snd_volume [integer]", "Sets the volume of the sounds, 0 to 100") \
    INT(snd_mute, 0, 0, 1, S, "snd_mute [boolean]", "Set to 1 to silence every sound") \
    TEXT(rc_svpasswd, "", P, "rc_svpasswd [string]", "Remote console password on the server's side") \
    CLEAR(rc_svdelpasswd, rc_svpasswd, "rc_svdelpasswd", "Deletes server's side remote console password") \
    TEXT(rc_clpasswd, "", P, "rc_clpasswd [string]", "Remote console password on the client's side") \
    CLEAR(rc_cldelpasswd, rc_clpasswd, "rc_cldelpasswd", "Deletes client's side remote console password") \
    INT(sv_rejoin, 60, 0, 3600, S, "sv_rejoin [integer]", \
        "Seconds a player whose connection failed keeps his team to rejoin (0: off)") \
    INT(cl_record, 1, 0, 1, S, "cl_record [boolean]", "Records every game played or watched into replays/") \
    INT(cl_replays, 100, 1, 10000, S, "cl_replays [integer]", "Sets how many recordings replays/ keeps") \
    INT(sv_record, 0, 0, 1, S, "sv_record [boolean]", "Records the dedicated server's games into replays/") \
    KEPT(bind, "bind [key] [action]", "Binds a key to a game action; alone lists the bindings") \
    KEPT(unbind, "unbind [key]", "Removes the binding of a key") \
    LIST(cl_recent, 10, S, "cl_recent [host:port]", "Adds a server to the ones last joined (10 are kept, newest first)") \
    LIST(cl_favourite, 20, S, "cl_favourite [host:port]", "Keeps a server on the Join screen's list") \
    BUILTIN(cl_forget, "cl_forget [host:port]", "Removes a server from the ones last joined and the kept ones") \
    INT(sv_max_pending, 2, 1, 255, L, "sv_max_pending [integer]", \
        "Sets how many connections one address may have open before joining") \
    INT(sv_register, 0, 0, 1, L, "sv_register [boolean]", "Registers the dedicated server with the lists in sv_masters") \
    TEXT(sv_masters, "", L, "sv_masters [host:port ...]", \
         "Internet server lists a registering server tells of itself (UDP, default port 22299)") \
    TEXT(cl_masters, "", L, "cl_masters [url ...]", "Internet server lists the Join screen reads (the first that answers)") \
    INT(sv_upnp, 0, 0, 1, L, "sv_upnp [boolean]", "Asks the router to forward the dedicated server's port (UPnP, NAT-PMP)") \
    INT(sv_referee, 1, 0, 2, L, "sv_referee [integer]", \
        "Replays every turn on the server: 0 relay as sent, 1 relay what the keys did, 2 also remove who lies") \
    TEXT(sv_results, "", L, "sv_results [file]", "Appends one JSON line per finished game (dedicated server)") \
    INT(cl_palette, 0, 0, 1, L, "cl_palette [integer]", "Team colours: 0 classic, 1 colour-blind safe") \
    INT(cl_uiscale, 0, 0, 400, L, "cl_uiscale [integer]", \
        "Size of menus, HUD and console in percent (100: capitals 12 pixels tall; 0 fills the window as 800x600)") \
    TEXT(cl_language, "", L, "cl_language [code]", "The game's language: en, de, fr; empty follows the system's")

// Row macros that expand to nothing, for the kinds of row an expansion must skip. The digit is the
// number of fields: 3 for actions, 4 for CLEAR, 5 for TEXT and LIST, 7 for INT.
#define NONE4(a, b, c, d)
#define NONE3(a, b, c)
#define NONE5(a, b, c, d, e)
#define NONE7(a, b, c, d, e, f, g)

// The variables themselves.
#define DEFINE_INT(id, def, lo, hi, flags, u, h) int commands_##id = def;
// A default text must fit in 80 bytes plus the terminator; a longer literal does not compile.
#define DEFINE_TEXT(id, def, flags, u, h) char commands_##id[81] = def;
// The list has static storage and so starts with a count of zero. The capacity is not kept in it;
// VAR_LIST puts that into the row's maximum.
#define DEFINE_LIST(id, capacity, flags, u, h) CommandList commands_##id;
// CLEAR rows define nothing, because they name the variable of a TEXT row. The definitions must
// come before vars, which takes their addresses.
COMMANDS_TABLE(NONE3, NONE3, NONE3, DEFINE_INT, DEFINE_TEXT, NONE4, DEFINE_LIST)

// Row numbers.
#define ROW_ID3(id, a, b) ROW_##id,
#define ROW_ID4(id, a, b, c) ROW_##id,
#define ROW_ID5(id, a, b, c, d) ROW_##id,
#define ROW_ID7(id, a, b, c, d, e, f) ROW_##id,
enum Row { COMMANDS_TABLE(ROW_ID3, ROW_ID3, ROW_ID3, ROW_ID7, ROW_ID5, ROW_ID4, ROW_ID5) ROW_COUNT };

// Declared ahead of their bodies because builtins needs their addresses, while the bodies use
// cmds, which is built later. The name after builtin_ must equal the row's id, since BUILTIN_FN
// pastes the two together.
static int builtin_help(const char *argument);
static int builtin_echo(const char *argument);
static int builtin_clear(const char *argument);
static int builtin_version(const char *argument);
static int builtin_save(const char *argument);
static int builtin_cl_forget(const char *argument);

// The variable side of each row, and the console's own handlers.
#define VAR_OWNED(id, u, h) {COMMAND_ACTION, 0, nullptr, 0, 0, 0, nullptr},
// Differs from an owned action only in COMMAND_KEPT, the flag that commands_keep asks for.
#define VAR_KEPT(id, u, h) {COMMAND_ACTION, COMMAND_KEPT, nullptr, 0, 0, 0, nullptr},
#define VAR_INT(id, def, lo, hi, flags, u, h) {COMMAND_INT, flags, &commands_##id, def, lo, hi, nullptr},
#define VAR_TEXT(id, def, flags, u, h) {COMMAND_TEXT, flags, commands_##id, 0, 0, 0, def},
// Points at the variable of another row: the entry of sv_delpasswd holds commands_sv_passwd. Its
// flags are 0, so the CLEAR row itself is neither saved nor treated as a password.
#define VAR_CLEAR(id, var, u, h) {COMMAND_CLEAR, 0, commands_##var, 0, 0, 0, nullptr},
// The capacity travels in the maximum field, 10 for cl_recent and 20 for cl_favourite, where
// capacityOf reads it back.
#define VAR_LIST(id, capacity, flags, u, h) {COMMAND_LIST, flags, &commands_##id, 0, 0, capacity, nullptr},
// BUILTIN rows use VAR_OWNED too, so the kind alone does not tell a built-in action from an owned
// one; a non-null entry in builtins does.
static const CommandVar vars[] = {
    COMMANDS_TABLE(VAR_OWNED, VAR_KEPT, VAR_OWNED, VAR_INT, VAR_TEXT, VAR_CLEAR, VAR_LIST)};

#define BUILTIN_NONE(id, u, h) nullptr,
#define BUILTIN_FN(id, u, h) builtin_##id,
#define BUILTIN_NONE4(a, b, c, d) nullptr,
#define BUILTIN_NONE5(a, b, c, d, e) nullptr,
#define BUILTIN_NONE7(a, b, c, d, e, f, g) nullptr,
// Non-null just for BUILTIN rows. commands_register refuses those rows, and runRow looks here
// before it looks at owned.
static const CommandHandler builtins[] = {
    COMMANDS_TABLE(BUILTIN_NONE, BUILTIN_NONE, BUILTIN_FN, BUILTIN_NONE7, BUILTIN_NONE5, BUILTIN_NONE4, BUILTIN_NONE5)};

// What the owners registered, by row.
static CommandHandler owned[ROW_COUNT];
// One listener per row, null while nobody watches. runRow calls it with the argument as typed for
// an integer and with the stored value for a text.
static void (*watchers[ROW_COUNT])(const char *value);
static CommandLines keptLines[ROW_COUNT];
static void (*keptReset[ROW_COUNT])();

// Declared here because the rowHandler instances that fill cmds call it, while its body reads
// cmds.
static int runRow(int row, const char *argument);
// A CommandHandler receives the argument but no row number, so each row gets its own instance with
// the number built in: the handler of sv_port is rowHandler<ROW_sv_port>, which calls
// runRow(ROW_sv_port, argument).
template <int R>
static int rowHandler(const char *argument) {
    return runRow(R, argument);
}

// The name typed at the console is the row's id turned into a string, so renaming an id renames
// both the command and its commands_ variable.
#define CMD_ROW3(id, u, h) {rowHandler<ROW_##id>, #id, u, h},
#define CMD_ROW4(id, var, u, h) {rowHandler<ROW_##id>, #id, u, h},
// Serves LIST rows as well; there the second field is the capacity, which is dropped here just as
// a default text is.
#define CMD_ROW5(id, def, flags, u, h) {rowHandler<ROW_##id>, #id, u, h},
#define CMD_ROW7(id, def, lo, hi, flags, u, h) {rowHandler<ROW_##id>, #id, u, h},
// Searched in row order; completion lists matches in the same order.
const Command cmds[] = {COMMANDS_TABLE(CMD_ROW3, CMD_ROW3, CMD_ROW3, CMD_ROW7, CMD_ROW5, CMD_ROW4, CMD_ROW5)};
const int cmdsCount = sizeof cmds / sizeof cmds[0];
// Adding or removing a row stops the build here until the number is changed to match.
static_assert(sizeof cmds / sizeof cmds[0] == 76, "the command table has 76 rows");
// vars, builtins and cmds are read with one index, so a differing length would pair a name with
// another row's variable or handler.
static_assert(sizeof vars / sizeof vars[0] == ROW_COUNT, "one variable entry per row");
static_assert(sizeof builtins / sizeof builtins[0] == ROW_COUNT, "one built-in entry per row");

// The index is used unchecked. A result of commands_find must be tested for -1 before it comes
// here.
const CommandVar &commands_var(int index) { return vars[index]; }

// The match is exact and case-sensitive; prefixes are handled by completion alone.
int commands_find(const char *name) {
    for (int i = 0; i < cmdsCount; i++)
        if (std::strcmp(cmds[i].name, name) == 0) return i;
    return -1;
}

int commands_register(const char *name, CommandHandler handler) {
    int row = commands_find(name);
    // Refuses unknown names, variables, lists and CLEAR rows, and also the console's own actions
    // such as help. The kept rows bind and unbind are actions, so they pass.
    if (row < 0 || vars[row].kind != COMMAND_ACTION || builtins[row]) return 1;
    // A second registration replaces the first, and a null handler turns the row back into one
    // that does nothing.
    owned[row] = handler;
    return 0;
}

int commands_keep(const char *name, CommandLines lines, void (*reset)()) {
    int row = commands_find(name);
    // Kept rows still need commands_register for the handler that runs when the command is typed;
    // this call supplies just the saved lines and the reset.
    if (row < 0 || !(vars[row].flags & COMMAND_KEPT)) return 1;
    keptLines[row] = lines;
    // May be null: commands_resetDefaults skips rows without a reset.
    keptReset[row] = reset;
    return 0;
}

CommandLines commands_keptLines(int index) { return keptLines[index]; }

int commands_watch(const char *name, void (*changed)(const char *value)) {
    int row = commands_find(name);
    // Limited to these two kinds because runRow calls watchers from its INT and TEXT cases alone.
    if (row < 0 || (vars[row].kind != COMMAND_INT && vars[row].kind != COMMAND_TEXT)) return 1;
    watchers[row] = changed;
    return 0;
}

void commands_resetDefaults() {
    // Values are written straight into the variables, so no watcher hears of a reset. CLEAR rows
    // need no step, since the TEXT row that owns the variable restores it.
    for (int i = 0; i < cmdsCount; i++) {
        const CommandVar &v = vars[i];
        // Rows sharing an owner share its reset: run it once.
        if (keptReset[i]) {
            // Finds the first row with the same reset; the search ends at i at the latest. If bind
            // and unbind share one function, it runs at bind's row, and at unbind's row first is
            // smaller than i, so it is skipped.
            int first = 0;
            while (keptReset[first] != keptReset[i]) first++;
            if (first == i) keptReset[i]();
        }
        if (v.kind == COMMAND_INT) *(int *)v.variable = v.defaultInt;
        // 81 is the size of every TEXT variable, terminator included.
        if (v.kind == COMMAND_TEXT) misc_copyN((char *)v.variable, 81, v.defaultText);
        if (v.kind == COMMAND_LIST) *(CommandList *)v.variable = CommandList{};
    }
}

// ---- server lists ----

static int capacityOf(const CommandList *list) {
    // A CommandList does not know its own capacity, so the row is found by the list's address. A
    // list outside the table gets the full size of the array.
    for (int i = 0; i < cmdsCount; i++)
        if (vars[i].kind == COMMAND_LIST && vars[i].variable == list) return vars[i].maximum;
    return COMMANDS_LIST_MAX;
}

// The address written the one way, so equal servers compare equal.
static int normalised(const char *address, char (&out)[81]) {
    char host[81];
    int port = 0;
    // On failure out is left unwritten, so callers return before they read it.
    if (net_parseHostPort(address, host, &port)) return 1;
    net_hostPortText(host, port, out);
    return 0;
}

int commands_listHas(const CommandList *list, const char *address) {
    char entry[81];
    // Text that is no address counts as not being in the list.
    if (normalised(address, entry)) return 0;
    for (int i = 0; i < list->count; i++)
        if (std::strcmp(list->items[i], entry) == 0) return 1;
    return 0;
}

int commands_listRemove(CommandList *list, const char *address) {
    char entry[81];
    if (normalised(address, entry)) return 0;
    for (int i = 0; i < list->count; i++)
        if (std::strcmp(list->items[i], entry) == 0) {
            // Closes the gap and keeps the order: removing index 1 of 4 copies 2 to 1 and 3 to 2,
            // then the count becomes 3. The old last slot keeps its text, so nothing may read at
            // or beyond count.
            for (int k = i; k + 1 < list->count; k++) misc_copy(list->items[k], list->items[k + 1]);
            list->count--;
            // Stopping at the first match is enough, because commands_listAdd removes an equal
            // entry before it inserts one.
            return 1;
        }
    return 0;
}

int commands_listAdd(CommandList *list, const char *address) {
    char entry[81];
    if (normalised(address, entry)) return 1;
    // Must come before the capacity test: adding a server again to a full list then moves it to
    // the front and pushes no other entry out.
    commands_listRemove(list, entry);
    int capacity = capacityOf(list);
    // Keeps a row whose capacity exceeds COMMANDS_LIST_MAX from writing past the items array.
    if (capacity > COMMANDS_LIST_MAX) capacity = COMMANDS_LIST_MAX;
    // Makes room by dropping from the end. With 10 entries and a capacity of 10 the count becomes
    // 9, which gives up the oldest at index 9; after the insertion it is 10 again.
    if (list->count >= capacity) list->count = capacity - 1;
    // Runs from the end towards the front so that no entry is overwritten before it has been
    // copied.
    for (int k = list->count; k > 0; k--) misc_copy(list->items[k], list->items[k - 1]);
    misc_copy(list->items[0], entry);
    list->count++;
    return 0;
}

static void printList(const char *name, const CommandList *list) {
    if (list->count == 0) console_print("%s is empty", name);
    for (int i = 0; i < list->count; i++) console_print("%s %d: %s", name, i + 1, list->items[i]);
}

// ---- variable handlers ----

static int isPassword(const char *variable) {
    // Compares addresses, since setStrVar is handed the variable and not its row. A buffer that
    // belongs to no password row is therefore printed in clear.
    for (int i = 0; i < cmdsCount; i++)
        if (vars[i].kind == COMMAND_TEXT && (vars[i].flags & COMMAND_PASSWORD) && vars[i].variable == variable) return 1;
    return 0;
}

static void stars(char (&out)[81], const char *text) {
    int n = 0;
    // Stops at 80 so that the terminator fits in out[80]. Bytes are counted, so a two-byte UTF-8
    // letter gives two stars.
    while (text[n] && n < 80) {
        out[n] = '*';
        n++;
    }
    out[n] = 0;
}

void setIntVar(int *variable, const char *name, const char *argument, int defaultValue, int minimum, int maximum) {
    // An empty argument is a query and leaves the variable alone.
    if (!argument[0]) {
        console_print("%s is %d, default: %d", name, *variable, defaultValue);
        return;
    }
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so an ERANGE left by an earlier call
    // would make a good number look out of range.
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
        // The old value stays. The test is done on the long, before the conversion to int: sv_port
        // 70000 prints the range 1-65535 and changes nothing.
        console_print("%s range is %d-%d", name, minimum, maximum);
        return;
    }
    *variable = (int)value;
}

// The passwords are never shown: queries print one star per character.
int setStrVar(char *variable, const char *name, const char *argument, const char *defaultValue) {
    // Values are cut at 80 bytes, between letters. A carriage return at the end of one
    // would read as part of the line end when the configuration file is
    // loaded again, and be lost: no value ends in one, and an argument of
    // nothing else counts as none.
    char value[81];
    utf8_copy(value, argument);
    // Measured after the cut to 80 bytes, so a carriage return that the cut leaves at the end is
    // removed as well.
    size_t n = std::strlen(value);
    while (n > 0 && value[n - 1] == '\r') value[--n] = 0;
    // Also a query, and the 0 returned keeps runRow from calling the watcher. An empty value
    // therefore cannot empty a variable here; the CLEAR rows do that for the four passwords.
    if (!value[0]) {
        if (isPassword(variable)) {
            char shown[81], def[81];
            stars(shown, variable);
            stars(def, defaultValue);
            console_print("%s is \"%s^0\", default: \"%s^0\"", name, shown, def);
        } else {
            console_print("%s is \"%s^0\", default: \"%s^0\"", name, variable, defaultValue);
        }
        return 0;
    }
    // The variable must have room for 81 bytes; the size is not passed in.
    misc_copyN(variable, 81, value);
    // Reports that a value was stored, even one equal to the old, so a text watcher also runs when
    // the same text is set again.
    return 1;
}

static int runRow(int row, const char *argument) {
    const CommandVar &v = vars[row];
    switch (v.kind) {
    case COMMAND_ACTION:
        if (builtins[row]) return builtins[row](argument);
        // A subsystem that is not part of this program (no window, no
        // client) leaves its commands doing nothing.
        return owned[row] ? owned[row](argument) : 0;
    case COMMAND_INT: {
        // setIntVar returns nothing, so the old value is kept to learn what happened: a query, a
        // refused number and the value already held all leave the variable equal, and the watcher
        // is not called.
        int before = *(int *)v.variable;
        setIntVar((int *)v.variable, cmds[row].name, argument, v.defaultInt, v.minimum, v.maximum);
        if (watchers[row] && argument[0] && *(int *)v.variable != before) watchers[row](argument);
        return 0;
    }
    case COMMAND_TEXT:
        // The watcher runs after the store and gets the variable itself, so it sees the value as
        // cut and stripped by setStrVar, not as typed.
        if (setStrVar((char *)v.variable, cmds[row].name, argument, v.defaultText) && watchers[row])
            watchers[row]((const char *)v.variable);
        return 0;
    // Any argument is ignored; ending the string at its first byte is enough to empty it.
    case COMMAND_CLEAR: ((char *)v.variable)[0] = 0; return 0;
    case COMMAND_LIST: {
        CommandList *list = (CommandList *)v.variable;
        if (!argument[0]) {
            printList(cmds[row].name, list);
            return 0;
        }
        // A bad address returns 1, which commands_process passes on to its caller. The list is
        // unchanged in that case.
        if (commands_listAdd(list, argument)) {
            console_print("%s: \"%s^0\" is no server address (host:port)", cmds[row].name, argument);
            return 1;
        }
        return 0;
    }
    }
    return 0;
}

// ---- the console's own commands ----

static int builtin_echo(const char *argument) {
    // The text goes in as an argument and not as the format, so a percent sign typed by the player
    // is printed as it stands.
    console_print("%s", argument);
    return 0;
}

static int builtin_clear(const char *) {
    console_preInit();
    return 0;
}

static int builtin_version(const char *) {
    console_print("0.18");
    return 0;
}

static int builtin_save(const char *) { return commands_saveConfig(); }

static int builtin_cl_forget(const char *argument) {
    if (!argument[0]) {
        usage("cl_forget");
        return 0;
    }
    // Both removals run before either result is tested, so a server found in both lists leaves
    // both.
    int recent = commands_listRemove(&commands_cl_recent, argument);
    int kept = commands_listRemove(&commands_cl_favourite, argument);
    // Also printed for text that is no address, because commands_listRemove returns 0 for that
    // too.
    if (!recent && !kept) console_print("cl_forget: %s^0 is in neither list", argument);
    return 0;
}

void usage(const char *name) {
    int row = commands_find(name);
    // An unknown name prints nothing; builtin_help checks the name first so that it can print its
    // own message.
    if (row < 0) return;
    console_print(tr("Usage: %s"), cmds[row].usage);
    console_print("%s", tr(cmds[row].help));
}

static int builtin_help(const char *argument) {
    if (!argument[0]) {
        // The overall help: what there is, and how to learn more.
        static const char *const lines[] = {
            N_("Type a command and Enter; Tab completes a name; help NAME tells more."),
            N_("  say TEXT         talk to the other players"),
            N_("  name NAME        your name in games"),
            N_("  bind KEY ACTION  set a key (bind alone lists them), unbind KEY"),
            N_("  cl_hostname, cl_port, cl_passwd  the server Join goes to"),
            N_("  sv_...           the game a Host or Practice start sets up"),
            N_("  rc_kick, rc_cmd, rc_restart  run a server from afar"),
            N_("  save             keep the settings now; echo, clear, version"),
            N_("  vd_reload        apply the video settings; quit  end the game"),
        };
        // Translated at each print and not when the static array is set up, which holds the
        // untranslated lines.
        for (const char *line : lines) console_print("%s", tr(line));
        return 0;
    }
    // Works for variables as well as commands, since both are rows of the one table.
    if (commands_find(argument) >= 0)
        usage(argument);
    else
        console_print(tr("No such command: %s"), argument);
    return 0;
}

// ---- the processor ----

int commands_process(const char *line) {
    const char *space = std::strchr(line, ' ');
    // Besides refusing long names, this bounds n to 40, so the name fits in cmd and the size
    // computed for the argument stays positive. A line without a space skips this test and fails
    // at the lookup instead.
    if (space && space - line > 40) {
        console_print("  commands: command is longer than 40 characters.");
        return 1;
    }
    char cmd[81];
    char argument[81];
    if (space) {
        // For "sv_port 22300" n is 7: cmd gets size 8, seven letters and the terminator, and the
        // argument may take 73 bytes, since 7 + 1 + 73 is 81. Later spaces belong to the argument.
        int n = (int)(space - line);
        misc_copyN(cmd, (std::size_t)n + 1, line);
        // Name, space and argument together hold at most 81 characters.
        utf8_copy(argument, (std::size_t)(80 - n) + 1, space + 1);
    } else {
        misc_copy(cmd, line);
        // A bare name and a name followed by one space thus act alike: both pass an empty
        // argument, which queries a variable.
        argument[0] = 0;
    }
    int row = commands_find(cmd);
    if (row < 0) {
        console_print("No such command: %s", cmd);
        return 1;
    }
    return cmds[row].handler(argument);
}

void commands_completion(char *input, int *length) {
    int matches = 0;
    const Command *first = nullptr;
    // Fixed before input is rewritten. An empty input has length 0 and matches every row, so Tab
    // on an empty line lists the whole table.
    std::size_t inputLength = std::strlen(input);
    for (int i = 0; i < cmdsCount; i++)
        if (std::strncmp(cmds[i].name, input, inputLength) == 0) {
            if (!first) first = &cmds[i];
            matches++;
        }
    // Input and length stay as they were.
    if (matches == 0) return;
    // The space added lets the argument follow at once: "sv_ba" becomes "sv_balls " and the length
    // 9. The input buffer must hold 81 bytes.
    if (matches == 1) {
        char completed[81];
        misc_format(completed, "%s ", first->name);
        *length = misc_copyN(input, 81, completed);
        return;
    }
    console_print("^4Several commands begin so:");
    // The longest beginning shared by every match, at most 80 characters.
    char common[81];
    // Starts as the whole first match and is shortened by each further one. It never gets shorter
    // than the input, which all the matches begin with.
    misc_copy(common, first->name);
    for (int i = 0; i < cmdsCount; i++) {
        if (std::strncmp(cmds[i].name, input, inputLength) != 0) continue;
        console_print("%s", cmds[i].name);
        int k = 0;
        while (common[k] && common[k] == cmds[i].name[k]) k++;
        // For "sv_max" the text starts as "sv_max_clients", sv_max_players cuts it to "sv_max_",
        // and sv_max_pending leaves it so; the input becomes "sv_max_" with length 7.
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
        // Without a space there is no value to hide, so a query such as "sv_passwd" is echoed as
        // typed.
        if (!space) return;
        std::size_t n = (std::size_t)(space - text);
        // What follows rc_cmd is itself a command line, so the scan starts again behind it, also
        // for nested ones. The length test keeps longer words that begin with rc_cmd from
        // matching.
        if (n == 6 && std::strncmp(text, "rc_cmd", 6) == 0) {
            text = space + 1;
            continue;
        }
        // The word in text is not terminated, so its length and its bytes are compared separately.
        // "rc_cmd sv_passwd abc" becomes "rc_cmd sv_passwd ***"; spaces inside the value turn into
        // stars too.
        for (int i = 0; i < cmdsCount; i++)
            if ((vars[i].flags & COMMAND_PASSWORD) && std::strlen(cmds[i].name) == n &&
                std::strncmp(text, cmds[i].name, n) == 0)
                for (char *p = space + 1; *p; p++) *p = '*';
        return;
    }
}
