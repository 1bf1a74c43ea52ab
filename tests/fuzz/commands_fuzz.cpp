// Fuzz target for the command processor: every line of the input (split at
// LF) is run by commands_process, as the console, the configuration file,
// the menus and the remote console run them, and is also Tab-completed and
// masked for the console echo. After every line each variable must still be
// in its range and every text variable terminated within its 81 bytes.
// The configuration file of this process is a scratch file, so `save` runs
// harmlessly. Built with clang's libFuzzer by tools/fuzz.sh;
// tests/hostile_test.cpp replays the saved inputs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "client/client.h"
#include "console/commands.h"
#include "game/misc.h"
#include "ui/ui.h"

namespace commandsfuzz {

const IntVar intVars[] = {
    {&commands_co_blink, 0, 200},      {&commands_co_alpha, 0, 255},        {&commands_vd_width, 1, 7680},
    {&commands_vd_height, 1, 4800},    {&commands_vd_fullscreen, 0, 1},     {&commands_vd_vsync, 0, 1},
    {&commands_sv_max_clients, 0, 255}, {&commands_sv_max_players, 1, 6},   {&commands_sv_balls, 1, 4},
    {&commands_sv_port, 1, 65535},     {&commands_cl_port, 1, 65535},       {&commands_sv_timelimit, 5, 60},
    {&commands_sv_gametype, 0, 4},     {&commands_sv_fall, 0, 1},           {&commands_sv_health, 1, 999},
    {&commands_db_frametime, 0, 1},    {&commands_vd_bmpmovie, 0, 1},       {&commands_sv_status, 0, 1},
    {&commands_cl_linewidth, 1, 5},    {&commands_cl_water, 0, 1},          {&commands_cl_background, 0, 1},
};
const int intVarsCount = sizeof intVars / sizeof intVars[0];

char *const strVars[] = {
    commands_name,      commands_sv_name,     commands_sv_passwd,  commands_cl_passwd,  commands_sv_map,
    commands_cl_hostname, commands_sv_hostname, commands_sv_motd1,   commands_sv_motd2,   commands_sv_motd3,
    commands_sv_motd4,  commands_sv_motd5,    commands_sv_motd6,   commands_sv_motd7,   commands_sv_motd8,
    commands_sv_motd9,  commands_sv_statusfile, commands_rc_svpasswd, commands_rc_clpasswd, commands_configFile,
};
const int strVarsCount = sizeof strVars / sizeof strVars[0];

void checkVariables() {
    for (int i = 0; i < intVarsCount; i++)
        FUZZ_CHECK(*intVars[i].value >= intVars[i].lo && *intVars[i].value <= intVars[i].hi);
    for (int i = 0; i < strVarsCount; i++) FUZZ_CHECK(std::memchr(strVars[i], 0, 81) != nullptr);
    FUZZ_CHECK(client_rcCount >= 0 && client_rcCount <= CLIENT_RC_QUEUE);
}

// A scratch configuration file for this process (save, and the loader target).
const char *scratchConfig() {
    static char path[81];
    if (!path[0]) {
        const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        misc_format(path, "%s/tw-cmdfuzz-%d.cfg", base, (int)getpid());
    }
    return path;
}

void reset() {
    commands_resetDefaults();
    misc_copy(commands_configFile, scratchConfig());
    client_rcCount = 0;
    ui_quitNow = 0;
}

void runLine(const char *line) {
    commands_process(line);
    FUZZ_CHECK(std::strcmp(commands_configFile, scratchConfig()) == 0);
    checkVariables();

    // Tab on whatever the console line could hold (80 characters).
    char input[81];
    misc_copy(input, line);
    int length = (int)std::strlen(input);
    commands_completion(input, &length);
    FUZZ_CHECK(std::memchr(input, 0, sizeof input) != nullptr);
    FUZZ_CHECK(length == (int)std::strlen(input));

    // The echo never shows a password value.
    char masked[81];
    commands_maskPasswords(masked, line);
    FUZZ_CHECK(std::memchr(masked, 0, sizeof masked) != nullptr);
    static const char *const secret[] = {"sv_passwd ", "cl_passwd ", "rc_svpasswd ", "rc_clpasswd "};
    for (const char *s : secret) {
        size_t n = std::strlen(s);
        if (std::strncmp(masked, s, n) == 0)
            for (const char *p = masked + n; *p; p++) FUZZ_CHECK(*p == '*');
    }
}

void run(const uint8_t *data, size_t size) {
    reset();
    std::string cur;
    for (size_t i = 0; i <= size; i++) {
        if (i == size || data[i] == '\n') {
            runLine(cur.c_str());
            cur.clear();
        } else if (data[i]) {
            cur += (char)data[i];
        }
    }
    unlink(scratchConfig());
}

} // namespace commandsfuzz

int fuzz_commands(const uint8_t *data, size_t size) {
    commandsfuzz::run(data, size);
    return 0;
}
