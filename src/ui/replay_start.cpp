// Starting a playback (see replay_start.h): the feeder first, then the
// client as for a local game, told that it watches a recording so that it
// does not record it again.
#include "ui/replay_start.h"

#include <string>

#include "base/i18n.h"
#include "base/text.h"
#include "client/client.h"
#include "console/console.h"
#include "server/replay_feeder.h"

int ui_playRecording(const char *path, char (&why)[81]) {
    std::string error;
    if (feeder_start(path, &error)) {
        console_print("  replay: %s: %s", path, error.c_str());
        misc_copy(why, error.c_str());
        return 1;
    }
    why[0] = 0;
    console_print("  replay: playing %s", path);
    client_local = 1;
    client_localPort = feeder_port();
    client_localPassword[0] = 0;
    client_playingRecording = 1;
    client_playbackFile = path;
    if (client_init()) {
        feeder_stop();
        misc_copy(why, tr("The game client could not start."));
        return 1;
    }
    return 0;
}
