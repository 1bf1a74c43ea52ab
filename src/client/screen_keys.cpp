// The game screen's own keys and clicks (main thread): the exit question,
// the chat line, the lobby keys F1-F4, the end of the countdown before the
// own turn and the crate view, each by the action its key is bound to
// (keyboard or controller). The keys that steer a turn are the controls'.
#include "client/bindings.h"
#include "client/client.h"
#include "client/client_internal.h"
#include "client/keys.h"
#include "console/console.h"
#include "record/program_world.h"

void client_click(int, int) {
    if (client_isError) client_cleanup();
}

void client_keyDown(int key) {
    // The error screen names its keys; a key of play held on does not
    // skip the reason.
    if (client_isError) {
        if (key == KEY_RETURN || key == KEY_KP_ENTER || key == KEY_ESCAPE || key == KEY_SPACE || key == KEY_PAD_A ||
            key == KEY_PAD_B)
            client_cleanup();
        return;
    }
    int action = bindings_actionOf(key);
    if (client_exitConfirm) {
        // The question's own keys: Enter (or the controller's A) leaves;
        // Escape, B or the key that asked stays.
        if (key == KEY_RETURN || key == KEY_PAD_A)
            client_cleanup();
        else if (key == KEY_ESCAPE || key == KEY_PAD_B || action == BIND_LEAVE)
            client_exitConfirm = 0;
        return;
    }
    if (action == BIND_LEAVE) client_exitConfirm = 1;
    if (action == BIND_CHAT) {
        console_chatterActive = 1;
        client_keyRepeat(1);  // typing wants repeated keys
    }
    if (!world.gameInProgress) {
        if (action == BIND_JOIN) client_ingame();
        if (action == BIND_SPECTATE) client_spectator();
        if (action == BIND_READY) client_ready();
        if (action == BIND_UNREADY) client_unready();
    }
    if (world.prepare != 0) world.prepare = 0;  // any key ends the countdown before the own turn
    if (world.drop && action == BIND_CRATE) client_cameraFocus = 2;
}
