// Entry point: banner, command line, and the fixed start-up and shutdown
// order of the subsystems. A dedicated server runs here instead of the window.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/cmdline.h"
#include "base/logline.h"
#include "base/paths.h"
#include "bot/bot.h"
#include "console/commands.h"
#include "console/console.h"
#include "game/misc.h"
#include "net/net.h"
#include "net/socket.h"
#include "server/replay_feeder.h"
#include "server/server.h"
#include "platform/audio.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "platform/video.h"
#include "ui/ui.h"
#include "ui/console_panel.h"
#include "ui/replay_start.h"

static const char *const version = "0.18";

static void printBanner() {
    console_print("Hello, this is ^1Tarnwick^0, version ^1%s^0. Have fun using this game!", version);
    console_print("Visit https://tarnwick.example.org for more info.");
    console_print("%s", "");  // an empty line
}

int main(int argc, char **argv) {
    CmdLine cmd = cmdline_parse(argc, argv, false);
    // A server or a bot needs maps only, no pictures.
    bool windowless = cmd.mode == CMD_DEDICATED || cmd.mode == CMD_BOT;
    // Every usage error is found before anything is printed or written.
    int answered = cmdline_answer(cmd, "tarnwick", version, NET_PROTOCOL_VERSION, false, windowless);
    if (answered >= 0) return answered;
    BotOptions botOptions;
    if (cmd.mode == CMD_BOT && bot_parseArgs(argc - 2, argv + 2, &botOptions)) return 2;
    logline_setup(logline_choose(cmd.mode == CMD_DEDICATED, isatty(1), std::getenv("TARNWICK_LOG"),
                                logline_stdoutIsJournal()));
    console_preInit();
    printBanner();
    console_print("Initializing net...");
    net_init();
    console_print("^2DONE");
    std::srand((unsigned)std::time(nullptr));
    shell_registerCommands();

    if (cmd.configFile) misc_copy(commands_configFile, cmd.configFile);
    PathsSource data = paths_init(paths_gather(cmd.dataDir, cmd.configFile, windowless));
    if (data == PATHS_FALLBACK && cmd.mode != CMD_BOT)
        console_print("  paths: no data folder found (see --help); looking in the working directory.");

    if (cmd.mode == CMD_DEDICATED) return server_thread(0);
    // A computer player: no window, no sound.
    if (cmd.mode == CMD_BOT) return bot_main(argc - 2, argv + 2);

    commands_loadConfig();
    // --fullscreen / --windowed hold for this run; the saved setting stays
    // the player's own unless he changes it while playing.
    int savedFullscreen = commands_vd_fullscreen;
    if (cmd.fullscreen >= 0) commands_vd_fullscreen = cmd.fullscreen;
    // The mixer's thread starts last: SDL's hints are not guarded, and the
    // window's and controllers' set-up writes them while that thread reads.
    shell_connect();
    if (video_init()) return 1;
    input_openControllers();
    console_init();
    if (audio_init() == 0) ui_loadSounds();
    if (cmd.replayFile) {
        // Straight into the recording; the menus come back when it is left.
        char why[81];
        if (ui_playRecording(cmd.replayFile, why)) {
            std::fprintf(stderr, "tarnwick: cannot play %s: %s\n", cmd.replayFile, why);
            console_cleanup();
            video_cleanup();
            audio_cleanup();
            return 1;
        }
    }
    shell_run();
    feeder_stop();

    console_cleanup();
    video_cleanup();
    audio_cleanup();
    if (cmd.fullscreen >= 0 && commands_vd_fullscreen == cmd.fullscreen) commands_vd_fullscreen = savedFullscreen;
    commands_saveConfig();
    console_print("Cleaning net...");
    console_print("^2DONE");
    return 0;
}
