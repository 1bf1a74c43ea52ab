// Entry point: banner, command line, and the fixed start-up and shutdown
// order of the subsystems. A dedicated server runs here instead of the window.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bot/bot.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "net/socket.h"
#include "server/server.h"
#include "shell/audio.h"
#include "shell/shell.h"
#include "shell/video.h"
#include "ui/console_panel.h"

static const char *const version = "0.18";

static void printBanner() {
    console_print("Hello, this is ^1Tarnwick^0, version ^1%s^0. Have fun using this game!", version);
    console_print("Visit https://tarnwick.example.org for more info.");
    console_print("%s", "");  // an empty line
}

int main(int argc, char **argv) {
    console_preInit();
    printBanner();
    console_print("Initializing net...");
    net_init();
    console_print("^2DONE");
    std::srand((unsigned)std::time(nullptr));
    shell_registerCommands();

    // Every position but the last may hold "-c"; the word after it is not
    // skipped, so the last "-c" wins.
    for (int i = 1; i < argc - 1; i++)
        if (std::strcmp(argv[i], "-c") == 0) misc_copy(commands_configFile, argv[i + 1]);

    if (argc >= 2 && std::strcmp(argv[1], "dedicated") == 0) return server_thread(0);
    // A computer player: no window, no sound.
    if (argc >= 2 && std::strcmp(argv[1], "bot") == 0) return bot_main(argc - 2, argv + 2);

    commands_loadConfig();
    audio_init();
    if (video_init()) return 1;
    console_init();
    shell_run();

    console_cleanup();
    video_cleanup();
    audio_cleanup();
    commands_saveConfig();
    console_print("Cleaning net...");
    console_print("^2DONE");
    return 0;
}
