// Entry point of tarnwick-server: a dedicated server and nothing else, so
// it links no window, sound or input library. It starts the same way as
// `tarnwick dedicated` (banner, network, "-c FILE") and runs the same server.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/cmdline.h"
#include "base/logline.h"
#include "base/paths.h"
#include "console/console.h"
#include "game/misc.h"
#include "console/commands.h"
#include "net/socket.h"
#include "server/server.h"

int main(int argc, char **argv) {
    CmdLine cmd = cmdline_parse(argc, argv, true);
    int answered = cmdline_answer(cmd, "tarnwick-server", NET_PROGRAM_VERSION, NET_PROTOCOL_VERSION, true, true);
    if (answered >= 0) return answered;
    logline_setup(logline_choose(true, isatty(1), std::getenv("TARNWICK_LOG"),
                                logline_stdoutIsJournal()));
    console_preInit();
    console_print("Hello, this is ^1Tarnwick^0, version ^1%s^0. Have fun using this game!", NET_PROGRAM_VERSION);
    console_print("Visit https://tarnwick.example.org for more info.");
    console_print("%s", "");  // an empty line
    console_print("Initializing net...");
    net_init();
    console_print("^2DONE");
    // As the game's own command line: the last "-c" wins; the word
    // "dedicated" may stand first.
    if (cmd.configFile) misc_copy(commands_configFile, cmd.configFile);
    paths_init(paths_gather(cmd.dataDir, cmd.configFile, true));
    return server_thread(0);
}
