// The shell's console commands, and the one place that registers every
// subsystem's commands with the console.
#include "client/client.h"
#include "console/commands.h"
#include "platform/audio.h"
#include "shell/shell.h"
#include "platform/video.h"
#include "ui/ui.h"

// Without a window (a dedicated server, or a configuration line read before
// the window opens) there is nothing to re-create; opening one from here
// would start the video system behind the program's back.
static int vd_reload(const char *) {
    if (!video_started()) return 0;
    return video_reload();
}

static int quit(const char *) {
    ui_quitNow = 1;
    return 0;
}

void shell_registerCommands() {
    commands_register("vd_reload", vd_reload);
    commands_register("quit", quit);
    audio_registerCommands();
    client_registerCommands();
}
