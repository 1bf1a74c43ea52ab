// The game screen's own keys and clicks (main thread): the exit question,
// the chat line, the lobby keys F1-F4, the end of the countdown before the
// own turn and the crate view. The keys that steer a turn are the controls'.
#include "client/client.h"
#include "client/client_internal.h"
#include "client/keys.h"
#include "console/console.h"

void client_click(int, int) {
    if (client_isError) client_cleanup();
}

void client_keyDown(int key) {
    if (client_isError) {
        client_cleanup();
        return;
    }
    if (client_exitConfirm) {
        if (key == KEY_RETURN)
            client_cleanup();
        else if (key == KEY_ESCAPE)
            client_exitConfirm = 0;
        return;
    }
    if (key == KEY_ESCAPE) client_exitConfirm = 1;
    if (key == KEY_t) {
        console_chatterActive = 1;
        client_keyRepeat(1);  // typing wants repeated keys
    }
    if (!client_gameInProgress) {
        if (key == KEY_F1) client_ingame();
        if (key == KEY_F2) client_spectator();
        if (key == KEY_F3) client_ready();
        if (key == KEY_F4) client_unready();
    }
    // The network thread writes both when a turn starts: under its lock.
    client_lock();
    if (game_prepare != 0) game_prepare = 0;  // any key ends the countdown before the own turn
    if (game_drop && (key == KEY_RSHIFT || key == KEY_LSHIFT)) client_cameraFocus = 2;
    client_unlock();
}
