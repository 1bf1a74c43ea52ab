// The command table: every console variable and command in one table, the
// command-line processor, Tab completion and the configuration file.
// Commands that act on a subsystem (say, rc_*, vd_reload, quit) and the hook
// that runs after a variable changes are registered by their owners; the
// table itself depends on nothing above the console.
#pragma once

// Configuration file path; "-c" on the command line replaces it.
extern char commands_configFile[81];

// Integer variables.
extern int commands_co_blink, commands_co_alpha;
extern int commands_vd_width, commands_vd_height, commands_vd_fullscreen, commands_vd_vsync;
extern int commands_sv_max_clients, commands_sv_max_players, commands_sv_balls, commands_sv_max_pending;
extern int commands_sv_register, commands_sv_upnp;
extern char commands_sv_masters[81], commands_cl_masters[81];
extern int commands_sv_port, commands_cl_port, commands_sv_timelimit, commands_sv_gametype;
extern int commands_sv_fall, commands_sv_health, commands_db_frametime, commands_vd_bmpmovie;
extern int commands_sv_status, commands_cl_linewidth, commands_cl_water, commands_cl_background;
extern int commands_cl_palette;
extern int commands_cl_uiscale;
extern char commands_cl_language[81];
extern int commands_sv_rejoin;
extern int commands_cl_record, commands_cl_replays, commands_sv_record;
extern int commands_sv_referee;
extern char commands_sv_results[81];
extern int commands_snd_volume, commands_snd_mute;

// Text variables (80 characters and a terminator).
extern char commands_name[81];
extern char commands_sv_name[81], commands_sv_passwd[81], commands_cl_passwd[81];
extern char commands_sv_map[81], commands_cl_hostname[81], commands_sv_hostname[81];
extern char commands_sv_motd1[81], commands_sv_motd2[81], commands_sv_motd3[81];
extern char commands_sv_motd4[81], commands_sv_motd5[81], commands_sv_motd6[81];
extern char commands_sv_motd7[81], commands_sv_motd8[81], commands_sv_motd9[81];
extern char commands_sv_statusfile[81];
extern char commands_rc_svpasswd[81], commands_rc_clpasswd[81];

// Server lists kept in the configuration file, one "name host:port" line per
// entry: the servers last joined and the ones the player keeps. Newest first.
#define COMMANDS_LIST_MAX 20
struct CommandList {
    int count;
    char items[COMMANDS_LIST_MAX][81];
};
extern CommandList commands_cl_recent, commands_cl_favourite;
// Puts "host:port" (checked, written the one way) first in the list, moving
// an equal entry there; past the row's capacity (10 recent, 20 kept) the
// oldest goes. 0, or 1 when the text is no server address.
int commands_listAdd(CommandList *list, const char *address);
// Takes the address out of the list: 1 when it was there.
int commands_listRemove(CommandList *list, const char *address);
int commands_listHas(const CommandList *list, const char *address);

typedef int (*CommandHandler)(const char *argument);

struct Command {
    CommandHandler handler;
    const char *name;
    const char *usage;
    const char *help;
};
// Every row, in the order help, completion and the configuration file use.
extern const Command cmds[];
extern const int cmdsCount;

// What a row is, for its owners and the configuration file.
enum CommandKind {
    COMMAND_ACTION,    // runs a handler: built in, or registered by its owner
    COMMAND_INT,       // an integer variable with a range
    COMMAND_TEXT,      // a text variable
    COMMAND_CLEAR,     // empties the text variable `variable`
    COMMAND_LIST       // a CommandList; `maximum` entries; one file line each
};
enum {
    COMMAND_SAVED = 1,     // written to the configuration file
    COMMAND_PASSWORD = 2,  // shown as stars, masked in echoes, written only when set
    COMMAND_KEPT = 4,      // an action whose lines the configuration file keeps
    // Saved only once it leaves its default (or when the file has its line):
    // a file of defaults keeps the lines it always had.
    COMMAND_SPARSE = 8,
};
struct CommandVar {
    CommandKind kind;
    int flags;
    void *variable;  // int*, char[81] or CommandList*
    int defaultInt, minimum, maximum;
    const char *defaultText;
};
// The variable side of row i (same index as cmds[i]).
const CommandVar &commands_var(int index);
// Row index of a name, or -1.
int commands_find(const char *name);

// An owner gives the handler of its action row (say, rc_cmd, rc_restart,
// rc_kick, vd_reload, quit). A row nobody registered does nothing. Returns 0,
// or 1 when no action row has that name.
int commands_register(const char *name, CommandHandler handler);
// An owner whose action rows hold settings (the key bindings) gives the
// command lines that restore them; the configuration file writes them in
// place of the rows' old lines (at the first of them, else at the end), once
// for rows that share the writer. Without an owner (a dedicated server) the
// rows' lines stay as written. `reset` puts its settings back to their
// defaults with commands_resetDefaults. Returns 0, or 1 when no kept row has
// that name.
typedef void (*CommandLineOut)(const char *line, void *context);
typedef void (*CommandLines)(CommandLineOut out, void *context);
int commands_keep(const char *name, CommandLines lines, void (*reset)());
// The writer of kept row i, or null.
CommandLines commands_keptLines(int index);
// An owner asks to hear when a variable is set from a command line (the
// client sends a changed name). Returns 0, or 1 when no variable has that name.
int commands_watch(const char *name, void (*changed)(const char *value));

int commands_process(const char *line);
void commands_completion(char *input, int *length);
void setIntVar(int *variable, const char *name, const char *argument, int defaultValue, int minimum, int maximum);
int setStrVar(char *variable, const char *name, const char *argument, const char *defaultValue);
void usage(const char *name);

// Copies a command line for echoing: password values become stars.
void commands_maskPasswords(char (&out)[81], const char *line);

int commands_loadConfig();
int commands_saveConfig();
// A dedicated server's settings: commands_noteServerConfig remembers them
// after the file was read; commands_saveServerConfig writes the file back
// only when one of them changed since (the remote console), and then only
// the server's own settings (sv_*, rc_svpasswd): lines of other settings the
// operator wrote stay as they are, no client setting is added.
void commands_noteServerConfig();
int commands_saveServerConfig();

// Puts every variable back to its default (program start; tests).
void commands_resetDefaults();
