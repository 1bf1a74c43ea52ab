// Entry point of tarnwick-server: a dedicated server and nothing else, so
// it links no window, sound or input library. It starts the same way as
// `tarnwick dedicated` (banner, network, "-c FILE") and runs the same server.
#include <cstring>

#include "console/console.h"
#include "game/misc.h"
#include "console/commands.h"
#include "net/socket.h"
#include "server/server.h"

int main(int argc, char **argv) {
    console_preInit();
    console_print("Hello, this is ^1Tarnwick^0, version ^1%s^0. Have fun using this game!", NET_PROGRAM_VERSION);
    console_print("Visit https://tarnwick.example.org for more info.");
    console_print("%s", "");  // an empty line
    console_print("Initializing net...");
    net_init();
    console_print("^2DONE");
    // As the game's own command line: every position but the last may hold
    // "-c" and the last one wins; the word "dedicated" may stand first.
    for (int i = 1; i < argc - 1; i++)
        if (std::strcmp(argv[i], "-c") == 0) misc_copy(commands_configFile, argv[i + 1]);
    return server_thread(0);
}
