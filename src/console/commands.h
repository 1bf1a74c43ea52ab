// The command table: every console variable and command, the command-line
// processor, Tab completion and the configuration file.
#pragma once

// Configuration file path; "-c" on the command line replaces it.
extern char commands_configFile[81];

// Integer variables.
extern int commands_co_blink, commands_co_alpha;
extern int commands_vd_width, commands_vd_height, commands_vd_fullscreen, commands_vd_vsync;
extern int commands_sv_max_clients, commands_sv_max_players, commands_sv_balls;
extern int commands_sv_port, commands_cl_port, commands_sv_timelimit, commands_sv_gametype;
extern int commands_sv_fall, commands_sv_health, commands_db_frametime, commands_vd_bmpmovie;
extern int commands_sv_status, commands_cl_linewidth, commands_cl_water, commands_cl_background;

// Text variables (80 characters and a terminator).
extern char commands_name[81];
extern char commands_sv_name[81], commands_sv_passwd[81], commands_cl_passwd[81];
extern char commands_sv_map[81], commands_cl_hostname[81], commands_sv_hostname[81];
extern char commands_sv_motd1[81], commands_sv_motd2[81], commands_sv_motd3[81];
extern char commands_sv_motd4[81], commands_sv_motd5[81], commands_sv_motd6[81];
extern char commands_sv_motd7[81], commands_sv_motd8[81], commands_sv_motd9[81];
extern char commands_sv_statusfile[81];
extern char commands_rc_svpasswd[81], commands_rc_clpasswd[81];

struct Command {
    int (*handler)(const char *argument);
    const char *name;
    const char *usage;
    const char *help;
};
extern const Command cmds[];
extern const int cmdsCount;

int commands_process(const char *line);
void commands_completion(char *input, int *length);
void setIntVar(int *variable, const char *name, const char *argument, int defaultValue, int minimum, int maximum);
int setStrVar(char *variable, const char *name, const char *argument, const char *defaultValue);
void usage(const char *name);

// Copies a command line for echoing: password values become stars.
void commands_maskPasswords(char (&out)[81], const char *line);

int commands_loadConfig();
int commands_saveConfig();

// Puts every variable back to its default (program start; tests).
void commands_resetDefaults();
